#include "core/base/FrameUtils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "log.h"

namespace {

RECT Ordered(const RECT& r) {
  RECT out = r;
  if (out.left > out.right) std::swap(out.left, out.right);
  if (out.top > out.bottom) std::swap(out.top, out.bottom);
  return out;
}

// One axis of a copy: destination interval [d0, d1) receives source interval [s0, s1).
struct Span {
  double d0, d1, s0, s1;
};

// Cuts what lies outside either picture from both intervals, keeping the mapping between them.
// reversed: the first destination unit takes the last source unit (a flipped read).
bool ClipSpan(Span& sp, int64_t dLimit, int64_t sLimit, bool reversed) {
  if (sp.d1 <= sp.d0 || sp.s1 <= sp.s0) return false;
  // Source outside its picture: cut it, and the destination units it would have filled.
  double k = (sp.d1 - sp.d0) / (sp.s1 - sp.s0);
  const double cutLow = std::max(0.0, -sp.s0) * k;
  const double cutHigh = std::max(0.0, sp.s1 - static_cast<double>(sLimit)) * k;
  sp.s0 = std::max(sp.s0, 0.0);
  sp.s1 = std::min(sp.s1, static_cast<double>(sLimit));
  sp.d0 += reversed ? cutHigh : cutLow;
  sp.d1 -= reversed ? cutLow : cutHigh;
  if (sp.d1 <= sp.d0 || sp.s1 <= sp.s0) return false;
  // Destination outside its picture: cut it, and the source units that would have gone there.
  k = (sp.s1 - sp.s0) / (sp.d1 - sp.d0);
  const double dropLow = std::max(0.0, -sp.d0) * k;
  const double dropHigh = std::max(0.0, sp.d1 - static_cast<double>(dLimit)) * k;
  sp.d0 = std::max(sp.d0, 0.0);
  sp.d1 = std::min(sp.d1, static_cast<double>(dLimit));
  sp.s0 += reversed ? dropHigh : dropLow;
  sp.s1 -= reversed ? dropLow : dropHigh;
  return sp.d1 > sp.d0 && sp.s1 > sp.s0;
}

struct IntSpan {
  int64_t d0, d1, s0, s1;
};

bool RoundSpan(const Span& sp, int64_t dLimit, int64_t sLimit, IntSpan* out) {
  out->d0 = std::clamp<int64_t>(std::llround(sp.d0), 0, dLimit);
  out->d1 = std::clamp<int64_t>(std::llround(sp.d1), 0, dLimit);
  out->s0 = std::clamp<int64_t>(std::llround(sp.s0), 0, sLimit);
  out->s1 = std::clamp<int64_t>(std::llround(sp.s1), 0, sLimit);
  return out->d1 > out->d0 && out->s1 > out->s0;
}

// Fills the part of rect inside a picture of 24 or 32 bits: one row pixel by pixel, then copies
// of it. 32-bit pixels get an opaque alpha.
void FillRect(void* pixels, int width, int height, int bits, const RECT& rect, COLORREF colour) {
  if (!pixels || width < 1 || height < 1 || (bits != 24 && bits != 32)) return;
  if (rect.left > width || rect.top > height) return;
  const int64_t x0 = std::max<int64_t>(rect.left, 0);
  const int64_t x1 = std::min<int64_t>(rect.right, width);
  const int64_t row0 = std::max<int64_t>(static_cast<int64_t>(height) - rect.bottom, 0);
  const int64_t row1 = std::min<int64_t>(static_cast<int64_t>(height) - rect.top, height);
  if (x1 <= x0 || row1 <= row0) return;

  const int64_t stride = FrameStride(width, bits);
  const int bytes = bits / 8;
  auto* base = static_cast<uint8_t*>(pixels);
  uint8_t* first = base + row0 * stride + x0 * bytes;
  for (int64_t x = x0; x < x1; ++x) {
    uint8_t* p = first + (x - x0) * bytes;
    p[0] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    p[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    p[2] = static_cast<uint8_t>(colour & 0xFF);
    if (bytes == 4) p[3] = 0xFF;
  }
  const size_t rowBytes = static_cast<size_t>((x1 - x0) * bytes);
  for (int64_t row = row0 + 1; row < row1; ++row) std::memcpy(base + row * stride + x0 * bytes, first, rowBytes);
}

// Copies rows of rowBytes each; a flipped copy takes the source rows last to first.
void CopyRows(uint8_t* out, int64_t outStride, const uint8_t* in, int64_t inStride, int64_t rowBytes, int64_t rows,
              bool flip) {
  for (int64_t row = 0; row < rows; ++row) {
    const int64_t from = flip ? rows - 1 - row : row;
    std::memcpy(out + row * outStride, in + from * inStride, static_cast<size_t>(rowBytes));
  }
}

// Scaler contexts kept per thread, one per size and format pair: building one costs far more than
// a scale, and the same threads scale pictures of the same sizes pass after pass. A few pairs
// cover a layout's slots; the least recently used one goes when a new pair needs room.
class ScalerCache {
 public:
  ~ScalerCache() {
    for (Entry& e : m_entries) sws_freeContext(e.ctx);
  }
  SwsContext* Get(int inW, int inH, AVPixelFormat inFormat, int outW, int outH, AVPixelFormat outFormat) {
    const Key key{inW, inH, inFormat, outW, outH, outFormat};
    for (Entry& e : m_entries) {
      if (e.key == key) {
        e.used = ++m_clock;
        return e.ctx;
      }
    }
    SwsContext* ctx = sws_getContext(inW, inH, inFormat, outW, outH, outFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!ctx) return nullptr;
    if (m_entries.size() >= kMaxEntries) {
      auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                                     [](const Entry& a, const Entry& b) { return a.used < b.used; });
      sws_freeContext(oldest->ctx);
      m_entries.erase(oldest);
    }
    m_entries.push_back(Entry{key, ctx, ++m_clock});
    return ctx;
  }

 private:
  struct Key {
    int inW, inH;
    AVPixelFormat inFormat;
    int outW, outH;
    AVPixelFormat outFormat;
    bool operator==(const Key& o) const {
      return inW == o.inW && inH == o.inH && inFormat == o.inFormat && outW == o.outW && outH == o.outH &&
             outFormat == o.outFormat;
    }
  };
  struct Entry {
    Key key;
    SwsContext* ctx;
    uint64_t used;
  };
  static constexpr size_t kMaxEntries = 8;
  std::vector<Entry> m_entries;
  uint64_t m_clock = 0;
};

// Bicubic scaling of inW x inH pixels into outW x outH pixels at out. Some of the scaler's paths
// write more than the pixels asked for (a same-layout copy fills rows up to the stride; a
// conversion between strides in the ratio of the pixel sizes converts the bytes between rows too),
// so it writes into a scratch picture and only the rectangle's pixels are copied out. A flipped
// source is read from its last row towards the first.
void ScaleRows(uint8_t* out, int64_t outStride, int64_t outW, int64_t outH, AVPixelFormat outFormat, int outBits,
               const uint8_t* in, int64_t inStride, int64_t inW, int64_t inH, AVPixelFormat inFormat, bool flip) {
  thread_local ScalerCache scalers;
  SwsContext* ctx = scalers.Get(int(inW), int(inH), inFormat, int(outW), int(outH), outFormat);
  if (!ctx) {
    LOGE("no scaler for %lldx%lld -> %lldx%lld", (long long)inW, (long long)inH, (long long)outW, (long long)outH);
    return;
  }
  const int64_t rowBytes = outW * (outBits / 8);
  const int64_t scratchStride = (rowBytes + 63) / 64 * 64 + 64;
  // Kept per thread: the same threads scale pictures of the same size pass after pass.
  thread_local std::vector<uint8_t> scratch;
  const size_t scratchBytes = static_cast<size_t>(scratchStride * (outH + 1));
  if (scratch.size() < scratchBytes) scratch.assign(scratchBytes, 0);

  const uint8_t* srcPlanes[4] = {flip ? in + (inH - 1) * inStride : in, nullptr, nullptr, nullptr};
  const int srcStrides[4] = {int(flip ? -inStride : inStride), 0, 0, 0};
  uint8_t* dstPlanes[4] = {scratch.data(), nullptr, nullptr, nullptr};
  const int dstStrides[4] = {int(scratchStride), 0, 0, 0};
  sws_scale(ctx, srcPlanes, srcStrides, 0, int(inH), dstPlanes, dstStrides);
  CopyRows(out, outStride, scratch.data(), scratchStride, rowBytes, outH, false);
}

}  // namespace

