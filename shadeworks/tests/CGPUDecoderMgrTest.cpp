// YUV decoding: the packed 4:2:2 and planar layouts decode known pictures to the RGB a plain
// reference conversion gives, the manager chooses, keeps and rebuilds its decoders, and hands out
// the input textures.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "src/CGPUDecoderMgr.h"
#include "src/CGPUImageYUVDecoder.h"
#include "tests/ShadeworksTestSupport.h"

using namespace shadetest;

namespace {

struct Yuv {
  uint8_t y, u, v;
};

// The reference conversion, as blue, green, red bytes.
std::vector<uint8_t> Rgb(const Yuv& p) {
  const double y = p.y / 255.0, u = p.u / 255.0 - 0.5, v = p.v / 255.0 - 0.5;
  auto byte = [](double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); };
  return {byte(y + 1.770 * u), byte(y - 0.344 * u - 0.714 * v), byte(y + 1.403 * v)};
}

// A one-channel (GL_R8) or two-channel (GL_RG8) picture into an input texture, rows as given.
void Fill(GLuint texture, int channels, int w, int h, const std::vector<uint8_t>& bytes) {
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, channels == 1 ? GL_R8 : GL_RG8, w, h, 0, channels == 1 ? GL_RED : GL_RG,
               GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

class DecoderTest : public GLTest {
 protected:
  static constexpr int kW = 8, kH = 2;

  void SetUp() override {
    GLTest::SetUp();
    const std::vector<uint8_t> random = texeltest::RandomBytes(kW * kH * 3, 11);
    for (int i = 0; i < kW * kH; ++i) picture_.push_back({random[3 * i], random[3 * i + 1], random[3 * i + 2]});
    // Extremes too: black, white and saturated chroma.
    picture_[0] = {0, 128, 128};
    picture_[1] = {255, 128, 128};
    picture_[2] = {128, 0, 255};
    picture_[3] = {128, 255, 0};
  }

  // Fills the manager's input textures with picture_ in the layout's form; the packed layout takes
  // each pair's chroma from its first pixel (U) and its second (V).
  std::vector<unsigned> Upload(CGPUDecoderMgr& mgr) {
    unsigned textures[3] = {0, 0, 0}, count = 0;
    mgr.GetTextures(textures, &count);
    if (count == 1) {
      std::vector<uint8_t> packed;
      for (int i = 0; i < kW * kH; ++i) {
        packed.push_back(picture_[i].y);
        packed.push_back(i % 2 == 0 ? picture_[i].u : picture_[i].v);
      }
      Fill(textures[0], 2, kW, kH, packed);
    } else if (count == 3) {
      std::vector<uint8_t> planes[3];
      for (const Yuv& p : picture_) {
        planes[0].push_back(p.y);
        planes[1].push_back(p.u);
        planes[2].push_back(p.v);
      }
      for (int k = 0; k < 3; ++k) Fill(textures[k], 1, kW, kH, planes[k]);
    }
    return std::vector<unsigned>(textures, textures + count);
  }

  // What the packed layout means: pixel i decodes with the U of its pair's first pixel and the V of
  // its second.
  std::vector<uint8_t> ExpectedPacked() const {
    std::vector<uint8_t> out;
    for (int i = 0; i < kW * kH; ++i) {
      const int first = i - i % 2;
      const std::vector<uint8_t> bgr = Rgb({picture_[i].y, picture_[first].u, picture_[first + 1].v});
      out.insert(out.end(), bgr.begin(), bgr.end());
    }
    return out;
  }
  std::vector<uint8_t> ExpectedPlanar() const {
    std::vector<uint8_t> out;
    for (const Yuv& p : picture_) {
      const std::vector<uint8_t> bgr = Rgb(p);
      out.insert(out.end(), bgr.begin(), bgr.end());
    }
    return out;
  }

  // Draws a frame of layout through the manager into a cleared target (rows of 8 pixels need no
  // padding); drawn tells whether the manager drew.
  std::vector<uint8_t> Decode(CGPUDecoderMgr& mgr, const std::vector<unsigned>& textures, int layout,
                              bool* drawn = nullptr) {
    Target target(kW, kH);
    return target.Render([&] {
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      const bool d = mgr.DrawFrame(textures.data(), static_cast<int>(textures.size()), layout, kW, kH);
      if (drawn) *drawn = d;
    });
  }

  static void ExpectNear(const std::vector<uint8_t>& out, const std::vector<uint8_t>& expected) {
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i], expected[i], 2) << "pixel " << i / 3 << " byte " << i % 3;
    }
  }

  std::vector<Yuv> picture_;
};

TEST_F(DecoderTest, PackedLayoutDecodesEachPairWithItsOwnChroma) {
  CGPUDecoderMgr mgr;
  mgr.SetFormat(0);
  const std::vector<unsigned> textures = Upload(mgr);
  ASSERT_EQ(textures.size(), 1u);
  bool drawn = false;
  ExpectNear(Decode(mgr, textures, 0, &drawn), ExpectedPacked());
  EXPECT_TRUE(drawn);
}

TEST_F(DecoderTest, EveryPlanarLayoutDecodesThreePlanes) {
  for (int layout : {1, 2, 3, 4}) {
    CGPUDecoderMgr mgr;
    mgr.SetFormat(layout);
    const std::vector<unsigned> textures = Upload(mgr);
    ASSERT_EQ(textures.size(), 3u) << layout;
    ExpectNear(Decode(mgr, textures, layout), ExpectedPlanar());
  }
}

