// Real Mesa contexts under Xvfb: formats, compatibility profile, sharing across threads, the
// one-thread-at-a-time rule, and the release guarantees of contexts and surfaces.
#include <gtest/gtest.h>
// After gtest: Xlib defines macros (None, Bool) that gtest's own names would collide with.
#include <GL/glew.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wgl/wgl.h"

namespace {

PIXELFORMATDESCRIPTOR EngineFormat() {
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof(pfd);
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  return pfd;
}

// A surface with the engine's pixel format set.
HDC MakeSurface() {
  HDC dc = WglCreateHiddenDC(16, 16);
  if (!dc) return nullptr;
  PIXELFORMATDESCRIPTOR pfd = EngineFormat();
  int format = ChoosePixelFormat(dc, &pfd);
  if (format == 0 || !SetPixelFormat(dc, format, &pfd)) {
    WglReleaseDC(dc);
    return nullptr;
  }
  return dc;
}

// A texture-backed frame buffer to draw into and read from on the current context.
struct Target {
  GLuint fbo = 0, texture = 0;
  int w, h;
  Target(int width, int height, GLuint tex = 0) : w(width), h(height) {
    texture = tex;
    if (!texture) {
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glBindTexture(GL_TEXTURE_2D, 0);
    }
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glViewport(0, 0, w, h);
  }
  std::vector<uint8_t> Read() {
    std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }
  void Release(bool deleteTexture) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    if (deleteTexture) glDeleteTextures(1, &texture);
  }
};

bool AllPixels(const std::vector<uint8_t>& p, uint8_t r, uint8_t g, uint8_t b) {
  for (size_t i = 0; i < p.size(); i += 4) {
    if (p[i] != r || p[i + 1] != g || p[i + 2] != b) return false;
  }
  return true;
}

// Waits for the fence (flushing this context's commands first) and deletes it.
bool WaitFence(GLsync fence) {
  GLenum r = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 2000000000ull);
  glDeleteSync(fence);
  return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
}

