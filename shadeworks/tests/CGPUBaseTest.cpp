// The filter base: a texture drawn through the filter's program into whatever target is bound,
// blending, build failures that are logged and never thrown, and the pictures of the extra inputs.
#include "src/CGPUMulitInputBase.h"
#include "tests/ShadeworksTestSupport.h"

using namespace shadetest;

namespace {

// Runs small fragment shaders through a filter and compares the pixels read back with values
// worked out by hand. A test builds a TestFilter around a shader string, calls Init before the
// first Draw, and draws inside Target::Render, which returns the target's bytes in blue, green,
// red order. Textures made through the fixture are deleted at its teardown, while those loaded
// from picture paths live in the filter's own cache, keyed by path. The picture tests look into
// that cache as well as at the pixels, because a right colour alone does not show whether a file
// was read again.
const std::string kInvert = Fragment("uniform float gain;\n", "  fragColor = vec4(vec3(1.0) - c.rgb * gain, 1.0);\n");
const std::string kHalfAlpha = Fragment("", "  fragColor = vec4(c.rgb, 0.5);\n");
// Ignores the drawn texture, so the pixels depend only on the extra input. The tests feed it
// through the third path of SetInputImages.
const std::string kFourth = Fragment("uniform sampler2D inputImageTexture4;\n",
                                     "  fragColor = texture(inputImageTexture4, textureCoordinate);\n");

class FilterTest : public GLTest {
 protected:
  // The textures are deleted before the base class tears down, while the GL set-up they belong to
  // is still in place.
  void TearDown() override {
    for (GLuint t : textures_) glDeleteTextures(1, &t);
    GLTest::TearDown();
  }
  // The fixture keeps ownership of the returned name, so a test must not delete it.
  GLuint Texture(const std::vector<uint8_t>& bgr, int w, int h) {
    textures_.push_back(MakeTexture(bgr, w, h));
    return textures_.back();
  }
  std::vector<GLuint> textures_;
  TempFolder dir_;
};

TEST_F(FilterTest, DrawsTheTextureThroughItsProgramIntoTheBoundTargetOnly) {
  LogCapture log;
  const int w = 4, h = 2;
  // A row of 4 pixels is 12 bytes, already a multiple of four. The buffer therefore has no
  // padding, and the loop below may invert every byte of it.
  const std::vector<uint8_t> input = texeltest::RandomBytes(static_cast<size_t>(Stride(24, w)) * h, 7);
  const GLuint texture = Texture(input, w, h);
  TestFilter<> filter(kInvert, "gain", 1.0f);
  filter.Init();
  ASSERT_NE(filter.GetProgram(), 0u);

  Target target(w, h);
  GLint viewport[4], framebuffer = 0;
  std::vector<uint8_t> out = target.Render([&] {
    // Read inside the callback because the target is bound only there; the same values must still
    // hold after Draw.
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    filter.Draw(texture, false);
    GLint after[4], afterFramebuffer = 0;
    glGetIntegerv(GL_VIEWPORT, after);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &afterFramebuffer);
    EXPECT_EQ(std::vector<GLint>(after, after + 4), std::vector<GLint>(viewport, viewport + 4));
    EXPECT_EQ(afterFramebuffer, framebuffer);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
  });
  std::vector<uint8_t> expected = input;
  for (auto& b : expected) b = static_cast<uint8_t>(255 - b);
  EXPECT_TRUE(texeltest::SamePixels(out.data(), expected.data(), w, h, 3));

  // Texture 0 draws the texture set before; a parameter set now reaches the next draw.
  filter.SetValue(0.0f);
  // With gain 0 the shader gives 1 - c * 0 = 1, so white shows that the new value arrived. The two
  // checks read byte 0 and byte 12 + 9 + 2 = 23, the first and last of the picture.
  out = target.Render([&] { filter.Draw(0, false); });
  EXPECT_EQ(out[0], 255);
  EXPECT_EQ(out[Stride(24, w) + 3 * (w - 1) + 2], 255);
  // The message is evaluated only when the check fails, so Lines()[0] is read only if a line
  // exists.
  EXPECT_TRUE(log.Lines().empty()) << log.Lines()[0];
}

