// The GPU processor on a real Mesa context with the face kit module of this build: the GL version
// message, both paths giving the same picture, the kit's effect showing (and not at 0), the kit
// missing, the swap flag, and the result texture handed from the processing thread to a copying
// thread in another context without ever being seen half drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "shadeworks/CProcessorFactory.h"
#include "src/CShadeworks.h"
#include "tests/NamaTestSupport.h"
#include "wgl/wgl.h"

namespace {

using namespace namatest;
using shadetest::Bgr;
using shadetest::MakeTexture;
using shadetest::Stride;

// At 64 pixels a 24-bit row takes 192 bytes, already a multiple of four, so these pictures have no
// padding and whole buffers can be compared.
constexpr int kW = 64, kH = 48;

TEST(ShadeworksGLVersionTest, VersionTextsParseDigitByDigit) {
  struct Case {
    const char* text;
    int number;
  };
  // A third number may be absent if other text follows, so "4.5 (" counts as 450, while a bare
  // "4.5" gives -1, as do empty and null texts.
  const Case cases[] = {{"4.6.0 NVIDIA 512.15", 460},
                        {"3.3.0 - Build 27.20", 330},
                        {"4.5 (Compatibility Profile) Mesa 22.3.6", 450},
                        {"3.0 Mesa 10.1", 300},
                        {"4.5", -1},
                        {"", -1},
                        {nullptr, -1}};
  for (const Case& c : cases) EXPECT_EQ(CShadeworks::ParseGLVersion(c.text), c.number) << (c.text ? c.text : "null");
}

// Tests call Make themselves, after any setup of their own; the processor lives between the base
// class's SetUp and TearDown, and the bundle folder outlasts it.
class ProcessorTest : public shadetest::GLTest {
 protected:
  void SetUp() override {
    shadetest::GLTest::SetUp();
    ASSERT_TRUE(kit.ok()) << "face kit module not found beside the test program";
    kit.Reset();
    // Messages left in this thread's queue by an earlier test would upset the exact count in the
    // GL version test.
    TakeShadeworksMessages();
  }
  void TearDown() override {
    // TearDown also runs when SetUp has failed, and then no processor was made.
    if (processor) {
      processor->Uninit();
      CProcessorFactory::DestroyShadeworks(processor);
    }
    TakeShadeworksMessages();
    shadetest::GLTest::TearDown();
  }
  void Make(bool withKit = true) {
    processor = CProcessorFactory::CreateShadeworks(nullptr);
    ASSERT_NE(processor, nullptr);
    // The paths are handed over before Init; with withKit false the adapter is left without any.
    if (withKit) GivePaths(processor->GetNamaEffects(), files);
    processor->Init(kW, kH);
  }
  // The texture path and a copy of the result into a texture of the caller's, read back.
  bool ProcessTexture(const std::vector<uint8_t>& bgr, std::vector<uint8_t>* out) {
    const GLuint input = MakeTexture(bgr, kW, kH);
    const bool processed = processor->ProcessTexture(input, kW, kH, kW, kH);
    IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
    fbo->Bind(kW, kH);
    const GLuint copy = CGLObjectFactory::CreateTexture();
    int w = 0, h = 0;
    // The copy is expected to succeed even when processing failed: it then delivers what the
    // result texture held before, which the test without the kit compares.
    EXPECT_TRUE(processor->CopyResultToTexture(copy, &w, &h, fbo));
    fbo->Unbind();
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    *out = Bgr(copy);
    CGLObjectFactory::DestroyFBO(fbo);
    glDeleteTextures(1, &copy);
    glDeleteTextures(1, &input);
    // Returned rather than asserted, since one test expects false here.
    return processed;
  }