// Runs steps on one thread, one at a time, each handed over from the test's thread.
class Worker {
 public:
  Worker() : thread_([this] { Loop(); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> g(m_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  template <typename F>
  auto Run(F f) -> decltype(f()) {
    std::packaged_task<decltype(f())()> task(std::move(f));
    auto result = task.get_future();
    {
      std::lock_guard<std::mutex> g(m_);
      job_ = [&task] { task(); };
    }
    cv_.notify_all();
    return result.get();
  }

 private:
  void Loop() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> g(m_);
        cv_.wait(g, [this] { return stop_ || job_; });
        if (!job_) return;
        job = std::move(job_);
        job_ = nullptr;
      }
      job();
    }
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::function<void()> job_;
  bool stop_ = false;
  std::thread thread_;
};

TEST(Wgl, CompatibilityContextOffersShadersImmediateModeAndTheExtensionsTheLibrariesNeed) {
  HDC dc = MakeSurface();
  ASSERT_NE(dc, nullptr) << "no X display or no pbuffer format";
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_EQ(wglGetCurrentContext(), rc);
  EXPECT_EQ(wglGetCurrentDC(), dc);
  ASSERT_EQ(WglInitGlew(), 0);

  std::string version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  EXPECT_NE(version.find("Compatibility Profile"), std::string::npos) << version;
  GLint profile = 0;
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
  EXPECT_TRUE(profile & GL_CONTEXT_COMPATIBILITY_PROFILE_BIT);
  EXPECT_TRUE(GLEW_ARB_buffer_storage);
  EXPECT_TRUE(GLEW_ARB_sync);

  // A #version 330 program and fixed-function drawing with no program, in the same context.
  const char* fs = "#version 330\nout vec4 c;\nvoid main(){c=vec4(1.0);}\n";
  GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  glShaderSource(shader, 1, &fs, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  EXPECT_TRUE(ok);
  glDeleteShader(shader);

  Target t(8, 8);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(0);
  glColor3ub(0, 255, 0);
  glBegin(GL_TRIANGLE_STRIP);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(-1, 1);
  glVertex2f(1, 1);
  glEnd();
  EXPECT_TRUE(AllPixels(t.Read(), 0, 255, 0));
  t.Release(true);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_TRUE(WglReleaseDC(dc));
}

TEST(Wgl, PixelFormatIsSetOnceAndBadHandlesAreRefused) {
  HDC dc = WglCreateHiddenDC(4, 4);
  ASSERT_NE(dc, nullptr);
  PIXELFORMATDESCRIPTOR pfd = EngineFormat();
  int format = ChoosePixelFormat(dc, &pfd);
  ASSERT_GT(format, 0);
  EXPECT_FALSE(SetPixelFormat(dc, 0, &pfd));
  EXPECT_TRUE(SetPixelFormat(dc, format, &pfd));
  EXPECT_TRUE(SetPixelFormat(dc, format, &pfd));
  EXPECT_EQ(ChoosePixelFormat(dc, nullptr), 0);
  EXPECT_EQ(WglCreateHiddenDC(0, 4), nullptr);
  EXPECT_EQ(WglCreateWindowDC(0), nullptr);

  auto* bogusDc = reinterpret_cast<HDC>(&pfd);
  auto* bogusRc = reinterpret_cast<HGLRC>(&pfd);
  EXPECT_EQ(wglCreateContext(bogusDc), nullptr);
  EXPECT_TRUE(wglMakeCurrent(bogusDc, nullptr));  // releasing reads no dc
  EXPECT_FALSE(wglMakeCurrent(dc, bogusRc));
  EXPECT_FALSE(wglDeleteContext(bogusRc));
  EXPECT_FALSE(SwapBuffers(bogusDc));
  EXPECT_FALSE(WglReleaseDC(bogusDc));
  EXPECT_TRUE(WglReleaseDC(dc));
}

TEST(Wgl, AContextIsCurrentOnOneThreadAtATimeAndDeleteAndReleaseKillTheirHandles) {
  HDC dc = MakeSurface();
  ASSERT_NE(dc, nullptr);
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  Worker other;
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_FALSE(other.Run([&] { return wglMakeCurrent(dc, rc); }));
  EXPECT_FALSE(other.Run([&] { return wglDeleteContext(rc); }));
  EXPECT_FALSE(WglReleaseDC(dc)) << "a context draws on it";
  // Made current again on the same thread: no change.
  EXPECT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(other.Run([&] { return wglMakeCurrent(dc, rc) && wglMakeCurrent(nullptr, nullptr); }));

  // Deleting the calling thread's current context releases it first; the handle is dead after.
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_EQ(wglGetCurrentContext(), nullptr);
  EXPECT_FALSE(wglMakeCurrent(dc, rc));
  EXPECT_FALSE(wglDeleteContext(rc));
  EXPECT_TRUE(WglReleaseDC(dc));
  EXPECT_FALSE(wglCreateContext(dc));
  EXPECT_FALSE(WglReleaseDC(dc));
}

TEST(Wgl, AThreadThatEndsGivesUpItsContext) {
  HDC dc = MakeSurface();
  ASSERT_NE(dc, nullptr);
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  bool madeCurrent = false;
  std::thread([&] { madeCurrent = wglMakeCurrent(dc, rc); }).join();
  EXPECT_TRUE(madeCurrent);
  EXPECT_TRUE(wglMakeCurrent(dc, rc));
  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_TRUE(WglReleaseDC(dc));
}

// The engine's two contexts: made on one surface, shared, current on two threads at once (on that
// same surface), each seeing the other's textures once a fence says the writer is done.
TEST(Wgl, SharedContextsOnTwoThreadsSeeEachOthersTextures) {
  HDC dc = MakeSurface();
  ASSERT_NE(dc, nullptr);
  HGLRC beauty = wglCreateContext(dc);
  HGLRC output = wglCreateContext(dc);
  ASSERT_NE(beauty, nullptr);
  ASSERT_NE(output, nullptr);
  ASSERT_TRUE(wglShareLists(beauty, output));

  Worker beautyThread, outputThread;
  ASSERT_TRUE(beautyThread.Run([&] { return wglMakeCurrent(dc, beauty); }));
  ASSERT_TRUE(outputThread.Run([&] { return wglMakeCurrent(dc, output); }));
  // Once a context has been current, it has objects of its own and can no longer join a space.
  EXPECT_FALSE(wglShareLists(output, beauty));

  const int w = 32, h = 16;
  // Writer: the beauty thread renders into a new texture and fences.
  GLuint texture = 0;
  GLsync written = beautyThread.Run([&] {
    Target t(w, h);
    texture = t.texture;
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    t.Release(false);
    return glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  });
  ASSERT_NE(written, nullptr);
  // The writer flushes so the reader's wait can complete (llvmpipe runs commands on flush).
  beautyThread.Run([] { glFlush(); });

  // Reader: the output thread waits for the writer's fence, reads the texture, draws over it in
  // blue and fences in turn.
  std::vector<uint8_t> seen;
  GLsync drawn = outputThread.Run([&] {
    glWaitSync(written, 0, GL_TIMEOUT_IGNORED);
    glDeleteSync(written);
    EXPECT_TRUE(glIsTexture(texture));
    Target t(w, h, texture);
    seen = t.Read();
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    t.Release(false);
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush();
    return fence;
  });
  EXPECT_TRUE(AllPixels(seen, 255, 0, 0));

  // Back on the writer's side, after the reader's fence: the texture holds the reader's drawing.
  std::vector<uint8_t> back = beautyThread.Run([&] {
    EXPECT_TRUE(WaitFence(drawn));
    Target t(w, h, texture);
    auto p = t.Read();
    t.Release(true);
    return p;
  });
  EXPECT_TRUE(AllPixels(back, 0, 0, 255));

  EXPECT_TRUE(beautyThread.Run([] { return wglMakeCurrent(nullptr, nullptr); }));
  EXPECT_TRUE(outputThread.Run([] { return wglMakeCurrent(nullptr, nullptr); }));
  EXPECT_TRUE(wglDeleteContext(beauty));
  EXPECT_TRUE(wglDeleteContext(output));
  EXPECT_TRUE(WglReleaseDC(dc));
}

TEST(Wgl, AContextCanDrawWithNoDrawable) {
  HDC dc = MakeSurface();
  ASSERT_NE(dc, nullptr);
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(nullptr, rc));
  EXPECT_EQ(wglGetCurrentDC(), nullptr);
  Target t(4, 4);
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(AllPixels(t.Read(), 0, 255, 0));
  t.Release(true);
  // The surface is not in use, so it can go while the context lives on.
  EXPECT_TRUE(WglReleaseDC(dc));
  EXPECT_TRUE(wglDeleteContext(rc));
}

// A window surface: the resolver the windows layer registers maps a window handle to its X11
// window; swaps show the back buffer and are counted.
TEST(Wgl, WindowSurfacesComeFromTheResolverAndSwapsAreCounted) {
  Display* x = XOpenDisplay(nullptr);
  ASSERT_NE(x, nullptr);
  Window window = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 32, 32, 0, 0, 0);
  XSelectInput(x, window, StructureNotifyMask);
  XMapWindow(x, window);
  for (XEvent e{}; e.type != MapNotify;) XNextEvent(x, &e);

