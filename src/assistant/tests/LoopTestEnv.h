// The assistant core's control loop on a thread of the test: the test's world (AssistantTestEnv), the
// guard program's stub, the face kit's bundles the frame thread loads, the own queue "CastHelper",
// and the core whose loop runs until the test ends. A fixture adds what its loop needs (queue dumps,
// a room service) between SetUp and StartLoop.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "AssistantTestEnv.h"
#include "CAssistant.h"
#include "CPartner.h"
#include "edition.h"
#include "protocol/QueueMessages.h"
#include "quorel/quorel.h"

class LoopTestEnv : public AssistantTestEnv {
 protected:
  void SetUp() override {
    AssistantTestEnv::SetUp();
    PlaceStub(EDITION_GUARD_NAME);
    output_ = std::make_unique<OutputCapture>();
    RECT none{};
    CPartner::GetInstance().SetLayout(0, &none);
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

  std::unique_ptr<OutputCapture> output_;
  CAssistant* core_ = nullptr;
  std::thread loop_;
  std::atomic<bool> loopEnded_{false};
};
