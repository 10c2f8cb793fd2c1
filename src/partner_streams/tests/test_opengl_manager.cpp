// The engine's GL contexts on a real X11 preview window (Xvfb, Mesa): two contexts current at once
// on their own threads, sharing textures; the output path's tables, frame buffer and read-back;
// and what happens when no context can be made.
#include "core/gl/COpenGLManager.h"
#include "core/gl/CRenderer.h"
#include "shadeworks/CProcessorFactory.h"
#include "tests/test_preview_support.h"

#include <barrier>
#include <cstdlib>
#include <set>

using namespace preview_test;

namespace {

// The engine makes the manager on its user-interface thread; here that is a thread of its own, so
// the test thread's own GL state is left alone.
std::unique_ptr<COpenGLManager> MakeManager(HWND preview) {
  std::unique_ptr<COpenGLManager> manager;
  HGLRC leftCurrent = reinterpret_cast<HGLRC>(1);
  RunOnThread([&] {
    manager = std::make_unique<COpenGLManager>(preview);
    leftCurrent = wglGetCurrentContext();
  });
  EXPECT_EQ(leftCurrent, nullptr) << "the constructing thread keeps no context";
  return manager;
}

void DestroyManager(std::unique_ptr<COpenGLManager>& manager) {
  RunOnThread([&] { manager.reset(); });
}

// Runs fn on a thread with the output context current, then releases it as the output thread does.
void OnOutputThread(COpenGLManager& m, const std::function<void()>& fn, bool release = true) {
  RunOnThread([&] {
    ASSERT_TRUE(wglMakeCurrent(m.GetDeviceContext(), m.GetContext(1)));
    fn();
    if (release) m.ReleaseContext(1);
  });
}

TEST(OpenGLManager, TwoContextsOnThePreviewWindowAreCurrentAtOnceAndShareTextures) {
  PreviewWindows windows(64, 48);
  ASSERT_NE(Win32GetXWindow(windows.preview()), 0u) << "no X display (run under xvfb-run)";
  auto manager = MakeManager(windows.preview());
  COpenGLManager& m = *manager;
  HDC dc = m.GetDeviceContext();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(WindowFromDC(dc), windows.preview());  // one device context for GL and GDI
  ASSERT_NE(m.GetContext(1), nullptr);
  ASSERT_NE(m.GetContext(0), nullptr);
  EXPECT_NE(m.GetContext(0), m.GetContext(1));
  EXPECT_EQ(m.GetContext(2), nullptr);
  EXPECT_EQ(m.GetContext(-1), nullptr);
  EXPECT_NE(m.GetUploadPBO(), nullptr);

  // A 2 x 2 picture written by the output context and read by the beauty context while both are
  // current, each on its own thread.
  // Rows of 6 bytes padded to 8: red, green / blue, white.
  const uint8_t rgb[2 * 8] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  std::barrier bothCurrent(2);
  std::barrier written(2);
  std::barrier read(2);
  unsigned texture = 0;
  std::vector<uint8_t> seen(16, 0);
  HGLRC outputAfterRelease = reinterpret_cast<HGLRC>(1), beautyAfterRelease = reinterpret_cast<HGLRC>(1);
  bool outputCurrent = false, beautyCurrent = false;
  HDC outputDc = nullptr, beautyDc = nullptr;

  std::thread output([&] {
    outputCurrent = wglMakeCurrent(dc, m.GetContext(1));
    outputDc = wglGetCurrentDC();
    bothCurrent.arrive_and_wait();
    std::vector<unsigned> names;
    m.GetTextures(names, 1);
    texture = names.empty() ? 0 : names[0];
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glBindTexture(GL_TEXTURE_2D, 0);
    glFinish();  // the writer's commands are done before the reader looks
    written.arrive_and_wait();
    read.arrive_and_wait();
    m.ReleaseContext(1);
    outputAfterRelease = wglGetCurrentContext();
  });
  std::thread beauty([&] {
    beautyCurrent = wglMakeCurrent(dc, m.GetContext(0));
    beautyDc = wglGetCurrentDC();
    bothCurrent.arrive_and_wait();
    written.arrive_and_wait();
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, seen.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    read.arrive_and_wait();
    m.ReleaseContext(0);
    beautyAfterRelease = wglGetCurrentContext();
  });
  output.join();
  beauty.join();
  EXPECT_TRUE(outputCurrent);
  EXPECT_TRUE(beautyCurrent);
  EXPECT_EQ(outputDc, dc);
  EXPECT_EQ(beautyDc, dc);
  ASSERT_NE(texture, 0u);
  const std::vector<uint8_t> expected = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  EXPECT_EQ(seen, expected);

  // When ReleaseContext returns, the thread holds no context; (1) also ended the output objects.
  EXPECT_EQ(outputAfterRelease, nullptr);
  EXPECT_EQ(beautyAfterRelease, nullptr);
  EXPECT_EQ(m.GetUploadPBO(), nullptr);
  EXPECT_EQ(m.GetFBOTexture(), 0u);
  EXPECT_FALSE(m.ReadPixels());

  // When the destructor returns both contexts are gone.
  const HGLRC output1 = m.GetContext(1), beauty0 = m.GetContext(0);
  DestroyManager(manager);
  RunOnThread([&] {
    EXPECT_FALSE(wglMakeCurrent(nullptr, output1));
    EXPECT_FALSE(wglMakeCurrent(nullptr, beauty0));
  });
}

TEST(OpenGLManager, TablesGrowPastTenKeepTheirBuffersAndTrimFromTheEnd) {
  PreviewWindows windows(32, 32);
  auto manager = MakeManager(windows.preview());
  COpenGLManager& m = *manager;
  ASSERT_NE(m.GetContext(1), nullptr) << "no GL (run under xvfb-run)";
  OnOutputThread(m, [&] {
    std::vector<IPBO*> first = m.GetPBOs(10, 10, 3);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(std::set<IPBO*>(first.begin(), first.end()).size(), 3u);
    for (IPBO* p : first) EXPECT_NE(p, nullptr);
    // Existing buffers are kept as they are, whatever size the call names.
    EXPECT_EQ(m.GetPBOs(640, 480, 3), first);
    // More than ten: the table grows.
    const std::vector<IPBO*> many = m.GetPBOs(8, 8, 12);
    ASSERT_EQ(many.size(), 12u);
    EXPECT_TRUE(std::equal(first.begin(), first.end(), many.begin()));
    for (IPBO* p : many) EXPECT_NE(p, nullptr);
    const std::vector<IPBO*> one = m.GetPBOs(8, 8, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], first[0]);
    EXPECT_TRUE(m.GetPBOs(8, 8, -4).empty());

    std::vector<unsigned> textures;
    m.GetTextures(textures, 12);
    ASSERT_EQ(textures.size(), 12u);
    EXPECT_EQ(std::set<unsigned>(textures.begin(), textures.end()).size(), 12u);
    for (unsigned t : textures) {
      ASSERT_TRUE(glIsTexture(t));
      glBindTexture(GL_TEXTURE_2D, t);
      GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
      EXPECT_EQ(minFilter, GL_LINEAR);
      EXPECT_EQ(magFilter, GL_LINEAR);
      EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
      EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    std::vector<unsigned> three;
    m.GetTextures(three, 3);
    EXPECT_EQ(three, std::vector<unsigned>(textures.begin(), textures.begin() + 3));
    for (size_t i = 3; i < textures.size(); ++i) EXPECT_FALSE(glIsTexture(textures[i]));
    m.TrimTextures(5);  // only trims: no table entries without texture names
    m.GetTextures(three, 3);
    EXPECT_EQ(three.size(), 3u);
    m.EnsureTextures(0);
    for (unsigned t : textures) EXPECT_FALSE(glIsTexture(t));
    m.GetTextures(three, -1);
    EXPECT_TRUE(three.empty());
    m.GetPBOs(4, 4, 2);  // left for ReleaseContext to destroy
    m.GetTextures(three, 2);
  });
  EXPECT_EQ(m.GetUploadPBO(), nullptr);
  DestroyManager(manager);
}

struct ReadBack {
  std::vector<uint8_t> bytes;
  int width = 0, height = 0, bits = 0;
  static bool Callback(void* user, void* pixels, int width, int height, int bits) {
    auto* self = static_cast<ReadBack*>(user);
    self->width = width;
    self->height = height;
    self->bits = bits;
    const auto* p = static_cast<const uint8_t*>(pixels);
    self->bytes.assign(p, p + FrameStride(width, bits) * height);
    return true;
  }
};

TEST(OpenGLManager, FrameBufferIsReadBackBottomRowFirstInBlueGreenRedAndErrorsAreLogged) {
  PreviewWindows windows(32, 32);
  auto manager = MakeManager(windows.preview());
  COpenGLManager& m = *manager;
  ASSERT_NE(m.GetContext(1), nullptr) << "no GL (run under xvfb-run)";
  ReadBack read;
  LogText log;
  OnOutputThread(m, [&] {
    m.SetReadCallback(&ReadBack::Callback, &read);
    m.GetError("before binding fbo");
    m.BindFBO(5, 3);
    m.ResizeReadbackPBO(5, 3);
    EXPECT_NE(m.GetFBOTexture(), 0u);
    // Blue everywhere, red on the top row (the frame buffer's origin is its lower left corner).
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 2, 5, 1);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    EXPECT_TRUE(m.ReadPixels());
    m.UnbindFBO();
    glEnable(0xFFFF);  // not a capability: GL_INVALID_ENUM
    m.GetError("probe");
  });
  ASSERT_EQ(read.width, 5);
  ASSERT_EQ(read.height, 3);
  ASSERT_EQ(read.bits, 24);
  ASSERT_EQ(read.bytes.size(), 16u * 3);  // 15 bytes a row, padded to 16
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(read.bytes[x * 3 + 0], 255) << "bottom row is blue";
    EXPECT_EQ(read.bytes[x * 3 + 2], 0);
    EXPECT_EQ(read.bytes[32 + x * 3 + 0], 0) << "top row is red";
    EXPECT_EQ(read.bytes[32 + x * 3 + 2], 255);
  }
  const std::string text = log.Text();
  EXPECT_NE(text.find("COpenGLManager::GetError|probe, error code=1280"), std::string::npos) << text;
  EXPECT_EQ(text.find("before binding fbo"), std::string::npos) << "no error, no line";
  DestroyManager(manager);
}

