#include "src/CColourLattice.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRed = 1, kGreen = CColourLattice::kNodes, kBlue = CColourLattice::kNodes * CColourLattice::kNodes;

}  // namespace

// Index: (red >= green) << 2 | (green >= blue) << 1 | (red >= blue); 1 and 6 cannot happen.
const CColourLattice::Path CColourLattice::kPaths[8] = {
    {kBlue, kBlue + kGreen},   // blue > green > red
    {kRed, kRed + kGreen},     // (none)
    {kGreen, kGreen + kBlue},  // green >= blue > red
    {kGreen, kGreen + kRed},   // green > red >= blue
    {kBlue, kBlue + kRed},     // blue > red >= green
    {kRed, kRed + kBlue},      // red >= blue > green
    {kRed, kRed + kGreen},     // (none)
    {kRed, kRed + kGreen},     // red >= green >= blue
};

void CColourLattice::Build(const std::function<void(const double in[3], double out[3])>& colour) {
  m_nodes.assign(static_cast<size_t>(kNodes) * kNodes * kNodes, 0);
  for (int b = 0; b < kNodes; ++b) {
    for (int g = 0; g < kNodes; ++g) {
      for (int r = 0; r < kNodes; ++r) {
        const double in[3] = {r / (kNodes - 1.0), g / (kNodes - 1.0), b / (kNodes - 1.0)};
        double out[3] = {0, 0, 0};
        colour(in, out);
        uint64_t node = 0;
        // Lanes: blue, green, red, as the bytes of a pixel.
        for (int k = 0; k < 3; ++k) {
          const double value = std::clamp(out[2 - k], 0.0, 1.0) * 510.0;
          node |= static_cast<uint64_t>(std::lround(value)) << (21 * k);
        }
        m_nodes[(static_cast<size_t>(b) * kNodes + g) * kNodes + r] = node;
      }
    }
  }
  // A map whose every node is grey gives grey blends: its nodes' one lane is enough.
  const bool grey = std::all_of(m_nodes.begin(), m_nodes.end(), [](uint64_t node) {
    const uint64_t lane = node & kLaneMask;
    return (node >> 21 & kLaneMask) == lane && node >> 42 == lane;
  });
  m_greyNodes.clear();
  if (grey) {
    m_greyNodes.reserve(m_nodes.size());
    for (uint64_t node : m_nodes) m_greyNodes.push_back(static_cast<uint16_t>(node & kLaneMask));
  }
  // Byte v lies at v x 63 / 255 along its axis: between node i and i + 1 with the next node's weight
  // rounded to 256ths. The last byte takes node 62 at full weight, so no read passes the end.
  const uint32_t strides[3] = {kBlue, kGreen, kRed};
  for (int k = 0; k < 3; ++k) {
    for (int v = 0; v < 256; ++v) {
      const int position = v * (kNodes - 1);
      int index = position / 255;
      int weight = ((position % 255) * 256 + 127) / 255;
      if (index >= kNodes - 1) {
        index = kNodes - 2;
        weight = 256;
      }
      m_axis[k][v] = (static_cast<uint32_t>(index) * strides[k]) << kWeightBits | static_cast<uint32_t>(weight);
    }
  }
}

void CColourLattice::View::BlendRowPlain(const uint8_t* bgr, int count, uint64_t* words) const {
  for (int i = 0; i < count; ++i) words[i] = Blend(bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2]);
}

namespace {

// The axis table's entries of sixteen bytes in 16-bit lanes, worked out as Build does: v x 63 / 255
// and its remainder in 256ths, each division by 255 as a multiply by 0x8081 and a shift by 23 (exact
// below 2^16), with the last byte on node 62 at full weight. The node's index times the axis's stride
// is left to the caller.
[[gnu::target("avx2")]] inline void AxisLanes(__m256i v, __m256i& index, __m256i& weight) {
  const __m256i reciprocal = _mm256_set1_epi16(static_cast<short>(0x8081));
  const __m256i position = _mm256_sub_epi16(_mm256_slli_epi16(v, 6), v);
  index = _mm256_srli_epi16(_mm256_mulhi_epu16(position, reciprocal), 7);
  const __m256i rest = _mm256_sub_epi16(position, _mm256_sub_epi16(_mm256_slli_epi16(index, 8), index));
  weight = _mm256_srli_epi16(
      _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_slli_epi16(rest, 8), _mm256_set1_epi16(127)), reciprocal), 7);
  const __m256i last = _mm256_cmpeq_epi16(v, _mm256_set1_epi16(255));
  index = _mm256_add_epi16(index, last);  // 63 - 1
  weight = _mm256_or_si256(weight, _mm256_and_si256(last, _mm256_set1_epi16(256)));
}

