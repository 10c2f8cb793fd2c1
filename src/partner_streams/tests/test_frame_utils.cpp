// Frame buffers and the frame operations, against small hand-made pictures. Every destination
// is surrounded by guard bytes, so a write outside the picture shows even where it comes from the
// scaler library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "core/base/FrameUtils.h"

namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 256;
constexpr uint8_t kUntouched = 0x77;

int64_t Stride(int w, int bits) { return FrameStride(w, bits); }

// Value of channel c of pixel (x, y), counted from the top-left, in a test picture.
uint8_t Pattern(int x, int y, int c) { return static_cast<uint8_t>(1 + x * 29 + y * 7 + c * 83); }

// A bottom-up picture with guard bytes before and after it.
struct Picture {
  Picture(int w, int h, int bits, uint8_t fill) : w(w), h(h), bits(bits) {
    mem.assign(kGuardBytes * 2 + Stride(w, bits) * h, kGuard);
    std::memset(data(), fill, Stride(w, bits) * h);
  }
  uint8_t* data() { return mem.data() + kGuardBytes; }
  uint8_t* px(int x, int y) { return data() + (h - 1 - y) * Stride(w, bits) + x * (bits / 8); }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuardBytes; ++i) {
      if (mem[i] != kGuard || mem[mem.size() - 1 - i] != kGuard) return false;
    }
    return true;
  }
  void FillPattern() {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        for (int c = 0; c < bits / 8; ++c) px(x, y)[c] = Pattern(x, y, c);
  }
  void FillColour(uint8_t b, uint8_t g, uint8_t r, uint8_t a = 255) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t* p = px(x, y);
        p[0] = b, p[1] = g, p[2] = r;
        if (bits == 32) p[3] = a;
      }
  }
  int w, h, bits;
  std::vector<uint8_t> mem;
};

// A CFrameBuffer whose pixel block carries guard bytes. The block is big enough that the buffer
// never replaces it.
struct GuardedFrame {
  GuardedFrame(int w, int h, int fitMode) {
    const size_t size = Stride(w, 32) * h;
    block = static_cast<uint8_t*>(std::malloc(size + 2 * kGuardBytes));
    std::memset(block, kGuard, size + 2 * kGuardBytes);
    std::memset(block + kGuardBytes, kUntouched, size);
    frame.pixels = block + kGuardBytes;
    frame.capacity = static_cast<int32_t>(size);
    frame.width = w;
    frame.height = h;
    frame.fitMode = fitMode;
  }
  ~GuardedFrame() {
    frame.pixels = nullptr;
    std::free(block);
  }
  bool GuardsIntact() const {
    const size_t size = frame.capacity;
    for (size_t i = 0; i < kGuardBytes; ++i) {
      if (block[i] != kGuard || block[kGuardBytes + size + i] != kGuard) return false;
    }
    return true;
  }
  uint8_t* px(int x, int y) {
    return frame.pixels + (frame.height - 1 - y) * Stride(frame.width, frame.bitsPerPixel) +
           x * (frame.bitsPerPixel / 8);
  }
  CFrameBuffer frame;
  uint8_t* block;
};

bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// ---------------------------------------------------------------------------------------------

TEST(FrameBuffer, AllocationGrowsOnlyAndKeepsTheFields) {
  CFrameBuffer f;
  EXPECT_EQ(f.fitMode, 1);
  EXPECT_EQ(f.bitsPerPixel, 24);
  CFrameBuffer::Allocate(&f);  // 0 x 0: nothing
  EXPECT_EQ(f.pixels, nullptr);

  f.width = 5, f.height = 3;
  CFrameBuffer::Allocate(&f);
  ASSERT_NE(f.pixels, nullptr);
  EXPECT_EQ(f.capacity, 16 * 3);  // a 5-pixel row takes 15 bytes, padded to 16

  EnsureFrameCapacity(&f, 2, 2, 24);  // smaller: kept
  EXPECT_EQ(f.capacity, 48);
  EnsureFrameCapacity(&f, 10, 10, 32);
  EXPECT_EQ(f.capacity, 400);
  EXPECT_EQ(f.width, 5);
  EXPECT_EQ(f.height, 3);
  EXPECT_EQ(f.bitsPerPixel, 24);
  EnsureFrameCapacity(&f, 0, 10, 32);
  EnsureFrameCapacity(&f, 100000, 100000, 32);  // beyond the 32-bit capacity: no block
  EXPECT_EQ(f.pixels, nullptr);
  EXPECT_EQ(f.capacity, 0);
}