TEST_F(FilterTest, BlendingMixesByTheSourceAlpha) {
  const GLuint texture = Texture(std::vector<uint8_t>(12, 200), 1, 1);
  TestFilter<> filter(kHalfAlpha);
  filter.Init();
  for (bool blend : {false, true}) {
    Target target(1, 1);
    std::vector<uint8_t> out = target.Render([&] {
      glClearColor(100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      filter.Draw(texture, blend);
    });
    // Blended, 200 * 0.5 + 100 * 0.5 = 150; unblended, the source replaces the grey and stays 200.
    // The tolerance of 1 allows for rounding to bytes.
    EXPECT_NEAR(out[0], blend ? 150 : 200, 1) << blend;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
  }
}

TEST_F(FilterTest, BuildFailuresAreLoggedNeverThrownAndDrawingGoesOn) {
  // The program is built by the GL object library, which logs through its own copy of the log.
  struct Case {
    std::string fragment;
    const char* logged;
  } cases[] = {
      {Fragment("", "  fragColor = undefinedThing;\n"), "Compile Shader fail"},
      // Compiles alone; no stage defines the function, so linking fails.
      {Fragment("vec4 definedNowhere(vec4 colour);\n", "  fragColor = definedNowhere(c);\n"), "link error"},
  };
  const GLuint texture = Texture(std::vector<uint8_t>(12, 9), 1, 1);
  for (const Case& c : cases) {
    // A new capture for each case, so that lines[0] belongs to this case's failure.
    LogCapture log;
    TestFilter<> filter(c.fragment);
    EXPECT_NO_THROW(filter.Init());
    EXPECT_EQ(filter.GetProgram(), 0u);
    const auto lines = log.Lines();
    // Has to stop the test here, since the next checks index lines[0].
    ASSERT_FALSE(lines.empty()) << c.logged;
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(lines[0].rfind("[ERROR]", 0), 0u);
    EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
    Target target(1, 1);
    // Draws with program 0. Only the absence of an exception is checked, not the pixels.
    EXPECT_NO_THROW(target.Render([&] { filter.Draw(texture, false); }));
  }
}

TEST_F(FilterTest, InputPicturesLoadOncePerPathAndEmptyOrBadPathsKeepTheEarlierPicture) {
  const std::string red = dir_ / "red.png", green = dir_ / "green.png";
  ASSERT_TRUE(WriteSolidPicture(red, 0, 0, 255));
  ASSERT_TRUE(WriteSolidPicture(green, 0, 255, 0));
  TestFilter<> filter(kFourth);
  filter.Init();
  Target target(2, 2);
  // The pictures are one solid colour, so the first pixel stands for the whole target.
  auto pixel = [&] {
    std::vector<uint8_t> out = target.Render([&] { filter.Draw(0, false); });
    return std::vector<uint8_t>(out.begin(), out.begin() + 3);
  };
  const std::vector<uint8_t> kRed{0, 0, 255}, kGreen{0, 255, 0};

  filter.SetInputImages("", "", red, "", "");
  EXPECT_EQ(pixel(), kRed);
  ASSERT_EQ(filter.BaseCache().size(), 1u);
  // The texture name is kept to prove below that the second call reused it rather than loading a
  // new one.
  const unsigned loaded = filter.BaseCache().at(red);

  // The file is gone: only the cache can still give the picture.
  std::filesystem::remove(red);
  filter.SetInputImages("", "", red, "", "");
  EXPECT_EQ(pixel(), kRed);
  EXPECT_EQ(filter.BaseCache().size(), 1u);
  EXPECT_EQ(filter.BaseCache().at(red), loaded);

  filter.SetInputImages("", "", "", "", "");
  EXPECT_EQ(pixel(), kRed) << "an empty path keeps the earlier picture";
  filter.SetInputImages("", "", dir_ / "missing.png", "", "");
  EXPECT_EQ(pixel(), kRed) << "a picture that cannot be loaded keeps the earlier one";
  // The missing path must not leave an entry behind; red is still the only one.
  EXPECT_EQ(filter.BaseCache().size(), 1u);

  filter.SetInputImages("", "", green, "", "");
  EXPECT_EQ(pixel(), kGreen);
}

// The base keeps its cached textures through Uninit, the multi-input base deletes them; either way
// the same pictures set again after a new Init are drawn.
TEST_F(FilterTest, PicturesSetAgainAfterUninitAndInitAreDrawn) {
  const std::string red = dir_ / "red.png";
  ASSERT_TRUE(WriteSolidPicture(red, 0, 0, 255));
  TestFilter<CGPUBase> base(kFourth);
  TestFilter<CGPUMulitInputBase> multi(kFourth);
  struct Case {
    CGPUBase* filter;
    std::map<std::string, unsigned>* cache;
    bool keepsTextures;
  } cases[] = {{&base, &base.BaseCache(), true}, {&multi, &multi.InputCache(), false}};

  for (Case& c : cases) {
    c.filter->Init();
    c.filter->SetInputImages("", "", red, "", "");
    ASSERT_EQ(c.cache->size(), 1u);
    // Taken before Uninit, which may empty the cache and with it the only record of the name.
    const GLuint first = c.cache->begin()->second;
    c.filter->Uninit();
    EXPECT_EQ(c.cache->size(), c.keepsTextures ? 1u : 0u);
    EXPECT_EQ(static_cast<bool>(glIsTexture(first)), c.keepsTextures);

    c.filter->Init();
    // The base finds the path still cached, while the multi-input filter starts from an empty
    // cache and needs the file again, so the file must stay on disk throughout.
    c.filter->SetInputImages("", "", red, "", "");
    Target target(1, 1);
    std::vector<uint8_t> out = target.Render([&] { c.filter->Draw(0, false); });
    // The parentheses around the braced vector keep the macro from splitting it at its commas.
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 3), (std::vector<uint8_t>{0, 0, 255})) << c.keepsTextures;
  }
  // Uninit leaves these textures alive, so the test deletes them itself, then clears the map so
  // that it holds no dead names.
  for (const auto& entry : base.BaseCache()) glDeleteTextures(1, &entry.second);
  base.BaseCache().clear();
}

}  // namespace
