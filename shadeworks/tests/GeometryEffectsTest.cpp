// Quarter turns, mirrors and flips of the geometry stage: both passes against a plain reference
// drawn from the quads' corner coordinates, the stage's bypass when nothing is to be done, its
// arguments, and its life across Uninit and Init.
#include "src/CGPUFlipFilter.h"
#include "src/CGPUImageRotateFilter.h"
#include "src/CGPUSlimFilter.h"
#include "tests/GeometryTestSupport.h"

using namespace geomtest;

namespace {

// Corner texture coordinates by quarter turn, and by flip (bit 0 horizontal, bit 1 vertical).
const QuadCoords kTurn[4] = {
    {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {{{1, 0}, {1, 1}, {0, 0}, {0, 1}}},
    {{{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
    {{{0, 1}, {0, 0}, {1, 1}, {1, 0}}},
};
const QuadCoords kFlip[4] = {
    {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}},
    {{{1, 0}, {0, 0}, {1, 1}, {0, 1}}},
    {{{0, 1}, {1, 1}, {0, 0}, {1, 0}}},
    {{{1, 1}, {0, 1}, {1, 0}, {0, 0}}},
};

bool Sideways(int turn) { return turn == 1 || turn == 3; }

Picture Expected(const Picture& src, int turn, int horizontal, int vertical) {
  const int w = Sideways(turn) ? src.h : src.w, h = Sideways(turn) ? src.w : src.h;
  return DrawQuadReference(DrawQuadReference(src, kTurn[turn], w, h), kFlip[horizontal | (vertical << 1)], w, h);
}

TEST_F(GeometryTest, EveryTurnMirrorAndFlipMatchesTheReferenceInBothPasses) {
  // Odd sizes: padded rows, and a middle row for the half turn of the buffer flip.
  const Picture src = RandomPicture(5, 3, 11);
  for (int turn = 0; turn < 4; ++turn) {
    for (int mask = 0; mask < 8; ++mask) {
      const int horizontal = mask & 1, vertical = (mask >> 1) & 1, flip = (mask >> 2) & 1;
      SCOPED_TRACE(testing::Message() << "turn " << turn << " mirror " << horizontal << vertical << " flip " << flip);
      Set(turn, 0, 0);
      effects_.SetMirror(horizontal, vertical);
      effects_.SetVerticalFlip(flip);
      const Picture expected = Expected(src, turn, horizontal, vertical ^ flip);
      const int w = expected.w, h = expected.h;
      GLuint input = 0, output = 0;
      EXPECT_EQ(RunTexture(src, w, h, &input, &output), expected);
      EXPECT_EQ(RunBuffer(src, w, h), expected);
      if (turn == 0 && mask == 0) {
        EXPECT_EQ(output, input) << "nothing to do hands the input back";
      } else {
        EXPECT_NE(output, input) << "a mirror or flip switch at 1 draws, even when the two cancel";
      }
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GeometryTest, NothingToDoBindsNothingAndCopiesTheBuffer) {
  Set(0, 0, 1);
  effects_.SetMirror(0, 0);
  effects_.SetVerticalFlip(0);
  const Picture src = RandomPicture(6, 4, 3);
  GLuint input = 0, output = 0;
  EXPECT_EQ(RunTexture(src, 6, 4, &input, &output), src);
  EXPECT_EQ(output, input);
  EXPECT_EQ(fbo_->GetTexture(), 0u) << "the frame buffer was never bound";

  // The buffer pass copies whole rows, padding included.
  Picture out(6, 4);
  ASSERT_TRUE(effects_.ProcessBuffer(src.bytes.data(), 6, 4, out.bytes.data(), 6, 4));
  EXPECT_EQ(out.bytes, src.bytes);

  // Any other mirror value than 1 is off.
  effects_.SetMirror(2, 0);
  RunTexture(src, 6, 4, &input, &output);
  EXPECT_EQ(output, input);
}

TEST_F(GeometryTest, QuarterTurnOfA1280x720FrameFillsThePortraitTargetWhole) {
  Set(1, 0, 0);
  const Picture src = RandomPicture(1280, 720, 5);
  const Picture expected = DrawQuadReference(src, kTurn[1], 720, 1280);
  const Picture texture = RunTexture(src, 720, 1280);
  EXPECT_EQ(texture.w, 720);
  EXPECT_EQ(texture.h, 1280);
  EXPECT_TRUE(texture == expected);
  EXPECT_TRUE(RunBuffer(src, 720, 1280) == expected);
}

TEST_F(GeometryTest, ARotationOutsideTheFourTurnsKeepsTheTurnSetBefore) {
  // A square picture, so the size the texture pass keeps for such a value changes nothing.
  const Picture src = RandomPicture(4, 4, 7);
  Set(3, 0, 0);
  effects_.SetRotation(7);
  const Picture expected = Expected(src, 3, 0, 0);
  EXPECT_EQ(RunTexture(src, 4, 4), expected);
  EXPECT_EQ(RunBuffer(src, 4, 4), expected);
}

TEST_F(GeometryTest, SettingsSurviveUninitAndInitAndTheNewQuadShowsTheKeptTurn) {
  const Picture src = RandomPicture(5, 3, 9);
  effects_.Uninit();
  // Set while uninitialised: no GL object to touch yet.
  Set(1, 0, 0);
  effects_.SetMirror(1, 0);
  effects_.Init(0, 0);
  const Picture expected = Expected(src, 1, 1, 0);
  EXPECT_EQ(RunTexture(src, 3, 5), expected);
  effects_.Uninit();
  effects_.Init(0, 0);
  EXPECT_EQ(RunTexture(src, 3, 5), expected);
  EXPECT_EQ(RunBuffer(src, 3, 5), expected);
}

TEST_F(GeometryTest, BadArgumentsAreRefusedAndTouchNothing) {
  const Picture src = RandomPicture(4, 4, 1);
  textures_.push_back(Upload(src));
  const GLuint texture = textures_.back();
  Set(1, 40, 0);
  int out = -7;
  EXPECT_FALSE(effects_.Process(nullptr, texture, 4, 4, 4, 4, fbo_));
  EXPECT_FALSE(effects_.Process(&out, 0, 4, 4, 4, 4, fbo_));
  EXPECT_FALSE(effects_.Process(&out, texture, 0, 4, 4, 4, fbo_));
  EXPECT_FALSE(effects_.Process(&out, texture, 4, -1, 4, 4, fbo_));
  EXPECT_FALSE(effects_.Process(&out, texture, 4, 4, 0, 4, fbo_));
  EXPECT_FALSE(effects_.Process(&out, texture, 4, 4, 4, 0, fbo_));
  EXPECT_FALSE(effects_.Process(&out, texture, 4, 4, 4, 4, nullptr));
  EXPECT_EQ(out, -7);
  EXPECT_EQ(fbo_->GetTexture(), 0u);

  Picture dst(4, 4);
  const std::vector<uint8_t> before = dst.bytes;
  EXPECT_FALSE(effects_.ProcessBuffer(nullptr, 4, 4, dst.bytes.data(), 4, 4));
  EXPECT_FALSE(effects_.ProcessBuffer(src.bytes.data(), 4, 4, nullptr, 4, 4));
  EXPECT_FALSE(effects_.ProcessBuffer(src.bytes.data(), 0, 4, dst.bytes.data(), 4, 4));
  EXPECT_FALSE(effects_.ProcessBuffer(src.bytes.data(), 4, 4, dst.bytes.data(), 4, -3));
  EXPECT_EQ(dst.bytes, before);
}

// When a filter's Uninit returns its program and quad are gone, and a draw then does nothing.
TEST_F(GeometryTest, FilterUninitDeletesTheProgram) {
  CGPUImageRotateFilter rotate;
  CGPUFlipFilter flip;
  CGPUSlimFilter slim;
  CGPUBase* filters[] = {&rotate, &flip, &slim};
  for (CGPUBase* filter : filters) {
    filter->Init();
    const GLuint program = filter->GetProgram();
    ASSERT_NE(program, 0u);
    EXPECT_TRUE(glIsProgram(program));
    filter->Uninit();
    EXPECT_EQ(filter->GetProgram(), 0u);
    EXPECT_FALSE(glIsProgram(program));
    filter->Draw(0, false);
  }
  slim.DrawSlim(0, 4, 4);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
