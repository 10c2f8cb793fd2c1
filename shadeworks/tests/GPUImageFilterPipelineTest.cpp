// The chain runner: filters in list order through the ping-pong frame buffer, the last output
// copied into the result texture under the result lock, finished on the GPU before the lock is let
// go, so another context reading the result never sees a half-drawn picture.
#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

#include "src/GPUImageFilterPipeline.h"
#include "src/WaitForGPU.h"
#include "tests/ShadeworksTestSupport.h"

using namespace shadetest;

namespace {

const std::string kHalve = Fragment("", "  fragColor = vec4(c.rgb * 0.5, 1.0);\n");
const std::string kLift = Fragment("", "  fragColor = vec4(c.rgb + 0.25, 1.0);\n");
// Slow on purpose: `loops` rounds of work whose result is multiplied by `zero`, so the picture
// passes unchanged but the draw keeps the GPU busy long after it was issued.
const std::string kSlowCopy = Fragment("uniform float loops;\nuniform float zero;\n",
                                       "  float acc = 0.0;\n"
                                       "  for (float i = 0.0; i < loops; i += 1.0) acc += sin(i * c.r + acc);\n"
                                       "  fragColor = vec4(c.rgb + acc * zero, 1.0);\n");

// Makes GLEW report ARB_sync as absent (or present) while it lives, as such a driver would.
class SyncExtension {
 public:
  explicit SyncExtension(bool offered) : saved_(__GLEW_ARB_sync) { __GLEW_ARB_sync = offered ? GL_TRUE : GL_FALSE; }
  ~SyncExtension() { __GLEW_ARB_sync = saved_; }

 private:
  GLboolean saved_;
};

class PipelineTest : public GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    fbo_ = CGLObjectFactory::CreateFBO(FBO_PINGPONG, GL_RGB);
    record_.texture = CGLObjectFactory::CreateTexture();
  }
  void TearDown() override {
    pipeline_.Uninit();
    CGLObjectFactory::DestroyFBO(fbo_);
    glDeleteTextures(1, &record_.texture);
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    GLTest::TearDown();
  }
  GLuint Input(int w, int h, unsigned seed) {
    input_ = texeltest::RandomBytes(static_cast<size_t>(Stride(24, w)) * h, seed);
    textures_.push_back(MakeTexture(input_, w, h));
    return textures_.back();
  }
  // Every byte of the result within 1 of f(input byte).
  template <typename Fn>
  void ExpectResult(int w, int h, Fn f) {
    EXPECT_EQ(record_.width, w);
    EXPECT_EQ(record_.height, h);
    const std::vector<uint8_t> out = Bgr(record_.texture);
    ASSERT_EQ(out.size(), input_.size());
    const int stride = Stride(24, w);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int i = 0; i < w * 3; ++i) {
        const size_t at = static_cast<size_t>(y) * stride + i;
        worst = std::max(worst, std::abs(out[at] - f(input_[at])));
      }
    }
    EXPECT_LE(worst, 1);
  }

  IFBO* fbo_ = nullptr;
  ResultTextureRecord record_;
  Utils::CCritSec lock_;
  GPUImageFilterPipeline pipeline_;
  std::vector<uint8_t> input_;
  std::vector<GLuint> textures_;
};

int Halve(int v) { return static_cast<int>(std::lround(v * 0.5)); }
int Lift(int v) { return std::min(255, static_cast<int>(std::lround(v + 63.75))); }