  static Window s_window;
  s_window = window;
  auto* hwnd = reinterpret_cast<HWND>(0x1234);
  HDC hidden = WglGetDC(hwnd);  // no resolver yet: a hidden surface
  ASSERT_NE(hidden, nullptr);
  WglSetWindowResolver([](HWND h) -> unsigned long { return h == reinterpret_cast<HWND>(0x1234) ? s_window : 0; });
  HDC dc = WglGetDC(hwnd);
  WglSetWindowResolver(nullptr);
  ASSERT_NE(dc, nullptr);

  PIXELFORMATDESCRIPTOR pfd = EngineFormat();
  int format = ChoosePixelFormat(dc, &pfd);
  ASSERT_GT(format, 0);
  ASSERT_TRUE(SetPixelFormat(dc, format, &pfd));
  HGLRC rc = wglCreateContext(dc);
  ASSERT_NE(rc, nullptr);
  ASSERT_TRUE(wglMakeCurrent(dc, rc));
  glViewport(0, 0, 32, 32);
  glClearColor(1, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_TRUE(SwapBuffers(dc));
  glFinish();
  // What the window shows, read back through the X server. The driver sends the picture over a
  // connection of its own, which the server may still be working through when this one asks: read
  // until the whole picture is there (a swap that never showed fails at the end).
  auto yellowShown = [&] {
    XImage* shown = XGetImage(x, window, 0, 0, 32, 32, AllPlanes, ZPixmap);
    if (!shown) return -1;
    int yellow = 0;
    for (int py = 0; py < 32; ++py) {
      for (int px = 0; px < 32; ++px) yellow += (XGetPixel(shown, px, py) & 0xFFFFFF) == 0xFFFF00;
    }
    XDestroyImage(shown);
    return yellow;
  };
  int yellow = yellowShown();
  for (int tries = 0; yellow != 32 * 32 && tries < 1000; ++tries) {
    std::this_thread::yield();
    yellow = yellowShown();
  }
  EXPECT_EQ(yellow, 32 * 32);
  EXPECT_EQ(WglGetSwapCount(dc), 1u);
  EXPECT_TRUE(SwapBuffers(hidden));
  EXPECT_EQ(WglGetSwapCount(hidden), 1u);

  EXPECT_TRUE(wglDeleteContext(rc));
  EXPECT_TRUE(WglReleaseDC(dc));
  EXPECT_TRUE(WglReleaseDC(hidden));
  XDestroyWindow(x, window);
  XCloseDisplay(x);
}

}  // namespace
