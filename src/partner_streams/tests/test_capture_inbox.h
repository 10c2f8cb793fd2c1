// Test helper of the capture tests: the window that receives the captures' (and the engine's)
// posted messages, a message target on the test thread whose posts are pumped into a list.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

#include "win32/base.h"
#include "win32/messages.h"

namespace capture_test {

struct Posted {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool operator==(const Posted&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Posted& p) {
  return out << std::hex << "{0x" << p.message << ", 0x" << p.wParam << ", 0x" << p.lParam << "}" << std::dec;
}

// The notify window: a message target on the test thread whose posts are pumped into a list.
class Inbox {
 public:
  Inbox() { hwnd_ = Win32CreateMessageTarget(&Inbox::Proc, this); }
  ~Inbox() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }

  void Pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Pumps until done() holds or the time is up.
  bool WaitFor(const std::function<bool()>& done, DWORD ms = 60000) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
      Pump();
      if (done()) return true;
      if (GetTickCount64() > end) return false;
      Sleep(5);
    }
  }
  std::vector<Posted> Take(UINT message) {
    Pump();
    std::vector<Posted> out, rest;
    for (const Posted& p : seen_) (p.message == message ? out : rest).push_back(p);
    seen_ = rest;
    return out;
  }
  bool Has(const Posted& p) {
    Pump();
    return std::find(seen_.begin(), seen_.end(), p) != seen_.end();
  }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg >= 0x2400) static_cast<Inbox*>(Win32GetWindowUserData(hwnd))->seen_.push_back({msg, w, l});
    return 0;
  }
  HWND hwnd_ = nullptr;
  std::vector<Posted> seen_;
};

LPARAM Size(int w, int h) { return static_cast<LPARAM>((static_cast<uint32_t>(h) << 16) | static_cast<uint32_t>(w)); }

}  // namespace capture_test
