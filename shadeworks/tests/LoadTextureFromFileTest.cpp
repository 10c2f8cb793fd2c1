// Picture files into textures: 24- and 32-bit pictures only, rows turned to GL's bottom-up order
// with the fourth byte dropped, whatever pixel-buffer state an upload left behind.
#include <random>

#include "src/LoadTextureFromFile.h"
#include "tests/ShadeworksTestSupport.h"

using namespace shadetest;

namespace {

class LoadTextureTest : public GLTest {
 protected:
  TempFolder dir_;
};

std::vector<uint8_t> RandomPixel(int x, int y, int bpp) {
  std::mt19937 g(static_cast<unsigned>(x * 131 + y * 7 + bpp));
  std::vector<uint8_t> p(4);
  for (auto& b : p) b = static_cast<uint8_t>(g());
  return p;
}

// The texture rows as GL reads them: picture row height - 1 - i first, blue, green, red.
std::vector<uint8_t> ExpectedRows(int width, int height, int bpp) {
  const int stride = Stride(24, width);
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * height, 0);
  for (int i = 0; i < height; ++i) {
    for (int x = 0; x < width; ++x) {
      const std::vector<uint8_t> p = RandomPixel(x, height - 1 - i, bpp);
      std::copy(p.begin(), p.begin() + 3, rows.begin() + static_cast<size_t>(i) * stride + x * 3);
    }
  }
  return rows;
}

TEST_F(LoadTextureTest, TwentyFourAndThirtyTwoBitPicturesBecomeBottomUpTextures) {
  // Five pixels wide, so every row carries padding; a non-ASCII folder on the way.
  std::filesystem::create_directories(dir_ / "\xe5\x9b\xbe");
  for (const char* name : {"rgb.png", "rgba.png", "rgb.bmp"}) {
    const int bpp = std::string(name) == "rgba.png" ? 32 : 24;
    const std::string path = dir_ / (std::string("\xe5\x9b\xbe/") + name);
    ASSERT_TRUE(WritePicture(path, 5, 3, bpp, [&](int x, int y) { return RandomPixel(x, y, bpp); }));
    CImage check;
    ASSERT_TRUE(SUCCEEDED(check.Load(path.c_str())));
    ASSERT_EQ(check.GetBPP(), bpp) << name;
    const GLuint texture = LoadTextureFromFile(path.c_str());
    ASSERT_NE(texture, 0u) << name;
    EXPECT_TRUE(texeltest::SamePixels(Bgr(texture).data(), ExpectedRows(5, 3, bpp).data(), 5, 3, 3)) << name;
    glDeleteTextures(1, &texture);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LoadTextureTest, OtherDepthsMissingFilesAndOverlongPathsGiveNoTexture) {
  LogCapture log;
  const std::string palette = dir_ / "palette.png";
  ASSERT_TRUE(WritePicture(palette, 4, 4, 8, [](int x, int) { return std::vector<uint8_t>{uint8_t(x)}; }));
  EXPECT_EQ(LoadTextureFromFile(palette.c_str()), 0u);
  EXPECT_EQ(LoadTextureFromFile((dir_ / "missing.png").c_str()), 0u);
  EXPECT_EQ(LoadTextureFromFile(nullptr), 0u);
  EXPECT_TRUE(log.Lines().empty());

  // A path that does not fit the 260-character field is refused, never cut to a shorter path
  // that names another file.
  const std::string base = dir_ / "a.png";
  ASSERT_TRUE(WriteSolidPicture(base, 1, 2, 3));
  std::string longPath = dir_ / "";
  while (longPath.size() + 6 <= 260) longPath += "./";
  longPath += "a.png";
  ASSERT_GT(longPath.size(), 259u);
  EXPECT_EQ(LoadTextureFromFile(longPath.c_str()), 0u);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].rfind("[ERROR]", 0), 0u);
}

TEST_F(LoadTextureTest, UploadIgnoresAndKeepsTheUnpackStateItFinds) {
  const std::string path = dir_ / "odd.png";
  ASSERT_TRUE(WritePicture(path, 5, 3, 24, [](int x, int y) { return RandomPixel(x, y, 24); }));
  GLuint unpack = 0;
  glGenBuffers(1, &unpack);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpack);
  glBufferData(GL_PIXEL_UNPACK_BUFFER, 4096, nullptr, GL_STREAM_DRAW);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 8);

  const GLuint texture = LoadTextureFromFile(path.c_str());

  GLint bound = 0, alignment = 0;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(bound, static_cast<GLint>(unpack));
  EXPECT_EQ(alignment, 8);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glDeleteBuffers(1, &unpack);
  ASSERT_NE(texture, 0u);
  EXPECT_TRUE(texeltest::SamePixels(Bgr(texture).data(), ExpectedRows(5, 3, 24).data(), 5, 3, 3));
  glDeleteTextures(1, &texture);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
