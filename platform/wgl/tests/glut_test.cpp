// GLUT's hidden window on a real X server (Xvfb): initialised once however often it is asked, made,
// hidden and destroyed at once, one window per thread, several threads at a time.
#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest's own names would collide with.
#include <GL/glew.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "wgl/glut.h"

namespace {

// The test's own connection, kept for the whole run: an X server resets itself whenever its last
// client leaves.
Display* TestDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

// Whether a top-level window of that id is on the screen (other programs may have windows there
// too, so only the window itself is looked for).
bool Exists(unsigned long window) {
  Display* display = TestDisplay();
  if (!display || window == 0) return false;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
  const bool found = children && std::find(children, children + count, window) != children + count;
  if (children) XFree(children);
  return found;
}

bool Mapped(GLXDrawable window) {
  XWindowAttributes attributes{};
  XGetWindowAttributes(TestDisplay(), window, &attributes);
  return attributes.map_state != IsUnmapped;
}

// The adapter's sequence: size 1 x 1 at (140, 140), RGB double-buffered, GLUT once, the window,
// GLEW, hidden.
int MakeHiddenWindow() {
  int argc = 1;
  char name[] = "OpenGL Window";
  char* argv[] = {name, nullptr};
  WglGlutInitWindowSize(1, 1);
  WglGlutInitWindowPosition(140, 140);
  WglGlutInitDisplayMode(WGL_GLUT_RGB | WGL_GLUT_DOUBLE);
  if (!WglGlutInit(&argc, argv)) return 0;
  const int id = WglGlutCreateWindow("OpenGL Window");
  if (id == 0 || WglInitGlew() != 0) return 0;
  WglGlutHideWindow();
  return id;
}

// Clears the current context's drawable to a red level and reads it back.
bool DrawsInOwnContext(int red) {
  glClearColor(red / 255.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  unsigned char pixel[4] = {};
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
  return pixel[0] == red && glGetError() == GL_NO_ERROR;
}

TEST(GlutWindowTest, InitTwiceMakesHidesAndDestroysWindowsAtOnce) {
  ASSERT_NE(TestDisplay(), nullptr) << "no X server (run under xvfb-run)";
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const int id = MakeHiddenWindow();
    ASSERT_GT(id, 0);
    ASSERT_NE(glXGetCurrentContext(), nullptr);
    EXPECT_NE(glGetString(GL_VERSION), nullptr);
    const GLXDrawable window = glXGetCurrentDrawable();
    EXPECT_TRUE(Exists(window));
    EXPECT_FALSE(Mapped(window)) << "hidden at once, with no event loop";
    EXPECT_TRUE(DrawsInOwnContext(255));
    EXPECT_TRUE(WglGlutDestroyWindow(id));
    EXPECT_EQ(glXGetCurrentContext(), nullptr) << "the window's context is let go";
    EXPECT_FALSE(Exists(window)) << "destroyed at once";
    EXPECT_FALSE(WglGlutDestroyWindow(id));
  }
}

TEST(GlutWindowTest, AWindowReplacesTheLayersContextAndBelongsToItsThread) {
  HDC dc = WglCreateHiddenDC(8, 8);
  HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
  ASSERT_TRUE(rc && wglMakeCurrent(dc, rc));
  const int id = MakeHiddenWindow();
  ASSERT_GT(id, 0);
  EXPECT_EQ(wglGetCurrentContext(), nullptr) << "one current context per thread";
  bool refused = false;
  std::thread([&] { refused = !WglGlutDestroyWindow(id); }).join();
  EXPECT_TRUE(refused) << "only the thread that made a window destroys it";
  // The layer's context is free again, so another thread may take it.
  bool taken = false;
  std::thread([&] {
    taken = wglMakeCurrent(dc, rc) == TRUE;
    wglMakeCurrent(nullptr, nullptr);
  }).join();
  EXPECT_TRUE(taken);
  EXPECT_TRUE(WglGlutDestroyWindow(id));
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_TRUE(WglReleaseDC(dc));
}

// Four threads drawing in GLUT windows at once: another thread's event processing must never take a
// window's context (this crashed about one run in fifteen under load while the windows took events).
TEST(GlutWindowTest, ThreadsEachDrawInTheirOwnWindowAtTheSameTime) {
  constexpr int kThreads = 4;
  std::atomic<int> ready{0};
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const int id = MakeHiddenWindow();
      const GLXDrawable window = glXGetCurrentDrawable();
      ready.fetch_add(1);
      while (ready.load() < kThreads) std::this_thread::yield();
      bool ok = id > 0;
      for (int i = 0; ok && i < 20; ++i) ok = DrawsInOwnContext(t * 20 + i);
      ok = WglGlutDestroyWindow(id) && !Exists(window) && ok;
      if (ok) good.fetch_add(1);
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(good.load(), kThreads);
}

}  // namespace