TEST(FrameUtils, FitRectangles) {
  struct Case {
    int dstW, dstH, srcW, srcH, mode;
    RECT src, dst;
  } cases[] = {
      {540, 960, 640, 360, 1, {0, 0, 640, 360}, {0, 329, 540, 631}},
      {540, 960, 640, 360, 0, {219, 0, 421, 360}, {0, 0, 540, 960}},
      {960, 540, 360, 640, 1, {0, 0, 360, 640}, {329, 0, 631, 540}},
      {960, 540, 360, 640, 0, {0, 219, 360, 421}, {0, 0, 960, 540}},
      {1280, 720, 1920, 1080, 0, {0, 0, 1920, 1080}, {0, 0, 1280, 720}},
      {1280, 720, 1920, 1080, 1, {0, 0, 1920, 1080}, {0, 0, 1280, 720}},
      {4, 4, 8, 4, 0, {2, 0, 6, 4}, {0, 0, 4, 4}},
      {4, 4, 4, 2, 1, {0, 0, 4, 2}, {0, 1, 4, 3}},
  };
  for (const Case& c : cases) {
    RECT src{-1, -1, -1, -1}, dst{-1, -1, -1, -1};
    ComputeFitRects(&src, &dst, c.dstW, c.dstH, c.srcW, c.srcH, c.mode);
    EXPECT_EQ(src.left, c.src.left) << c.srcW << "x" << c.srcH << " mode " << c.mode;
    EXPECT_EQ(src.top, c.src.top);
    EXPECT_EQ(src.right, c.src.right);
    EXPECT_EQ(src.bottom, c.src.bottom);
    EXPECT_EQ(dst.left, c.dst.left);
    EXPECT_EQ(dst.top, c.dst.top);
    EXPECT_EQ(dst.right, c.dst.right);
    EXPECT_EQ(dst.bottom, c.dst.bottom);
  }
  RECT src{1, 2, 3, 4}, dst{5, 6, 7, 8};
  ComputeFitRects(&src, &dst, 0, 10, 10, 10, 1);  // no area: untouched
  EXPECT_EQ(src.left, 1);
  EXPECT_EQ(dst.bottom, 8);
}

// Copies that need no scaling are exact: the fitted source lands in the right place, the bars are
// black, and nothing outside the rectangle changes.
TEST(FrameUtils, CopyIntoRectWithEachFitMode) {
  struct Case {
    const char* name;
    int srcW, srcH, fitMode;
    RECT rect;
    RECT srcPart;  // the part of the source that must appear
    RECT placed;   // where it must appear
  } cases[] = {
      {"crop wider source", 8, 4, 0, {2, 1, 6, 5}, {2, 0, 6, 4}, {2, 1, 6, 5}},
      {"fit wider source", 4, 2, 1, {2, 1, 6, 5}, {0, 0, 4, 2}, {2, 2, 6, 4}},
      {"fit taller source", 2, 4, 1, {2, 1, 6, 5}, {0, 0, 2, 4}, {3, 1, 5, 5}},
      {"crop taller source", 4, 8, 0, {2, 1, 6, 5}, {0, 2, 4, 6}, {2, 1, 6, 5}},
      {"same aspect", 4, 4, 1, {2, 1, 6, 5}, {0, 0, 4, 4}, {2, 1, 6, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture src(c.srcW, c.srcH, 24, 0);
    src.FillPattern();
    GuardedFrame dst(8, 6, c.fitMode);
    CopyFrameToRect(&dst.frame, &c.rect, src.data(), FrameDesc{c.srcW, c.srcH, FRAME_RGB24_TO_RGB24, false});
    ASSERT_TRUE(dst.GuardsIntact());
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        const uint8_t* p = dst.px(x, y);
        const bool inRect = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
        const bool inPlaced = x >= c.placed.left && x < c.placed.right && y >= c.placed.top && y < c.placed.bottom;
        for (int ch = 0; ch < 3; ++ch) {
          const int expected = !inRect ? kUntouched
                               : inPlaced
                                   ? Pattern(x - c.placed.left + c.srcPart.left, y - c.placed.top + c.srcPart.top, ch)
                                   : 0;
          ASSERT_EQ(p[ch], expected) << "pixel " << x << "," << y << " channel " << ch;
        }
      }
    }
  }
}

