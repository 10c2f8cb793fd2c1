// Windows on a real X server (Xvfb): creation, geometry, visibility, z-order, painting, teardown,
// cross-thread posts, the GDI blit read back from the server, and pointer input through XTest.
// The last test runs the same calls with no display at all.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would collide with gtest's own names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "win32/display_loss.h"
#include "win32/windows.h"
#include "xvfb_display.h"

namespace {

using namespace std::chrono_literals;

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD thread;
};

// What one window's procedure saw; read by the test thread while the owner thread may add to it.
struct Recorder {
  std::mutex lock;
  std::vector<Seen> seen;
  LRESULT createResult = 0;
  BOOL visibleDuringCreate = -1;
  bool paintWithBeginPaint = true;
  RECT lastPaint{};
  BOOL lastErase = FALSE;

  // The messages of the given kinds, in order.
  std::vector<Seen> Of(std::initializer_list<UINT> kinds) {
    std::lock_guard<std::mutex> g(lock);
    std::vector<Seen> out;
    for (const Seen& s : seen) {
      if (std::find(kinds.begin(), kinds.end(), s.message) != kinds.end()) out.push_back(s);
    }
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock);
    seen.clear();
  }
};

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (recorder) {
    {
      std::lock_guard<std::mutex> g(recorder->lock);
      recorder->seen.push_back({msg, wParam, lParam, GetCurrentThreadId()});
    }
    if (msg == WM_CREATE) {
      recorder->visibleDuringCreate = IsWindowVisible(hwnd);
      return recorder->createResult;
    }
    if (msg == WM_PAINT && recorder->paintWithBeginPaint) {
      PAINTSTRUCT paint;
      BeginPaint(hwnd, &paint);
      recorder->lastPaint = paint.rcPaint;
      recorder->lastErase = paint.fErase;
      EndPaint(hwnd, &paint);
      return 0;
    }
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

constexpr const wchar_t* kClass = L"TestWindow";
constexpr const wchar_t* kDoubleClickClass = L"TestWindowDbl";

void RegisterClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = kClass;
    RegisterClassExW(&wc);
    wc.style = CS_DBLCLKS;
    wc.lpszClassName = kDoubleClickClass;
    RegisterClassExW(&wc);
  });
}

HWND Make(Recorder* recorder, DWORD style, int x, int y, int w, int h, HWND parent = nullptr,
          const wchar_t* cls = kClass) {
  return CreateWindowExW(0, cls, L"test", style, x, y, w, h, parent, nullptr, nullptr, recorder);
}

// Runs the calling thread's messages until pred holds (or 3 s pass).
bool PumpUntil(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Waits until pred holds (or 60 s pass) without taking anything from the calling thread's queue, so
// that what comes in meanwhile stays there, in order.
bool WaitLeavingQueue(const std::function<bool()>& pred) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

std::vector<MSG> DrainOwnQueue() {
  std::vector<MSG> taken;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_PAINT) {
      ValidateRect(msg.hwnd, nullptr);
      continue;
    }
    taken.push_back(msg);
  }
  return taken;
}

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

// The test's own connection to the server, to see what the windows layer did there.
class XView {
 public:
  XView() {
    // A shared server busy with other test processes can refuse a connection for a moment.
    for (int attempt = 0; attempt < 30 && !display_ && std::getenv("DISPLAY"); ++attempt) {
      display_ = XOpenDisplay(nullptr);
      if (!display_) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (display_) XSetErrorHandler(&IgnoreXErrors);
  }
  ~XView() {
    if (display_) XCloseDisplay(display_);
  }
  Display* display() const { return display_; }

  struct Geometry {
    bool exists = false;
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
  };
  Geometry Query(Window window) {
    Geometry g;
    XWindowAttributes a{};
    XSync(display_, False);
    if (!XGetWindowAttributes(display_, window, &a)) return g;
    g.exists = true;
    g.x = a.x;
    g.y = a.y;
    g.width = a.width;
    g.height = a.height;
    g.viewable = a.map_state == IsViewable;
    return g;
  }
  // Waits until the server's view of the window satisfies pred.
  bool WaitFor(Window window, const std::function<bool(const Geometry&)>& pred) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!pred(Query(window))) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }
  // Stacking of the given windows among their siblings, top first.
  std::vector<Window> Stacking(Window parent, const std::set<Window>& ours) {
    Window root = 0, parentReturn = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> order;
    XSync(display_, False);
    if (!XQueryTree(display_, parent, &root, &parentReturn, &children, &count)) return order;
    for (unsigned i = count; i-- > 0;) {
      if (ours.count(children[i])) order.push_back(children[i]);
    }
    if (children) XFree(children);
    return order;
  }
  // The window's picture as the server holds it, 0x00RRGGBB, top row first.
  std::vector<uint32_t> Picture(Window window, int width, int height) {
    std::vector<uint32_t> pixels;
    XSync(display_, False);
    XImage* image = XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) pixels.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    }
    XDestroyImage(image);
    return pixels;
  }

 private:
  Display* display_ = nullptr;
};

// The pointer tests move the X server's real pointer: every process of this program gets an X
// server of its own before its first window, so tests running side by side never share a pointer.
class OwnXServer : public ::testing::Environment {
 public:
  void SetUp() override {
    if (std::getenv("DISPLAY"))
      display_ = std::make_unique<XvfbDisplay>(1280, 1024, std::vector<XvfbDisplay::MonitorSpec>{{0, 0, 1280, 1024}});
  }
  void TearDown() override { display_.reset(); }

 private:
  std::unique_ptr<XvfbDisplay> display_;
};
::testing::Environment* const kOwnXServer = ::testing::AddGlobalTestEnvironment(new OwnXServer);

class Windows : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterClasses();
    ASSERT_NE(x_.display(), nullptr) << "no X display (run under xvfb-run)";
  }
  void TearDown() override {
    for (HWND h : made_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    DrainOwnQueue();
  }
  HWND Track(HWND h) {
    made_.push_back(h);
    return h;
  }
  // Lets the server's first exposure of a new window come in and be painted, so that a test sees
  // only the paints it asks for.
  void Settle(HWND h) {
    x_.WaitFor(Win32GetXWindow(h), [](const XView::Geometry& g) { return g.viewable; });
    const auto start = std::chrono::steady_clock::now();
    auto quietSince = start;
    for (auto now = start; now - quietSince < 150ms && now - start < 2s; now = std::chrono::steady_clock::now()) {
      MSG msg;
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        std::this_thread::sleep_for(2ms);
        continue;
      }
      if (msg.message == WM_PAINT) quietSince = std::chrono::steady_clock::now();
      DispatchMessageW(&msg);
    }
  }
  // The z-order of the given top-level windows (top first) as the layer keeps it and as the X
  // server shows it once it has handled the layer's restacking: read once, so a wrong order fails
  // at once.
  void ExpectStacking(const std::vector<HWND>& ours, const std::vector<HWND>& expected) {
    std::vector<HWND> order;
    for (HWND h = GetWindow(ours.front(), GW_HWNDFIRST); h; h = GetWindow(h, GW_HWNDNEXT))
      if (std::find(ours.begin(), ours.end(), h) != ours.end()) order.push_back(h);
    EXPECT_EQ(order, expected);
    std::set<Window> xOurs;
    std::vector<Window> xExpected;
    for (HWND h : ours) xOurs.insert(Win32GetXWindow(h));
    for (HWND h : expected) xExpected.push_back(Win32GetXWindow(h));
    Win32SyncXServer();
    EXPECT_EQ(x_.Stacking(DefaultRootWindow(x_.display()), xOurs), xExpected);
  }
  // Outlives the test's windows, which TearDown may still destroy.
  Recorder& Rec() { return recorders_.emplace_back(); }
  XView x_;
  std::vector<HWND> made_;
  std::list<Recorder> recorders_;
};

