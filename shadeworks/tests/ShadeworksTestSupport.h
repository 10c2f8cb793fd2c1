// Shared pieces of the filter tests, over the GL test bed of the GL object library: picture files
// written through the picture layer, textures from known bytes, and filters with small fragment
// stages whose output is easy to predict.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "GlTestSupport.h"
#include "gdiplus/CImage.h"
#include "src/CGPUBase.h"
#include "temp_folder.h"

namespace shadetest {

using texeltest::GLTest;
using texeltest::LogCapture;
using texeltest::Stride;
using texeltest::TextureBytes;

// A picture file of the given depth; pixel (x, y) from the top left gets the bytes pixel(x, y)
// gives (blue, green, red[, alpha]). An 8-bit picture gets the grey ramp as its palette.
template <typename PixelFn>
bool WritePicture(const std::string& path, int width, int height, int bpp, PixelFn pixel) {
  CImage image;
  if (!image.Create(width, height, bpp)) return false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      const std::vector<uint8_t> bytes = pixel(x, y);
      for (int k = 0; k < bpp / 8; ++k) p[k] = bytes[k];
    }
  }
  return SUCCEEDED(image.Save(Utf8ToWide(path).c_str()));
}

// Every colour once, as a 24-bit picture of kEveryColourSide x kEveryColourSide pixels, blue fastest.
constexpr int kEveryColourSide = 4096;
inline std::vector<uint8_t> EveryColour() {
  std::vector<uint8_t> all(static_cast<size_t>(kEveryColourSide) * kEveryColourSide * 3);
  for (size_t i = 0; i < all.size() / 3; ++i) {
    all[3 * i] = static_cast<uint8_t>(i);
    all[3 * i + 1] = static_cast<uint8_t>(i >> 8);
    all[3 * i + 2] = static_cast<uint8_t>(i >> 16);
  }
  return all;
}

inline bool WriteSolidPicture(const std::string& path, uint8_t b, uint8_t g, uint8_t r) {
  return WritePicture(path, 4, 4, 24, [&](int, int) { return std::vector<uint8_t>{b, g, r}; });
}

// A texture of width x height from 24-bit BGR rows padded to four bytes, GL's bottom row first.
inline GLuint MakeTexture(const std::vector<uint8_t>& bgr, int width, int height) {
  GLuint texture = CGLObjectFactory::CreateTexture();
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, bgr.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

inline std::vector<uint8_t> Bgr(GLuint texture) { return TextureBytes(texture, GL_BGR, 3); }

// The first pixel of a texture as blue, green, red.
inline std::vector<uint8_t> FirstPixel(GLuint texture) {
  std::vector<uint8_t> all = Bgr(texture);
  all.resize(3);
  return all;
}

// A filter whose fragment stage is given; it keeps one float parameter by name and sets it again
// in Init, as every filter keeps its parameters. The picture caches are open to the tests.
template <typename Base = CGPUBase>
class TestFilter : public Base {
 public:
  explicit TestFilter(const std::string& fragment, const std::string& parameter = "", float value = 0.0f)
      : parameter_(parameter), value_(value) {
    this->m_fragmentSource = fragment;
  }
  void Init() override {
    Base::Init();
    if (!parameter_.empty()) this->SetFloat(parameter_, value_);
  }
  void SetValue(float value) {
    value_ = value;
    this->SetFloat(parameter_, value);
  }
  typename Base::ImageCache& BaseCache() { return this->m_imageCache; }
  // Only for filters over CGPUMulitInputBase.
  typename Base::ImageCache& InputCache() { return this->m_inputImages; }

 private:
  std::string parameter_;
  float value_;
};

// A fragment stage: "vec4 c = texture(inputImageTexture, textureCoordinate);" then body, which sets
// fragColor.
inline std::string Fragment(const std::string& declarations, const std::string& body) {
  return "#version 330 core\n"
         "in vec2 textureCoordinate;\n"
         "uniform sampler2D inputImageTexture;\n" +
         declarations +
         "out vec4 fragColor;\n"
         "void main() {\n"
         "  vec4 c = texture(inputImageTexture, textureCoordinate);\n" +
         body + "}\n";
}

// Draws with a frame-buffer object of its own sized width x height and hands back the picture.
class Target {
 public:
  Target(int width, int height) : fbo_(CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB)), w_(width), h_(height) {}
  ~Target() { CGLObjectFactory::DestroyFBO(fbo_); }
  template <typename DrawFn>
  std::vector<uint8_t> Render(DrawFn draw) {
    fbo_->Bind(w_, h_);
    draw();
    fbo_->Unbind();
    return Bgr(fbo_->GetTexture());
  }
  IFBO* fbo() { return fbo_; }

 private:
  IFBO* fbo_;
  int w_, h_;
};

}  // namespace shadetest