TEST(FrameUtils, CopyScalesIntoRectWithBars) {
  // A 4 x 2 picture, left half red and right half blue, into an 8 x 6 rectangle: scaled to 8 x 4
  // and framed by one black row above and below.
  Picture src(4, 2, 24, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = src.px(x, y);
      p[0] = x < 2 ? 0 : 220, p[1] = 30, p[2] = x < 2 ? 220 : 0;
    }
  GuardedFrame dst(8, 6, 1);
  const RECT rect{0, 0, 8, 6};
  CopyFrameToRect(&dst.frame, &rect, src.data(), FrameDesc{4, 2, FRAME_RGB24_TO_RGB24, false});
  ASSERT_TRUE(dst.GuardsIntact());
  for (int x = 0; x < 8; ++x) {
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(dst.px(x, 0)[ch], 0);
      EXPECT_EQ(dst.px(x, 5)[ch], 0);
    }
  }
  for (int y = 1; y < 5; ++y) {
    EXPECT_TRUE(Near(dst.px(0, y)[2], 220, 12) && Near(dst.px(0, y)[0], 0, 12)) << "left edge row " << y;
    EXPECT_TRUE(Near(dst.px(7, y)[0], 220, 12) && Near(dst.px(7, y)[2], 0, 12)) << "right edge row " << y;
    EXPECT_TRUE(Near(dst.px(3, y)[1], 30, 12));
  }
}

TEST(FrameUtils, PlainCopyAndFlip) {
  Picture src(5, 3, 24, 0);  // rows padded: 15 bytes of pixels in 16
  src.FillPattern();
  {
    GuardedFrame dst(5, 3, 1);
    StoreFrame(&dst.frame, src.data(), FrameDesc{5, 3, FRAME_RGB24_TO_RGB24, false});
    ASSERT_TRUE(dst.GuardsIntact());
    EXPECT_EQ(std::memcmp(dst.frame.pixels, src.data(), Stride(5, 24) * 3), 0);
  }
  {
    // A flipped source of exactly the buffer's size is turned over, not copied as it is.
    GuardedFrame dst(5, 3, 1);
    StoreFrame(&dst.frame, src.data(), FrameDesc{5, 3, FRAME_RGB24_TO_RGB24, true});
    ASSERT_TRUE(dst.GuardsIntact());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(dst.px(x, y)[ch], Pattern(x, 2 - y, ch)) << x << "," << y;
  }
  {
    CFrameBuffer empty;  // 0 x 0 receives nothing
    StoreFrame(&empty, src.data(), FrameDesc{5, 3, FRAME_RGB24_TO_RGB24, false});
    EXPECT_EQ(empty.pixels, nullptr);
  }
}