TEST_F(Windows, CreationSendsItsMessagesInOrderAndShowsTheWindowAfterwards) {
  Recorder& r = Rec();
  HWND h = Track(Make(&r, WS_POPUP | WS_VISIBLE, 210, 160, 64, 48));
  ASSERT_NE(h, nullptr);
  auto seen = r.Of({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW});
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].message, WM_NCCREATE);
  EXPECT_EQ(seen[1].message, WM_CREATE);
  EXPECT_EQ(seen[2].message, WM_SIZE);
  EXPECT_EQ(seen[2].lParam, MAKELPARAM(64, 48));
  EXPECT_EQ(seen[3].message, WM_MOVE);
  EXPECT_EQ(seen[3].lParam, MAKELPARAM(210, 160));
  EXPECT_EQ(seen[4].message, WM_SHOWWINDOW);
  EXPECT_EQ(seen[4].wParam, static_cast<WPARAM>(TRUE));
  EXPECT_EQ(r.visibleDuringCreate, FALSE);
  EXPECT_EQ(IsWindowVisible(h), TRUE);
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE);

  const Window xw = Win32GetXWindow(h);
  ASSERT_NE(xw, 0u);
  EXPECT_TRUE(x_.WaitFor(xw, [](const XView::Geometry& g) {
    return g.exists && g.viewable && g.x == 210 && g.y == 160 && g.width == 64 && g.height == 48;
  }));

  // A procedure that refuses WM_CREATE gets no window.
  Recorder& refusing = Rec();
  refusing.createResult = -1;
  EXPECT_EQ(Make(&refusing, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10), nullptr);
  EXPECT_EQ(refusing.Of({WM_DESTROY}).size(), 1u);
  EXPECT_EQ(refusing.Of({WM_SHOWWINDOW}).size(), 0u);
  // An unknown class or a child without a parent makes nothing.
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(Make(&r, WS_CHILD, 0, 0, 1, 1, nullptr), nullptr);
}

// A worker thread that owns a window and runs its loop until WM_QUIT.
struct WindowThread {
  Recorder recorder;
  std::promise<HWND> made;
  std::thread thread;
  DWORD style = WS_POPUP | WS_VISIBLE;

  void Start() {
    thread = std::thread([this] {
      HWND h = Make(&recorder, style, 260, 190, 50, 40);
      made.set_value(h);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      if (IsWindow(h)) DestroyWindow(h);
    });
  }
  void Stop(HWND h) {
    DWORD tid = GetWindowThreadProcessId(h, nullptr);
    PostThreadMessageW(tid, WM_QUIT, 0, 0);
    thread.join();
  }
};

TEST_F(Windows, MoveWindowDeliversMoveAndSizeBeforeItReturnsFromAnyThread) {
  Recorder& r = Rec();
  HWND h = Track(Make(&r, WS_POPUP | WS_VISIBLE, 100, 100, 40, 30));
  ASSERT_NE(h, nullptr);
  struct Case {
    int x, y, w, h;
    std::vector<UINT> expected;
  } cases[] = {
      {120, 100, 40, 30, {WM_MOVE}},           // position only
      {120, 100, 60, 50, {WM_SIZE}},           // size only
      {130, 110, 70, 55, {WM_MOVE, WM_SIZE}},  // both, move first
      {130, 110, 70, 55, {}},                  // nothing changed
  };
  for (const Case& c : cases) {
    r.Clear();
    ASSERT_TRUE(MoveWindow(h, c.x, c.y, c.w, c.h, FALSE));
    auto seen = r.Of({WM_MOVE, WM_SIZE});
    ASSERT_EQ(seen.size(), c.expected.size()) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    for (size_t i = 0; i < seen.size(); ++i) {
      EXPECT_EQ(seen[i].message, c.expected[i]);
      EXPECT_EQ(seen[i].lParam, seen[i].message == WM_MOVE ? MAKELPARAM(c.x, c.y) : MAKELPARAM(c.w, c.h));
    }
    RECT rect;
    ASSERT_TRUE(GetWindowRect(h, &rect));
    EXPECT_EQ(rect.left, c.x);
    EXPECT_EQ(rect.bottom, c.y + c.h);
  }
  EXPECT_TRUE(x_.WaitFor(Win32GetXWindow(h), [](const XView::Geometry& g) {
    return g.x == 130 && g.y == 110 && g.width == 70 && g.height == 55;
  }));

  // A window of another thread has handled both messages, on its own thread, when the call returns.
  WindowThread worker;
  worker.Start();
  HWND other = worker.made.get_future().get();
  ASSERT_NE(other, nullptr);
  ASSERT_TRUE(MoveWindow(other, 300, 210, 80, 60, TRUE));
  auto seen = worker.recorder.Of({WM_MOVE, WM_SIZE});
  ASSERT_GE(seen.size(), 4u);  // two at creation, two now
  EXPECT_EQ(seen[seen.size() - 2].lParam, MAKELPARAM(300, 210));
  EXPECT_EQ(seen.back().lParam, MAKELPARAM(80, 60));
  EXPECT_EQ(seen.back().thread, GetWindowThreadProcessId(other, nullptr));
  EXPECT_NE(seen.back().thread, GetCurrentThreadId());
  worker.Stop(other);
}

