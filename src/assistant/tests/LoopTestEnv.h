// The assistant core's control loop on a thread of the test: the test's world (AssistantTestEnv), the
// guard program's stub, the face kit's bundles the frame thread loads, the own queue "CastHelper",
// and the core whose loop runs until the test ends. A fixture adds what its loop needs (queue dumps,
// a room service) between SetUp and StartLoop.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "AssistantTestEnv.h"
#include "core/CAssistant.h"
#include "core/CPartner.h"
#include "edition.h"
#include "protocol/LayoutCodes.h"
#include "protocol/QueueMessages.h"
#include "quorel/quorel.h"

class LoopTestEnv : public AssistantTestEnv {
 protected:
  void SetUp() override {
    AssistantTestEnv::SetUp();
    PlaceStub(EDITION_GUARD_NAME);
    output_ = std::make_unique<OutputCapture>();
    RECT none{};
    CPartner::GetInstance().SetLayout(kNoLayoutMode, &none);
    // The face kit's bundles, which the stream manager's frame thread loads as it starts.
    const std::string assets = DataFolder() + "/Effects/Assets-6-0";
    std::filesystem::create_directories(assets);
    for (const char* bundle : {"v3.bundle", "face_beautification.bundle", "face_makeup.bundle"})
      WriteFile(assets + "/" + bundle, bundle);
  }

  void StartLoop() {
    ASSERT_TRUE(QuorelOpen(ASSISTANT_QUEUE_NAME));
    core_ = CAssistant::GetInstance();
    loop_ = std::thread([this] {
      core_->Loop();
      loopEnded_ = true;
    });
  }

  // Ends the loop and destroys the core (once; TearDown does it when the test did not).
  void StopLoop() {
    if (loop_.joinable()) {
      if (!loopEnded_) core_->PostSelfMessage(MSG_ASSISTANT_QUIT, nullptr, 0);
      loop_.join();
    }
    CAssistant::DestroyInstance();
    core_ = nullptr;
  }

  void TearDown() override {
    StopLoop();
    output_.reset();
    AssistantTestEnv::TearDown();
  }

  // To the own queue, as another program of the user writes to it.
  void Post(int id, const void* data = nullptr, int size = 0) {
    ASSERT_EQ(QuorelSend(ASSISTANT_QUEUE_NAME, id, 0, data, size), 0) << "sending " << id;
  }
  template <typename T>
  void Post(int id, const T& record) {
    Post(id, &record, static_cast<int>(sizeof(record)));
  }

  // Returns once everything posted before has been handled (messages are handled in order; the
  // desktop application's system text is the mark).
  void WaitHandled() {
    const std::string mark = "handled " + std::to_string(++marks_);
    Post(MSG_PARTNER_SYSTEM_INFO, mark.c_str(), static_cast<int>(mark.size() + 1));
    ASSERT_TRUE(WaitFor([&] { return CPartner::GetInstance().GetSystemInfo() == mark; }));
  }

  std::unique_ptr<OutputCapture> output_;
  CAssistant* core_ = nullptr;
  std::thread loop_;
  std::atomic<bool> loopEnded_{false};
  int marks_ = 0;
};

// An open web page's heartbeat, one a second while this lives. Without it the idle pass takes the
// page for gone ten seconds after its last request, stops the publishers and leaves the meeting: on a
// loaded machine a test's own steps can take that long, and a failure the test waits for would be
// stopped, and forgotten, before it shows.
class PageHeartbeat {
 public:
  PageHeartbeat() : thread_([this] { Run(); }) {}
  ~PageHeartbeat() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  PageHeartbeat(const PageHeartbeat&) = delete;
  PageHeartbeat& operator=(const PageHeartbeat&) = delete;

 private:
  void Run() {
    const int32_t running = 1;
    std::unique_lock<std::mutex> lock(mutex_);
    do {
      QuorelSend(ASSISTANT_QUEUE_NAME, MSG_ASSISTANT_HEARTBEAT, 0, &running, sizeof running);
    } while (!wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; }));
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// A publishing request within the routes' ranges: 540 x 960 at 15 frames a second, 1500 and 64
// kbit/s, a key frame every 30 pictures.
inline PushStreamRecord PushRequest(const std::string& url, const char* videoDevice, const char* audioDevice) {
  PushStreamRecord r;
  std::strncpy(r.url, url.c_str(), sizeof(r.url) - 1);
  std::strncpy(r.video_device, videoDevice, sizeof(r.video_device) - 1);
  std::strncpy(r.audio_device, audioDevice, sizeof(r.audio_device) - 1);
  r.width = 540;
  r.height = 960;
  r.fps = 15;
  r.video_bitrate = 1500;
  r.audio_bitrate = 64;
  r.gop = 30;
  return r;
}
