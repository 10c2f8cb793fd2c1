// Layered windows as a person sees them, on the test's own X server, without a compositing manager
// and with xcompmgr: a per-pixel alpha window and constant-alpha windows over a window of ours and
// a window of another program, read from the screen (compositor.h says how).
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, Status) would collide with gtest's own names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "compositor.h"
#include "win32/windows.h"

namespace {

using compositor_test::Compositor;
using compositor_test::NearColour;
using compositor_test::ScreenWatch;

constexpr const wchar_t* kClass = L"LayeredTestWindow";
std::atomic<int> g_presses{0};
std::atomic<HWND> g_pressed{nullptr};

LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN) {
    g_pressed.store(hwnd);
    g_presses.fetch_add(1);
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 0xFF; }

// A premultiplied 0xAARRGGBB pixel over an opaque colour, as the screen shall show it.
uint32_t Over(uint32_t premultiplied, uint32_t beneath) {
  const uint32_t a = premultiplied >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= std::min<uint32_t>(255, Channel(premultiplied, shift) + (Channel(beneath, shift) * (255 - a) + 127) / 255)
           << shift;
  return out;
}
// An opaque colour at a constant alpha over another.
uint32_t Mix(uint32_t colour, uint8_t alpha, uint32_t beneath) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8)
    out |= ((Channel(colour, shift) * alpha + Channel(beneath, shift) * (255 - alpha) + 127) / 255) << shift;
  return out;
}

std::string Hex(uint32_t c) {
  std::ostringstream s;
  s << std::hex << c;
  return s.str();
}

// A point of the screen and the colour a person shall see there.
struct Expect {
  int x, y;
  uint32_t colour;
  const char* what;
};

class Layered : public ::testing::Test {
 protected:
  static constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kYellow = 0xFFFF00, kWhite = 0xFFFFFF;

