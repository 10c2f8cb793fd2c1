// What the installer asks of windows: children found by class, procedures replaced and passed on,
// broadcasts, and no paint for a window hidden while a paint was due.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "win32/windows.h"

namespace {

struct Seen {
  HWND hwnd;
  UINT message;
};
std::vector<Seen> g_seen;  // the test thread's windows only

// Passing each message on matters for WM_PAINT: the default procedure validates the window, and
// without that the paint would stay due and Pump would not end.
LRESULT Record(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  g_seen.push_back({hwnd, msg});
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

size_t Count(HWND hwnd, UINT message) {
  return static_cast<size_t>(std::count_if(g_seen.begin(), g_seen.end(),
                                           [&](const Seen& s) { return s.hwnd == hwnd && s.message == message; }));
}

// Takes what is queued and returns without blocking; posted messages and due paints reach Record
// only through this.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// Builds one visible top-level window with three children. The middle child has the outer window's
// class, so a search by class has something to skip.
class WindowLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    // Classes stay registered for the whole process, while SetUp runs again before each test.
    static std::once_flag once;
    std::call_once(once, [] {
      for (const wchar_t* name : {L"LookupOuter", L"LookupInner"}) {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &Record;
        wc.lpszClassName = name;
        RegisterClassExW(&wc);
      }
    });
    g_seen.clear();
    outer_ =
        CreateWindowExW(0, L"LookupOuter", L"outer", WS_VISIBLE, 10, 10, 200, 200, nullptr, nullptr, nullptr, nullptr);
    for (const wchar_t* title : {L"one", L"two", L"three"}) {
      // Comparing with a std::wstring compares the text; two plain pointers would compare
      // addresses.
      const wchar_t* cls = title == std::wstring(L"two") ? L"LookupOuter" : L"LookupInner";
      children_.push_back(
          CreateWindowExW(0, cls, title, WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, outer_, nullptr, nullptr, nullptr));
    }
  }
  // Destroying the outer window takes its children along; the pump then clears what is left in the
  // queue for the next test.
  void TearDown() override {
    DestroyWindow(outer_);
    Pump();
  }
  HWND outer_ = nullptr;
  std::vector<HWND> children_;  // one, two, three: three is on top
};

TEST_F(WindowLookup, ChildrenAreFoundByClassInZOrder) {
  EXPECT_EQ(FindWindowExW(outer_, nullptr, L"lookupinner", nullptr), children_[2]) << "the class without case";
  // The search goes on below the given child: from three it passes two, whose class differs, and
  // finds one. Below one there is nothing left.
  EXPECT_EQ(FindWindowExW(outer_, children_[2], L"LookupInner", nullptr), children_[0]);
  EXPECT_EQ(FindWindowExW(outer_, children_[0], L"LookupInner", nullptr), nullptr);
  EXPECT_EQ(FindWindowExW(outer_, nullptr, L"LookupInner", L"one"), children_[0]);
  EXPECT_EQ(FindWindowExW(outer_, nullptr, nullptr, nullptr), children_[2]);
  EXPECT_EQ(FindWindowExW(outer_, nullptr, L"LookupOuter", nullptr), children_[1]);
  EXPECT_EQ(FindWindowExW(children_[0], nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(FindWindowExW(nullptr, nullptr, L"LookupOuter", L"outer"), outer_) << "top-level windows";
}

LRESULT g_kept = 0;
WNDPROC g_old = nullptr;
// Answers one message itself and hands the others to g_old. It stays installed until TearDown
// destroys the child, so g_old must stay valid after the test body.
LRESULT Replacing(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER + 1) return 42;
  g_kept = CallWindowProcW(g_old, hwnd, msg, wParam, lParam);
  return g_kept;
}

TEST_F(WindowLookup, AReplacedProcedurePassesMessagesOn) {
  g_old =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrW(children_[0], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Replacing)));
  EXPECT_EQ(g_old, &Record);
  EXPECT_EQ(SendMessageW(children_[0], WM_USER + 1, 0, 0), 42);
  // The answer 42 alone would not show that the message stopped there; the count proves Record
  // never saw it.
  EXPECT_EQ(Count(children_[0], WM_USER + 1), 0u);
  SendMessageW(children_[0], WM_USER + 2, 0, 0);
  EXPECT_EQ(Count(children_[0], WM_USER + 2), 1u);
}

TEST_F(WindowLookup, BroadcastsReachTopLevelWindowsOnly) {
  HWND target = Win32CreateMessageTarget(&Record, nullptr);
  // The message carries only the address, so the text has to exist until Pump has delivered it.
  static const char kSection[] = "Environment";
  EXPECT_TRUE(PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(kSection)));
  Pump();
  EXPECT_EQ(Count(outer_, WM_WININICHANGE), 1u);
  for (HWND child : children_) EXPECT_EQ(Count(child, WM_WININICHANGE), 0u);
  EXPECT_EQ(Count(target, WM_WININICHANGE), 0u);
  DestroyWindow(target);
}

TEST_F(WindowLookup, AWindowHiddenWhileAPaintWasDueIsNotPainted) {
  // The paints due from creation are delivered and forgotten first, so that only the invalidations
  // below can be counted.
  Pump();
  g_seen.clear();
  InvalidateRect(children_[0], nullptr, TRUE);
  InvalidateRect(children_[1], nullptr, TRUE);
  ShowWindow(children_[0], SW_HIDE);
  Pump();
  EXPECT_EQ(Count(children_[0], WM_PAINT), 0u);
  // The sibling, invalidated the same way but left visible, shows that paints were really
  // delivered.
  EXPECT_EQ(Count(children_[1], WM_PAINT), 1u);
}

}  // namespace
