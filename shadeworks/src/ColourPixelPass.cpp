#include "src/ColourPixelPass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

enum Style { kNoStyle, kLatticeStyle, kCurvesStyle };

// The stages' tables, held in locals for the loop over the picture: its byte stores could change
// anything reached through a pointer, as far as the compiler knows, and would make it read each
// table's address again for every pixel.
struct Tables {
  CColourLattice::View lattice{nullptr, nullptr};
  const uint8_t* curves[3] = {nullptr, nullptr, nullptr};
  const uint8_t (*rgb)[256] = nullptr;
  const uint8_t* mix = nullptr;

  explicit Tables(const ColourPixelStages& s)
      : curves{s.curves.tables[0], s.curves.tables[1], s.curves.tables[2]},
        rgb(s.rgb),
        mix(s.saturation ? s.saturation->mix : nullptr) {
    if (s.lattice) lattice = s.lattice->GetView();
  }
};

// The style and the RGB tables of one pixel; a lattice style's blend is worked out beforehand for a
// block of pixels at a time.
template <int kStyle, bool kRgb>
[[gnu::always_inline]] inline void StyleAndTables(const Tables& t, const uint8_t* p, const uint8_t* place,
                                                  uint64_t blend, unsigned& b, unsigned& g, unsigned& r) {
  if constexpr (kStyle == kLatticeStyle) {
    b = CColourLattice::Byte(blend, 0);
    g = CColourLattice::Byte(blend, 1);
    r = CColourLattice::Byte(blend, 2);
  } else {
    b = p[0];
    g = p[1];
    r = p[2];
  }
  if constexpr (kStyle == kCurvesStyle) {
    b = t.curves[0][place[0] * 256u + b];
    g = t.curves[1][place[1] * 256u + g];
    r = t.curves[2][place[2] * 256u + r];
  }
  if constexpr (kRgb) {
    b = t.rgb[0][b];
    g = t.rgb[1][g];
    r = t.rgb[2][r];
  }
}

template <bool kSaturation>
[[gnu::always_inline]] inline void Store(const Tables& t, uint8_t* p, unsigned b, unsigned g, unsigned r) {
  if constexpr (kSaturation) {
    SaturationPixelStage{t.mix}.Apply(p, b, g, r);
  } else {
    p[0] = static_cast<uint8_t>(b);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(r);
  }
}

// The lattice's blend and the YIQ stage's arithmetic run on blocks of pixels, eight lanes at a
// time; the stages around them read tables, one pixel at a time.
constexpr int kBlock = 64;
using Lanes = int32_t __attribute__((vector_size(32)));

// The thread sanitizer instruments the resolver that picks a clone, and the loader runs it before
// the sanitizer is set up (the library then crashes as it loads): that build keeps the plain one.
#if defined(__SANITIZE_THREAD__)
#define YIQ_BINS_CLONES
#else
#define YIQ_BINS_CLONES [[gnu::target_clones("avx2", "default")]]
#endif

// The temperature table's bin of each output channel for a block of pixels.
YIQ_BINS_CLONES void YiqBins(const YiqPixelStage& s, const int32_t* blue, const int32_t* green, const int32_t* red,
                             int32_t (*bins)[kBlock]) {
  const Lanes qLow = Lanes{} + s.qLow, qHigh = Lanes{} + s.qHigh;
  const Lanes first = Lanes{}, last = Lanes{} + (YiqPixelStage::kBins - 1);
  for (int i = 0; i < kBlock; i += 8) {
    Lanes b, g, r;
    std::memcpy(&b, blue + i, sizeof b);
    std::memcpy(&g, green + i, sizeof g);
    std::memcpy(&r, red + i, sizeof r);
    // Q in 7 fractional bits, so its products stay in 32 bits.
    Lanes turned = r * s.q[0] + g * s.q[1] + b * s.q[2] + s.qShift;
    turned = turned < qLow ? qLow : turned;
    turned = (turned > qHigh ? qHigh : turned) >> 7;
    for (int k = 0; k < 3; ++k) {
      const Lanes value = r * s.direct[k][0] + g * s.direct[k][1] + b * s.direct[k][2] + ((turned * s.qOut[k]) >> 7);
      Lanes bin = (value >> YiqPixelStage::kBinShift) - (YiqPixelStage::kLowest << 3);
      bin = bin < first ? first : bin;
      bin = bin > last ? last : bin;
      std::memcpy(bins[k] + i, &bin, sizeof bin);
    }
  }
}