void GetFrameConversion(int conversion, AVPixelFormat* sourceFormat, AVPixelFormat* storedFormat, int* sourceBits,
                        int* storedBits) {
  AVPixelFormat src = AV_PIX_FMT_RGB24, stored = AV_PIX_FMT_RGB24;
  int srcB = 24, storedB = 24;
  switch (conversion) {
    case FRAME_RGBA_TO_RGB24:
      src = AV_PIX_FMT_RGBA;
      srcB = 32;
      break;
    case FRAME_BGR24_TO_BGR24:
      src = stored = AV_PIX_FMT_BGR24;
      break;
    case FRAME_BGRA_TO_BGR24:
      src = AV_PIX_FMT_BGRA;
      stored = AV_PIX_FMT_BGR24;
      srcB = 32;
      break;
    case FRAME_RGB24_TO_RGBA:
      stored = AV_PIX_FMT_RGBA;
      storedB = 32;
      break;
    case FRAME_RGBA_TO_RGBA:
      src = stored = AV_PIX_FMT_RGBA;
      srcB = storedB = 32;
      break;
    case FRAME_BGRA_TO_RGB24:
      src = AV_PIX_FMT_BGRA;
      srcB = 32;
      break;
    default:
      break;
  }
  if (sourceFormat) *sourceFormat = src;
  if (storedFormat) *storedFormat = stored;
  if (sourceBits) *sourceBits = srcB;
  if (storedBits) *storedBits = storedB;
}

