// The co-hosting backends' tests: a room service of the test's own that the stand-in SDKs find
// through their settings (with three named recording devices after the machine's own), the
// assistant core and its own queue, and the app ids and sign the service admits in assist.json.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "RoomServiceFixture.h"
#include "core/CAssistant.h"
#include "quorel/quorel.h"
#include "tests/AssistantTestEnv.h"

// Points the stand-in SDKs at `service`, with three named recording devices after the machine's own.
inline void WriteRoomSettings(const roomtest::Service& service) {
  const std::string path = roomwire::RoomSettings::DefaultPath();
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::string json = roomtest::SettingsJson("127.0.0.1", service.port());
  json.insert(json.size() - 1, ",\"recordingDevices\":[\"Desk Mic A\",\"USB Mic B\",\"USB Mic C\"]");
  std::ofstream(path) << json;
}

// assist.json in `dataFolder` with the app ids and sign the service admits; `extra`: more members of
// its root ("\"debug\": {...}").
inline void WriteMeetingCredentials(const std::string& dataFolder, const std::string& agoraId,
                                    const std::string& zegoSign, const std::string& extra = {}) {
  std::filesystem::create_directories(dataFolder);
  std::ofstream(dataFolder + "/assist.json")
      << "{\"meeting\":{\"agoraAppId\":\"" << agoraId << "\",\"zegoAppId\":" << roomtest::kZegoId
      << ",\"zegoAppSign\":\"" << zegoSign << "\"}" << (extra.empty() ? "" : "," + extra) << "}";
}

class MeetingTestEnv : public AssistantTestEnv {
 protected:
  void SetUp() override {
    AssistantTestEnv::SetUp();
    ASSERT_GT(service_.port(), 0);
    WriteRoomSettings(service_);
    WriteCredentials(roomtest::kAgoraId, roomtest::kZegoSignHex);
    ASSERT_TRUE(QuorelOpen(L"meeting-test"));
    CAssistant::GetInstance();
  }
  void TearDown() override {
    QuorelClose();
    CAssistant::DestroyInstance();
    AssistantTestEnv::TearDown();
  }
  void WriteCredentials(const std::string& agoraId, const std::string& zegoSign, const std::string& extra = {}) {
    WriteMeetingCredentials(DataFolder(), agoraId, zegoSign, extra);
  }
  // The next message of `id` on the own queue, skipping others; its payload's first int32 (or 0).
  std::optional<int32_t> NextMessage(int id) {
    QueueMessage m{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (QuorelReceive(&m, 1000, 0) != 0 || m.id != id) continue;
      int32_t v = 0;
      std::memcpy(&v, m.payload, sizeof(v));
      return v;
    }
    return std::nullopt;
  }

  roomtest::Service service_;
};
