// Pictures for the geometry and slim tests: 24-bit BGR rows padded to four bytes, first row in
// memory first (as GL stores texture rows); buffers fenced by inaccessible pages, so that a read
// or write outside them ends the test program at once; and a plain reference of a quad drawn over
// the whole target with given corner texture coordinates, sampled at pixel centres.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "src/CGeometryEffects.h"
#include "tests/ShadeworksTestSupport.h"

namespace geomtest {

struct Picture {
  int w = 0;
  int h = 0;
  std::vector<uint8_t> bytes;

  Picture() = default;
  Picture(int width, int height) : w(width), h(height), bytes(static_cast<size_t>(Stride()) * height, 0) {}
  int Stride() const { return texeltest::Stride(24, w); }
  uint8_t* At(int x, int y) { return bytes.data() + static_cast<size_t>(y) * Stride() + x * 3; }
  const uint8_t* At(int x, int y) const { return bytes.data() + static_cast<size_t>(y) * Stride() + x * 3; }
  bool operator==(const Picture& o) const {
    return w == o.w && h == o.h && texeltest::SamePixels(bytes.data(), o.bytes.data(), w, h, 3);
  }
};

// Every pixel distinct and every row padded with noise, from a seed.
inline Picture RandomPicture(int w, int h, unsigned seed) {
  Picture p(w, h);
  p.bytes = texeltest::RandomBytes(p.bytes.size(), seed);
  return p;
}

template <typename Fn>
Picture MakePicture(int w, int h, Fn pixel) {
  Picture p(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::array<int, 3> bgr = pixel(x, y);
      for (int k = 0; k < 3; ++k) p.At(x, y)[k] = static_cast<uint8_t>(bgr[k]);
    }
  }
  return p;
}

// The corners' texture coordinates of a quad in the order (-1, -1), (1, -1), (-1, 1), (1, 1).
using QuadCoords = std::array<std::array<float, 2>, 4>;

// The quad drawn over a w x h target, each pixel taking the source texel under its centre.
inline Picture DrawQuadReference(const Picture& src, const QuadCoords& c, int w, int h) {
  Picture out(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double X = (x + 0.5) / w, Y = (y + 0.5) / h;
      const double s = c[0][0] + X * (c[1][0] - c[0][0]) + Y * (c[2][0] - c[0][0]);
      const double t = c[0][1] + X * (c[1][1] - c[0][1]) + Y * (c[2][1] - c[0][1]);
      const int sx = std::min(src.w - 1, static_cast<int>(std::floor(s * src.w)));
      const int sy = std::min(src.h - 1, static_cast<int>(std::floor(t * src.h)));
      std::memcpy(out.At(x, y), src.At(sx, sy), 3);
    }
  }
  return out;
}

inline GLuint Upload(const Picture& p) { return shadetest::MakeTexture(p.bytes, p.w, p.h); }

inline Picture Download(GLuint texture) {
  GLint w = 0, h = 0;
  texeltest::TextureSize(texture, &w, &h);
  Picture p(w, h);
  p.bytes = shadetest::Bgr(texture);
  return p;
}

// A buffer of n bytes with an inaccessible page right after its last byte (atEnd) or right before
// its first byte.
class GuardedBuffer {
 public:
  GuardedBuffer(size_t n, bool atEnd) : n_(n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t pages = (n + page - 1) / page;
    size_ = (pages + 2) * page;
    void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = static_cast<uint8_t*>(base == MAP_FAILED ? nullptr : base);
    if (!base_) return;
    mprotect(base_, page, PROT_NONE);
    mprotect(base_ + (pages + 1) * page, page, PROT_NONE);
    data_ = atEnd ? base_ + (pages + 1) * page - n : base_ + page;
  }
  ~GuardedBuffer() {
    if (base_) munmap(base_, size_);
  }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;
  uint8_t* data() { return data_; }
  size_t size() const { return n_; }

 private:
  uint8_t* base_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t n_ = 0;
};

// A geometry stage initialised on the test's context, a ping-pong frame-buffer object, and both
// passes run on pictures.
class GeometryTest : public texeltest::GLTest {
 protected:
  void SetUp() override {
    GLTest::SetUp();
    fbo_ = CGLObjectFactory::CreateFBO(FBO_PINGPONG, GL_RGB);
    effects_.Init(0, 0);
  }
  void TearDown() override {
    effects_.Uninit();
    CGLObjectFactory::DestroyFBO(fbo_);
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    GLTest::TearDown();
  }
  // The texture pass; *output (when given) gets the texture it handed back.
  Picture RunTexture(const Picture& src, int dstW, int dstH, GLuint* input = nullptr, GLuint* output = nullptr) {
    textures_.push_back(Upload(src));
    int result = -1;
    EXPECT_TRUE(effects_.Process(&result, textures_.back(), src.w, src.h, dstW, dstH, fbo_));
    if (input) *input = textures_.back();
    if (output) *output = static_cast<GLuint>(result);
    return Download(static_cast<GLuint>(result));
  }
  Picture RunBuffer(const Picture& src, int dstW, int dstH) {
    Picture out(dstW, dstH);
    EXPECT_TRUE(effects_.ProcessBuffer(src.bytes.data(), src.w, src.h, out.bytes.data(), dstW, dstH));
    return out;
  }
  void Set(int rotation, int level, int mode) {
    effects_.SetRotation(rotation);
    effects_.SetSlimLevel(level);
    effects_.SetSlimMode(mode);
  }

  CGeometryEffects effects_{nullptr};
  IFBO* fbo_ = nullptr;
  std::vector<GLuint> textures_;
};

}  // namespace geomtest
