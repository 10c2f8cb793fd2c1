// A main window with a preview window as its child, as the application shows the engine's preview,
// owned by the constructing thread; and a bounded poll for what other threads bring about.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "win32/windows.h"

namespace preview_test {

using namespace std::chrono_literals;

// Polls until done() holds. The bound (a minute) only keeps a broken build from hanging: a busy
// machine's slow threads never fail a wait.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

inline LRESULT PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The application's main window with the preview window inside it, owned by the constructing thread.
class PreviewWindows {
 public:
  PreviewWindows(int previewWidth, int previewHeight) {
    static const bool registered = [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &PlainProc;
      wc.lpszClassName = L"PreviewTestWindow";
      return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    main_ = CreateWindowExW(0, L"PreviewTestWindow", L"main", WS_POPUP | WS_VISIBLE, 40, 40, previewWidth + 40,
                            previewHeight + 120, nullptr, nullptr, nullptr, nullptr);
    preview_ = CreateWindowExW(0, L"PreviewTestWindow", L"preview", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 80,
                               previewWidth, previewHeight, main_, nullptr, nullptr, nullptr);
  }
  ~PreviewWindows() {
    if (IsWindow(main_)) DestroyWindow(main_);
  }
  HWND main() const { return main_; }
  HWND preview() const { return preview_; }

 private:
  HWND main_ = nullptr;
  HWND preview_ = nullptr;
};

}  // namespace preview_test