// Four nodes at the offsets, read one by one (AVX2 gathers cost more than that on some processors).
[[gnu::target("avx2")]] inline __m256i Nodes(const uint64_t* nodes, const int32_t* offsets) {
  return _mm256_setr_epi64x(static_cast<long long>(nodes[offsets[0]]), static_cast<long long>(nodes[offsets[1]]),
                            static_cast<long long>(nodes[offsets[2]]), static_cast<long long>(nodes[offsets[3]]));
}

// Eight grey nodes at the offsets, read one by one.
[[gnu::target("avx2")]] inline __m256i GreyNodes(const uint16_t* nodes, const int32_t* o) {
  return _mm256_setr_epi32(nodes[o[0]], nodes[o[1]], nodes[o[2]], nodes[o[3]], nodes[o[4]], nodes[o[5]], nodes[o[6]],
                           nodes[o[7]]);
}

// The halves of four words times their weights (each at most 256; pixels 0..3 or 4..7 of eight) into
// sums of each half's 64-bit products: AVX2 multiplies 32 bits by 32.
[[gnu::target("avx2")]] inline void AddProducts(__m256i words, __m256i weights, int half, __m256i& low, __m256i& high) {
  const __m256i w =
      _mm256_cvtepu32_epi64(half ? _mm256_extracti128_si256(weights, 1) : _mm256_castsi256_si128(weights));
  low = _mm256_add_epi64(low, _mm256_mul_epu32(words, w));
  high = _mm256_add_epi64(high, _mm256_mul_epu32(_mm256_srli_epi64(words, 32), w));
}

}  // namespace

// The offsets of the first, second and third nodes (the fourth is the first's far corner) and the
// four weights, worked out in 32-bit lanes.
struct CColourLattice::Cells {
  alignas(32) int32_t offsets[3][8];
  __m256i weights[4];
};

[[gnu::target("avx2"), gnu::always_inline]] inline void CColourLattice::EightCells(const uint8_t* p, Cells& cells) {
  // Blue and green of eight pixels from their 24 bytes (the first 16 and the last 8), then red.
  const __m128i blueGreenLow = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1);
  const __m128i blueGreenHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, -1, -1, -1, -1, -1, 0, 3, 6);
  const __m128i redLow = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i redHigh = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m256i seconds = _mm256_setr_epi32(kPaths[0].second, kPaths[1].second, kPaths[2].second, kPaths[3].second,
                                            kPaths[4].second, kPaths[5].second, kPaths[6].second, kPaths[7].second);
  const __m256i thirds = _mm256_setr_epi32(kPaths[0].third, kPaths[1].third, kPaths[2].third, kPaths[3].third,
                                           kPaths[4].third, kPaths[5].third, kPaths[6].third, kPaths[7].third);
  const __m256i four = _mm256_set1_epi32(4), two = _mm256_set1_epi32(2), one = _mm256_set1_epi32(1);
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 16));
  const __m128i blueGreen = _mm_or_si128(_mm_shuffle_epi8(low, blueGreenLow), _mm_shuffle_epi8(high, blueGreenHigh));
  const __m128i red = _mm_or_si128(_mm_shuffle_epi8(low, redLow), _mm_shuffle_epi8(high, redHigh));
  __m256i indexBlueGreen, weightBlueGreen, indexRed, weightRed;
  AxisLanes(_mm256_cvtepu8_epi16(blueGreen), indexBlueGreen, weightBlueGreen);
  AxisLanes(_mm256_cvtepu8_epi16(red), indexRed, weightRed);
  const __m256i ib = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(indexBlueGreen));
  const __m256i ig = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(indexBlueGreen, 1));
  const __m256i ir = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(indexRed));
  const __m256i fb = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(weightBlueGreen));
  const __m256i fg = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(weightBlueGreen, 1));
  const __m256i fr = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(weightRed));
  static_assert(kNodes == 64, "the strides below are shifts by 6 and 12");
  const __m256i at = _mm256_add_epi32(_mm256_add_epi32(_mm256_slli_epi32(ib, 12), _mm256_slli_epi32(ig, 6)), ir);
  // a >= b is not (b > a); the fractions are at most 256, so signed compares do.
  const __m256i path = _mm256_or_si256(_mm256_or_si256(_mm256_andnot_si256(_mm256_cmpgt_epi32(fg, fr), four),
                                                       _mm256_andnot_si256(_mm256_cmpgt_epi32(fb, fg), two)),
                                       _mm256_andnot_si256(_mm256_cmpgt_epi32(fb, fr), one));
  const __m256i most = _mm256_max_epu32(fr, _mm256_max_epu32(fg, fb));
  const __m256i least = _mm256_min_epu32(fr, _mm256_min_epu32(fg, fb));
  const __m256i middle =
      _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(_mm256_add_epi32(fr, fg), fb), most), least);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cells.offsets[0]), at);
  _mm256_store_si256(reinterpret_cast<__m256i*>(cells.offsets[1]),
                     _mm256_add_epi32(at, _mm256_permutevar8x32_epi32(seconds, path)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(cells.offsets[2]),
                     _mm256_add_epi32(at, _mm256_permutevar8x32_epi32(thirds, path)));
  cells.weights[0] = _mm256_sub_epi32(_mm256_set1_epi32(256), most);
  cells.weights[1] = _mm256_sub_epi32(most, middle);
  cells.weights[2] = _mm256_sub_epi32(middle, least);
  cells.weights[3] = least;
}

