#include "src/ColourPixelPass.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CpuClones.h"

namespace {

enum Style { kNoStyle, kLatticeStyle, kCurvesStyle };

// The stages' tables, held in locals for the loop over the picture: its byte stores could change
// anything reached through a pointer, as far as the compiler knows, and would make it read each
// table's address again for every pixel.
struct Tables {
  CColourLattice::View lattice{nullptr, nullptr, nullptr};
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

// The temperature table's bin of each output channel for eight pixels (at i of the block).
[[gnu::always_inline]] inline void YiqBins8(const YiqPixelStage& s, const Lanes& b, const Lanes& g, const Lanes& r,
                                            int32_t (*bins)[kBlock], int i) {
  const Lanes qLow = Lanes{} + s.qLow, qHigh = Lanes{} + s.qHigh;
  const Lanes first = Lanes{}, last = Lanes{} + (YiqPixelStage::kBins - 1);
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

// The same for a block of pixels.
LC_CPU_CLONES void YiqBins(const YiqPixelStage& s, const int32_t* blue, const int32_t* green, const int32_t* red,
                           int32_t (*bins)[kBlock]) {
  for (int i = 0; i < kBlock; i += 8) {
    Lanes b, g, r;
    std::memcpy(&b, blue + i, sizeof b);
    std::memcpy(&g, green + i, sizeof g);
    std::memcpy(&r, red + i, sizeof r);
    YiqBins8(s, b, g, r, bins, i);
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

// The faster form, where the processor has AVX2. Between the stages a block's pixels are held as
// words of blue | green << 8 | red << 16: the arithmetic (the bytes out of the lattice's blends,
// the saturation's grey, the unpacking and packing) runs on eight pixels at a time, and the tables
// are read one pixel at a time, which costs less than AVX2 gathers on some processors and, with
// the pixel in one word, reads and writes memory least. It gives the plain form's bytes; the
// curves styles, whose tables also depend on the place, keep the plain one.
#pragma GCC push_options
#pragma GCC target("avx2")

inline __m256i Load(const uint32_t* words) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(words)); }
inline void Save(uint32_t* words, __m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(words), v); }

// Eight pixels' 24 bytes as words (the first 16 bytes and the last 8, so nothing past them is read).
inline void WordsOfBytes(const uint8_t* p, uint32_t* words) {
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
  // Pixels 0..3 from bytes 0..11, pixels 4..7 from bytes 12..23.
  const __m256i bytes = _mm256_set_m128i(_mm_alignr_epi8(high, low, 12), low);
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                          -1, 6, 7, 8, -1, 9, 10, 11, -1);
  Save(words, _mm256_shuffle_epi8(bytes, spread));
}

// Eight pixels' words back into their 24 bytes.
inline void StoreWords(uint8_t* p, const uint32_t* words) {
  const __m256i gather = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                          9, 10, 12, 13, 14, -1, -1, -1, -1);
  const __m256i packed = _mm256_shuffle_epi8(Load(words), gather);
  const __m256i bytes = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(p + 16), _mm256_extracti128_si256(bytes, 1));
}

// Eight lattice blends as words: byte k of a blend sits at bit 9 + 21 k. The first four pixels'
// words come out in the even 32-bit lanes, the last four's in the odd ones, then put in order.
inline void WordsOfBlends(const uint64_t* blends, uint32_t* words) {
  const __m256i byte = _mm256_set1_epi64x(0xff);
  __m256i halves[2];
  for (int half = 0; half < 2; ++half) {
    const __m256i w = _mm256_load_si256(reinterpret_cast<const __m256i*>(blends + 4 * half));
    halves[half] =
        _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi64(w, 9), byte),
                                        _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(w, 30), byte), 8)),
                        _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(w, 51), byte), 16));
  }
  const __m256i mixed = _mm256_or_si256(halves[0], _mm256_slli_epi64(halves[1], 32));
  Save(words, _mm256_permutevar8x32_epi32(mixed, _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7)));
}

// A word's bytes each through its channel's table.
[[gnu::always_inline]] inline uint32_t Through(const uint8_t* blue, const uint8_t* green, const uint8_t* red,
                                               uint32_t word) {
  return blue[word & 0xff] | static_cast<uint32_t>(green[word >> 8 & 0xff]) << 8 |
         static_cast<uint32_t>(red[word >> 16]) << 16;
}

// The YIQ stage's bins of a block's words.
inline void BinsOfWords(const YiqPixelStage& stage, const uint32_t* words, int32_t (*bins)[kBlock]) {
  for (int i = 0; i < kBlock; i += 8) {
    const __m256i w = Load(words + i), byte = _mm256_set1_epi32(0xff);
    const Lanes b = reinterpret_cast<Lanes>(_mm256_and_si256(w, byte));
    const Lanes g = reinterpret_cast<Lanes>(_mm256_and_si256(_mm256_srli_epi32(w, 8), byte));
    const Lanes r = reinterpret_cast<Lanes>(_mm256_srli_epi32(w, 16));
    YiqBins8(stage, b, g, r, bins, i);
  }
}

