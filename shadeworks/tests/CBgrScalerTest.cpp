// The bicubic rescaler: a region that ends at the very end of the caller's buffer is scaled
// exactly as swscale scales the same pixels from a roomy copy, without reading past the buffer
// (which lies against an inaccessible page); contexts follow the sizes; bad arguments write
// nothing.
#include <algorithm>

#include "src/CBgrScaler.h"
#include "tests/GeometryTestSupport.h"

extern "C" {
#include <libswscale/swscale.h>
}

using namespace geomtest;

namespace {

// One swscale call on a copy of the region with plenty of room behind it.
Picture Reference(const Picture& src, int x0, int y0, int w, int h, int dw, int dh) {
  std::vector<uint8_t> roomy(static_cast<size_t>(src.Stride()) * h + 4096, 0);
  for (int y = 0; y < h; ++y) std::memcpy(&roomy[static_cast<size_t>(y) * src.Stride()], src.At(x0, y0 + y), w * 3);
  Picture out(dw, dh);
  SwsContext* context =
      sws_getContext(w, h, AV_PIX_FMT_BGR24, dw, dh, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  const uint8_t* planes[4] = {roomy.data()};
  const int strides[4] = {src.Stride()};
  uint8_t* outPlanes[4] = {out.bytes.data()};
  const int outStrides[4] = {out.Stride()};
  sws_scale(context, planes, strides, 0, h, outPlanes, outStrides);
  sws_freeContext(context);
  return out;
}

TEST(CBgrScaler, RegionsAtTheEndOfTheBufferScaleAsFromARoomyCopy) {
  struct Case {
    int w, h;            // the whole picture
    int x0, y0, rw, rh;  // the region, ending in the picture's last row
    int dw, dh;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 1, 1, 1, 7},
      {1, 40, 0, 0, 1, 40, 3, 9},
      {7, 5, 0, 0, 7, 5, 9, 3},
      {21, 6, 13, 2, 8, 4, 5, 11},
      {64, 32, 56, 2, 8, 30, 6, 32},
      {1280, 720, 0, 0, 1280, 720, 640, 360},
      {1280, 720, 0, 0, 1280, 720, 1280, 720},
  };
  CBgrScaler scaler;  // one object throughout: its context must follow each new size
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " region " << c.rw << "x" << c.rh);
    const Picture src = RandomPicture(c.w, c.h, c.w + c.h);
    GuardedBuffer in(src.bytes.size(), true);
    std::memcpy(in.data(), src.bytes.data(), src.bytes.size());
    Picture out(c.dw, c.dh);
    const size_t stride = src.Stride();
    ASSERT_TRUE(scaler.Scale(in.data() + stride * c.y0 + c.x0 * 3, c.rw, c.rh, stride, in.data() + in.size(),
                             out.bytes.data(), c.dw, c.dh, out.Stride()));
    EXPECT_EQ(out, Reference(src, c.x0, c.y0, c.rw, c.rh, c.dw, c.dh));
  }
}

TEST(CBgrScaler, WritesOnlyInsideTheTargetRegion) {
  const Picture src = RandomPicture(24, 6, 5);
  for (const auto& size : {std::array<int, 2>{8, 6}, std::array<int, 2>{13, 9}}) {
    const int dw = size[0], dh = size[1];
    SCOPED_TRACE(testing::Message() << "into " << dw << "x" << dh);
    // Columns 8 to 16 of the source into columns 10 onwards of a wider picture full of markers.
    Picture out(40, dh);
    std::fill(out.bytes.begin(), out.bytes.end(), 0xAB);
    CBgrScaler scaler;
    ASSERT_TRUE(scaler.Scale(src.At(8, 0), 8, 6, src.Stride(), src.bytes.data() + src.bytes.size(), out.At(10, 0), dw,
                             dh, out.Stride()));
    const Picture expected = Reference(src, 8, 0, 8, 6, dw, dh);
    for (int y = 0; y < dh; ++y) {
      for (int x = 0; x < out.Stride(); ++x) {
        const uint8_t byte = out.bytes[static_cast<size_t>(y) * out.Stride() + x];
        if (x >= 30 && x < 30 + dw * 3) {
          ASSERT_EQ(byte, expected.At(0, y)[x - 30]) << "row " << y << " byte " << x;
        } else {
          ASSERT_EQ(byte, 0xAB) << "row " << y << " byte " << x;
        }
      }
    }
  }
}

TEST(CBgrScaler, BadArgumentsWriteNothing) {
  const Picture src = RandomPicture(8, 4, 2);
  Picture out(4, 4);
  const std::vector<uint8_t> before = out.bytes;
  const uint8_t* end = src.bytes.data() + src.bytes.size();
  CBgrScaler scaler;
  EXPECT_FALSE(scaler.Scale(nullptr, 8, 4, src.Stride(), end, out.bytes.data(), 4, 4, out.Stride()));
  EXPECT_FALSE(scaler.Scale(src.bytes.data(), 0, 4, src.Stride(), end, out.bytes.data(), 4, 4, out.Stride()));
  EXPECT_FALSE(scaler.Scale(src.bytes.data(), 8, 4, src.Stride(), end, out.bytes.data(), 4, 0, out.Stride()));
  // A region that would run past the end of the buffer.
  EXPECT_FALSE(scaler.Scale(src.bytes.data(), 8, 5, src.Stride(), end, out.bytes.data(), 4, 4, out.Stride()));
  EXPECT_FALSE(scaler.Scale(src.bytes.data() + 3, 8, 4, src.Stride(), end, out.bytes.data(), 4, 4, out.Stride()));
  EXPECT_EQ(out.bytes, before);
}

}  // namespace
