// The lattice's vector blend against its plain form: the same words for every colour (each cell's
// corners, edges and ties between fractions), for rows of every length around the vector's step of
// eight and at any start, over lattices smooth and rough; and for a black-and-white map, whose grey
// rows must give the plain blend's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "src/CColourLattice.h"

namespace {

struct NamedMap {
  const char* name;
  std::function<void(const double in[3], double out[3])> colour;
};

void PrintTo(const NamedMap& map, std::ostream* os) { *os << map.name; }

// A smooth map, one that clamps at both ends, and one whose neighbouring nodes jump anywhere in
// 0..1, so node differences of either sign reach every lane's full range.
const std::vector<NamedMap>& Maps() {
  static const std::vector<NamedMap> maps = {
      {"smooth",
       [](const double in[3], double out[3]) {
         out[0] = std::sqrt(in[0]);
         out[1] = in[1] * in[1];
         out[2] = 0.3 * in[0] + 0.7 * in[2];
       }},
      {"clamped",
       [](const double in[3], double out[3]) {
         for (int k = 0; k < 3; ++k) out[k] = 3.0 * in[(k + 1) % 3] - 1.0;
       }},
      {"rough",
       [](const double in[3], double out[3]) {
         const uint32_t node = static_cast<uint32_t>(std::lround(in[0] * 63) | std::lround(in[1] * 63) << 6 |
                                                     std::lround(in[2] * 63) << 12);
         const uint32_t hash = node * 2654435761u;
         for (int k = 0; k < 3; ++k) out[k] = static_cast<double>(hash >> (29 - 3 * k) & 3) / 3.0;
       }},
      {"grey",
       [](const double in[3], double out[3]) {
         out[0] = out[1] = out[2] = 0.5 + 0.5 * std::sin(5.0 * in[0] - 3.0 * in[1] + 8.0 * in[2]);
       }},
  };
  return maps;
}

// Words of the plain form and of the form the pass runs (the vector one where the processor has
// AVX2) for a run of pixels, the latter's words past the run left alone.
void ExpectSameWords(const CColourLattice::View& view, const uint8_t* bgr, int count) {
  constexpr uint64_t kUntouched = 0x5a5a5a5a5a5a5a5aull;
  std::vector<uint64_t> plain(static_cast<size_t>(count)), vector(static_cast<size_t>(count) + 1, kUntouched);
  view.BlendRowPlain(bgr, count, plain.data());
  view.BlendRow(bgr, count, vector.data());
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(plain[i], vector[i]) << "pixel " << i << " of " << count << ": blue " << int{bgr[3 * i]} << ", green "
                                   << int{bgr[3 * i + 1]} << ", red " << int{bgr[3 * i + 2]};
  }
  EXPECT_EQ(vector[count], kUntouched) << "a word past the run of " << count;
  if (!view.greyNodes) return;
  std::vector<uint32_t> greys(static_cast<size_t>(count) + 1, 0x5a5a5a5a);
  view.GreyRow(bgr, count, greys.data());
  for (int i = 0; i < count; ++i) {
    for (int k = 0; k < 3; ++k) ASSERT_EQ(greys[i], CColourLattice::Byte(plain[i], k)) << "grey of pixel " << i;
  }
  EXPECT_EQ(greys[count], 0x5a5a5a5au) << "a grey past the run of " << count;
}

class ColourLatticeTest : public testing::TestWithParam<NamedMap> {
 protected:
  void SetUp() override {
    lattice_.Build(GetParam().colour);
    ASSERT_EQ(lattice_.GetView().greyNodes != nullptr, std::string(GetParam().name) == "grey");
  }
  CColourLattice lattice_;
};

TEST_P(ColourLatticeTest, VectorBlendMatchesThePlainOneForEveryColour) {
  // Every colour once, red slowest: rows of 4096 pixels, blue fastest.
  constexpr int kRow = 4096;
  std::vector<uint8_t> row(3 * kRow);
  const CColourLattice::View view = lattice_.GetView();
  for (int top = 0; top < (1 << 24); top += kRow) {
    for (int i = 0; i < kRow; ++i) {
      const int colour = top + i;
      row[3 * i] = static_cast<uint8_t>(colour);
      row[3 * i + 1] = static_cast<uint8_t>(colour >> 8);
      row[3 * i + 2] = static_cast<uint8_t>(colour >> 16);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectSameWords(view, row.data(), kRow));
  }
}

TEST_P(ColourLatticeTest, VectorBlendMatchesThePlainOneOnRowsOfEveryLength) {
  // Rows as the colour pass hands them over: a camera's test pattern (red, green, blue and white
  // quarters, a black bar), gradients across whole rows and noise; each run ends where its bytes
  // end, so a read past it shows under the address sanitizer.
  constexpr int kWidth = 131;
  std::mt19937 generator(7);
  std::vector<std::vector<uint8_t>> pictures;
  std::vector<uint8_t> pattern, gradient, noise;
  for (int x = 0; x < kWidth; ++x) {
    const bool bar = x % 40 < 3;
    const int quarter = x * 4 / kWidth;
    const uint8_t quarters[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
    for (int k = 0; k < 3; ++k) pattern.push_back(bar ? 0 : quarters[quarter][k]);
    gradient.push_back(static_cast<uint8_t>(x * 255 / (kWidth - 1)));
    gradient.push_back(static_cast<uint8_t>(255 - x * 2));
    gradient.push_back(static_cast<uint8_t>(x * 7 / 4));
    for (int k = 0; k < 3; ++k) noise.push_back(static_cast<uint8_t>(generator()));
  }
  const CColourLattice::View view = lattice_.GetView();
  for (const std::vector<uint8_t>* picture : {&pattern, &gradient, &noise}) {
    for (int start : {0, 1, 5}) {
      for (int count = 0; start + count <= kWidth; ++count) {
        SCOPED_TRACE(testing::Message() << "start " << start << ", count " << count);
        const std::vector<uint8_t> run(picture->begin() + 3 * start, picture->begin() + 3 * (start + count));
        ASSERT_NO_FATAL_FAILURE(ExpectSameWords(view, run.data(), count));
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, ColourLatticeTest, testing::ValuesIn(Maps()),
                         [](const testing::TestParamInfo<NamedMap>& info) { return std::string(info.param.name); });

}  // namespace
