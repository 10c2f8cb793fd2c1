#include "src/CGPUYuvSpaceFilter.h"

#include <cmath>

#include "src/BgrPixels.h"
#include "src/ColourStage.h"

namespace {

const char* const kYuvStage =
    "uniform float saturation;\n"
    "vec3 YuvStage(vec3 c) {\n"
    "  float grey = dot(c, vec3(0.2125, 0.7154, 0.0721));\n"
    "  return mix(vec3(grey), c, saturation);\n"
    "}\n";

}  // namespace

const char* CGPUYuvSpaceFilter::StageSource() { return kYuvStage; }

CGPUYuvSpaceFilter::CGPUYuvSpaceFilter() { m_fragmentSource = ColourStageFragment(kYuvStage, "YuvStage"); }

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
