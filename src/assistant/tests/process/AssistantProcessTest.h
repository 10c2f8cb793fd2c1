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
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "HttpTestServer.h"
#include "edition.h"
#include "protocol/QueueMessages.h"
#include "quorel/quorel.h"
#include "tests/AssistantTestEnv.h"
#include "tests/ChannelReader.h"
#include "tests/GiftFixtures.h"
#include "tests/PictureFixtures.h"
#include "tests/RestClient.h"
#include "tests/process/TestNetworks.h"
#include "win32/base.h"

namespace process_test {

namespace fs = std::filesystem;
using channel_test::Bgr;
using channel_test::ChannelReader;
using channel_test::Frame;

inline std::string Lower(const char* path) { return std::string("/" EDITION_WORD_LOWER) + path; }

// The web page's heartbeat to one assistant, once a second until stopped; with `partner` the desktop
// application's heartbeat (5004) on the own namespace's queue goes with it.
class PageHeartbeat {
 public:
  ~PageHeartbeat() { Stop(); }
  // `network`: the network namespace the assistant runs in (-1: this one).
  void Start(int port, bool partner, int network = -1) {
    stop_ = false;
    thread_ = std::thread([this, port, partner, network] {
      if (network >= 0 && setns(network, CLONE_NEWNET) != 0) std::perror("setns");
      std::unique_lock<std::mutex> lock(lock_);
      while (!stop_) {
        lock.unlock();
        RestRequest(port, "PUT", Lower("/assist/heartbeat"), R"({"web_state": "pk"})");
        if (partner) {
          const int32_t layoutIsCustom = 0;
          QuorelSend(ASSISTANT_QUEUE_NAME, MSG_PARTNER_HEARTBEAT, 0, &layoutIsCustom, sizeof(layoutIsCustom));
        }
        lock.lock();
        wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
      }
    });
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stop_ = false;
};

class AssistantProcessTest : public AssistantTestEnv {
 protected:
  // A private copy of the assistant's program and the files it finds beside itself in `folder`, and
  // the face kit's bundles in the data folder `data`; the program's path.
  std::string PlaceProgram(const std::string& folder, const std::string& data) {
    const std::string bin = Win32ExecutableDir();
    fs::create_directories(folder);
    fs::copy_file(bin + "/CastHelper", folder + "/CastHelper");
    fs::copy_file(bin + "/nama-6-0.so", folder + "/nama-6-0.so");
    fs::copy(bin + "/Skin", folder + "/Skin", fs::copy_options::recursive);
    PlaceStub(EDITION_GUARD_NAME, folder);
    const std::string assets = data + "/Effects/Assets-6-0";
    fs::create_directories(assets);
    for (const char* bundle : {"v3.bundle", "face_beautification.bundle", "face_makeup.bundle"})
      WriteFile(assets + "/" + bundle, std::string("kit data of ") + bundle);
    return folder + "/CastHelper";
  }

  void SetUp() override {
    AssistantTestEnv::SetUp();
    env_.push_back(std::make_unique<ScopedEnv>("LD_LIBRARY_PATH", Win32ExecutableDir()));
    env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", Path("config")));
    program_ = PlaceProgram(ProgramFolder(), DataFolder());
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
    StopSecond();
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
    assistant_ = InNetwork(network_, [&] { return Win32SpawnProcess(program_, {"CastHelper"}, fd, fd, &pid_); });
    close(fd);
    ASSERT_NE(assistant_, nullptr);
    ASSERT_TRUE(WaitFor([&] { return InNetwork(network_, [&] { return RestConnection(port_).connected(); }); }, 60000))
        << Log();
    heartbeat_.Start(port_, partnerHeartbeat_, network_);
  }
  void StopHeartbeat() { heartbeat_.Stop(); }