TEST_F(PipelineTest, FiltersRunInListOrderAndTheLastOutputLandsInTheResult) {
  TestFilter<> halve(kHalve), lift(kLift);
  halve.Init();
  lift.Init();
  // A second Init after an Uninit builds the copy's program again.
  pipeline_.Init();
  pipeline_.Uninit();
  pipeline_.Init();
  pipeline_.SetResultTarget(&record_, &lock_);
  const GLuint input = Input(6, 5, 3);

  pipeline_.Add(&halve);
  pipeline_.Add(&lift);
  pipeline_.ProcessTexture(input, 6, 5, fbo_);
  ExpectResult(6, 5, [](int v) { return Lift(Halve(v)); });
  GLint framebuffer = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  EXPECT_EQ(framebuffer, 0) << "the frame buffer is unbound at the end";
  EXPECT_EQ(lock_.GetLockCount(), 0);

  pipeline_.Clear();
  pipeline_.Add(&lift);
  pipeline_.Add(nullptr);
  pipeline_.Add(&halve);
  pipeline_.ProcessTexture(input, 6, 5, fbo_);
  ExpectResult(6, 5, [](int v) { return Halve(Lift(v)); });

  // An empty list still copies its input, at the new size.
  pipeline_.Clear();
  const GLuint other = Input(3, 7, 4);
  pipeline_.ProcessTexture(other, 3, 7, fbo_);
  ExpectResult(3, 7, [](int v) { return v; });
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(PipelineTest, NothingHappensWithoutFrameBufferInputTextureOrResultRecord) {
  TestFilter<> halve(kHalve);
  halve.Init();
  pipeline_.Init();
  const GLuint input = Input(2, 2, 5);
  const std::vector<uint8_t> before = input_;
  glBindTexture(GL_TEXTURE_2D, record_.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_BGR, GL_UNSIGNED_BYTE, before.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  record_.width = record_.height = 2;

  pipeline_.Add(&halve);
  pipeline_.ProcessTexture(input, 2, 2, fbo_);  // no result record handed over yet
  EXPECT_EQ(fbo_->GetTexture(), 0u) << "never bound";
  pipeline_.SetResultTarget(&record_, &lock_);
  pipeline_.ProcessTexture(input, 8, 8, nullptr);
  pipeline_.ProcessTexture(0, 8, 8, fbo_);
  EXPECT_EQ(fbo_->GetTexture(), 0u);
  EXPECT_EQ(record_.width, 2);
  EXPECT_TRUE(texeltest::SamePixels(Bgr(record_.texture).data(), before.data(), 2, 2, 3));
}

TEST_F(PipelineTest, BufferPathRunsEachFiltersPictureOperationInListOrder) {
  struct Step : CGPUBase {
    explicit Step(std::function<void(unsigned char&)> op) : op_(std::move(op)) {}
    void ProcessBuffer(unsigned char* pixels, int width, int height) override { op_(pixels[0]); }
    std::function<void(unsigned char&)> op_;
  };
  Step twice([](unsigned char& b) { b = static_cast<unsigned char>(b * 2); });
  Step plusOne([](unsigned char& b) { b = static_cast<unsigned char>(b + 1); });
  unsigned char pixel[4] = {3, 0, 0, 0};
  pipeline_.Add(&twice);
  pipeline_.Add(&plusOne);
  pipeline_.ProcessBuffer(pixel, 1, 1);
  EXPECT_EQ(pixel[0], 7);
  pipeline_.Clear();
  pipeline_.Add(&plusOne);
  pipeline_.Add(&twice);
  pipeline_.ProcessBuffer(pixel, 1, 1);
  EXPECT_EQ(pixel[0], 16);
}

// With and without fences: when the wait returns, every command issued before it is done.
TEST_F(PipelineTest, WaitForGpuReturnsOnlyOnceTheWorkIssuedBeforeIsDone) {
  TestFilter<> slow(kSlowCopy, "loops", 300.0f);
  slow.Init();
  slow.SetFloat("zero", 0.0f);
  const GLuint input = Input(512, 512, 6);
  for (bool sync : {true, false}) {
    SyncExtension extension(sync);
    Target target(512, 512);
    target.fbo()->Bind(512, 512);
    slow.Draw(input, false);
    GLsync before = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    Utils::WaitForGPU();
    EXPECT_EQ(glClientWaitSync(before, 0, 0), static_cast<GLenum>(GL_ALREADY_SIGNALED)) << sync;
    glDeleteSync(before);
    target.fbo()->Unbind();
  }
}

// Another context, reading the result the moment the chain returns (under the lock, as the thread
// that copies the result out does), sees the finished picture.
TEST_F(PipelineTest, AnotherContextReadsTheFinishedResultAsSoonAsTheChainReturns) {
  HDC dc = WglCreateHiddenDC(16, 16);
  HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
  ASSERT_TRUE(rc && wglShareLists(texeltest::GLContext::Get().rc, rc));
  TestFilter<> slow(kSlowCopy, "loops", 300.0f);
  slow.Init();
  slow.SetFloat("zero", 0.0f);
  pipeline_.Init();
  pipeline_.SetResultTarget(&record_, &lock_);
  pipeline_.Add(&slow);
  const GLuint input = Input(512, 512, 8);
  glFinish();

  std::atomic<bool> ready{false}, done{false};
  std::vector<uint8_t> seen;
  std::thread reader([&] {
    if (!wglMakeCurrent(dc, rc)) {
      ready = true;
      return;
    }
    ready = true;
    while (!done) std::this_thread::yield();
    {
      std::lock_guard<Utils::CCritSec> hold(lock_);
      seen = Bgr(record_.texture);
    }
    wglMakeCurrent(nullptr, nullptr);
  });
  while (!ready) std::this_thread::yield();
  pipeline_.ProcessTexture(input, 512, 512, fbo_);
  done = true;
  reader.join();
  wglDeleteContext(rc);
  WglReleaseDC(dc);
  ASSERT_EQ(seen.size(), input_.size());
  EXPECT_TRUE(seen == input_) << "the other context saw an unfinished result";
}

}  // namespace