void ComputeFitRects(RECT* sourceOut, RECT* destinationOut, int dstWidth, int dstHeight, int srcWidth, int srcHeight,
                     int mode) {
  if (!sourceOut || !destinationOut) return;
  if (dstWidth < 1 || dstHeight < 1 || srcWidth < 1 || srcHeight < 1) return;
  const RECT wholeSrc{0, 0, srcWidth, srcHeight};
  const RECT wholeDst{0, 0, dstWidth, dstHeight};
  *sourceOut = wholeSrc;
  *destinationOut = wholeDst;
  const double a = static_cast<double>(srcWidth) / srcHeight;
  const double d = static_cast<double>(dstWidth) / dstHeight;
  if (std::fabs(a - d) < 1e-7) return;
  if (mode == 0) {
    if (a > d) {
      const int h = static_cast<int>(dstWidth * (static_cast<double>(srcHeight) / dstHeight) / 2);
      *sourceOut = RECT{srcWidth / 2 - h, 0, srcWidth / 2 + h, srcHeight};
    } else {
      const int h = static_cast<int>(dstHeight * (static_cast<double>(srcWidth) / dstWidth) / 2);
      *sourceOut = RECT{0, srcHeight / 2 - h, srcWidth, srcHeight / 2 + h};
    }
  } else if (mode == 1) {
    if (a > d) {
      const int h = static_cast<int>(srcHeight * (static_cast<double>(dstWidth) / srcWidth) / 2);
      *destinationOut = RECT{0, dstHeight / 2 - h, dstWidth, dstHeight / 2 + h};
    } else {
      const int h = static_cast<int>(srcWidth * (static_cast<double>(dstHeight) / srcHeight) / 2);
      *destinationOut = RECT{dstWidth / 2 - h, 0, dstWidth / 2 + h, dstHeight};
    }
  }
}

void ScaleFrameIntoRect(void* dst, const RECT* dstRect, const int* dstWidth, const int* dstHeight, const void* src,
                        const RECT* srcRect, const int* srcWidth, const int* srcHeight, bool flip, int conversion) {
  if (!dst || !src || !dstRect || !srcRect || !dstWidth || !dstHeight || !srcWidth || !srcHeight) return;
  const int dW = *dstWidth, dH = *dstHeight, sW = *srcWidth, sH = *srcHeight;
  if (dW < 1 || dH < 1 || sW < 1 || sH < 1 || dst == src) return;
  const RECT d = Ordered(*dstRect);
  const RECT s = Ordered(*srcRect);
  if (d.right == d.left || d.bottom == d.top || s.right == s.left || s.bottom == s.top) return;

  AVPixelFormat srcFormat, dstFormat;
  int srcBits, dstBits;
  GetFrameConversion(conversion, &srcFormat, &dstFormat, &srcBits, &dstBits);
  const int64_t srcStride = FrameStride(sW, srcBits);
  const int64_t dstStride = FrameStride(dW, dstBits);

  // Columns, and rows counted from the bottom of each picture (memory order).
  Span hx{double(d.left), double(d.right), double(s.left), double(s.right)};
  Span vy{double(int64_t(dH) - d.bottom), double(int64_t(dH) - d.top), double(int64_t(sH) - s.bottom),
          double(int64_t(sH) - s.top)};
  IntSpan x, y;
  if (!ClipSpan(hx, dW, sW, false) || !ClipSpan(vy, dH, sH, flip)) return;
  if (!RoundSpan(hx, dW, sW, &x) || !RoundSpan(vy, dH, sH, &y)) return;

  const int64_t outW = x.d1 - x.d0, outH = y.d1 - y.d0;
  const int64_t inW = x.s1 - x.s0, inH = y.s1 - y.s0;
  auto* out = static_cast<uint8_t*>(dst) + y.d0 * dstStride + x.d0 * (dstBits / 8);
  const auto* in = static_cast<const uint8_t*>(src) + y.s0 * srcStride + x.s0 * (srcBits / 8);

  // Same size and layout: a copy (rows in reverse order for a flipped source).
  if (outW == inW && outH == inH && srcBits == dstBits && srcFormat == dstFormat) {
    CopyRows(out, dstStride, in, srcStride, inW * (srcBits / 8), inH, flip);
    return;
  }
  ScaleRows(out, dstStride, outW, outH, dstFormat, dstBits, in, srcStride, inW, inH, srcFormat, flip);
}