// The saturation's grey of eight pixels times 256 (its row of the mix table), as
// SaturationPixelStage::Apply works it out: the weighted sum (below 2^22) over 10000 as a multiply
// by ceil(2^37 / 10000) and a shift, exact for sums below 2^22; where the sum is a whole multiple,
// the doubles' sum truncated (AVX2 has no fused multiply-add, so each product is rounded as there).
inline void GreyRows(const uint32_t* words, uint32_t* rows) {
  const __m256i w = Load(words);
  const __m256i byte = _mm256_set1_epi32(0xff);
  const __m256i b = _mm256_and_si256(w, byte), g = _mm256_and_si256(_mm256_srli_epi32(w, 8), byte),
                r = _mm256_srli_epi32(w, 16);
  const __m256i weighted = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_mullo_epi32(r, _mm256_set1_epi32(2125)), _mm256_mullo_epi32(g, _mm256_set1_epi32(7154))),
      _mm256_mullo_epi32(b, _mm256_set1_epi32(721)));
  const __m256i reciprocal = _mm256_set1_epi64x(13743896);
  const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(weighted, reciprocal), 37);
  const __m256i odd = _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(weighted, 32), reciprocal), 37);
  __m256i grey = _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
  const __m256i whole = _mm256_cmpeq_epi32(_mm256_mullo_epi32(grey, _mm256_set1_epi32(10000)), weighted);
  if (!_mm256_testz_si256(whole, whole)) {
    __m128i sums[2];
    for (int half = 0; half < 2; ++half) {
      auto channel = [half](__m256i c) {
        return _mm256_cvtepi32_pd(half ? _mm256_extracti128_si256(c, 1) : _mm256_castsi256_si128(c));
      };
      const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(0.2125), channel(r)),
                                                      _mm256_mul_pd(_mm256_set1_pd(0.7154), channel(g))),
                                        _mm256_mul_pd(_mm256_set1_pd(0.0721), channel(b)));
      // The sum lies in 0..255 (or just above), where truncation is TruncToByte.
      sums[half] = _mm256_cvttpd_epi32(sum);
    }
    grey = _mm256_blendv_epi8(grey, _mm256_set_m128i(sums[1], sums[0]), whole);
  }
  Save(rows, _mm256_slli_epi32(grey, 8));
}

// Whether every word holds a grey pixel (its three bytes equal).
inline bool AllGrey(const uint32_t* words, int count) {
  const __m256i byte = _mm256_set1_epi32(0xff), spread = _mm256_set1_epi32(0x010101);
  __m256i grey = _mm256_set1_epi32(-1);
  for (int i = 0; i < count; i += 8) {
    const __m256i w = Load(words + i);
    grey = _mm256_and_si256(grey, _mm256_cmpeq_epi32(_mm256_mullo_epi32(_mm256_and_si256(w, byte), spread), w));
  }
  return _mm256_movemask_epi8(grey) == -1;
}

