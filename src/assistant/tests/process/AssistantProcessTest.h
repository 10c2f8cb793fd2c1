// The assistant as a process, for the tests that drive it end to end: CastHelper runs from a private
// copy of the build's programs (the face kit module and the pictures beside it), is driven over its
// REST API and its queue, and its frame channel is read as a camera device reads it. The web page's
// heartbeat keeps going with a state other than "stopped", as a page does while it is open
// (otherwise the assistant closes the camera 10 s after the last request).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AssistantTestEnv.h"
#include "ChannelReader.h"
#include "GiftFixtures.h"
#include "HttpTestServer.h"
#include "PictureFixtures.h"
#include "RestClient.h"
#include "edition.h"
#include "protocol/QueueMessages.h"
#include "quorel/quorel.h"
#include "win32/base.h"

namespace process_test {

namespace fs = std::filesystem;
using channel_test::Bgr;
using channel_test::ChannelReader;
using channel_test::Frame;

inline std::string Lower(const char* path) { return std::string("/" EDITION_WORD_LOWER) + path; }

class AssistantProcessTest : public AssistantTestEnv {
 protected:
  void SetUp() override {
    AssistantTestEnv::SetUp();
    env_.push_back(std::make_unique<ScopedEnv>("LD_LIBRARY_PATH", Win32ExecutableDir()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", Path("config")));
    // The programs and files the assistant finds beside itself.
    const std::string bin = Win32ExecutableDir();
    program_ = ProgramFolder() + "/CastHelper";
    fs::copy_file(bin + "/CastHelper", program_);
    fs::copy_file(bin + "/nama-6-0.so", ProgramFolder() + "/nama-6-0.so");
    fs::copy(bin + "/Skin", ProgramFolder() + "/Skin", fs::copy_options::recursive);
    PlaceStub(EDITION_GUARD_NAME);
    // The face kit's bundles in the data folder.
    const std::string assets = DataFolder() + "/Effects/Assets-6-0";
    fs::create_directories(assets);
    for (const char* bundle : {"v3.bundle", "face_beautification.bundle", "face_makeup.bundle"})
      WriteFile(assets + "/" + bundle, std::string("kit data of ") + bundle);
    ASSERT_TRUE(https_.ok());
    ASSERT_TRUE(http_.ok());
    port_ = FreeLocalPort();
    ASSERT_GT(port_, 0);
    WriteFile(DataFolder() + "/assist.json", "{\"rest\": {\"port\": " + std::to_string(port_) +
                                                 "}, \"tls\": {\"caBundle\": \"" +
                                                 https_.WriteCertificate(Path("server.pem")) + "\"}}");
    partner_ = std::make_unique<QueueDump>(EDITION_PROGRAM_NAME, Path("partner.txt"));
    ASSERT_TRUE(partner_->ready());
  }

  void TearDown() override {
    StopHeartbeat();
    if (assistant_) {
      kill(static_cast<pid_t>(pid_), SIGTERM);
      if (WaitForSingleObject(assistant_, 20000) != WAIT_OBJECT_0) Win32KillChild(assistant_);
      CloseHandle(assistant_);
    }
    for (HANDLE child : children_) {
      Win32KillChild(child);
      WaitForSingleObject(child, 10000);
      CloseHandle(child);
    }
    partner_.reset();
    AssistantTestEnv::TearDown();
  }

  // Starts the assistant, waits until its API answers and keeps the page's heartbeat going.
  void StartAssistant() {
    const int fd = open(Path("assistant.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    assistant_ = Win32SpawnProcess(program_, {"CastHelper"}, fd, fd, &pid_);
    close(fd);
    ASSERT_NE(assistant_, nullptr);
    ASSERT_TRUE(WaitFor([&] { return RestConnection(port_).connected(); }, 60000)) << Log();
    heartbeat_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(heartbeatLock_);
      while (!heartbeatStop_) {
        lock.unlock();
        RestRequest(port_, "PUT", Lower("/assist/heartbeat"), R"({"web_state": "pk"})");
        if (partnerHeartbeat_) {
          const int32_t layoutIsCustom = 0;
          QuorelSend(ASSISTANT_QUEUE_NAME, MSG_PARTNER_HEARTBEAT, 0, &layoutIsCustom, sizeof(layoutIsCustom));
        }
        lock.lock();
        heartbeatWake_.wait_for(lock, std::chrono::seconds(1), [this] { return heartbeatStop_; });
      }
    });
  }
  void StopHeartbeat() {
    {
      std::lock_guard<std::mutex> lock(heartbeatLock_);
      heartbeatStop_ = true;
    }
    heartbeatWake_.notify_all();
    if (heartbeat_.joinable()) heartbeat_.join();
  }

  RawResponse Rest(const char* method, const char* path, const std::string& body = {}) {
    return RestRequest(port_, method, Lower(path), body);
  }
  void OpenCamera(const std::string& device, int width, int height, int fps) {
    const std::string body = "{\"video\": {\"device\": \"" + device + "\", \"width\": " + std::to_string(width) +
                             ", \"height\": " + std::to_string(height) + ", \"fps\": " + std::to_string(fps) + "}}";
    ASSERT_EQ(Rest("POST", "/lensfeed", body).status, 200);
  }
  std::string AssistantState() {
    const std::string body = Rest("PUT", "/assist/heartbeat", R"({"web_state": "pk"})").body;
    const size_t at = body.find("\"assistant_state\":");
    return at == std::string::npos ? "" : body.substr(body.find('"', at + 18) + 1, 7);
  }
  // A split meeting of two that no backend joins (none is built), and its members 1001 (the own uid)
  // and 2002 as the backend's events would add them: the co-host tables lay out the picture.
  void JoinRefusedMeetingOfTwo() {
    ASSERT_EQ(Rest("POST", "/meeting",
                   R"({"audio_device": "m", "channel": "room", "uid": 1001, "duration": 600, "layout": "split",
                       "user_num": 2, "vender": "agora"})")
                  .status,
              200);
    ASSERT_TRUE(WaitFor([&] { return LogHas("failed to join meeting(room.1001)"); })) << Log();
    EXPECT_EQ(AssistantState(), "preview") << "the refused join changed nothing";
    SendToAssistant(4031, "e9030000");
    SendToAssistant(4031, "d2070000");
  }
  // A frame the assistant wrote that satisfies test.
  bool WaitFrame(const std::function<bool(const Frame&)>& test) {
    return reader_.WaitFrame(test, &frame_, pid_);
  }
  bool WaitCameraFill() {
    return WaitFrame([](const Frame& f) { return f.CameraIn(0, 0, f.Width(), f.Height()); });
  }
  std::string Log() const { return ReadFile(Path("assistant.log")); }
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
  HANDLE StartChild(const std::string& path, const std::vector<std::string>& args) {
    HANDLE child = Win32SpawnProcess(path, args, -1, -1);
    EXPECT_NE(child, nullptr) << path;
    if (child) children_.push_back(child);
    return child;
  }
  // A play-source request for a file on the plain test server.
  std::string FlashBody(const std::string& url, const char* key, int fileType, int x, int y, int step = 0) {
    return "{\"url\": \"" + url + "\", \"key\": \"" + key + "\", \"file_type\": " + std::to_string(fileType) +
           ", \"move_direction\": 0, \"move_step\": " + std::to_string(step) +
           ", \"play_count\": 0, \"view_to_other\": 0, \"is_play\": 1, \"move_rect\": {\"x\": 0, \"y\": 0, "
           "\"w\": 540, \"h\": 960}, \"start_pos\": {\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y) + "}}";
  }
  // Sends a message to the assistant's queue from another process, as a meeting backend would.
  static void SendToAssistant(int id, const std::string& hex) {
    HANDLE child = Win32SpawnProcess(Win32ExecutableDir() + "/quorel_send",
                                     {"quorel_send", "CastHelper", std::to_string(id), hex}, -1, -1);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(WaitForSingleObject(child, 30000), WAIT_OBJECT_0);
    DWORD code = 1;
    Win32ChildExitCode(child, &code);
    CloseHandle(child);
    ASSERT_EQ(code, 0u);
  }
  // How often the AR log holds text.
  int ArLogCount(const std::string& text) const {
    int n = 0;
    if (!fs::exists(DataFolder() + "/ASSISTANT_AR_LOG")) return n;
    for (const auto& file : fs::directory_iterator(DataFolder() + "/ASSISTANT_AR_LOG")) {
      const std::string log = ReadFile(file.path());
      for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    }
    return n;
  }
  std::vector<std::string> PartnerHeard(const std::string& prefix) const {
    std::vector<std::string> heard;
    for (const std::string& line : partner_->Lines())
      if (line.rfind(prefix, 0) == 0) heard.push_back(line.substr(prefix.size()));
    return heard;
  }
  // A gift playing 30 s whose bundle is a 48 x 48 picture of one colour.
  std::string GiftArchive(const std::string& name, const Bgr& c) {
    return gift_fixture::Gift(root_, name, R"({"time": 30})", uint8_t(c.b), uint8_t(c.g), uint8_t(c.r), 48);
  }

  std::string program_;
  int port_ = 0;
  HANDLE assistant_ = nullptr;
  DWORD pid_ = 0;
  std::vector<HANDLE> children_;
  HttpTestServer https_{true};
  HttpTestServer http_{false};
  std::unique_ptr<QueueDump> partner_;
  ChannelReader reader_;
  Frame frame_;
  std::thread heartbeat_;
  std::mutex heartbeatLock_;
  std::condition_variable heartbeatWake_;
  bool heartbeatStop_ = false;
  // Set before StartAssistant: the desktop application's heartbeat (5004) goes with the page's, so
  // the assistant does not take the desktop application for gone.
  bool partnerHeartbeat_ = false;
};


}  // namespace process_test