void CopyFrameToRect(CFrameBuffer* dst, const RECT* rect, const void* pixels, FrameDesc desc) {
  if (!dst || !rect || !pixels || desc.width < 1 || desc.height < 1) return;
  if (pixels == dst->pixels) return;
  int srcBits, storedBits;
  GetFrameConversion(desc.conversion, nullptr, nullptr, &srcBits, &storedBits);
  dst->bitsPerPixel = storedBits;
  CFrameBuffer::Allocate(dst);
  if (!dst->pixels || dst->width < 1 || dst->height < 1) return;

  const RECT r = Ordered(*rect);
  // Plain copy only when the rectangle is the whole buffer: a source-sized rectangle placed
  // anywhere else crosses the buffer's edges and goes through the clipping path.
  if (dst->width == desc.width && dst->height == desc.height && srcBits == storedBits && !desc.flip && r.left == 0 &&
      r.top == 0 && r.right == desc.width && r.bottom == desc.height) {
    std::memcpy(dst->pixels, pixels, static_cast<size_t>(FrameStride(dst->width, storedBits) * dst->height));
    return;
  }

  const int64_t rw64 = int64_t(r.right) - r.left, rh64 = int64_t(r.bottom) - r.top;
  if (rw64 < 1 || rh64 < 1 || rw64 > INT32_MAX || rh64 > INT32_MAX) return;
  const int rw = int(rw64), rh = int(rh64);
  RECT srcR{0, 0, desc.width, desc.height};
  RECT fit{0, 0, rw, rh};
  ComputeFitRects(&srcR, &fit, rw, rh, desc.width, desc.height, dst->fitMode);
  fit.left += r.left;
  fit.right += r.left;
  fit.top += r.top;
  fit.bottom += r.top;
  ScaleFrameIntoRect(dst->pixels, &fit, &dst->width, &dst->height, pixels, &srcR, &desc.width, &desc.height, desc.flip,
                     desc.conversion);

  // Black bars where the fitted picture leaves part of the rectangle.
  const bool fullWidth = fit.left == r.left && fit.right == r.right;
  const bool fullHeight = fit.top == r.top && fit.bottom == r.bottom;
  if (fullWidth && !fullHeight) {
    FillRect(dst->pixels, dst->width, dst->height, storedBits, RECT{r.left, r.top, r.right, fit.top}, 0);
    FillRect(dst->pixels, dst->width, dst->height, storedBits, RECT{r.left, fit.bottom, r.right, r.bottom}, 0);
  } else if (fullHeight && !fullWidth) {
    FillRect(dst->pixels, dst->width, dst->height, storedBits, RECT{r.left, r.top, fit.left, r.bottom}, 0);
    FillRect(dst->pixels, dst->width, dst->height, storedBits, RECT{fit.right, r.top, r.right, r.bottom}, 0);
  }
}

void StoreFrame(CFrameBuffer* dst, const void* pixels, FrameDesc desc) {
  if (!dst) return;
  const RECT whole{0, 0, dst->width, dst->height};
  CopyFrameToRect(dst, &whole, pixels, desc);
}

void ScaleFrame(void* dst, int dstWidth, int dstHeight, const void* src, int srcWidth, int srcHeight, bool flip) {
  if (!dst || !src || dst == src) return;
  if (dstWidth < 1 || dstHeight < 1 || srcWidth < 1 || srcHeight < 1) return;
  const int64_t srcStride = FrameStride(srcWidth, 24);
  const int64_t dstStride = FrameStride(dstWidth, 24);
  if (dstWidth == srcWidth && dstHeight == srcHeight) {
    if (flip) {
      CopyRows(static_cast<uint8_t*>(dst), dstStride, static_cast<const uint8_t*>(src), srcStride, dstStride, dstHeight,
               true);
    } else {
      std::memcpy(dst, src, static_cast<size_t>(dstStride * dstHeight));
    }
    return;
  }
  ScaleRows(static_cast<uint8_t*>(dst), dstStride, dstWidth, dstHeight, AV_PIX_FMT_RGB24, 24,
            static_cast<const uint8_t*>(src), srcStride, srcWidth, srcHeight, AV_PIX_FMT_RGB24, flip);
}