  NamaKitControl kit{KitPath()};
  KitFiles files;
  // Null until Make; TearDown releases it.
  IShadeworks* processor = nullptr;
};

TEST_F(ProcessorTest, InitReportsTheGLVersionToItsWindow) {
  Make();
  const int expected = CShadeworks::ParseGLVersion(reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  // Without this check a version text that fails to parse would give -1 on both sides and the
  // comparisons below would still pass.
  ASSERT_GE(expected, 300);
  const std::vector<MSG> messages = TakeShadeworksMessages();
  ASSERT_EQ(messages.size(), 1u) << "with no window, to the queue of the thread that runs Init";
  EXPECT_EQ(messages[0].message, UWM_SHADEWORKS_GL_VERSION);
  EXPECT_EQ(static_cast<int>(messages[0].wParam), expected);
  EXPECT_EQ(processor->GetGLVersion(), expected);
  EXPECT_NE(processor->GetPBO(), nullptr);
  EXPECT_NE(processor->GetTexture(), 0u);
  EXPECT_TRUE(processor->GetNamaEffects() && processor->GetColorEffect() && processor->GetGeometryEffects() &&
              processor->GetDecoderMgr());
}

// Geometry (a mirror), the kit (smoothing) and the colour effects in one pass, on both paths: the
// same picture, changed by the kit as it defines; with the level at 0 only the mirror shows.
TEST_F(ProcessorTest, BothPathsGiveTheSamePictureWithTheKitsEffect) {
  Make();
  processor->GetGeometryEffects()->SetMirror(1, 0);
  const std::vector<uint8_t> src = Frame(kW, kH);
  std::vector<uint8_t> mirrored(src.size());
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      // Column x takes column 63 - x of the same row, so column 0 is read from byte 189 of the
      // row.
      std::memcpy(&mirrored[y * Stride(24, kW) + x * 3], &src[y * Stride(24, kW) + (kW - 1 - x) * 3], 3);
    }
  }
  // One processor serves both rounds, so the second also shows that going back to 0 removes the
  // smoothing.
  for (int level : {100, 0}) {
    SCOPED_TRACE(level);
    processor->GetNamaEffects()->SetBeautyParam(3, level);
    std::vector<uint8_t> buffer(src.size());
    ASSERT_TRUE(processor->ProcessBuffer(src.data(), kW, kH, buffer.data(), kW, kH));
    std::vector<uint8_t> texture;
    ASSERT_TRUE(ProcessTexture(src, &texture));
    EXPECT_EQ(texture, buffer);
    if (level == 0) {
      EXPECT_EQ(buffer, mirrored);
    } else {
      // The first byte alternates between 70 and 130, so the mirrored frame scores 63 pairs x 48
      // rows x 60 = 181440, and the smoothed one must stay below 45360.
      EXPECT_LT(Detail(buffer, kW, kH), Detail(mirrored, kW, kH) / 4);
    }
  }
}

TEST_F(ProcessorTest, WithoutTheKitNothingReachesTheResult) {
  Make(false);
  processor->GetNamaEffects()->SetBeautyParam(3, 100);
  std::vector<uint8_t> before;
  EXPECT_FALSE(ProcessTexture(Frame(kW, kH), &before));
  std::vector<uint8_t> after;
  // White differs from the first frame, so a refused frame that still got drawn would show in the
  // second copy.
  std::vector<uint8_t> white(Frame(kW, kH).size(), 255);
  EXPECT_FALSE(ProcessTexture(white, &after));
  EXPECT_EQ(after, before) << "the result texture is left as it was";
  std::vector<uint8_t> dst(white.size());
  EXPECT_FALSE(processor->ProcessBuffer(white.data(), kW, kH, dst.data(), kW, kH));
}

TEST_F(ProcessorTest, SwapFlagNullCopyTargetAndNullRelease) {
  Make();
  processor->GetNamaEffects()->SetFaceTracking(true);
  const std::vector<uint8_t> src = Frame(kW, kH);
  std::vector<uint8_t> dst(src.size());
  processor->SetSwapRedBlue(2);
  EXPECT_EQ(processor->GetSwapRedBlue(), 2);
  ASSERT_TRUE(processor->ProcessBuffer(src.data(), kW, kH, dst.data(), kW, kH));
  // The flag is stored as given, but 2 leaves the bytes in order.
  EXPECT_EQ(dst, src) << "only 1 swaps";
  processor->SetSwapRedBlue(1);
  ASSERT_TRUE(processor->ProcessBuffer(src.data(), kW, kH, dst.data(), kW, kH));
  // The first pixel is 70, 80, 90, so swapped it starts with 90 and has 70 third.
  EXPECT_EQ(dst[0], src[2]);
  EXPECT_EQ(dst[2], src[0]);

  // Values no copy would report, so that any write to the sizes by the refused call shows.
  int w = -5, h = -6;
  EXPECT_FALSE(processor->CopyResultToTexture(1, &w, &h, nullptr));
  EXPECT_EQ(w, -5);
  EXPECT_EQ(h, -6);
  CProcessorFactory::DestroyShadeworks(nullptr);
}

