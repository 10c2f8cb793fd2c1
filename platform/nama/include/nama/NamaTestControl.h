// Test-only controls of our face kit module, exported beside the kit's own operations, and a small
// loader that binds them from the module a test (or the adapter under test) loads. dlopen of the same
// file gives the same module, so the controls act on the kit the adapter uses.
//
// Threads: the controls may be called from any thread; they take the kit's lock.
#pragma once

#include <dlfcn.h>

#include <string>
#include <vector>

extern "C" {
// Whether the kit sees a face (default 1): face data and fuIsTracking report one centred face.
using NamaTestSetTrackingFn = void (*)(int on);
// What the next fuSetup calls return when their data is valid (default 1).
using NamaTestSetSetupResultFn = void (*)(int result);
// Every render while it is not 0 raises this error code (default 0).
using NamaTestSetRenderErrorFn = void (*)(int code);
// Moves the tracked face: its rectangle as fractions (0 to 1) of each rendered frame, left < right
// and top < bottom (top row 0). Anything else puts it back in the middle half (the default).
using NamaTestSetFaceBoxFn = void (*)(double left, double top, double right, double bottom);
// The call log, one call a line ("fuItemSetParamd 2 blur_level 3"): copies up to size - 1 bytes,
// terminated, and returns the bytes the whole log needs with its terminator.
using NamaTestReadCallLogFn = int (*)(char* out, int size);
using NamaTestClearCallLogFn = void (*)();
// Items alive in the kit.
using NamaTestLiveItemsFn = int (*)();
// Back to the state of a freshly loaded kit: no set-up, no items, default controls, empty log.
using NamaTestResetFn = void (*)();
}

class NamaKitControl {
 public:
  // Binds the controls of the kit module at path; ok() tells whether all were found.
  explicit NamaKitControl(const std::string& path) : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (!handle_) return;
    Bind(setTracking_, "NamaTestSetTracking");
    Bind(setSetupResult_, "NamaTestSetSetupResult");
    Bind(setRenderError_, "NamaTestSetRenderError");
    Bind(setFaceBox_, "NamaTestSetFaceBox");
    Bind(readCallLog_, "NamaTestReadCallLog");
    Bind(clearCallLog_, "NamaTestClearCallLog");
    Bind(liveItems_, "NamaTestLiveItems");
    Bind(reset_, "NamaTestReset");
  }
  ~NamaKitControl() {
    if (handle_) dlclose(handle_);
  }
  NamaKitControl(const NamaKitControl&) = delete;
  NamaKitControl& operator=(const NamaKitControl&) = delete;

  bool ok() const { return handle_ && complete_; }
  void* handle() const { return handle_; }
  void SetTracking(bool on) { setTracking_(on ? 1 : 0); }
  void SetSetupResult(int result) { setSetupResult_(result); }
  void SetRenderError(int code) { setRenderError_(code); }
  void SetFaceBox(double left, double top, double right, double bottom) { setFaceBox_(left, top, right, bottom); }
  void ResetFaceBox() { setFaceBox_(-1, -1, -1, -1); }
  void ClearCallLog() { clearCallLog_(); }
  int LiveItems() { return liveItems_(); }
  void Reset() { reset_(); }
  // The log's lines, oldest first.
  std::vector<std::string> CallLog() {
    std::string text(static_cast<size_t>(readCallLog_(nullptr, 0)), '\0');
    readCallLog_(text.data(), static_cast<int>(text.size()));
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
      if (text[i] == '\n') {
        lines.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    return lines;
  }
  // Lines that begin with prefix.
  std::vector<std::string> Calls(const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : CallLog()) {
      if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
    }
    return found;
  }

 private:
  template <typename Fn>
  void Bind(Fn& fn, const char* name) {
    fn = reinterpret_cast<Fn>(dlsym(handle_, name));
    if (!fn) complete_ = false;
  }

  void* handle_;
  bool complete_ = true;
  NamaTestSetTrackingFn setTracking_ = nullptr;
  NamaTestSetSetupResultFn setSetupResult_ = nullptr;
  NamaTestSetRenderErrorFn setRenderError_ = nullptr;
  NamaTestSetFaceBoxFn setFaceBox_ = nullptr;
  NamaTestReadCallLogFn readCallLog_ = nullptr;
  NamaTestClearCallLogFn clearCallLog_ = nullptr;
  NamaTestLiveItemsFn liveItems_ = nullptr;
  NamaTestResetFn reset_ = nullptr;
};
