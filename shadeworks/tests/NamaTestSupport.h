// Shared pieces of the face-effects adapter and processor tests: the face kit modules beside the
// test program with their controls, a temporary folder holding the kit's bundles and item files, an
// event sink that records, a thread that owns a message target, and small frame helpers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "nama/NamaTestControl.h"
#include "shadeworks/ShadeworksMessages.h"
#include "src/CNamaColorEffects.h"
#include "tests/ShadeworksTestSupport.h"
#include "win32/messages.h"

namespace namatest {

inline std::string KitPath(const char* module = "nama-6-0.so") { return Win32ExecutableDir() + "/" + module; }

inline std::wstring Wide(const std::string& text) { return Utf8ToWide(text); }

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
}

// The kit's bundles in a temporary folder, under the names the callers use.
struct KitFiles {
  TempFolder dir;
  std::string tracker = dir / "v3.bundle";
  std::string beauty = dir / "face_beautification.bundle";
  std::string oldBeauty = dir / "old_face_beautification.bundle";
  std::string makeup = dir / "face_makeup.bundle";
  KitFiles() {
    WriteFile(tracker, "tracker data");
    WriteFile(beauty, "beauty bundle");
    WriteFile(oldBeauty, "old beauty bundle");
    WriteFile(makeup, "makeup bundle");
  }
};

// Gives an adapter the kit at module and the bundles of files.
inline void GivePaths(INamaEffects* adapter, const KitFiles& files, const char* module = "nama-6-0.so") {
  adapter->SetPaths(Wide(files.tracker).c_str(), Wide(KitPath(module)).c_str(), Wide(files.beauty).c_str(),
                    Wide(files.makeup).c_str());
}

// Records every event, from whichever thread raises it.
class RecordingSink : public CNamaEffectEventHandler {
 public:
  struct Event {
    std::string what;
    std::string text;
    int number;
    long at;  // ClockMs when it came
  };
  void OnLoadingFile(const char* path, bool loaded) override { Add("load", path, loaded); }
  void OnError(int code, const char* text) override { Add("error", text, code); }
  void OnStartPlayingAR(const char* path, int queued) override { Add("start", path, queued); }
  void OnStopPlayingAR(const char* path, int queued) override { Add("stop", path, queued); }
  std::vector<Event> Events(const std::string& what = "") {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Event> found;
    for (const Event& e : events_) {
      if (what.empty() || e.what == what) found.push_back(e);
    }
    return found;
  }

 private:
  void Add(const char* what, const char* text, int number) {
    std::lock_guard<std::mutex> guard(lock_);
    events_.push_back({what, text ? text : "", number, ClockMs()});
  }
  std::mutex lock_;
  std::vector<Event> events_;
};

// A thread that owns a message target and keeps the ids of the messages it receives until Stop.
class WindowThread {
 public:
  WindowThread() {
    std::promise<HWND> made;
    thread_ = std::thread([this, &made] {
      HWND hwnd = Win32CreateMessageTarget([](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; }, nullptr);
      threadId_ = GetCurrentThreadId();
      made.set_value(hwnd);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        std::lock_guard<std::mutex> guard(lock_);
        messages_.push_back(msg);
      }
      DestroyWindow(hwnd);
    });
    hwnd_ = made.get_future().get();
  }
  ~WindowThread() { Stop(); }
  HWND hwnd() const { return hwnd_; }
  // When it returns the thread has ended; Messages then holds everything it received.
  void Stop() {
    if (!thread_.joinable()) return;
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  std::vector<MSG> Messages() {
    std::lock_guard<std::mutex> guard(lock_);
    return messages_;
  }

 private:
  std::thread thread_;
  HWND hwnd_ = nullptr;
  DWORD threadId_ = 0;
  std::mutex lock_;
  std::vector<MSG> messages_;
};

// The face-effects messages waiting in the calling thread's queue, taken out.
inline std::vector<MSG> TakeShadeworksMessages() {
  std::vector<MSG> found;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, UWM_SHADEWORKS_BEAUTY_ERROR, UWM_SHADEWORKS_GL_VERSION, PM_REMOVE) > 0) {
    found.push_back(msg);
  }
  return found;
}

// A 24-bit bottom-up frame with rows padded to four bytes: fine detail of mid-grey tones.
inline std::vector<uint8_t> Frame(int width, int height) {
  const int stride = shadetest::Stride(24, width);
  std::vector<uint8_t> frame(static_cast<size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = &frame[static_cast<size_t>(y) * stride + x * 3];
      const uint8_t v = static_cast<uint8_t>(((x + y) % 2) ? 150 : 90);
      p[0] = static_cast<uint8_t>(v - 20);
      p[1] = static_cast<uint8_t>(v - 10);
      p[2] = v;
    }
  }
  return frame;
}

// Differences between horizontal neighbours of the first byte: how much fine detail is left.
inline long Detail(const std::vector<uint8_t>& frame, int width, int height) {
  const int stride = shadetest::Stride(24, width);
  long sum = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 1; x < width; ++x) {
      sum += std::abs(frame[static_cast<size_t>(y) * stride + x * 3] -
                      frame[static_cast<size_t>(y) * stride + (x - 1) * 3]);
    }
  }
  return sum;
}

// The item slots of the last render in the kit's call log: its one token with commas.
inline std::vector<int> LastSlots(NamaKitControl& kit) {
  std::vector<std::string> renders = kit.Calls("fuRenderItems");
  std::vector<int> slots;
  if (renders.empty()) return slots;
  std::istringstream tokens(renders.back());
  std::string token;
  while (tokens >> token) {
    if (token.find(',') == std::string::npos) continue;
    std::istringstream numbers(token);
    std::string number;
    while (std::getline(numbers, number, ',')) slots.push_back(std::stoi(number));
  }
  return slots;
}

// Lines of the kit's log that set a parameter: "fuItemSetParamd <item> <key> <value>".
inline std::vector<std::string> Pushes(NamaKitControl& kit, const std::string& key) {
  std::vector<std::string> found;
  for (const std::string& line : kit.Calls("fuItemSetParam")) {
    if (line.find(" " + key + " ") != std::string::npos) found.push_back(line);
  }
  return found;
}

// How many lines of the kit's log are exactly line.
inline int CountLines(NamaKitControl& kit, const std::string& line) {
  const std::vector<std::string> log = kit.CallLog();
  return static_cast<int>(std::count(log.begin(), log.end(), line));
}

}  // namespace namatest
