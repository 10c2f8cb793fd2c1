#include "CGPUYuvSpaceFilter.h"

#include <cmath>

#include "BgrPixels.h"

namespace {

const char* const kYuvFragment =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform float saturation;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec4 c = texture(inputImageTexture, textureCoordinate);\n"
    "  float grey = dot(c.rgb, vec3(0.2125, 0.7154, 0.0721));\n"
    "  fragColor = vec4(mix(vec3(grey), c.rgb, saturation), c.a);\n"
    "}\n";

}  // namespace

CGPUYuvSpaceFilter::CGPUYuvSpaceFilter() { m_fragmentSource = kYuvFragment; }

void CGPUYuvSpaceFilter::Init() {
  CGPUBase::Init();
  SetFloat("saturation", m_saturation);
}

void CGPUYuvSpaceFilter::SetSaturation(float value) {
  m_saturation = value;
  SetFloat("saturation", value);
}

bool CGPUYuvSpaceFilter::IsActive() const { return !(std::fabs(m_saturation - 1.0f) < 1e-5f); }

void CGPUYuvSpaceFilter::ProcessBuffer(unsigned char* pixels, int width, int height) {
  if (!pixels || width < 1 || height < 1) return;
  // Per-byte products, summed in the formula's order: the same doubles as computing them per pixel.
  const double saturation = m_saturation;
  const double keep = 1.0 - saturation;
  double red[256], green[256], blue[256], kept[256], scaled[256];
  for (int i = 0; i < 256; ++i) {
    red[i] = 0.2125 * i;
    green[i] = 0.7154 * i;
    blue[i] = 0.0721 * i;
    kept[i] = i * keep;
    scaled[i] = i * saturation;
  }
  // Bytes are blue, green, red: red's weight goes to byte 2, as in the texture pass.
  BgrPixels::ForEachPixel(pixels, width, height, [&](unsigned char* p) {
    const uint8_t grey = BgrPixels::TruncToByte(red[p[2]] + green[p[1]] + blue[p[0]]);
    for (int k = 0; k < 3; ++k) p[k] = BgrPixels::TruncToByte(kept[grey] + scaled[p[k]]);
  });
}