TEST(FrameUtils, StoreFitsIntoTheBuffersOwnSize) {
  Picture src(4, 2, 24, 0);
  src.FillPattern();
  GuardedFrame dst(4, 4, 1);
  StoreFrame(&dst.frame, src.data(), FrameDesc{4, 2, FRAME_RGB24_TO_RGB24, false});
  ASSERT_TRUE(dst.GuardsIntact());
  EXPECT_EQ(dst.frame.width, 4);
  EXPECT_EQ(dst.frame.height, 4);
  for (int x = 0; x < 4; ++x) {
    EXPECT_EQ(dst.px(x, 0)[0], 0);
    EXPECT_EQ(dst.px(x, 1)[1], Pattern(x, 0, 1));
    EXPECT_EQ(dst.px(x, 2)[2], Pattern(x, 1, 2));
    EXPECT_EQ(dst.px(x, 3)[0], 0);
  }
}

TEST(FrameUtils, Conversions) {
  // BGRA -> RGB24 exchanges red and blue and drops alpha.
  Picture bgra(3, 2, 32, 0);
  bgra.FillPattern();
  GuardedFrame rgb(3, 2, 1);
  const RECT whole{0, 0, 3, 2};
  CopyFrameToRect(&rgb.frame, &whole, bgra.data(), FrameDesc{3, 2, FRAME_BGRA_TO_RGB24, false});
  ASSERT_TRUE(rgb.GuardsIntact());
  EXPECT_EQ(rgb.frame.bitsPerPixel, 24);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) {
      EXPECT_EQ(rgb.px(x, y)[0], Pattern(x, y, 2));
      EXPECT_EQ(rgb.px(x, y)[1], Pattern(x, y, 1));
      EXPECT_EQ(rgb.px(x, y)[2], Pattern(x, y, 0));
    }

  // RGB24 -> RGBA makes a 32-bit buffer, colour bytes kept in order.
  Picture rgb24(3, 2, 24, 0);
  rgb24.FillPattern();
  GuardedFrame rgba(3, 2, 1);
  CopyFrameToRect(&rgba.frame, &whole, rgb24.data(), FrameDesc{3, 2, FRAME_RGB24_TO_RGBA, false});
  ASSERT_TRUE(rgba.GuardsIntact());
  EXPECT_EQ(rgba.frame.bitsPerPixel, 32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(rgba.px(x, y)[ch], Pattern(x, y, ch));

  int srcBits = 0, storedBits = 0;
  AVPixelFormat srcFormat, storedFormat;
  GetFrameConversion(99, &srcFormat, &storedFormat, &srcBits, &storedBits);
  EXPECT_EQ(srcFormat, AV_PIX_FMT_RGB24);
  EXPECT_EQ(storedFormat, AV_PIX_FMT_RGB24);
  EXPECT_EQ(srcBits, 24);
  EXPECT_EQ(storedBits, 24);
}

// Rectangles that touch or cross the edges: only the part inside is written, at the right place,
// and nothing outside the buffer. Source and rectangle have the same size, so content is exact.
TEST(FrameUtils, CopyClipsRectanglesAtTheEdges) {
  struct Case {
    RECT rect;
    bool flip;
  } cases[] = {
      {{-3, -2, 3, 2}, false}, {{5, 3, 11, 7}, false}, {{-3, 4, 3, 8}, true},
      {{4, -3, 10, 1}, true},  {{8, 0, 14, 4}, false}, {{0, 6, 6, 10}, false},
      {{-6, -4, 0, 0}, false}, {{2, 1, 8, 5}, true},   {{3, 2, -3, -2}, false},  // reversed: put in order
  };
  Picture src(6, 4, 24, 0);
  src.FillPattern();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rect " << c.rect.left << "," << c.rect.top << "," << c.rect.right << ","
                                    << c.rect.bottom << (c.flip ? " flipped" : ""));
    GuardedFrame dst(8, 6, 1);
    CopyFrameToRect(&dst.frame, &c.rect, src.data(), FrameDesc{6, 4, FRAME_RGB24_TO_RGB24, c.flip});
    ASSERT_TRUE(dst.GuardsIntact());
    const LONG left = std::min(c.rect.left, c.rect.right), top = std::min(c.rect.top, c.rect.bottom);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 8; ++x) {
        const int sx = x - left, sy = y - top;
        const bool inside = sx >= 0 && sx < 6 && sy >= 0 && sy < 4;
        for (int ch = 0; ch < 3; ++ch) {
          const int expected = inside ? Pattern(sx, c.flip ? 3 - sy : sy, ch) : kUntouched;
          ASSERT_EQ(dst.px(x, y)[ch], expected) << "pixel " << x << "," << y;
        }
      }
    }
  }
}