TEST_F(ProcessorTest, YuvFrameOfAnotherLayoutIsStillProcessed) {
  Make();
  processor->GetNamaEffects()->SetFaceTracking(true);
  processor->GetDecoderMgr()->SetFormat(0);
  unsigned textures[3] = {};
  unsigned count = 0;
  processor->GetDecoderMgr()->GetTextures(textures, &count);
  ASSERT_EQ(count, 1u);
  // The call passes 2 although the decoder was set to 0.
  EXPECT_TRUE(processor->ProcessYUVFrame(textures, 1, 2, kW, kH, kW, kH));
  // GL keeps an error until it is asked for, so this also catches one raised by an earlier call of
  // the test.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The engine's two threads: one processes frames that are all black or all white into the result
// texture while the other copies the result out in a context of its own. Every copy is one whole
// frame.
TEST(ProcessorThreadsTest, TheCopyingThreadNeverSeesAHalfDrawnResult) {
  NamaKitControl kit(KitPath());
  ASSERT_TRUE(kit.ok());
  kit.Reset();
  KitFiles files;
  constexpr int kSize = 256;
  HDC dcProcess = WglCreateHiddenDC(16, 16), dcCopy = WglCreateHiddenDC(16, 16);
  HGLRC process = wglCreateContext(dcProcess), copy = wglCreateContext(dcCopy);
  // Sharing is set up before either context is used, because wglShareLists can fail once the
  // second one holds objects; it lets the copying thread see the result texture.
  ASSERT_TRUE(process && copy && wglShareLists(process, copy)) << "no GL context (run under xvfb-run)";
  IShadeworks* processor = CProcessorFactory::CreateShadeworks(nullptr);
  GivePaths(processor->GetNamaEffects(), files);
  processor->GetNamaEffects()->SetFaceTracking(true);

  std::atomic<bool> initialised{false}, stop{false};
  std::atomic<int> processed{0}, copies{0}, torn{0};
  std::thread processing([&] {
    wglMakeCurrent(dcProcess, process);
    processor->Init(kSize, kSize);
    // Set only after Init has returned; the copying thread waits for it before its first use of
    // the processor.
    initialised = true;
    const std::vector<uint8_t> black(Stride(24, kSize) * kSize, 0), white(black.size(), 255);
    const GLuint frames[2] = {MakeTexture(black, kSize, kSize), MakeTexture(white, kSize, kSize)};
    // At least 60 frames, and more until 20 copies are made; the break below ends the loop after
    // 2002 frames if the copies never come, and the count checks then fail.
    for (int i = 0; i < 60 || copies.load() < 20; ++i) {
      if (processor->ProcessTexture(frames[i % 2], kSize, kSize, kSize, kSize)) processed.fetch_add(1);
      if (i > 2000) break;
    }
    stop = true;
    glDeleteTextures(2, frames);
    // A context can be current in only one thread at a time, so it is let go here for the
    // releasing thread to take up.
    wglMakeCurrent(nullptr, nullptr);
  });
  std::thread copying([&] {
    wglMakeCurrent(dcCopy, copy);
    while (!initialised.load()) std::this_thread::yield();
    IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
    fbo->Bind(kSize, kSize);
    const GLuint target = CGLObjectFactory::CreateTexture();
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4);
    while (!stop.load()) {
      int w = 0, h = 0;
      // A failed copy is not counted; the loop looks at stop again and retries.
      if (!processor->CopyResultToTexture(target, &w, &h, fbo)) continue;
      glBindTexture(GL_TEXTURE_2D, target);
      glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      glBindTexture(GL_TEXTURE_2D, 0);
      bool uniform = true;
      // One byte per pixel is enough, as the frames are 0 or 255 in all channels; a mix of two
      // frames differs from the first pixel somewhere.
      for (size_t i = 4; i < pixels.size() && uniform; i += 4) uniform = pixels[i] == pixels[0];
      if (!uniform) torn.fetch_add(1);
      copies.fetch_add(1);
    }
    fbo->Unbind();
    CGLObjectFactory::DestroyFBO(fbo);
    glDeleteTextures(1, &target);
    wglMakeCurrent(nullptr, nullptr);
  });
  // Both threads use this function's locals by reference, so they must end before anything is
  // released.
  copying.join();
  processing.join();
  // Released on the processing thread's context, after the copying thread let go of the processor.
  std::thread([&] {
    wglMakeCurrent(dcProcess, process);
    processor->Uninit();
    CProcessorFactory::DestroyShadeworks(processor);
    wglMakeCurrent(nullptr, nullptr);
  }).join();
  EXPECT_GE(processed.load(), 60);
  // Without a minimum of copies, a count of no torn ones would prove nothing.
  EXPECT_GE(copies.load(), 20);
  EXPECT_EQ(torn.load(), 0);
  // By now no thread has either context current, and the device contexts go after the GL contexts
  // made from them.
  wglDeleteContext(process);
  wglDeleteContext(copy);
  WglReleaseDC(dcProcess);
  WglReleaseDC(dcCopy);
}

}  // namespace
