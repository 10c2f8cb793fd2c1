// The colour pass's fastest form on this processor against its plain form: the same bytes for every
// set of stages, over every colour and on rows of every width around the fast form's steps of eight
// and of a block. The tables are noise, so a pixel that reads any other entry than the plain form
// reads (a grey off by one, a channel taken for another) shows. Styles that leave pixels grey take
// a short cut in the fast form, so the lattice is also one that makes every pixel grey and one that
// makes only the dark ones grey (blocks of both kinds, and mixed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "src/BgrPixels.h"
#include "src/CColourLattice.h"
#include "src/ColourPixelPass.h"
#include "tests/ShadeworksTestSupport.h"

namespace {

class ColourPixelPassTest : public testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 generator(11);
    auto noise = [&generator] { return static_cast<uint8_t>(generator()); };
    // A lattice whose neighbouring nodes differ widely, so every byte of the blend matters.
    lattice_.Build([](const double in[3], double out[3]) {
      for (int k = 0; k < 3; ++k) out[k] = 0.5 + 0.5 * std::sin(9.0 * in[k] + 5.0 * in[(k + 1) % 3]);
    });
    for (auto& table : rgb_) {
      for (uint8_t& v : table) v = noise();
    }
    greyLattice_.Build([](const double in[3], double out[3]) {
      out[0] = out[1] = out[2] = 0.5 + 0.5 * std::sin(4.0 * in[0] + 7.0 * in[1] + 3.0 * in[2]);
    });
    partGreyLattice_.Build([](const double in[3], double out[3]) {
      const double grey = 0.3 * in[0] + 0.6 * in[1] + 0.1 * in[2];
      for (int k = 0; k < 3; ++k) out[k] = grey < 0.4 ? grey : in[k];
    });
    yiq_.Build(0.35f, 0.12f, 0.2f);
    for (auto& table : yiq_.temperature) {
      for (uint8_t& v : table) v = noise();
    }
    mix_.resize(256 * 256);
    for (uint8_t& v : mix_) v = noise();
    saturation_.mix = mix_.data();
  }

  // Stage set number `set`: bit 0 the lattice, 1 the RGB tables, 2 the YIQ stage, 3 the saturation;
  // 16 and 32 take the grey lattice and the one grey in part in place of the colour one.
  ColourPixelStages Stages(int set) const {
    ColourPixelStages stages;
    if (set & 1) stages.lattice = set & 16 ? &greyLattice_ : set & 32 ? &partGreyLattice_ : &lattice_;
    if (set & 2) stages.rgb = rgb_;
    if (set & 4) stages.yiq = &yiq_;
    if (set & 8) stages.saturation = &saturation_;
    return stages;
  }

  static std::string Name(int set) {
    std::string name;
    for (const char* stage : {"lattice", "rgb", "yiq", "saturation", "(grey)", "(grey in part)"}) {
      if (set & 1) name += name.empty() ? stage : std::string(" + ") + stage;
      set >>= 1;
    }
    return name;
  }

  // The picture through both forms; the first byte that differs, padding included, fails.
  void ExpectSameBytes(const std::vector<uint8_t>& input, int width, int height, int set) const {
    std::vector<uint8_t> plain = input, fastest = input;
    RunColourPixelPassPlain(plain.data(), width, height, Stages(set));
    RunColourPixelPass(fastest.data(), width, height, Stages(set));
    if (plain == fastest) return;
    const size_t stride = BgrPixels::Stride(width);
    for (size_t i = 0; i < plain.size(); ++i) {
      ASSERT_EQ(plain[i], fastest[i]) << Name(set) << ", width " << width << ": row " << i / stride << ", byte "
                                      << i % stride << " (input " << int{input[i]} << ")";
    }
  }

  CColourLattice lattice_, greyLattice_, partGreyLattice_;
  uint8_t rgb_[3][256];
  YiqPixelStage yiq_;
  std::vector<uint8_t> mix_;
  SaturationPixelStage saturation_;
};

TEST_F(ColourPixelPassTest, FastestFormMatchesThePlainOneForEveryColour) {
  const std::vector<uint8_t> all = shadetest::EveryColour();
  constexpr int kSide = shadetest::kEveryColourSide;
  for (int set = 1; set < 16; ++set) ASSERT_NO_FATAL_FAILURE(ExpectSameBytes(all, kSide, kSide, set));
  for (int set : {16 | 15, 32 | 15}) ASSERT_NO_FATAL_FAILURE(ExpectSameBytes(all, kSide, kSide, set));
}

TEST_F(ColourPixelPassTest, FastestFormMatchesThePlainOneOnRowsOfEveryWidth) {
  // Every width up to two blocks and a half: rows that end inside a step of eight, on it and past
  // it, in the first block and later ones; noise, with padded rows.
  std::mt19937 generator(5);
  for (int width = 1; width <= 160; ++width) {
    const int height = 3;
    std::vector<uint8_t> input(BgrPixels::Stride(width) * static_cast<size_t>(height));
    for (uint8_t& v : input) v = static_cast<uint8_t>(generator());
    for (int set = 1; set < 16; ++set) ASSERT_NO_FATAL_FAILURE(ExpectSameBytes(input, width, height, set));
    for (int grey : {16, 32}) {
      for (int set = 1; set < 16; set += 2) ASSERT_NO_FATAL_FAILURE(ExpectSameBytes(input, width, height, grey | set));
    }
  }
}

}  // namespace