// Scaling and fitting with rectangles far past the edges, fit bars included: the buffer's
// surroundings stay intact whatever the scaler does.
TEST(FrameUtils, ScaledCopiesNeverWriteOutsideTheBuffer) {
  const RECT rects[] = {{-5, -5, 13, 11}, {-100, 3, 4, 50}, {7, 5, 30, 9},  {-20, -20, -1, -1},
                        {0, 0, 8, 6},     {4, -7, 9, 2},    {8, 6, 16, 12}, {-2147483647, -3, 2147483647, 3},
                        {1, 1, 2, 2}};
  Picture src(6, 4, 24, 0);
  src.FillPattern();
  for (int fitMode = 0; fitMode <= 1; ++fitMode) {
    for (bool flip : {false, true}) {
      for (const RECT& r : rects) {
        SCOPED_TRACE(testing::Message() << "fit " << fitMode << " flip " << flip << " rect " << r.left << "," << r.top
                                        << "," << r.right << "," << r.bottom);
        GuardedFrame dst(8, 6, fitMode);
        CopyFrameToRect(&dst.frame, &r, src.data(), FrameDesc{6, 4, FRAME_RGB24_TO_RGB24, flip});
        ASSERT_TRUE(dst.GuardsIntact());
        // Pixels outside the rectangle keep their value.
        for (int y = 0; y < 6; ++y)
          for (int x = 0; x < 8; ++x) {
            const bool inRect = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
            if (inRect) continue;
            for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(dst.px(x, y)[ch], kUntouched) << "pixel " << x << "," << y;
          }
      }
    }
  }
}

// Converting copies of part of a picture: only the rectangle changes, also where the row lengths of
// the two pictures are in the ratio of their pixel sizes (the scaler then converts the rows as one
// run, bytes between them included).
TEST(FrameUtils, ConvertingCopyStaysInsideTheRectangle) {
  for (int conversion : {FRAME_RGBA_TO_RGB24, FRAME_BGRA_TO_BGR24, FRAME_BGRA_TO_RGB24, FRAME_RGB24_TO_RGBA}) {
    SCOPED_TRACE(testing::Message() << "conversion " << conversion);
    int srcBits = 0, dstBits = 0;
    GetFrameConversion(conversion, nullptr, nullptr, &srcBits, &dstBits);
    Picture src(8, 8, srcBits, 0);
    src.FillPattern();
    Picture dst(8, 8, dstBits, kUntouched);
    const RECT dstRect{2, 2, 6, 6}, srcRect{1, 3, 5, 7};
    const int w = 8, h = 8;
    ScaleFrameIntoRect(dst.data(), &dstRect, &w, &h, src.data(), &srcRect, &w, &h, false, conversion);
    ASSERT_TRUE(dst.GuardsIntact());
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool in = x >= 2 && x < 6 && y >= 2 && y < 6;
        if (in) {
          const int green = Pattern(x - 2 + 1, y - 2 + 3, 1);
          ASSERT_EQ(dst.px(x, y)[1], green) << x << "," << y;
          continue;
        }
        for (int ch = 0; ch < dstBits / 8; ++ch) ASSERT_EQ(dst.px(x, y)[ch], kUntouched) << x << "," << y;
      }
  }
}