template <int kStyle, bool kRgb, bool kYiq, bool kSaturation>
void Rows(unsigned char* pixels, int width, int height, const ColourPixelStages& s) {
  const Tables t(s);
  const YiqPixelStage* const yiq = s.yiq;
  const size_t stride = BgrPixels::Stride(width);
  [[maybe_unused]] alignas(32) int32_t blue[kBlock] = {}, green[kBlock] = {}, red[kBlock] = {};
  [[maybe_unused]] alignas(32) int32_t bins[3][kBlock];
  alignas(32) uint64_t blends[kBlock] = {};
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels + stride * static_cast<size_t>(y);
    const uint8_t* places = kStyle == kCurvesStyle ? s.curves.background + stride * static_cast<size_t>(y) : nullptr;
    for (int x0 = 0; x0 < width; x0 += kBlock) {
      const int n = std::min(kBlock, width - x0);
      uint8_t* block = row + 3 * static_cast<size_t>(x0);
      const uint8_t* blockPlaces = places ? places + 3 * static_cast<size_t>(x0) : nullptr;
      if constexpr (kStyle == kLatticeStyle) t.lattice.BlendRow(block, n, blends);
      if constexpr (kYiq) {
        for (int i = 0; i < n; ++i) {
          unsigned b, g, r;
          StyleAndTables<kStyle, kRgb>(t, block + 3 * i, blockPlaces ? blockPlaces + 3 * i : nullptr, blends[i], b, g,
                                       r);
          blue[i] = static_cast<int32_t>(b);
          green[i] = static_cast<int32_t>(g);
          red[i] = static_cast<int32_t>(r);
        }
        YiqBins(*yiq, blue, green, red, bins);
        for (int i = 0; i < n; ++i) {
          Store<kSaturation>(t, block + 3 * i, yiq->temperature[0][bins[0][i]], yiq->temperature[1][bins[1][i]],
                             yiq->temperature[2][bins[2][i]]);
        }
      } else {
        for (int i = 0; i < n; ++i) {
          unsigned b, g, r;
          StyleAndTables<kStyle, kRgb>(t, block + 3 * i, blockPlaces ? blockPlaces + 3 * i : nullptr, blends[i], b, g,
                                       r);
          Store<kSaturation>(t, block + 3 * i, b, g, r);
        }
      }
    }
  }
}

using RowsFn = void (*)(unsigned char*, int, int, const ColourPixelStages&);

template <int kStyle>
constexpr RowsFn Pick(bool rgb, bool yiq, bool saturation) {
  const RowsFn table[8] = {
      &Rows<kStyle, false, false, false>, &Rows<kStyle, false, false, true>, &Rows<kStyle, false, true, false>,
      &Rows<kStyle, false, true, true>,   &Rows<kStyle, true, false, false>, &Rows<kStyle, true, false, true>,
      &Rows<kStyle, true, true, false>,   &Rows<kStyle, true, true, true>,
  };
  return table[(rgb ? 4 : 0) + (yiq ? 2 : 0) + (saturation ? 1 : 0)];
}

}  // namespace

void YiqPixelStage::Build(float hue, float temperatureValue, float tint) {
  // Rows of red, green, blue in byte units, as the texture pass's conversions.
  const double y[3] = {0.299, 0.587, 0.114};
  double i[3] = {0.596, -0.274, -0.322};
  double qRow[3] = {0.212, -0.523, 0.311};
  if (std::fabs(hue) > 0.000001f) {
    // The texture pass turns (I, Q) by -hue with the cosine and sine of the float value.
    const double cs = std::cos(hue), sn = std::sin(hue);
    for (int k = 0; k < 3; ++k) {
      const double turned = i[k] * cs + qRow[k] * sn;
      qRow[k] = qRow[k] * cs - i[k] * sn;
      i[k] = turned;
    }
  }
  constexpr double kOne = 1 << kFraction;
  auto fixed = [](double v) { return static_cast<int32_t>(std::lround(v * kOne)); };
  // Output channels in byte order (blue, green, red) and their I and Q weights back to RGB.
  const double iBack[3] = {-1.105, -0.272, 0.956};
  const double qBack[3] = {1.702, -0.647, 0.621};
  const double t = temperatureValue;
  for (int k = 0; k < 3; ++k) {
    for (int c = 0; c < 3; ++c) direct[k][c] = fixed(y[c] + iBack[k] * i[c]);
    q[k] = fixed(qRow[k]);
    qOut[k] = fixed(qBack[k]);
    // Each bin at its middle.
    for (int bin = 0; bin < kBins; ++bin) temperature[k][bin] = Warmed(k, (kLowest + (bin + 0.5) / 8.0) / 255.0, t);
  }
  constexpr double kQBound = 0.5226 * 255.0;
  qShift = fixed(static_cast<double>(tint) * 0.05226 * 255.0);
  qLow = fixed(-kQBound);
  qHigh = fixed(kQBound);
}

uint8_t YiqPixelStage::Warmed(int k, double v, double t) {
  // mix(v, 2 v w, t) below mid-grey, mix(v, 1 - 2 (1 - v)(1 - w), t) from it up, w the warm colour
  // (0.93, 0.54, 0.0); then stored as a frame buffer stores it.
  const double warm[3] = {0.0, 0.54, 0.93};  // blue, green, red
  const double blended = v < 0.5 ? 2.0 * v * warm[k] : 1.0 - 2.0 * (1.0 - v) * (1.0 - warm[k]);
  return BgrPixels::TruncToByte(std::floor((v + (blended - v) * t) * 255.0 + 0.5));
}

void RunColourPixelPass(unsigned char* pixels, int width, int height, const ColourPixelStages& stages) {
  if (!pixels || width < 1 || height < 1) return;
  const bool curves =
      stages.curves.tables[0] && stages.curves.tables[1] && stages.curves.tables[2] && stages.curves.background;
  const bool lattice = !curves && stages.lattice && !stages.lattice->Empty();
  const bool rgb = stages.rgb != nullptr, yiq = stages.yiq != nullptr;
  const bool saturation = stages.saturation && stages.saturation->mix;
  if (!curves && !lattice && !rgb && !yiq && !saturation) return;
  const RowsFn rows = curves    ? Pick<kCurvesStyle>(rgb, yiq, saturation)
                      : lattice ? Pick<kLatticeStyle>(rgb, yiq, saturation)
                                : Pick<kNoStyle>(rgb, yiq, saturation);
  rows(pixels, width, height, stages);
}