  void SetUp() override {
    static std::once_flag once;
    std::call_once(once, [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = Proc;
      wc.lpszClassName = kClass;
      RegisterClassExW(&wc);
    });
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr) << "no X display (run under xvfb-run)";
    ASSERT_TRUE(screen_.ok());
    // Ours: red left of x = 200, blue right of it, over (100, 100)-(300, 200).
    ours_ = Make(0, WS_POPUP | WS_VISIBLE, 100, 100, 200, 100);
    Fill(ours_, RECT{0, 0, 100, 100}, kRed);
    Fill(ours_, RECT{100, 0, 200, 100}, kBlue);
    // Another program's: yellow, right below ours, drawn by the server itself.
    foreign_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 100, 200, 200, 100, 0, 0, kYellow);
    XMapWindow(display_, foreign_);
    XSync(display_, False);
  }

  void TearDown() override {
    for (HWND h : made_) {
      if (IsWindow(h)) DestroyWindow(h);
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (display_) XCloseDisplay(display_);
  }

  HWND Make(DWORD exStyle, DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
    HWND hwnd = CreateWindowExW(exStyle, kClass, L"layered", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
    made_.push_back(hwnd);
    return hwnd;
  }

  static void Fill(HWND hwnd, const RECT& r, uint32_t rgb) {
    HDC dc = GetDC(hwnd);
    HBRUSH brush =
        CreateSolidBrush(RGB(static_cast<BYTE>(rgb >> 16), static_cast<BYTE>(rgb >> 8), static_cast<BYTE>(rgb)));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(hwnd, dc);
  }

  // Waits until every point shows its colour (within the rounding of a blend).
  ::testing::AssertionResult Shows(const std::vector<Expect>& points) {
    std::vector<uint32_t> seen;
    const bool held = screen_.WaitFor(
        0, 0, 600, 420,
        [&](const std::vector<uint32_t>& pixels) {
          for (const Expect& e : points) {
            if (!NearColour(pixels[static_cast<size_t>(e.y) * 600 + e.x], e.colour, 3)) return false;
          }
          return true;
        },
        &seen);
    if (held) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (const Expect& e : points) {
      const uint32_t got = seen.empty() ? 0xFFFFFFFFu : seen[static_cast<size_t>(e.y) * 600 + e.x];
      if (!NearColour(got, e.colour, 3)) failure << e.what << ": 0x" << Hex(got) << " for 0x" << Hex(e.colour) << "; ";
    }
    return failure;
  }

  Display* display_ = nullptr;
  ScreenWatch screen_;
  HWND ours_ = nullptr;
  Window foreign_ = 0;
  std::vector<HWND> made_;
};

// The guide's way: a plain pop-up made layered afterwards, with a child, given a premultiplied
// picture of four bands (half white, fully transparent, opaque green, half black) over our window
// and another program's. Under xcompmgr the manager blends it through the alpha visual; once the
// manager ends the layer blends it itself, over our window at once and, shown again, over the
// other program's too.
TEST_F(Layered, PerPixelAlphaShowsWhatLiesBeneathWithAndWithoutACompositor) {
  auto compositor = std::make_unique<Compositor>();
  ASSERT_TRUE(compositor->ok()) << "xcompmgr did not start (scripts/setup.sh installs it)";
  HWND veil = Make(0, WS_POPUP, 120, 110, 160, 180);
  ASSERT_TRUE(veil);
  HWND child = Make(0, WS_CHILD | WS_VISIBLE, 0, 0, 4, 4, veil);
  const Window before = Win32GetXWindow(veil);
  SetWindowLongPtrW(veil, GWL_EXSTYLE, GetWindowLongPtrW(veil, GWL_EXSTYLE) | WS_EX_LAYERED);
  // An X11 window keeps its visual: the layered one is a new one with the alpha visual, holding
  // the child.
  const Window xVeil = Win32GetXWindow(veil);
  XWindowAttributes attributes{};
  ASSERT_TRUE(XGetWindowAttributes(display_, xVeil, &attributes));
  EXPECT_NE(xVeil, before);
  EXPECT_EQ(attributes.depth, 32);
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  ASSERT_TRUE(XQueryTree(display_, Win32GetXWindow(child), &root, &parent, &children, &count));
  if (children) XFree(children);
  EXPECT_EQ(parent, xVeil);
  DestroyWindow(child);

  constexpr uint32_t kHalfWhite = 0x80808080u, kClear = 0, kGreen = 0xFF00FF00u, kHalfBlack = 0x80000000u;
  const uint32_t bands[4] = {kHalfWhite, kClear, kGreen, kHalfBlack};
  HDC windowDc = GetDC(veil);
  HDC memory = CreateCompatibleDC(windowDc);
  BITMAPINFO info{};
  info.bmiHeader = BITMAPINFOHEADER{40, 160, -180, 1, 32, BI_RGB, 160 * 180 * 4, 0, 0, 0, 0};
  void* bits = nullptr;
  HBITMAP dib = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_TRUE(dib && bits);
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 160; ++x) static_cast<uint32_t*>(bits)[y * 160 + x] = bands[x / 40];
  }
  HGDIOBJ previous = SelectObject(memory, dib);
  ShowWindow(veil, SW_SHOW);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SIZE size{160, 180};
  POINT origin{0, 0};
  ASSERT_TRUE(UpdateLayeredWindow(veil, windowDc, nullptr, &size, memory, &origin, 0, &blend, ULW_ALPHA));

  // Band centres at x 140, 180, 220, 260; ours at y 150 (red, red, blue, blue), the other program's
  // at y 250 (yellow).
  auto expected = [&](uint32_t oursLeft) {
    return std::vector<Expect>{
        {140, 150, Over(kHalfWhite, oursLeft), "half white over ours"},
        {180, 150, oursLeft, "clear over ours"},
        {220, 150, Over(kGreen, kBlue), "green over ours"},
        {260, 150, Over(kHalfBlack, kBlue), "half black over ours"},
        {140, 250, Over(kHalfWhite, kYellow), "half white over the other program's"},
        {180, 250, kYellow, "clear over the other program's"},
        {220, 250, Over(kGreen, kYellow), "green over the other program's"},
        {260, 250, Over(kHalfBlack, kYellow), "half black over the other program's"},
    };
  };
  EXPECT_TRUE(Shows(expected(kRed))) << "under xcompmgr";
  // The manager blends by the window's own alpha: the X server holds the premultiplied picture.
  XImage* image = XGetImage(display_, xVeil, 20, 20, 1, 1, AllPlanes, ZPixmap);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(XGetPixel(image, 0, 0), kHalfWhite);
  XDestroyImage(image);

  compositor.reset();
  // The layer blends again, over our windows at once.
  std::vector<Expect> overOurs = expected(kRed);
  overOurs.resize(4);
  EXPECT_TRUE(Shows(overOurs)) << "after xcompmgr ended";
  // Shown again, over what the screen showed before: the other program's window too.
  ShowWindow(veil, SW_HIDE);
  ShowWindow(veil, SW_SHOW);
  EXPECT_TRUE(Shows(expected(kRed))) << "without a compositing manager";
  // Our window beneath drawn again (the server reports it, whoever draws): blended anew.
  Fill(ours_, RECT{0, 0, 100, 100}, 0x00FFFF);
  EXPECT_TRUE(Shows(expected(0x00FFFF))) << "without a compositing manager, drawn beneath";

  // The new X11 window takes the pointer.
  Display* d = display_;
  g_presses.store(0);
  XTestFakeMotionEvent(d, -1, 225, 160, CurrentTime);
  XTestFakeButtonEvent(d, 1, True, CurrentTime);
  XTestFakeButtonEvent(d, 1, False, CurrentTime);
  XSync(d, False);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  MSG msg;
  while (g_presses.load() == 0 && std::chrono::steady_clock::now() < deadline) {
    if (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }
  EXPECT_EQ(g_pressed.load(), veil);

  SelectObject(memory, previous);
  DeleteObject(dib);
  DeleteDC(memory);
  ReleaseDC(veil, windowDc);
}