  RawResponse Rest(const char* method, const char* path, const std::string& body = {}) {
    return InNetwork(network_, [&] { return RestRequest(port_, method, Lower(path), body); });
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
  // A second assistant beside the first, for the tests of two co-hosting: its own program copy,
  // namespace, data, settings, runtime and temporary folders (under "second"), REST port and frame
  // channel. Its world is in this process's environment only while `InSecondWorld` runs, on the
  // test's thread (the heartbeat threads read no environment).
  struct Second {
    std::string root;
    std::string space;  // its namespace
    std::string program;
    std::string cameras;  // its LIVECOMPANION_SYNTHETIC_CAMERAS; empty: the default pattern camera
    int port = 0;
    int network = -1;  // the network namespace it runs in (-1: the test's)
    HANDLE process = nullptr;
    DWORD pid = 0;
    ChannelReader reader;
    Frame frame;
    PageHeartbeat heartbeat;
  };
  template <typename F>
  auto InSecondWorld(F f) {
    ScopedEnv space(kWin32NamespaceVariable, second_.space);
    ScopedEnv data("XDG_DATA_HOME", second_.root + "/data");
    ScopedEnv config("XDG_CONFIG_HOME", second_.root + "/config");
    ScopedEnv run("XDG_RUNTIME_DIR", second_.root + "/run");
    ScopedEnv tmp("TMPDIR", second_.root + "/tmp");
    std::optional<ScopedEnv> cameras;
    if (!second_.cameras.empty()) cameras.emplace("LIVECOMPANION_SYNTHETIC_CAMERAS", second_.cameras);
    return f();
  }
  // Its program and folders, and its settings file with the REST port; before StartSecond.
  void PrepareSecond() {
    second_.root = Path("second");
    for (const char* folder : {"bin", "data", "config", "run", "tmp"})
      fs::create_directories(second_.root + "/" + folder);
    std::string space;
    ASSERT_TRUE(Win32RunNamespace(&space));
    second_.space = space.substr(0, 29) + "-2";
    second_.program = InSecondWorld([&] { return PlaceProgram(second_.root + "/bin", DataFolder()); });
    second_.port = FreeLocalPort();
    ASSERT_GT(second_.port, 0);
    WriteFile(SecondDataFolder() + "/assist.json", "{\"rest\": {\"port\": " + std::to_string(second_.port) + "}}");
  }
  std::string SecondDataFolder() {
    return InSecondWorld([&] { return DataFolder(); });
  }
  void StartSecond() {
    const int fd = open((second_.root + "/assistant.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    second_.process = InSecondWorld([&] {
      return InNetwork(second_.network,
                       [&] { return Win32SpawnProcess(second_.program, {"CastHelper"}, fd, fd, &second_.pid); });
    });
    close(fd);
    ASSERT_NE(second_.process, nullptr);
    ASSERT_TRUE(WaitFor(
        [&] { return InNetwork(second_.network, [&] { return RestConnection(second_.port).connected(); }); }, 60000))
        << SecondLog();
    second_.heartbeat.Start(second_.port, false, second_.network);
  }
  void StopSecond() {
    second_.heartbeat.Stop();
    if (!second_.process) return;
    kill(static_cast<pid_t>(second_.pid), SIGTERM);
    if (WaitForSingleObject(second_.process, 20000) != WAIT_OBJECT_0) Win32KillChild(second_.process);
    WaitForSingleObject(second_.process, 10000);
    CloseHandle(second_.process);
    second_.process = nullptr;
    // What a killed second assistant left in its namespace (the test run sweeps only its own).
    InSecondWorld([] { return Win32SweepNamedObjects(); });
  }
  RawResponse SecondRest(const char* method, const char* path, const std::string& body = {}) {
    return InNetwork(second_.network, [&] { return RestRequest(second_.port, method, Lower(path), body); });
  }
  std::string SecondLog() const { return ReadFile(second_.root + "/assistant.log"); }
  // A frame the second assistant wrote that satisfies test.
  bool WaitSecondFrame(const std::function<bool(const Frame&)>& test) {
    if (!WaitFor([&] { return InSecondWorld([&] { return second_.reader.Open(); }); })) return false;
    return second_.reader.WaitFrame(test, &second_.frame, second_.pid);
  }

  // A frame the assistant wrote that satisfies test.
  bool WaitFrame(const std::function<bool(const Frame&)>& test) { return reader_.WaitFrame(test, &frame_, pid_); }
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
           "\"w\": 540, \"h\": 960}, \"start_pos\": {\"x\": " +
           std::to_string(x) + ", \"y\": " + std::to_string(y) + "}}";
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
  PageHeartbeat heartbeat_;
  // Set before StartAssistant: the network namespace it runs in (-1: the test's).
  int network_ = -1;
  Second second_;
  // Set before StartAssistant: the desktop application's heartbeat (5004) goes with the page's, so
  // the assistant does not take the desktop application for gone.
  bool partnerHeartbeat_ = false;
};

}  // namespace process_test