// A camera picture in a band that reaches below the output picture by a twentieth of its height.
TEST(FrameUtils, BandBelowThePictureIsClipped) {
  Picture camera(640, 360, 24, 0);
  camera.FillColour(40, 90, 200);
  GuardedFrame out(540, 960, 1);
  const RECT band{0, 960 / 4, 540, 21 * 960 / 20};
  CopyFrameToRect(&out.frame, &band, camera.data(), FrameDesc{640, 360, FRAME_RGB24_TO_RGB24, false});
  ASSERT_TRUE(out.GuardsIntact());
  EXPECT_EQ(out.px(10, 239)[0], kUntouched);
  EXPECT_EQ(out.px(10, 240)[0], 0);  // bar above the fitted picture
  const int fittedTop = 240 + (768 / 2 - 151);
  EXPECT_TRUE(Near(out.px(270, fittedTop + 10)[2], 200, 3));
  EXPECT_EQ(out.px(10, 959)[1], 0);  // bar below, cut at the picture's edge
}

TEST(FrameUtils, ScaleIntoRectClipsTheMatchingSourcePart) {
  // Four quadrants of distinct colours, scaled 2x into a rectangle whose top-left three quarters
  // lie outside the destination: only the bottom-right quadrant is visible, filling it.
  Picture src(8, 6, 24, 0);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      uint8_t* p = src.px(x, y);
      const int q = (x >= 4) + 2 * (y >= 3);
      p[0] = static_cast<uint8_t>(40 + 50 * q), p[1] = static_cast<uint8_t>(200 - 40 * q), p[2] = 100;
    }
  Picture dst(8, 6, 24, kUntouched);
  const RECT dstRect{-8, -6, 8, 6}, srcRect{0, 0, 8, 6};
  const int dW = 8, dH = 6, sW = 8, sH = 6;
  ScaleFrameIntoRect(dst.data(), &dstRect, &dW, &dH, src.data(), &srcRect, &sW, &sH, false, FRAME_RGB24_TO_RGB24);
  ASSERT_TRUE(dst.GuardsIntact());
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      ASSERT_TRUE(Near(dst.px(x, y)[0], 40 + 150, 4)) << x << "," << y << " = " << int(dst.px(x, y)[0]);
      ASSERT_TRUE(Near(dst.px(x, y)[1], 200 - 120, 4)) << x << "," << y;
    }

  // Nothing happens for a rectangle without area or a zero size.
  Picture untouched(8, 6, 24, kUntouched);
  const RECT flat{2, 2, 2, 5};
  ScaleFrameIntoRect(untouched.data(), &flat, &dW, &dH, src.data(), &srcRect, &sW, &sH, false, 0);
  const int zero = 0;
  ScaleFrameIntoRect(untouched.data(), &dstRect, &zero, &dH, src.data(), &srcRect, &sW, &sH, false, 0);
  for (size_t i = 0; i < size_t(Stride(8, 24) * 6); ++i) ASSERT_EQ(untouched.data()[i], kUntouched);
}

TEST(FrameUtils, ScaleFrameWholePictures) {
  Picture src(5, 3, 24, 0);
  src.FillPattern();
  Picture same(5, 3, 24, kUntouched);
  ScaleFrame(same.data(), 5, 3, src.data(), 5, 3, false);
  EXPECT_EQ(std::memcmp(same.data(), src.data(), Stride(5, 24) * 3), 0);

  Picture turned(5, 3, 24, kUntouched);
  ScaleFrame(turned.data(), 5, 3, src.data(), 5, 3, true);
  ASSERT_TRUE(turned.GuardsIntact());
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(turned.px(x, y)[1], Pattern(x, 2 - y, 1));

  Picture uniform(8, 6, 24, 0);
  uniform.FillColour(10, 120, 240);
  Picture big(13, 11, 24, kUntouched);  // odd sizes: rows padded
  ScaleFrame(big.data(), 13, 11, uniform.data(), 8, 6, false);
  ASSERT_TRUE(big.GuardsIntact());
  for (int y = 0; y < 11; ++y)
    for (int x = 0; x < 13; ++x) {
      ASSERT_TRUE(Near(big.px(x, y)[0], 10, 3) && Near(big.px(x, y)[1], 120, 3) && Near(big.px(x, y)[2], 240, 3))
          << x << "," << y;
    }

  Picture none(4, 4, 24, kUntouched);
  ScaleFrame(none.data(), 4, 0, src.data(), 5, 3, false);
  ScaleFrame(none.data(), -4, 4, src.data(), 5, 3, false);
  for (size_t i = 0; i < size_t(Stride(4, 24) * 4); ++i) ASSERT_EQ(none.data()[i], kUntouched);
}