TEST(OpenGLManager, WithoutAWindowNothingIsMadeAndEveryOperationIsHarmless) {
  LogText log;
  COpenGLManager m(nullptr);
  EXPECT_EQ(m.GetContext(0), nullptr);
  EXPECT_EQ(m.GetContext(1), nullptr);
  EXPECT_EQ(m.GetDeviceContext(), nullptr);
  EXPECT_NE(log.Text().find("GL drawing is off"), std::string::npos);
}

// What must hold when the contexts cannot be made: nothing GL is made, the failure is logged, and
// the processor path still shows pictures. Runs in a child process that has the given
// environment from its start. Returns what went wrong, empty when all held.
std::string WithoutGlScenario(const char* expectedReason) {
  std::string wrong;
  auto check = [&](bool ok, const char* what) {
    if (!ok) wrong += std::string(what) + "; ";
  };
  LogText log;
  PreviewWindows windows(8, 4);
  check(windows.preview() != nullptr, "preview window");
  auto manager = std::make_unique<COpenGLManager>(windows.preview());
  COpenGLManager& m = *manager;
  check(!m.GetContext(0) && !m.GetContext(1), "no contexts");
  check(!m.GetUploadPBO() && m.GetFBOTexture() == 0 && !m.ReadPixels(), "no output objects");
  std::vector<unsigned> textures{7};
  m.GetTextures(textures, 3);
  check(textures.empty(), "no textures");
  check(m.GetPBOs(4, 4, 3).empty(), "no pixel buffers");
  m.BindFBO(4, 4);
  m.ResizeReadbackPBO(4, 4);
  m.UnbindFBO();
  m.GetError("nothing");
  m.ReleaseContext(1);
  m.ReleaseContext(0);
  const std::string text = log.Text();
  check(text.find("GL drawing is off") != std::string::npos, "failure logged");
  check(text.find(expectedReason) != std::string::npos, "reason logged");

  // The processor path draws without GL.
  CRenderer renderer(windows.preview(), m.GetDeviceContext());
  const auto colour = [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; };
  const std::vector<uint8_t> picture = BottomUpPicture(8, 4, colour);
  renderer.RenderFrame(picture.data(), 8, 4);
  std::vector<uint32_t> drawn;
  int w = 0, h = 0;
  Win32GetWindowPixels(windows.preview(), &drawn, &w, &h);
  check(drawn == Expected(8, 4, colour), "frame drawn by the processor path");
  IGPUCombiner* combiner = CProcessorFactory::CreateCombiner();
  renderer.RenderTexture(1, combiner);  // no context: nothing, and no crash
  CProcessorFactory::DestroyCombiner(combiner);
  manager.reset();
  if (!text.empty() && !wrong.empty()) wrong += "log: " + text;
  return wrong;
}

void ExpectWithoutGl(const char* variable, const char* value, const char* reason) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (value)
          setenv(variable, value, 1);
        else
          unsetenv(variable);
        const std::string wrong = WithoutGlScenario(reason);
        if (!wrong.empty()) std::fprintf(stderr, "%s\n", wrong.c_str());
        std::fflush(stderr);
        std::_Exit(wrong.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(OpenGLManager, WithoutADisplayGlIsOffLoggedAndThePreviewStillShowsFrames) {
  ExpectWithoutGl("DISPLAY", nullptr, "the contexts cannot be made");
}

TEST(OpenGLManager, BelowGl33GlIsOffLoggedAndThePreviewStillShowsFrames) {
  ExpectWithoutGl("MESA_GL_VERSION_OVERRIDE", "3.0", "the driver offers no GL 3.3");
}

}  // namespace