// Eight pixels at a time: the cells in 32-bit lanes, then the four multiply-adds of whole words in
// 64-bit lanes, four pixels at a time.
[[gnu::target("avx2")]] void CColourLattice::View::BlendRowVector(const uint8_t* bgr, int count,
                                                                  uint64_t* words) const {
  // In a local: the stores of words could change the view's fields, as far as the compiler knows.
  const uint64_t* const table = nodes;
  Cells cells;
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    EightCells(bgr + 3 * x, cells);
    // A word's product is its low half's plus its high half's shifted up; summed apart, the halves
    // give the plain form's sums, none of which reaches 2^64.
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
      const int32_t* first = cells.offsets[0] + 4 * half;
      __m256i low = _mm256_set1_epi64x(static_cast<long long>(kRound)), high = _mm256_setzero_si256();
      AddProducts(Nodes(table, first), cells.weights[0], half, low, high);
      AddProducts(Nodes(table, cells.offsets[1] + 4 * half), cells.weights[1], half, low, high);
      AddProducts(Nodes(table, cells.offsets[2] + 4 * half), cells.weights[2], half, low, high);
      AddProducts(Nodes(table + kFar, first), cells.weights[3], half, low, high);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(words + x + 4 * half),
                          _mm256_add_epi64(low, _mm256_slli_epi64(high, 32)));
    }
  }
  BlendRowPlain(bgr + 3 * x, count - x, words + x);
}

// The grey nodes' one lane blended as a word's lane is (the same products, the same rounding), in
// 32-bit lanes eight pixels at a time; the last few pixels by the plain blend.
[[gnu::target("avx2")]] void CColourLattice::View::GreyRowVector(const uint8_t* bgr, int count, uint32_t* greys) const {
  const uint16_t* const table = greyNodes;
  const uint16_t* const far = table + kFar;
  Cells cells;
  int x = 0;
  for (; x + 8 <= count; x += 8) {
    EightCells(bgr + 3 * x, cells);
    __m256i sum = _mm256_set1_epi32(static_cast<int>(kRound & kLaneMask));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(GreyNodes(table, cells.offsets[0]), cells.weights[0]));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(GreyNodes(table, cells.offsets[1]), cells.weights[1]));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(GreyNodes(table, cells.offsets[2]), cells.weights[2]));
    sum = _mm256_add_epi32(sum, _mm256_mullo_epi32(GreyNodes(far, cells.offsets[0]), cells.weights[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(greys + x),
                        _mm256_and_si256(_mm256_srli_epi32(sum, 9), _mm256_set1_epi32(0xff)));
  }
  for (; x < count; ++x) greys[x] = Byte(Blend(bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2]), 0);
}

bool CColourLattice::HasVectorForm() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

void CColourLattice::View::GreyRow(const uint8_t* bgr, int count, uint32_t* greys) const {
  static const bool vector = HasVectorForm();
  if (vector) {
    GreyRowVector(bgr, count, greys);
  } else {
    for (int i = 0; i < count; ++i) greys[i] = Byte(Blend(bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2]), 0);
  }
}

void CColourLattice::View::BlendRow(const uint8_t* bgr, int count, uint64_t* words) const {
  static const bool vector = HasVectorForm();
  if (vector) {
    BlendRowVector(bgr, count, words);
  } else {
    BlendRowPlain(bgr, count, words);
  }
}