TEST_F(Windows, ChildRectanglesAreInScreenPixelsAndOwnersAreParentsOfPopups) {
  Recorder& r = Rec();
  HWND parent = Track(Make(&r, WS_POPUP | WS_VISIBLE, 100, 50, 300, 200));
  HWND child = Make(&r, WS_CHILD | WS_VISIBLE, 10, 20, 50, 40, parent);
  HWND popup = Track(Make(&r, WS_POPUP, 0, 0, 5, 5, parent));
  ASSERT_TRUE(parent && child && popup);
  RECT rect;
  ASSERT_TRUE(GetWindowRect(child, &rect));
  EXPECT_EQ(rect.left, 110);
  EXPECT_EQ(rect.top, 70);
  EXPECT_EQ(rect.right, 160);
  EXPECT_EQ(rect.bottom, 110);
  ASSERT_TRUE(GetClientRect(child, &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.right, 50);
  EXPECT_EQ(rect.bottom, 40);
  POINT p{-3, 5};
  ASSERT_TRUE(ClientToScreen(child, &p));
  EXPECT_EQ(p.x, 107);
  EXPECT_EQ(p.y, 75);
  ASSERT_TRUE(ScreenToClient(child, &p));
  EXPECT_EQ(p.x, -3);
  EXPECT_EQ(p.y, 5);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_EQ(GetParent(popup), parent);
  EXPECT_EQ(GetWindow(popup, GW_OWNER), parent);
  EXPECT_EQ(GetParent(parent), nullptr);

  // Moving the parent moves the child on screen; the X11 child sits in the X11 parent.
  ASSERT_TRUE(MoveWindow(parent, 140, 60, 300, 200, FALSE));
  ASSERT_TRUE(GetWindowRect(child, &rect));
  EXPECT_EQ(rect.left, 150);
  EXPECT_EQ(rect.top, 80);
  EXPECT_TRUE(
      x_.WaitFor(Win32GetXWindow(child), [](const XView::Geometry& g) { return g.exists && g.x == 10 && g.y == 20; }));
}

TEST_F(Windows, VisibilityCountsAncestorsAndMinimising) {
  Recorder& r = Rec();
  HWND parent = Track(Make(&r, WS_POPUP, 150, 150, 80, 60));
  HWND child = Make(&r, WS_CHILD | WS_VISIBLE, 5, 5, 20, 20, parent);
  ASSERT_TRUE(parent && child);
  EXPECT_EQ(IsWindowVisible(child), FALSE);  // its parent is hidden
  EXPECT_FALSE(ShowWindow(parent, SW_SHOW));
  EXPECT_EQ(IsWindowVisible(child), TRUE);
  EXPECT_EQ(IsWindowVisible(parent), TRUE);
  EXPECT_TRUE(x_.WaitFor(Win32GetXWindow(child), [](const XView::Geometry& g) { return g.viewable; }));

  r.Clear();
  EXPECT_TRUE(ShowWindow(parent, SW_MINIMIZE));
  EXPECT_EQ(IsIconic(parent), TRUE);
  EXPECT_EQ(IsWindowVisible(parent), FALSE);
  EXPECT_EQ(IsWindowVisible(child), FALSE);
  auto sizes = r.Of({WM_SIZE});
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, SIZE_MINIMIZED);
  EXPECT_TRUE(x_.WaitFor(Win32GetXWindow(child), [](const XView::Geometry& g) { return !g.viewable; }));

  r.Clear();
  ShowWindow(parent, SW_RESTORE);
  EXPECT_EQ(IsIconic(parent), FALSE);
  EXPECT_EQ(IsWindowVisible(child), TRUE);
  sizes = r.Of({WM_SIZE});
  ASSERT_EQ(sizes.size(), 1u);
  EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
  EXPECT_EQ(sizes[0].lParam, MAKELPARAM(80, 60));

  EXPECT_TRUE(ShowWindow(child, SW_HIDE));
  EXPECT_EQ(IsWindowVisible(child), FALSE);
  EXPECT_EQ(IsWindowVisible(parent), TRUE);
  EXPECT_TRUE(x_.WaitFor(Win32GetXWindow(child), [](const XView::Geometry& g) { return !g.viewable; }));
}