TEST(FrameUtils, ScalesOfManySizesInTurnMatchScalesOnAFreshThread) {
  // More size pairs than a thread keeps scalers for, visited in turn and again: each scale must
  // come out as the same scale done first thing on a thread of its own.
  Picture src(24, 16, 24, 0);
  src.FillPattern();
  struct Size {
    int w, h;
  };
  const Size sizes[] = {{12, 8},  {12, 9},  {13, 8}, {30, 20}, {7, 5},  {24, 15},
                        {25, 16}, {48, 32}, {5, 7},  {16, 24}, {11, 3}, {3, 11}};
  auto scale = [&](const Size& size) {
    std::vector<uint8_t> out(static_cast<size_t>(Stride(size.w, 24) * size.h), 0);
    ScaleFrame(out.data(), size.w, size.h, src.data(), 24, 16, false);
    return out;
  };
  std::vector<std::vector<uint8_t>> fresh;
  for (const Size& size : sizes) {
    std::thread([&] { fresh.push_back(scale(size)); }).join();
  }
  for (int round = 0; round < 3; ++round) {
    for (size_t i = 0; i < std::size(sizes); ++i) {
      // Backwards on odd rounds, so the least recently used scaler is not always the next one.
      const size_t k = round % 2 ? std::size(sizes) - 1 - i : i;
      ASSERT_EQ(scale(sizes[k]), fresh[k]) << "round " << round << ", " << sizes[k].w << "x" << sizes[k].h;
    }
  }
}

TEST(FrameUtils, BlendByAlpha) {
  struct Case {
    int dstBits;
    uint8_t alpha;
    uint8_t expectedColour;
    uint8_t expectedAlpha;  // 32-bit destinations
  } cases[] = {
      {24, 0, 0, 0}, {24, 255, 255, 0}, {24, 128, 128, 0}, {32, 0, 0, 9}, {32, 255, 255, 255}, {32, 128, 128, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dstBits << " bits, alpha " << int(c.alpha));
    Picture dst(4, 3, c.dstBits, 0);
    if (c.dstBits == 32) dst.FillColour(0, 0, 0, 9);
    Picture overlay(2, 2, 32, 0);
    overlay.FillColour(255, 255, 255, c.alpha);
    const POINT at{1, 1};
    BlendFrameAt(dst.data(), 4, 3, c.dstBits, &at, overlay.data(), 2, 2, 32);
    ASSERT_TRUE(dst.GuardsIntact());
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x) {
        const bool covered = x >= 1 && x < 3 && y >= 1;
        for (int ch = 0; ch < 3; ++ch) ASSERT_EQ(dst.px(x, y)[ch], covered ? c.expectedColour : 0) << x << "," << y;
        if (c.dstBits == 32) {
          ASSERT_EQ(dst.px(x, y)[3], covered ? c.expectedAlpha : 9);
        }
      }
  }

  // A 24-bit source is copied; the source rectangle picks the part.
  Picture src(6, 4, 24, 0);
  src.FillPattern();
  Picture dst(8, 6, 24, kUntouched);
  const RECT dstRect{1, 2, 5, 4}, srcRect{2, 1, 5, 3};
  BlendFrameRect(dst.data(), 8, 6, 24, &dstRect, src.data(), 6, 4, 24, &srcRect);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool in = x >= 1 && x < 4 && y >= 2 && y < 4;
      ASSERT_EQ(dst.px(x, y)[2], in ? Pattern(x - 1 + 2, y - 2 + 1, 2) : kUntouched) << x << "," << y;
    }

  // Depths other than 24 and 32 do nothing.
  BlendFrameRect(dst.data(), 8, 6, 16, &dstRect, src.data(), 6, 4, 24, &srcRect);
}