void BlendFrameRect(void* dst, int dstWidth, int dstHeight, int dstBits, const RECT* dstRect, const void* src,
                    int srcWidth, int srcHeight, int srcBits, const RECT* srcRect) {
  if (!dst || !src || !dstRect || !srcRect) return;
  if ((dstBits != 24 && dstBits != 32) || (srcBits != 24 && srcBits != 32)) return;
  if (dstWidth < 1 || dstHeight < 1 || srcWidth < 1 || srcHeight < 1) return;
  RECT s = *srcRect;
  ClampRect(&s, 0, srcWidth, 0, srcHeight);
  const int64_t w = int64_t(s.right) - s.left, h = int64_t(s.bottom) - s.top;
  if (w <= 0 || h <= 0) return;

  // The source's top-left corner goes to the destination rectangle's; whatever falls outside the
  // destination picture is cut off.
  const int64_t x0 = dstRect->left, y0 = dstRect->top;
  const int64_t jBegin = std::max<int64_t>(0, -x0), jEnd = std::min<int64_t>(w, dstWidth - x0);
  const int64_t iBegin = std::max<int64_t>(0, -y0), iEnd = std::min<int64_t>(h, dstHeight - y0);
  if (jEnd <= jBegin || iEnd <= iBegin) return;

  const int64_t dstStride = FrameStride(dstWidth, dstBits), srcStride = FrameStride(srcWidth, srcBits);
  const int dBytes = dstBits / 8, sBytes = srcBits / 8;
  auto* dBase = static_cast<uint8_t*>(dst);
  const auto* sBase = static_cast<const uint8_t*>(src);
  for (int64_t i = iBegin; i < iEnd; ++i) {
    uint8_t* dRow = dBase + (dstHeight - 1 - (y0 + i)) * dstStride;
    const uint8_t* sRow = sBase + (srcHeight - 1 - (s.top + i)) * srcStride;
    for (int64_t j = jBegin; j < jEnd; ++j) {
      uint8_t* dp = dRow + (x0 + j) * dBytes;
      const uint8_t* sp = sRow + (s.left + j) * sBytes;
      if (sBytes == 3) {
        dp[0] = sp[0];
        dp[1] = sp[1];
        dp[2] = sp[2];
        continue;
      }
      const int a = sp[3];
      if (a == 0) continue;
      if (a == 255) {
        dp[0] = sp[0];
        dp[1] = sp[1];
        dp[2] = sp[2];
      } else {
        for (int c = 0; c < 3; ++c) dp[c] = static_cast<uint8_t>(std::min(255, ((255 - a) * dp[c] + a * sp[c]) / 255));
      }
      if (dBytes == 4) dp[3] = static_cast<uint8_t>(a);
    }
  }
}

void BlendFrameAt(void* dst, int dstWidth, int dstHeight, int dstBits, const POINT* at, const void* src, int srcWidth,
                  int srcHeight, int srcBits) {
  if (!at || dstWidth == 0 || dstHeight == 0 || srcWidth == 0 || srcHeight == 0) return;
  // Only the corner of the destination rectangle is used; the far edges saturate.
  const auto edge = [](int64_t v) { return static_cast<LONG>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  const RECT dstRect{at->x, at->y, edge(int64_t(at->x) + srcWidth), edge(int64_t(at->y) + srcHeight)};
  const RECT srcRect{0, 0, srcWidth, srcHeight};
  BlendFrameRect(dst, dstWidth, dstHeight, dstBits, &dstRect, src, srcWidth, srcHeight, srcBits, &srcRect);
}

void FillFrameRect(void* pixels, int width, int height, const RECT* rect, COLORREF colour) {
  if (rect) FillRect(pixels, width, height, 24, *rect, colour);
}

void ClampValue(int* value, int low, int high) {
  if (!value) return;
  if (low > high) std::swap(low, high);
  *value = std::clamp(*value, low, high);
}

void ClampRect(RECT* rect, int xLow, int xHigh, int yLow, int yHigh) {
  if (!rect) return;
  ClampValue(&rect->left, xLow, xHigh);
  ClampValue(&rect->right, xLow, xHigh);
  ClampValue(&rect->top, yLow, yHigh);
  ClampValue(&rect->bottom, yLow, yHigh);
}

void SwapInts(int* a, int* b) {
  if (a && b) std::swap(*a, *b);
}

float FloatRatio(int a, int b) { return static_cast<float>(a) / static_cast<float>(b); }
