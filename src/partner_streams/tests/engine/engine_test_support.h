// Shared pieces of the engine's end-to-end tests: a frame channel read by a process of its own (as a
// camera device reads it), long waits for the slow sanitizer builds, the main window's messages, a
// live engine for a fixture, and a subtitle to look for in the output.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ShmFrameHeader.h"
#include "edition.h"
#include "flairtext/SubtitleRecords.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "temp_folder.h"
#include "tests/test_preview_support.h"
#include "win32/base.h"
#include "win32/messages.h"

namespace engine_test {

using namespace std::chrono_literals;

// Polls until done() holds; the bound (a minute) only keeps a broken build from hanging, so neither
// the sanitizers nor a busy machine fail a wait.
inline bool WaitLong(const std::function<bool()>& done) {
  for (int i = 0; i < 12000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

// The engine's output channel, which the camera device reads.
inline const std::wstring kOutputChannel = L"SHM_PARTNER_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);

// A frame as the reader process saw it.
struct ChannelFrame {
  ShmFrameHeader header{};
  std::vector<uint8_t> pixels;
  // 0x00RRGGBB at (x, y) from the top.
  uint32_t At(int x, int y) const {
    const size_t stride = ShmFrameStride(header.width, 24);
    const uint8_t* p = pixels.data() + (header.height - 1 - y) * stride + x * 3;
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
  }
};

// Runs the reader program on the named channel in a process of its own and returns the second of two
// successive frames this process wrote there.
inline bool ReadInOtherProcess(const std::wstring& channel, ChannelFrame* out) {
  const TempFolder folder;
  const std::string file = folder / "frame.bin";
  DWORD childPid = 0;
  HANDLE child = Win32SpawnProcess(Win32ExecutableDir() + "/engine_channel_reader",
                                   {"engine_channel_reader", WideToUtf8(channel), std::to_string(getpid()), file}, -1,
                                   -1, &childPid);
  if (!child) return false;
  DWORD code = 1;
  const bool ended = WaitForSingleObject(child, 30000) == WAIT_OBJECT_0 && Win32ChildExitCode(child, &code);
  if (!ended) Win32KillChild(child);
  CloseHandle(child);
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(childPid, static_cast<DWORD>(getpid()));
  if (!ended || code != 0 || bytes.size() < sizeof(ShmFrameHeader)) {
    ADD_FAILURE() << "reader ended " << ended << " with code " << code;
    return false;
  }
  std::memcpy(&out->header, bytes.data(), sizeof(ShmFrameHeader));
  out->pixels.assign(bytes.begin() + sizeof(ShmFrameHeader), bytes.end());
  return out->pixels.size() == ShmFrameStride(out->header.width, 24) * out->header.height;
}

// This process's own view of a channel: the tick of the last write.
class ChannelWatch {
 public:
  explicit ChannelWatch(const std::wstring& channel) {
    mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, channel.c_str());
    if (mapping_) header_ = static_cast<const ShmFrameHeader*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  ~ChannelWatch() {
    if (header_) UnmapViewOfFile(const_cast<ShmFrameHeader*>(header_));
    if (mapping_) CloseHandle(mapping_);
  }
  ChannelWatch(const ChannelWatch&) = delete;
  ChannelWatch& operator=(const ChannelWatch&) = delete;
  bool ok() const { return header_ != nullptr; }
  uint64_t Tick() const { return __atomic_load_n(&header_->tick, __ATOMIC_ACQUIRE); }
  // The last writer's process id (0: none).
  uint64_t Producer() const { return __atomic_load_n(&header_->producerPid, __ATOMIC_ACQUIRE); }
  // Waits until the producer has written n more frames.
  bool WaitWrites(int n) {
    for (int i = 0; i < n; ++i) {
      const uint64_t before = Tick();
      if (!WaitLong([&] { return Tick() != before; })) return false;
    }
    return true;
  }

 private:
  HANDLE mapping_ = nullptr;
  const ShmFrameHeader* header_ = nullptr;
};

// Every message of id waiting for hwnd on this (its owner's) thread: the wParam values.
inline std::vector<WPARAM> TakeMessages(HWND hwnd, UINT id) {
  std::vector<WPARAM> out;
  MSG msg;
  while (PeekMessageW(&msg, hwnd, id, id, PM_REMOVE) > 0) out.push_back(msg.wParam);
  return out;
}

// An engine made through its factory for a main window and a 270 x 480 preview, no thread started.
// TearDown destroys it, which stops and joins whatever threads the test started.
class EngineFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    windows_ = std::make_unique<preview_test::PreviewWindows>(270, 480);
    ASSERT_NE(Win32GetXWindow(windows_->preview()), 0u) << "no X display (run under xvfb-run)";
    engine_ = CSorvelStreamsFactory::Create(windows_->main(), windows_->preview());
    ASSERT_NE(engine_, nullptr);
  }
  void TearDown() override {
    CSorvelStreamsFactory::Destroy(engine_);
    engine_ = nullptr;
    windows_.reset();
  }

  std::unique_ptr<preview_test::PreviewWindows> windows_;
  ISorvelStreams* engine_ = nullptr;
};

// Starts the subtitle "title" of the group "Subtitle": "LIVE" in black on a white panel that covers
// its whole 200 x 60 moving area, its base point at (x, y) of the output.
inline void StartWhiteSubtitle(ISorvelStreams* engine, int x, int y) {
  auto text = std::make_unique<SubtitleInfo>();
  wcscpy(text->text, L"LIVE");
  text->font_info.face_size = 20;
  text->moving_info.moving_rect = RECT{0, 0, 200, 60};
  BackgroundInfo panel;
  panel.color = 0xFFFFFF;
  panel.opacity = 100;
  panel.is_overspread = true;
  FlashPackageConfig object;
  object.subtitle = text.get();
  object.bkground = &panel;
  // The engine copies the parts: they may go when this returns.
  engine->StartFlairtext(L"title", L"Subtitle", &object, 1, x, y, true, 0);
}

}  // namespace engine_test