TEST(FrameUtils, BlendClipsAtTheEdges) {
  Picture src(4, 4, 24, 0);
  src.FillPattern();
  const POINT corners[] = {{-2, -1}, {6, 4}, {-3, 3}, {5, -2}, {8, 0}, {0, 6}, {-4, -4}, {2, 1}};
  for (const POINT& at : corners) {
    SCOPED_TRACE(testing::Message() << "at " << at.x << "," << at.y);
    Picture dst(8, 6, 24, kUntouched);
    BlendFrameAt(dst.data(), 8, 6, 24, &at, src.data(), 4, 4, 24);
    ASSERT_TRUE(dst.GuardsIntact());
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const int sx = x - at.x, sy = y - at.y;
        const bool in = sx >= 0 && sx < 4 && sy >= 0 && sy < 4;
        ASSERT_EQ(dst.px(x, y)[0], in ? Pattern(sx, sy, 0) : kUntouched) << x << "," << y;
      }
  }
}

TEST(FrameUtils, FillClipsToThePicture) {
  struct Case {
    RECT rect;
    RECT filled;  // empty when nothing
  } cases[] = {
      {{2, 1, 5, 3}, {2, 1, 5, 3}},     {{-3, -3, 2, 2}, {0, 0, 2, 2}}, {{6, 4, 20, 20}, {6, 4, 8, 6}},
      {{-9, -9, 99, 99}, {0, 0, 8, 6}}, {{8, 0, 10, 6}, {0, 0, 0, 0}},  {{9, 0, 12, 6}, {0, 0, 0, 0}},
      {{0, 7, 8, 9}, {0, 0, 0, 0}},     {{5, 2, 3, 4}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rect.left << "," << c.rect.top << "," << c.rect.right << "," << c.rect.bottom);
    Picture pic(7, 5, 24, kUntouched);  // odd width: padded rows
    Picture wide(8, 6, 24, kUntouched);
    FillFrameRect(wide.data(), 8, 6, &c.rect, 0x00332211);  // red 0x11, green 0x22, blue 0x33
    ASSERT_TRUE(wide.GuardsIntact());
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool in = x >= c.filled.left && x < c.filled.right && y >= c.filled.top && y < c.filled.bottom;
        const uint8_t* p = wide.px(x, y);
        ASSERT_EQ(p[0], in ? 0x33 : kUntouched) << x << "," << y;
        ASSERT_EQ(p[1], in ? 0x22 : kUntouched);
        ASSERT_EQ(p[2], in ? 0x11 : kUntouched);
      }
    FillFrameRect(pic.data(), 7, 5, &c.rect, 0);
    ASSERT_TRUE(pic.GuardsIntact());
  }
}

TEST(FrameUtils, SmallHelpers) {
  int v = 15;
  ClampValue(&v, 10, 0);  // bounds exchanged first
  EXPECT_EQ(v, 10);
  v = -4;
  ClampValue(&v, 0, 10);
  EXPECT_EQ(v, 0);
  RECT r{-5, 3, 20, -7};
  ClampRect(&r, 0, 8, 0, 6);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 3);
  EXPECT_EQ(r.right, 8);
  EXPECT_EQ(r.bottom, 0);
  int a = 1, b = 2;
  SwapInts(&a, &b);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 1);
  EXPECT_FLOAT_EQ(FloatRatio(1280, 1920), 1280.0f / 1920.0f);
}

}  // namespace
