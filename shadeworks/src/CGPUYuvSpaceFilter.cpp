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
  ProcessBuffer(pixels, width, height, nullptr);
}

void CGPUYuvSpaceFilter::ProcessBuffer(unsigned char* pixels, int width, int height, const uint8_t (*first)[256]) {
  if (!pixels || width < 1 || height < 1) return;
  // The mix of a grey and a byte, for every pair: the formula's doubles, truncated, once per value.
  if (m_mixTable.empty() || m_mixTableValue != m_saturation) {
    m_mixTable.resize(256 * 256);
    const double saturation = m_saturation;
    const double keep = 1.0 - saturation;
    for (int grey = 0; grey < 256; ++grey) {
      const double kept = grey * keep;
      for (int i = 0; i < 256; ++i) m_mixTable[grey * 256 + i] = BgrPixels::TruncToByte(kept + i * saturation);
    }
    m_mixTableValue = m_saturation;
  }
  const uint8_t* mix = m_mixTable.data();
  const auto saturate = [mix](unsigned char* p, unsigned b, unsigned g, unsigned r) {
    // The grey in ten-thousandths is exact; the weighted sum in doubles truncates to the same byte
    // unless the grey is a whole number, where the doubles may fall just short of it.
    const unsigned weighted = 2125 * r + 7154 * g + 721 * b;
    unsigned grey = weighted / 10000;
    if (grey * 10000 == weighted) {
      // Bytes are blue, green, red: red's weight goes to byte 2, as in the texture pass.
      grey = BgrPixels::TruncToByte(0.2125 * r + 0.7154 * g + 0.0721 * b);
    }
    const uint8_t* row = mix + grey * 256;
    p[0] = row[b];
    p[1] = row[g];
    p[2] = row[r];
  };
  if (first) {
    BgrPixels::ForEachPixel(pixels, width, height,
                            [&](unsigned char* p) { saturate(p, first[0][p[0]], first[1][p[1]], first[2][p[2]]); });
  } else {
    BgrPixels::ForEachPixel(pixels, width, height, [&](unsigned char* p) { saturate(p, p[0], p[1], p[2]); });
  }
}