// The capture veil's way (white at alpha 128 over everything) and the volume slider's (white as the
// key, the rest at alpha 200), drawn with GDI after they show; under xcompmgr, then without it.
TEST_F(Layered, ConstantAlphaAndColourKeyShowWhatLiesBeneathWithAndWithoutACompositor) {
  auto compositor = std::make_unique<Compositor>();
  ASSERT_TRUE(compositor->ok()) << "xcompmgr did not start (scripts/setup.sh installs it)";
  HWND veil = Make(WS_EX_LAYERED, WS_POPUP | WS_VISIBLE, 120, 110, 80, 180);
  HWND slider = Make(0, WS_POPUP, 220, 110, 60, 180);
  ASSERT_TRUE(veil && slider);
  SetWindowLongPtrW(slider, GWL_EXSTYLE, GetWindowLongPtrW(slider, GWL_EXSTYLE) | WS_EX_LAYERED);
  ASSERT_TRUE(SetLayeredWindowAttributes(veil, 0, 128, LWA_ALPHA));
  ASSERT_TRUE(SetLayeredWindowAttributes(slider, RGB(255, 255, 255), 200, LWA_COLORKEY | LWA_ALPHA));
  ShowWindow(slider, SW_SHOW);
  Fill(veil, RECT{0, 0, 80, 180}, kWhite);
  Fill(slider, RECT{0, 0, 60, 180}, kWhite);
  Fill(slider, RECT{30, 0, 60, 180}, 0x000000);

  // The veil over ours (x 160: red) and the other program's; the slider's key (x 235) and its
  // black (x 265) over ours (blue) and the other program's.
  auto expected = [&](uint8_t veilAlpha) {
    return std::vector<Expect>{
        {160, 150, Mix(kWhite, veilAlpha, kRed), "veil over ours"},
        {235, 150, kBlue, "key over ours"},
        {265, 150, Mix(0, 200, kBlue), "slider over ours"},
        {160, 250, Mix(kWhite, veilAlpha, kYellow), "veil over the other program's"},
        {235, 250, kYellow, "key over the other program's"},
        {265, 250, Mix(0, 200, kYellow), "slider over the other program's"},
    };
  };
  EXPECT_TRUE(Shows(expected(128))) << "under xcompmgr";
  ASSERT_TRUE(SetLayeredWindowAttributes(veil, 0, 64, LWA_ALPHA));
  EXPECT_TRUE(Shows(expected(64))) << "under xcompmgr, another alpha";

  compositor.reset();
  std::vector<Expect> overOurs = expected(64);
  overOurs.resize(3);
  EXPECT_TRUE(Shows(overOurs)) << "after xcompmgr ended";
  ShowWindow(veil, SW_HIDE);
  ShowWindow(slider, SW_HIDE);
  ShowWindow(veil, SW_SHOW);
  ShowWindow(slider, SW_SHOW);
  EXPECT_TRUE(Shows(expected(64))) << "without a compositing manager";
}

}  // namespace