TEST_F(Windows, SetWindowPosOrdersSiblingsAndKeepsTopmostWindowsAbove) {
  Recorder& r = Rec();
  HWND a = Track(Make(&r, WS_POPUP | WS_VISIBLE, 300, 300, 20, 20));
  HWND b = Track(Make(&r, WS_POPUP | WS_VISIBLE, 305, 305, 20, 20));
  HWND c = Track(Make(&r, WS_POPUP | WS_VISIBLE, 310, 310, 20, 20));
  ASSERT_TRUE(a && b && c);
  ExpectStacking({a, b, c}, {c, b, a});  // new windows go on top

  struct Step {
    HWND window;
    HWND after;
    std::vector<HWND> expected;
  } steps[] = {
      {a, HWND_TOP, {a, c, b}},
      {a, b, {c, b, a}},  // right below b
      {c, HWND_BOTTOM, {b, a, c}},
      {a, HWND_TOPMOST, {a, b, c}},
      {b, HWND_TOP, {a, b, c}},  // stays below the topmost one
      {c, a, {a, c, b}},         // kept out of the topmost band
      {a, HWND_NOTOPMOST, {a, c, b}},
      {b, HWND_TOP, {b, a, c}},  // a is an ordinary window again
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(SetWindowPos(s.window, s.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    ExpectStacking({a, b, c}, s.expected);
  }
  // A window owned by a, put "after" its owner, lies right above it: never below its owner.
  HWND owned = Track(Make(&r, WS_POPUP | WS_VISIBLE, 315, 315, 20, 20, a));
  ASSERT_TRUE(owned);
  ASSERT_TRUE(SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  ASSERT_TRUE(SetWindowPos(owned, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(GetWindow(a, GW_HWNDPREV), owned);
  ASSERT_TRUE(SetWindowPos(owned, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), owned);  // after any other window: right below it
  // Size kept with SWP_NOSIZE; SWP_SHOWWINDOW and SWP_HIDEWINDOW show and hide.
  ASSERT_TRUE(SetWindowPos(a, HWND_TOPMOST, 320, 330, 999, 999, SWP_NOSIZE | SWP_HIDEWINDOW));
  RECT rect;
  GetWindowRect(a, &rect);
  EXPECT_EQ(rect.left, 320);
  EXPECT_EQ(rect.right - rect.left, 20);
  EXPECT_EQ(IsWindowVisible(a), FALSE);
  ASSERT_TRUE(SetWindowPos(a, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW));
  EXPECT_EQ(IsWindowVisible(a), TRUE);
}

// A window made with an owner lies above it and comes along when the owner is raised; an owned
// window of a topmost owner is topmost too (a dialog a topmost tool window opens stays in front of
// it), and leaves the band with its owner. The X server stacks them so.
TEST_F(Windows, OwnedWindowsStayRightAboveTheirOwnerAndShareItsBand) {
  Recorder& r = Rec();
  HWND tool = Track(Make(&r, WS_POPUP | WS_VISIBLE, 400, 300, 40, 40));
  HWND other = Track(Make(&r, WS_POPUP | WS_VISIBLE, 410, 310, 40, 40));
  HWND plain = Track(Make(&r, WS_POPUP | WS_VISIBLE, 420, 320, 40, 40));
  ASSERT_TRUE(tool && other && plain);
  for (HWND h : {tool, other})
    ASSERT_TRUE(SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
  HWND dialog = Track(Make(&r, WS_POPUP | WS_VISIBLE, 405, 305, 60, 60, tool));
  HWND inner = Track(Make(&r, WS_POPUP | WS_VISIBLE, 415, 315, 20, 20, dialog));
  ASSERT_TRUE(dialog && inner);
  const std::vector<HWND> all{tool, other, plain, dialog, inner};
  // Made last, the owned windows are on top, in the topmost band with their owner.
  ExpectStacking(all, {inner, dialog, other, tool, plain});

  struct Step {
    const char* what;
    HWND window;
    HWND after;
    std::vector<HWND> expected;
  } steps[] = {
      {"the owner raised", tool, HWND_TOP, {inner, dialog, tool, other, plain}},
      {"another topmost window raised", other, HWND_TOP, {other, inner, dialog, tool, plain}},
      {"an ordinary window raised stays below the band", plain, HWND_TOP, {other, inner, dialog, tool, plain}},
      {"the owner made topmost again", tool, HWND_TOPMOST, {inner, dialog, tool, other, plain}},
      {"the dialog put after its owner", dialog, tool, {inner, dialog, tool, other, plain}},
      {"the owner put after the other", tool, other, {other, inner, dialog, tool, plain}},
      {"the owner leaves the band, its windows with it", tool, HWND_NOTOPMOST, {other, inner, dialog, tool, plain}},
      {"the ordinary window raised above them", plain, HWND_TOP, {other, plain, inner, dialog, tool}},
      {"an ordinary owner raised brings them along", tool, HWND_TOP, {other, inner, dialog, tool, plain}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ASSERT_TRUE(SetWindowPos(s.window, s.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE));
    ExpectStacking(all, s.expected);
  }
}

TEST_F(Windows, PaintComesOnlyWhenTheQueueIsIdleAndBeginPaintValidates) {
  Recorder& r = Rec();
  HWND h = Track(Make(&r, WS_POPUP | WS_VISIBLE, 120, 120, 100, 80));
  ASSERT_NE(h, nullptr);
  Settle(h);  // the paints of the first showing
  r.Clear();

  RECT one{10, 10, 20, 20}, two{50, 30, 60, 90};  // the second reaches past the client area
  ASSERT_TRUE(InvalidateRect(h, &one, FALSE));
  ASSERT_TRUE(InvalidateRect(h, &two, TRUE));
  ASSERT_TRUE(PostMessageW(h, WM_APP, 1, 0));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_APP);  // posted messages come first
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  EXPECT_EQ(msg.hwnd, h);
  DispatchMessageW(&msg);
  EXPECT_EQ(r.lastPaint.left, 10);
  EXPECT_EQ(r.lastPaint.top, 10);
  EXPECT_EQ(r.lastPaint.right, 60);
  EXPECT_EQ(r.lastPaint.bottom, 80);
  EXPECT_EQ(r.Of({WM_ERASEBKGND}).size(), 1u);
  EXPECT_TRUE(r.lastErase);                                    // the default procedure erased nothing
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // validated: no second WM_PAINT

  // A handler that does not validate keeps getting WM_PAINT.
  r.paintWithBeginPaint = false;
  InvalidateRect(h, nullptr, FALSE);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_PAINT);
  }
  ValidateRect(h, nullptr);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  r.paintWithBeginPaint = true;

  // UpdateWindow paints at once; a hidden window has nothing to paint.
  r.Clear();
  InvalidateRect(h, nullptr, FALSE);
  UpdateWindow(h);
  EXPECT_EQ(r.Of({WM_PAINT}).size(), 1u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ShowWindow(h, SW_HIDE);
  InvalidateRect(h, nullptr, TRUE);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(Windows, DestroyingAParentTearsDownItsChildrenTheirXWindowsAndQueuedMessages) {
  Recorder& r = Rec();
  HWND parent = Make(&r, WS_POPUP | WS_VISIBLE, 180, 180, 60, 60);
  HWND child = Make(&r, WS_CHILD | WS_VISIBLE, 0, 0, 30, 30, parent);
  ASSERT_TRUE(parent && child);
  const Window xParent = Win32GetXWindow(parent), xChild = Win32GetXWindow(child);
  ASSERT_TRUE(xParent && xChild);
  ASSERT_TRUE(PostMessageW(child, WM_APP, 0, 0));
  r.Clear();
  ASSERT_TRUE(DestroyWindow(parent));
  auto destroyed = r.Of({WM_DESTROY});
  ASSERT_EQ(destroyed.size(), 2u);  // the parent first, then its child
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(Win32GetXWindow(child), 0u);
  EXPECT_FALSE(PostMessageW(child, WM_APP, 0, 0));
  EXPECT_TRUE(DrainOwnQueue().empty());  // the message queued before is dropped unseen
  EXPECT_EQ(r.Of({WM_APP}).size(), 0u);
  EXPECT_TRUE(x_.WaitFor(xParent, [](const XView::Geometry& g) { return !g.exists; }));
  EXPECT_FALSE(x_.Query(xChild).exists);

  // Windows of a thread that ends go with it, X11 windows too.
  Window xOfThread = 0;
  std::thread([&] {
    Recorder local;
    HWND h = Make(&local, WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    xOfThread = Win32GetXWindow(h);
  }).join();
  ASSERT_NE(xOfThread, 0u);
  EXPECT_TRUE(x_.WaitFor(xOfThread, [](const XView::Geometry& g) { return !g.exists; }));
}

TEST_F(Windows, TheWindowManagersCloseRequestClosesTheWindow) {
  Recorder& r = Rec();
  HWND h = Make(&r, WS_POPUP | WS_VISIBLE, 190, 190, 30, 30);
  ASSERT_NE(h, nullptr);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = Win32GetXWindow(h);
  event.xclient.message_type = XInternAtom(x_.display(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x_.display(), "WM_DELETE_WINDOW", False));
  XSendEvent(x_.display(), Win32GetXWindow(h), False, NoEventMask, &event);
  XFlush(x_.display());
  EXPECT_TRUE(PumpUntil([&] { return !IsWindow(h); }));
  EXPECT_EQ(r.Of({WM_CLOSE}).size(), 1u);
}

// The engine's threads post to the main window from wherever they run.
TEST_F(Windows, PostsFromManyThreadsArriveInOrderOnTheWindowsThread) {
  WindowThread ui;
  ui.Start();
  HWND main = ui.made.get_future().get();
  ASSERT_NE(main, nullptr);
  constexpr int kPosters = 4, kEach = 400;
  std::vector<std::thread> posters;
  for (int p = 0; p < kPosters; ++p) {
    posters.emplace_back([main, p] {
      for (int i = 0; i < kEach; ++i) PostMessageW(main, WM_APP + p, static_cast<WPARAM>(i), 0);
    });
  }
  for (auto& t : posters) t.join();
  PostMessageW(main, WM_APP + 100, 0, 0);
  const DWORD uiThread = GetWindowThreadProcessId(main, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (ui.recorder.Of({WM_APP + 100}).empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  for (int p = 0; p < kPosters; ++p) {
    auto seen = ui.recorder.Of({static_cast<UINT>(WM_APP + p)});
    ASSERT_EQ(seen.size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) {
      ASSERT_EQ(seen[i].wParam, static_cast<WPARAM>(i)) << "poster " << p;
      ASSERT_EQ(seen[i].thread, uiThread);
    }
  }
  ui.Stop(main);
}

TEST_F(Windows, GdiBlitDrawsThePictureOnTheWindowAsTheServerShowsIt) {
  constexpr int W = 24, H = 16;
  Recorder& r = Rec();
  HWND h = Track(Make(&r, WS_POPUP | WS_VISIBLE, 400, 300, W, H));
  ASSERT_NE(h, nullptr);
  HDC dc = GetDC(h);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(WindowFromDC(dc), h);

  // A picture whose every pixel tells where it is.
  auto colour = [](int x, int yFromTop) { return static_cast<uint32_t>((x * 10) << 16 | (yFromTop * 15) << 8 | 0x40); };
  struct Case {
    const char* name;
    int bits;
    bool bottomUp;
    int xDest, yDest;
    UINT startScan, lines;  // of a bottom-up picture: the band of rows handed in
  } cases[] = {
      {"24-bit bottom-up, whole", 24, true, 0, 0, 0, H},
      {"32-bit top-down, whole", 32, false, 0, 0, 0, H},
      {"24-bit, offset and cut at the edges", 24, true, 7, -3, 0, H},
      {"24-bit, lower half of the rows only", 24, true, 0, 0, 0, H / 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int stride = (W * c.bits + 31) / 32 * 4;
    std::vector<uint8_t> picture(static_cast<size_t>(stride) * H, 0);
    for (int y = 0; y < H; ++y) {
      const int row = c.bottomUp ? H - 1 - y : y;  // storage row of the line y from the top
      for (int x = 0; x < W; ++x) {
        const uint32_t v = colour(x, y);
        uint8_t* p = picture.data() + static_cast<size_t>(row) * stride + x * (c.bits / 8);
        p[0] = v & 0xFF;
        p[1] = (v >> 8) & 0xFF;
        p[2] = (v >> 16) & 0xFF;
      }
    }
    BITMAPINFO info{};
    info.bmiHeader = BITMAPINFOHEADER{
        40, W, c.bottomUp ? H : -H, 1, static_cast<WORD>(c.bits), BI_RGB, static_cast<DWORD>(stride * H), 0, 0, 0, 0};
    // Start from black: draw a black picture over the window first.
    std::vector<uint8_t> black(static_cast<size_t>((W * 24 + 31) / 32 * 4) * H, 0);
    BITMAPINFO blackInfo{};
    blackInfo.bmiHeader = BITMAPINFOHEADER{40, W, H, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    ASSERT_EQ(SetDIBitsToDevice(dc, 0, 0, W, H, 0, 0, 0, H, black.data(), &blackInfo, DIB_RGB_COLORS), H);

    ASSERT_EQ(SetDIBitsToDevice(dc, c.xDest, c.yDest, W, H, 0, 0, c.startScan, c.lines, picture.data(), &info,
                                DIB_RGB_COLORS),
              static_cast<int>(c.lines));
    std::vector<uint32_t> expected(static_cast<size_t>(W) * H, 0);
    for (int y = 0; y < H; ++y) {
      for (int x = 0; x < W; ++x) {
        const int sx = x - c.xDest, sy = y - c.yDest;  // picture line from the top
        if (sx < 0 || sx >= W || sy < 0 || sy >= H) continue;
        const int fromBottom = H - 1 - sy;
        if (fromBottom < static_cast<int>(c.startScan) || fromBottom >= static_cast<int>(c.startScan + c.lines))
          continue;
        expected[static_cast<size_t>(y) * W + x] = colour(sx, sy);
      }
    }
    std::vector<uint32_t> drawn;
    int w = 0, hh = 0;
    ASSERT_TRUE(Win32GetWindowPixels(h, &drawn, &w, &hh));
    EXPECT_EQ(drawn, expected);
    // The server shows the same picture (it may take a moment to get there).
    const Window xw = Win32GetXWindow(h);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    std::vector<uint32_t> shown;
    while ((shown = x_.Picture(xw, W, H)) != expected && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
    EXPECT_EQ(shown, expected);
  }

  // Pictures the blit cannot take, and released device contexts, draw nothing.
  std::vector<uint8_t> any(64 * 64 * 4, 0xFF);
  BITMAPINFO bad{};
  bad.bmiHeader = BITMAPINFOHEADER{40, W, H, 1, 16, BI_RGB, 0, 0, 0, 0, 0};
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, W, H, 0, 0, 0, H, any.data(), &bad, DIB_RGB_COLORS), 0);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0);  // not that window's
  EXPECT_EQ(ReleaseDC(h, dc), 1);
  EXPECT_EQ(WindowFromDC(dc), nullptr);
  bad.bmiHeader.biBitCount = 24;
  EXPECT_EQ(SetDIBitsToDevice(dc, 0, 0, W, H, 0, 0, 0, H, any.data(), &bad, DIB_RGB_COLORS), 0);
}

TEST_F(Windows, PointerInputReachesTheWindowWithClientCoordinates) {
  Display* d = x_.display();
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));
  Recorder& r = Rec();
  HWND h = Track(Make(&r, WS_POPUP | WS_VISIBLE, 700, 500, 120, 90, nullptr, kDoubleClickClass));
  ASSERT_NE(h, nullptr);
  SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_TRUE(x_.WaitFor(Win32GetXWindow(h), [](const XView::Geometry& g) { return g.viewable; }));
  auto fake = [d](std::function<void()> f) {
    f();
    XSync(d, False);
  };
  auto latest = [&](UINT message) {
    auto seen = r.Of({message});
    return seen.empty() ? Seen{0, 0, 0, 0} : seen.back();
  };

  fake([d] { XTestFakeMotionEvent(d, -1, 5, 5, CurrentTime); });
  fake([d] { XTestFakeMotionEvent(d, -1, 720, 530, CurrentTime); });
  ASSERT_TRUE(PumpUntil([&] { return latest(WM_MOUSEMOVE).lParam == MAKELPARAM(20, 30); }));
  POINT cursor{};
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, 720);
  EXPECT_EQ(cursor.y, 530);

  fake([d] { XTestFakeButtonEvent(d, 1, True, CurrentTime); });
  ASSERT_TRUE(PumpUntil([&] { return !r.Of({WM_LBUTTONDOWN}).empty(); }));
  EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);  // held now
  const Seen down = latest(WM_LBUTTONDOWN);
  EXPECT_EQ(down.lParam, MAKELPARAM(20, 30));
  EXPECT_TRUE(down.wParam & MK_LBUTTON);
  fake([d] { XTestFakeButtonEvent(d, 1, False, CurrentTime); });
  ASSERT_TRUE(PumpUntil([&] { return !r.Of({WM_LBUTTONUP}).empty(); }));
  EXPECT_FALSE(latest(WM_LBUTTONUP).wParam & MK_LBUTTON);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), 0);

  // A second press at once is a double click for this class.
  fake([d] {
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
  });
  ASSERT_TRUE(PumpUntil([&] { return r.Of({WM_LBUTTONUP}).size() == 2; }));
  EXPECT_EQ(r.Of({WM_LBUTTONDBLCLK}).size(), 1u);
  EXPECT_EQ(r.Of({WM_LBUTTONDOWN}).size(), 1u);

  // With the capture, moves outside the window still come to it, left of and above it negative.
  EXPECT_EQ(SetCapture(h), nullptr);
  EXPECT_EQ(GetCapture(), h);
  fake([d] { XTestFakeMotionEvent(d, -1, 690, 495, CurrentTime); });
  ASSERT_TRUE(PumpUntil([&] { return latest(WM_MOUSEMOVE).lParam == MAKELPARAM(-10, -5); }));
  const LPARAM lp = latest(WM_MOUSEMOVE).lParam;
  EXPECT_EQ(GET_X_LPARAM(lp), -10);
  EXPECT_EQ(GET_Y_LPARAM(lp), -5);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
}

// A thread that handles a press late, after the X server has already sent the moves and the release
// that followed it to the pressed window, and captures the pointer for another window there: those
// queued messages reach the capturing window, relative to it, each with its own screen point.
TEST_F(Windows, InputQueuedBeforeACaptureReachesTheCapturingWindowWithItsOwnPoint) {
  Display* d = x_.display();
  Recorder& pressed = Rec();
  Recorder& capturing = Rec();
  HWND a = Track(Make(&pressed, WS_POPUP | WS_VISIBLE, 100, 100, 200, 150));
  HWND b = Track(Make(&capturing, WS_POPUP | WS_VISIBLE, 600, 400, 100, 100));
  ASSERT_TRUE(a && b);
  for (HWND h : {a, b}) {
    SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ASSERT_TRUE(x_.WaitFor(Win32GetXWindow(h), [](const XView::Geometry& g) { return g.viewable; }));
  }
  XTestFakeMotionEvent(d, -1, 150, 150, CurrentTime);
  XSync(d, False);
  ASSERT_TRUE(PumpUntil([&] { return !pressed.Of({WM_MOUSEMOVE}).empty(); }));
  // A hand's drag, all of it sent before the thread reads its queue again.
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeMotionEvent(d, -1, 300, 250, CurrentTime);
  XTestFakeMotionEvent(d, -1, 650, 450, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  MSG msg;
  // The X event thread may queue the drag's messages one by one: a pump while waiting for the release
  // would take the press (or the release itself) away before the capture.
  ASSERT_TRUE(
      WaitLeavingQueue([&] { return PeekMessageW(&msg, a, WM_LBUTTONUP, WM_LBUTTONUP, PM_NOREMOVE) != FALSE; }));
  ASSERT_TRUE(PeekMessageW(&msg, a, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(msg.lParam, MAKELPARAM(50, 50));
  EXPECT_EQ(GetMessagePos(), static_cast<DWORD>(MAKELPARAM(150, 150)));
  SetCapture(b);

  struct Read {
    HWND hwnd;
    UINT message;
    LPARAM lParam;
    DWORD pos;
  };
  std::vector<Read> reads;
  while (PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_RBUTTONUP, PM_REMOVE))
    reads.push_back({msg.hwnd, msg.message, msg.lParam, GetMessagePos()});
  ReleaseCapture();
  ASSERT_EQ(reads.size(), 3u);
  const Read expected[] = {{b, WM_MOUSEMOVE, MAKELPARAM(-300, -150), static_cast<DWORD>(MAKELPARAM(300, 250))},
                           {b, WM_MOUSEMOVE, MAKELPARAM(50, 50), static_cast<DWORD>(MAKELPARAM(650, 450))},
                           {b, WM_LBUTTONUP, MAKELPARAM(50, 50), static_cast<DWORD>(MAKELPARAM(650, 450))}};
  for (size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(reads[i].hwnd, expected[i].hwnd);
    EXPECT_EQ(reads[i].message, expected[i].message);
    EXPECT_EQ(reads[i].lParam, expected[i].lParam);
    EXPECT_EQ(reads[i].pos, expected[i].pos);
  }

  // A capturing window that hides lets go: the next press is the pressed window's again.
  SetCapture(b);
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetCapture(), nullptr);
  pressed.Clear();
  XTestFakeMotionEvent(d, -1, 120, 130, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  EXPECT_TRUE(PumpUntil([&] { return pressed.Of({WM_LBUTTONDOWN, WM_LBUTTONUP}).size() == 2; }));
  EXPECT_TRUE(capturing.Of({WM_LBUTTONDOWN}).empty());
}

// Digits of the main block and of the keypad (NumLock locked) come as their virtual keys; the keypad
// without NumLock gives the cursor keys. The window has the X keyboard focus.
TEST_F(Windows, DigitKeysOfBothBlocksComeAsTheirVirtualKeys) {
  Display* d = x_.display();
  Recorder& r = Rec();
  HWND h = Track(Make(&r, WS_POPUP | WS_VISIBLE, 300, 300, 80, 60));
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(x_.WaitFor(Win32GetXWindow(h), [](const XView::Geometry& g) { return g.viewable; }));
  XSetInputFocus(d, Win32GetXWindow(h), RevertToParent, CurrentTime);
  const unsigned numLock = XkbKeysymToModifiers(d, XK_Num_Lock);
  ASSERT_NE(numLock, 0u);
  auto press = [d](KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    XSync(d, False);
  };
  auto downs = [&] {
    std::vector<WPARAM> keys;
    for (const Seen& s : r.Of({0x0100})) keys.push_back(s.wParam);
    return keys;
  };
  // The keypad's 1 and 9 under one key code each: with NumLock off the server gives End and Prior.
  XkbLockModifiers(d, XkbUseCoreKbd, numLock, 0);
  XSync(d, False);
  press(XK_KP_1);
  ASSERT_TRUE(PumpUntil([&] { return downs().size() == 1; }));
  XkbLockModifiers(d, XkbUseCoreKbd, numLock, numLock);
  XSync(d, False);
  press(XK_KP_1);
  press(XK_KP_9);
  press(XK_5);
  ASSERT_TRUE(PumpUntil([&] { return downs().size() == 4; }));
  XkbLockModifiers(d, XkbUseCoreKbd, numLock, 0);
  XSync(d, False);
  EXPECT_EQ(downs(), (std::vector<WPARAM>{0x23, VK_NUMPAD1, VK_NUMPAD9, '5'}));
}

// A colour-keyed layered window: only what is not drawn in the key colour shows and takes the
// pointer; presses on the rest reach the window below.
TEST_F(Windows, ColourKeyLetsThePointerThroughTheKeyedPixelsOnly) {
  Display* d = x_.display();
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(d, &eventBase, &errorBase, &major, &minor));
  Recorder& below = Rec();
  Recorder& box = Rec();
  HWND under = Track(Make(&below, WS_POPUP | WS_VISIBLE, 300, 200, 200, 150));
  HWND top = Track(CreateWindowExW(WS_EX_LAYERED, kClass, L"box", WS_POPUP | WS_VISIBLE, 320, 220, 100, 80, nullptr,
                                   nullptr, nullptr, &box));
  ASSERT_TRUE(under && top);
  // Only a layered window takes the attributes.
  EXPECT_FALSE(SetLayeredWindowAttributes(under, RGB(255, 255, 255), 255, LWA_COLORKEY));
  ASSERT_TRUE(SetLayeredWindowAttributes(top, RGB(255, 255, 255), 255, LWA_COLORKEY));
  COLORREF key = 0;
  DWORD flags = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(top, &key, nullptr, &flags));
  EXPECT_EQ(key, RGB(255, 255, 255));
  EXPECT_EQ(flags, LWA_COLORKEY);
  SetWindowPos(under, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  SetWindowPos(top, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_TRUE(x_.WaitFor(Win32GetXWindow(top), [](const XView::Geometry& g) { return g.viewable; }));

  HDC dc = GetDC(top);
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
  HBRUSH blue = CreateSolidBrush(RGB(54, 96, 255));
  RECT all{0, 0, 100, 80};
  RECT handle{0, 0, 5, 5};
  ASSERT_EQ(FillRect(dc, &all, white), 1);
  ASSERT_EQ(FillRect(dc, &handle, blue), 1);
  ASSERT_EQ(FrameRect(dc, &all, blue), 1);
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  ASSERT_TRUE(Win32GetWindowPixels(top, &pixels, &w, &h));
  EXPECT_EQ(pixels[0], 0x3660FFu);            // the handle, in 0x00RRGGBB
  EXPECT_EQ(pixels[40 * w + 99], 0x3660FFu);  // the frame's right column
  EXPECT_EQ(pixels[40 * w + 50], 0xFFFFFFu);  // the inside
  EXPECT_EQ(pixels[40 * w + 98], 0xFFFFFFu);  // one pixel wide
  EXPECT_TRUE(Win32HitsWindow(top, POINT{0, 40}));
  EXPECT_TRUE(Win32HitsWindow(top, POINT{3, 3}));
  EXPECT_FALSE(Win32HitsWindow(top, POINT{50, 40}));
  EXPECT_FALSE(Win32HitsWindow(top, POINT{100, 40}));  // outside

  auto press = [d](int x, int y) {
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
  };
  // Inside the frame: the window below gets the press, at its own client point.
  press(370, 260);
  ASSERT_TRUE(PumpUntil([&] { return !below.Of({WM_LBUTTONUP}).empty(); }));
  EXPECT_EQ(below.Of({WM_LBUTTONDOWN}).back().lParam, MAKELPARAM(70, 60));
  EXPECT_TRUE(box.Of({WM_LBUTTONDOWN}).empty());
  // On the frame's left column: the box itself.
  press(320, 260);
  ASSERT_TRUE(PumpUntil([&] { return !box.Of({WM_LBUTTONUP}).empty(); }));
  EXPECT_EQ(box.Of({WM_LBUTTONDOWN}).back().lParam, MAKELPARAM(0, 40));
  EXPECT_EQ(below.Of({WM_LBUTTONDOWN}).size(), 1u);

  // Drawn over in another colour, the inside takes the pointer again.
  HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
  RECT inside{1, 1, 99, 79};
  ASSERT_EQ(FillRect(dc, &inside, grey), 1);
  EXPECT_TRUE(Win32HitsWindow(top, POINT{50, 40}));
  press(370, 261);
  ASSERT_TRUE(PumpUntil([&] { return box.Of({WM_LBUTTONUP}).size() == 2; }));
  EXPECT_EQ(below.Of({WM_LBUTTONDOWN}).size(), 1u);

  EXPECT_TRUE(DeleteObject(grey));
  EXPECT_FALSE(DeleteObject(grey));
  EXPECT_EQ(FillRect(dc, &inside, grey), 0);  // a deleted brush draws nothing
  DeleteObject(white);
  DeleteObject(blue);
  ReleaseDC(top, dc);
}

// Per-pixel alpha: a picture composed in a DIB section of a memory device context becomes the
// layered window's picture, rows turned top first, moved to where the caller asked.
TEST_F(Windows, UpdateLayeredWindowShowsTheSelectedDibSectionWithItsAlpha) {
  Recorder& rec = Rec();
  HWND plain = Track(Make(&rec, WS_POPUP | WS_VISIBLE, 10, 10, 40, 30));
  HWND layered = Track(CreateWindowExW(WS_EX_LAYERED, kClass, L"guide", WS_POPUP | WS_VISIBLE, 50, 60, 40, 30, nullptr,
                                       nullptr, nullptr, &rec));
  ASSERT_TRUE(layered);
  HDC windowDc = GetDC(layered);
  HDC memory = CreateCompatibleDC(windowDc);
  ASSERT_TRUE(memory);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 4, 3, 1, 32, BI_RGB, 4 * 3 * 4, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dib && bits);
  auto* px = static_cast<uint32_t*>(bits);
  EXPECT_EQ(px[0], 0u);         // zeroed
  px[0] = 0x80400000u;          // bottom-left: half transparent, premultiplied red
  px[2 * 4 + 3] = 0xFF00FF00u;  // top-right: opaque green
  EXPECT_EQ(SelectObject(memory, dib), nullptr);

  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SIZE size{4, 3};
  POINT origin{0, 0}, where{70, 80};
  // Only a layered window takes it.
  EXPECT_FALSE(UpdateLayeredWindow(plain, windowDc, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA));
  std::vector<uint32_t> argb;
  int w = 0, h = 0;
  EXPECT_FALSE(Win32GetLayeredBuffer(layered, &argb, &w, &h));  // nothing shown yet
  // A size beyond the bitmap is refused.
  SIZE tooBig{5, 3};
  EXPECT_FALSE(UpdateLayeredWindow(layered, windowDc, nullptr, &tooBig, memory, &origin, 0, &blend, ULW_ALPHA));
  ASSERT_TRUE(UpdateLayeredWindow(layered, windowDc, &where, &size, memory, &origin, 0, &blend, ULW_ALPHA));
  ASSERT_TRUE(Win32GetLayeredBuffer(layered, &argb, &w, &h));
  ASSERT_EQ(w, 4);
  ASSERT_EQ(h, 3);
  EXPECT_EQ(argb[2 * 4 + 0], 0x80400000u);  // the bottom row is the last one
  EXPECT_EQ(argb[3], 0xFF00FF00u);
  EXPECT_EQ(argb[4 + 1], 0u);  // fully transparent stays so
  RECT r{};
  GetWindowRect(layered, &r);
  EXPECT_EQ(r.left, 70);
  EXPECT_EQ(r.top, 80);
  EXPECT_EQ(r.right - r.left, 4);
  // Without per-pixel alpha the picture is opaque.
  ASSERT_TRUE(UpdateLayeredWindow(layered, windowDc, nullptr, nullptr, memory, nullptr, 0, nullptr, ULW_OPAQUE));
  ASSERT_TRUE(Win32GetLayeredBuffer(layered, &argb, &w, &h));
  EXPECT_EQ(argb[4 + 1], 0xFF000000u);

  // A selected bitmap is not deleted; selected out, it is.
  EXPECT_FALSE(DeleteObject(dib));
  EXPECT_EQ(SelectObject(memory, static_cast<HGDIOBJ>(nullptr)), reinterpret_cast<HGDIOBJ>(dib));
  EXPECT_TRUE(DeleteObject(dib));
  EXPECT_EQ(ReleaseDC(nullptr, memory), 0);  // a memory device context is deleted, not released
  EXPECT_TRUE(DeleteDC(memory));
  EXPECT_FALSE(DeleteDC(memory));
  EXPECT_FALSE(DeleteDC(windowDc));
  ReleaseDC(layered, windowDc);
  // A 24-bit section is not one this layer makes.
  info.bmiHeader.biBitCount = 24;
  EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

// FindWindowW looks top-level windows up by class, without regard to case, and never finds a child.
TEST_F(Windows, FindWindowFindsTopLevelWindowsByClass) {
  Recorder& rec = Rec();
  HWND top = Track(Make(&rec, WS_POPUP, 0, 0, 20, 20));
  Track(Make(&rec, WS_CHILD, 0, 0, 5, 5, top));
  EXPECT_EQ(FindWindowW(kClass, nullptr), top);
  std::wstring upper(kClass);
  for (wchar_t& c : upper) c = static_cast<wchar_t>(towupper(c));
  EXPECT_EQ(FindWindowW(upper.c_str(), nullptr), top);
  EXPECT_EQ(FindWindowW(kClass, L"other title"), nullptr);
  EXPECT_EQ(FindWindowW(L"NoSuchClassAnywhere", nullptr), nullptr);
}

TEST(WindowsCursor, OnlyTheLastCursorSetCountsAndUnknownNamesLoadNothing) {
  HCURSOR move = LoadCursor(nullptr, IDC_SIZEALL);
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(LoadCursor(nullptr, IDC_SIZEALL), move);
  EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCEW(1)), nullptr);
  int instance = 0;
  EXPECT_EQ(LoadCursor(&instance, IDC_ARROW), nullptr);
  SetCursor(arrow);
  EXPECT_EQ(SetCursor(move), arrow);
  EXPECT_EQ(GetCursor(), move);
  EXPECT_EQ(Win32CursorId(GetCursor()), 32646);
  EXPECT_EQ(Win32CursorId(LoadCursor(nullptr, IDC_SIZENESW)), 32643);
}

// The same calls with no X server: windows keep their state and nothing fails for lack of one.
std::string HeadlessScenario() {
  std::ostringstream errors;
  auto check = [&](bool ok, const char* what) {
    if (!ok) errors << what << "; ";
  };
  RegisterClasses();
  Recorder r;
  HWND parent = Make(&r, WS_POPUP | WS_VISIBLE, 10, 20, 200, 100);
  HWND child = Make(&r, WS_CHILD | WS_VISIBLE, 5, 6, 30, 20, parent);
  check(parent && child, "windows made");
  check(Win32GetXWindow(parent) == 0, "headless");
  check(IsWindowVisible(child) == TRUE, "visible");
  r.Clear();
  MoveWindow(parent, 15, 25, 220, 110, TRUE);
  check(r.Of({WM_MOVE, WM_SIZE}).size() == 2, "move and size sent");
  RECT rect{};
  GetWindowRect(child, &rect);
  check(rect.left == 20 && rect.top == 31 && rect.right == 50, "child rectangle");
  ShowWindow(parent, SW_MINIMIZE);
  check(IsWindowVisible(child) == FALSE, "minimised");
  ShowWindow(parent, SW_RESTORE);
  HDC dc = GetDC(child);
  check(dc != nullptr, "device context");
  uint8_t bgr[4 * 2] = {0x10, 0x20, 0x30, 0, 0, 0, 0, 0};  // one blue-green-red pixel a row
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 1, 2, 1, 24, BI_RGB, 8, 0, 0, 0, 0};
  check(SetDIBitsToDevice(dc, 1, 1, 1, 2, 0, 0, 0, 2, bgr, &info, DIB_RGB_COLORS) == 2, "blit");
  std::vector<uint32_t> pixels;
  int w = 0, h = 0;
  Win32GetWindowPixels(child, &pixels, &w, &h);
  check(w == 30 && h == 20 && pixels[2 * 30 + 1] == 0x302010 && pixels[1 * 30 + 1] == 0, "blit drawn");
  check(ReleaseDC(child, dc) == 1, "released");
  POINT cursor{};
  check(SetCursorPos(33, 44) && GetCursorPos(&cursor) && cursor.x == 33 && cursor.y == 44, "cursor");
  check(GetAsyncKeyState(VK_LBUTTON) == 0, "no button");
  check(SetCapture(child) == nullptr && GetCapture() == child && ReleaseCapture(), "capture");
  for (int i = 0; i < 50; ++i) PostMessageW(child, WM_APP, static_cast<WPARAM>(i), 0);
  MSG msg;
  int next = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_APP) check(msg.wParam == static_cast<WPARAM>(next++), "order");
    DispatchMessageW(&msg);
  }
  check(next == 50, "all posts");
  check(DestroyWindow(parent) && !IsWindow(child), "destroyed");
  return errors.str();
}