TEST_F(DecoderTest, PlanesOfAnotherSizeAreStretchedOverThePicture) {
  CGPUDecoderMgr mgr;
  mgr.SetFormat(1);
  unsigned textures[3], count = 0;
  mgr.GetTextures(textures, &count);
  ASSERT_EQ(count, 3u);
  // Full-size luma, one chroma sample for the whole picture (the far end of subsampling).
  std::vector<uint8_t> luma;
  for (int i = 0; i < kW * kH; ++i) luma.push_back(static_cast<uint8_t>(i * 16));
  Fill(textures[0], 1, kW, kH, luma);
  Fill(textures[1], 1, 1, 1, {90});
  Fill(textures[2], 1, 1, 1, {200});
  const std::vector<uint8_t> out = Decode(mgr, {textures[0], textures[1], textures[2]}, 1);
  std::vector<uint8_t> expected;
  for (int i = 0; i < kW * kH; ++i) {
    const std::vector<uint8_t> bgr = Rgb({luma[i], 90, 200});
    expected.insert(expected.end(), bgr.begin(), bgr.end());
  }
  ExpectNear(out, expected);
}

TEST_F(DecoderTest, TexturesComeOnlyFromAChosenDecoderAndAreKept) {
  CGPUDecoderMgr mgr;
  unsigned textures[3] = {0, 0, 0}, count = 42;
  mgr.GetTextures(textures, &count);
  EXPECT_EQ(count, 42u);
  EXPECT_EQ(textures[0], 0u);
  mgr.SetFormat(9);
  mgr.GetTextures(textures, &count);
  EXPECT_EQ(count, 42u) << "a layout outside 0 to 4 selects no decoder";

  mgr.SetFormat(1);
  CGPUImageYUVDecoder* planar = mgr.GetCurrentDecoder();
  ASSERT_NE(planar, nullptr);
  mgr.GetTextures(textures, &count);
  ASSERT_EQ(count, 3u);
  const std::vector<unsigned> first(textures, textures + 3);
  for (unsigned t : first) EXPECT_TRUE(glIsTexture(t));

  // Layout 2 keeps the decoder made for layout 1 and the same three textures.
  mgr.SetFormat(2);
  EXPECT_EQ(mgr.GetCurrentDecoder(), planar);
  EXPECT_EQ(mgr.GetCurrentLayout(), 2);
  unsigned again[3] = {0, 0, 0};
  mgr.GetTextures(again, &count);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::vector<unsigned>(again, again + 3), first);

  // The packed layout uses the first of them; going back to planar gives the same three.
  mgr.SetFormat(0);
  EXPECT_NE(mgr.GetCurrentDecoder(), planar);
  EXPECT_TRUE(mgr.GetCurrentDecoder()->IsSingleTexture());
  mgr.GetTextures(again, &count);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(again[0], first[0]);
  mgr.SetFormat(3);
  EXPECT_EQ(mgr.GetCurrentDecoder(), planar);
  mgr.GetTextures(again, &count);
  EXPECT_EQ(std::vector<unsigned>(again, again + 3), first);
}

TEST_F(DecoderTest, OnlyTheLayoutLastChosenIsDrawn) {
  CGPUDecoderMgr mgr;
  bool drawn = true;
  const std::vector<uint8_t> blank(kW * kH * 3, 0);
  // No decoder yet.
  EXPECT_EQ(Decode(mgr, {1, 2, 3}, 1, &drawn), blank);
  EXPECT_FALSE(drawn);

  mgr.SetFormat(1);
  const std::vector<unsigned> textures = Upload(mgr);
  EXPECT_EQ(Decode(mgr, textures, 0, &drawn), blank);
  EXPECT_FALSE(drawn);

  // Layout 7 after layout 0: the packed decoder stays current and decodes frames of layout 7.
  mgr.SetFormat(0);
  const std::vector<unsigned> packed = Upload(mgr);
  mgr.SetFormat(7);
  EXPECT_EQ(mgr.GetCurrentLayout(), 7);
  EXPECT_EQ(Decode(mgr, packed, 0, &drawn), blank);
  EXPECT_FALSE(drawn);
  ExpectNear(Decode(mgr, packed, 7, &drawn), ExpectedPacked());
  EXPECT_TRUE(drawn);
}

TEST_F(DecoderTest, UninitialisedDecodersBuildTheirProgramsAgainOnTheirNextFrame) {
  CGPUDecoderMgr mgr;
  mgr.SetFormat(1);
  CGPUImageYUVDecoder* planarDecoder = mgr.GetCurrentDecoder();
  mgr.SetFormat(0);
  const std::vector<unsigned> packed = Upload(mgr);
  CGPUImageYUVDecoder* packedDecoder = mgr.GetCurrentDecoder();
  const GLuint program = packedDecoder->GetProgram();
  ASSERT_TRUE(glIsProgram(program));

  // When UninitDecoders returns every decoder's program is gone.
  mgr.UninitDecoders();
  EXPECT_FALSE(glIsProgram(program));
  EXPECT_EQ(packedDecoder->GetProgram(), 0u);
  EXPECT_EQ(planarDecoder->GetProgram(), 0u);

  ExpectNear(Decode(mgr, packed, 0), ExpectedPacked());
  mgr.SetFormat(1);
  // The planar decoder was not rebuilt by SetFormat; its first frame rebuilds it. (The packed
  // frame used the first texture, so the planes are filled again.)
  EXPECT_EQ(planarDecoder->GetProgram(), 0u);
  const std::vector<unsigned> again = Upload(mgr);
  ExpectNear(Decode(mgr, again, 1), ExpectedPlanar());
}

}  // namespace