template <int kStyle, bool kRgb, bool kYiq, bool kSaturation>
void VectorRows(unsigned char* pixels, int width, int height, const ColourPixelStages& s) {
  static_assert(kStyle != kCurvesStyle, "the curves keep the plain form");
  const Tables t(s);
  const YiqPixelStage* const yiq = s.yiq;
  const size_t stride = BgrPixels::Stride(width);
  // A style that leaves a block grey (a black-and-white one leaves every pixel grey) hands the
  // stages after it one byte a pixel: the words they give for each grey, worked out by the plain
  // form, stand for them there.
  constexpr bool kGreyWords = kStyle == kLatticeStyle && (kRgb || kYiq || kSaturation);
  [[maybe_unused]] alignas(32) uint32_t greyWords[256];
  if constexpr (kGreyWords) {
    uint8_t greys[3 * 256];
    for (int v = 0; v < 256; ++v) greys[3 * v] = greys[3 * v + 1] = greys[3 * v + 2] = static_cast<uint8_t>(v);
    Rows<kNoStyle, kRgb, kYiq, kSaturation>(greys, 256, 1, s);
    for (int v = 0; v < 256; ++v) greyWords[v] = greys[3 * v] | greys[3 * v + 1] << 8 | greys[3 * v + 2] << 16;
  }
  // Words past a row's end keep earlier pixels (or zeros), so their lookups stay in range.
  alignas(32) uint32_t words[kBlock] = {};
  [[maybe_unused]] alignas(32) int32_t bins[3][kBlock] = {};
  [[maybe_unused]] alignas(32) uint32_t greyRows[kBlock] = {};
  [[maybe_unused]] alignas(32) uint64_t blends[kBlock] = {};
  [[maybe_unused]] alignas(32) uint32_t greys[kBlock];
  for (int y = 0; y < height; ++y) {
    uint8_t* row = pixels + stride * static_cast<size_t>(y);
    for (int x0 = 0; x0 < width; x0 += kBlock) {
      const int n = std::min(kBlock, width - x0);
      const int whole = n & ~7, lanes = (n + 7) & ~7;
      uint8_t* block = row + 3 * static_cast<size_t>(x0);
      bool done = false;
      if constexpr (kStyle == kLatticeStyle) {
        if (kGreyWords && t.lattice.greyNodes) {
          // Every node grey: every pixel is, and the blend needs one lane.
          t.lattice.GreyRowVector(block, n, greys);
#pragma GCC unroll 4
          for (int i = 0; i < n; ++i) words[i] = greyWords[greys[i]];
          done = true;
        } else {
          t.lattice.BlendRowVector(block, n, blends);
          for (int i = 0; i < lanes; i += 8) WordsOfBlends(blends + i, words + i);
          if constexpr (kGreyWords) {
            // The lanes past the row's end hold earlier pixels of this style, or zeros: grey or not,
            // they are not stored.
            if (AllGrey(words, lanes)) {
#pragma GCC unroll 4
              for (int i = 0; i < lanes; ++i) words[i] = greyWords[words[i] & 0xff];
              done = true;
            }
          }
        }
      } else {
        for (int i = 0; i < whole; i += 8) WordsOfBytes(block + 3 * i, words + i);
        for (int i = whole; i < n; ++i) words[i] = block[3 * i] | block[3 * i + 1] << 8 | block[3 * i + 2] << 16;
      }
      if (!done) {
        if constexpr (kRgb) {
#pragma GCC unroll 4
          for (int i = 0; i < lanes; ++i) words[i] = Through(t.rgb[0], t.rgb[1], t.rgb[2], words[i]);
        }
        if constexpr (kYiq) {
          BinsOfWords(*yiq, words, bins);
#pragma GCC unroll 4
          for (int i = 0; i < lanes; ++i) {
            words[i] = yiq->temperature[0][bins[0][i]] | static_cast<uint32_t>(yiq->temperature[1][bins[1][i]]) << 8 |
                       static_cast<uint32_t>(yiq->temperature[2][bins[2][i]]) << 16;
          }
        }
        if constexpr (kSaturation) {
          for (int i = 0; i < lanes; i += 8) GreyRows(words + i, greyRows + i);
#pragma GCC unroll 4
          for (int i = 0; i < lanes; ++i) {
            const uint8_t* mixRow = t.mix + greyRows[i];
            words[i] = Through(mixRow, mixRow, mixRow, words[i]);
          }
        }
      }
      for (int i = 0; i < whole; i += 8) StoreWords(block + 3 * i, words + i);
      for (int i = whole; i < n; ++i) {
        block[3 * i] = static_cast<uint8_t>(words[i]);
        block[3 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
        block[3 * i + 2] = static_cast<uint8_t>(words[i] >> 16);
      }
    }
  }
}

#pragma GCC pop_options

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

template <int kStyle>
constexpr RowsFn PickVector(bool rgb, bool yiq, bool saturation) {
  const RowsFn table[8] = {
      &VectorRows<kStyle, false, false, false>, &VectorRows<kStyle, false, false, true>,
      &VectorRows<kStyle, false, true, false>,  &VectorRows<kStyle, false, true, true>,
      &VectorRows<kStyle, true, false, false>,  &VectorRows<kStyle, true, false, true>,
      &VectorRows<kStyle, true, true, false>,   &VectorRows<kStyle, true, true, true>,
  };
  return table[(rgb ? 4 : 0) + (yiq ? 2 : 0) + (saturation ? 1 : 0)];
}

void Run(unsigned char* pixels, int width, int height, const ColourPixelStages& stages, bool vector) {
  if (!pixels || width < 1 || height < 1) return;
  const bool curves =
      stages.curves.tables[0] && stages.curves.tables[1] && stages.curves.tables[2] && stages.curves.background;
  const bool lattice = !curves && stages.lattice && !stages.lattice->Empty();
  const bool rgb = stages.rgb != nullptr, yiq = stages.yiq != nullptr;
  const bool saturation = stages.saturation && stages.saturation->mix;
  if (!curves && !lattice && !rgb && !yiq && !saturation) return;
  RowsFn rows;
  if (curves) {
    rows = Pick<kCurvesStyle>(rgb, yiq, saturation);
  } else if (vector) {
    rows = lattice ? PickVector<kLatticeStyle>(rgb, yiq, saturation) : PickVector<kNoStyle>(rgb, yiq, saturation);
  } else {
    rows = lattice ? Pick<kLatticeStyle>(rgb, yiq, saturation) : Pick<kNoStyle>(rgb, yiq, saturation);
  }
  rows(pixels, width, height, stages);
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
  static const bool vector = CColourLattice::HasVectorForm();
  Run(pixels, width, height, stages, vector);
}

void RunColourPixelPassPlain(unsigned char* pixels, int width, int height, const ColourPixelStages& stages) {
  Run(pixels, width, height, stages, false);
}