TEST(WindowsHeadless, WithoutADisplayWindowsKeepTheirStateAndNothingFails) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        const std::string errors = HeadlessScenario();
        if (!errors.empty()) std::fprintf(stderr, "%s\n", errors.c_str());
        std::fflush(stderr);
        std::_Exit(errors.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// The X server goes away under windows of the layer and a connection that two threads share: every
// call returns on every thread, the loss is told once, and the process ends as it chooses, its
// exit handlers (the layer's event thread joined among them) run through.
std::string DisplayLossScenario() {
  std::ostringstream errors;
  auto check = [&](bool ok, const char* what) {
    if (!ok) errors << what << "; ";
  };
  XvfbDisplay server(640, 480, {});
  check(server.ok(), "server started");
  std::atomic<int> told{0};
  Win32SetDisplayLostHandler([](void* count) { static_cast<std::atomic<int>*>(count)->fetch_add(1); }, &told);
  RegisterClasses();
  Recorder r;
  HWND window = Make(&r, WS_POPUP | WS_VISIBLE, 10, 10, 200, 100);
  check(Win32GetXWindow(window) != 0, "an X window");
  Display* shared = XOpenDisplay(server.name().c_str());
  check(shared != nullptr, "connection");
  Win32KeepConnectionOnLoss(shared);
  std::thread other([&] {
    while (!Win32DisplayLost()) {
      XInternAtom(shared, "LOSS_TEST", False);
      XSync(shared, False);
    }
    XSync(shared, False);
  });
  server.EndServer();
  // Whichever thread finds the server gone first, the other's calls go on.
  for (int i = 0; i < 3; ++i) XSync(shared, False);
  other.join();
  check(Win32DisplayLost(), "lost");
  check(told.load() == 1, "told once");
  MoveWindow(window, 20, 20, 220, 120, TRUE);
  ShowWindow(window, SW_HIDE);
  check(DestroyWindow(window) == TRUE, "destroyed");
  XCloseDisplay(shared);
  return errors.str();
}

TEST(WindowsDisplayLoss, CallsReturnOnEveryThreadAndTheProcessEndsAsItChooses) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string errors = DisplayLossScenario();
        if (!errors.empty()) std::fprintf(stderr, "%s\n", errors.c_str());
        std::fflush(stderr);
        std::exit(errors.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// A program that sets no handler (every program of the system runs so) is asked to end when its
// display goes, as a session's end asks it: a termination request it does not catch ends it. Runs in
// a process of its own; returns only when no request came.
void NoHandlerScenario() {
  // Held for this thread, and for the layer's threads made after it, so that the request is taken
  // here; the wait is bounded so that a lost request fails instead of hanging.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, nullptr);
  XvfbDisplay server(640, 480, {});
  RegisterClasses();
  Recorder r;
  HWND window = Make(&r, WS_POPUP | WS_VISIBLE, 10, 10, 200, 100);
  if (!server.ok() || !window || !Win32GetXWindow(window)) {
    std::fprintf(stderr, "no window on the server\n");
    return;
  }
  server.EndServer();
  const timespec limit{120, 0};
  if (sigtimedwait(&term, nullptr, &limit) != SIGTERM) {
    std::fprintf(stderr, "no termination request after the display went\n");
    return;
  }
  // Taken as a program that does not catch it takes it.
  signal(SIGTERM, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
  raise(SIGTERM);
}

TEST(WindowsDisplayLoss, WithoutAHandlerTheProcessIsAskedToEnd) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        NoHandlerScenario();
        std::fflush(stderr);
        std::_Exit(1);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
