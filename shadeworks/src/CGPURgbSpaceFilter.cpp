/*
 * Adjusts colours by offsets, contrast, luminance and gamma, either in a fragment stage or through
 * byte tables. Each setter stores its value and passes it to the program, and Init sends the
 * stored values to a new program. For main memory, ProcessBuffer has BufferTables fold the same
 * values into three tables of 256 entries and runs them over the pixels in one pass.
 */
#include "src/CGPURgbSpaceFilter.h"

#include <algorithm>
#include <cmath>

#include "src/BgrPixels.h"
#include "src/ColourPixelPass.h"
#include "src/ColourStage.h"

namespace {

// The base of pow is kept at 0 or above: GLSL leaves pow of a negative base undefined, and an
// offset below zero makes such bases.
const char* const kRgbStage =
    "uniform float red;\n"
    "uniform float green;\n"
    "uniform float blue;\n"
    "uniform float contrast;\n"
    "uniform float luminance;\n"
    "uniform float gamma;\n"
    "vec3 RgbStage(vec3 rgb) {\n"
    "  if (abs(red) > 0.00001 || abs(green) > 0.00001 || abs(blue) > 0.00001)\n"
    "    rgb += vec3(red, green, blue);\n"
    "  if (abs(contrast - 1.0) > 0.00001) rgb = (rgb - 0.5) * contrast + 0.5;\n"
    "  if (abs(luminance) > 0.00001) rgb += luminance;\n"
    "  if (abs(gamma - 1.0) > 0.00001) rgb = pow(max(rgb, 0.0), vec3(gamma));\n"
    "  return rgb;\n"
    "}\n";

constexpr float kNeutral = 1e-7f;

// An offset in bytes; beyond +-255 every byte saturates alike, which also keeps the conversion
// defined for any value.
int Offset(float channel, float luminance) {
  // The fraction is cut towards zero: 0.1 gives 25.5 and then 25, -0.1 gives -25.
  const double value = std::trunc((static_cast<double>(channel) + luminance) * 255.0);
  // Written as a negation so that NaN, for which the comparison is false, also ends at -255 and
  // does not reach the cast.
  if (!(value > -255.0)) return -255;
  return static_cast<int>(std::min(value, 255.0));
}

}  // namespace

const char* CGPURgbSpaceFilter::StageSource() { return kRgbStage; }

CGPURgbSpaceFilter::CGPURgbSpaceFilter() { m_fragmentSource = ColourStageFragment(kRgbStage, "RgbStage"); }

void CGPURgbSpaceFilter::Init() {
  CGPUBase::Init();
  // Uniforms start at 0 in a newly linked program. With contrast and gamma both 0 the stage would
  // return white for any colour, so the stored values have to be sent after the program is built.
  SetFloat("red", m_red);
  SetFloat("green", m_green);
  SetFloat("blue", m_blue);
  SetFloat("contrast", m_contrast);
  SetFloat("luminance", m_luminance);
  SetFloat("gamma", m_gamma);
}

void CGPURgbSpaceFilter::SetRed(float value) {
  m_red = value;
  SetFloat("red", value);
}

void CGPURgbSpaceFilter::SetGreen(float value) {
  m_green = value;
  SetFloat("green", value);
}

void CGPURgbSpaceFilter::SetBlue(float value) {
  m_blue = value;
  SetFloat("blue", value);
}

void CGPURgbSpaceFilter::SetContrast(float value) {
  m_contrast = value;
  SetFloat("contrast", value);
}

void CGPURgbSpaceFilter::SetLuminance(float value) {
  m_luminance = value;
  SetFloat("luminance", value);
}

void CGPURgbSpaceFilter::SetGamma(float value) {
  m_gamma = value;
  SetFloat("gamma", value);
}

bool CGPURgbSpaceFilter::IsActive() const {
  return !(std::fabs(m_red) < kNeutral && std::fabs(m_green) < kNeutral && std::fabs(m_blue) < kNeutral &&
           std::fabs(m_contrast - 1.0f) < kNeutral && std::fabs(m_luminance) < kNeutral &&
           std::fabs(m_gamma - 1.0f) < kNeutral);
}

void CGPURgbSpaceFilter::BufferTables(uint8_t tables[3][256]) {
  const int offsetRed = Offset(m_red, m_luminance);
  const int offsetGreen = Offset(m_green, m_luminance);
  const int offsetBlue = Offset(m_blue, m_luminance);

  const bool useContrast = std::fabs(m_contrast - 1.0f) > kNeutral;
  // The contrast and gamma tables are kept between calls and rebuilt only when their value has
  // moved by 1e-7 or more since the last build.
  if (useContrast && (!m_contrastTableBuilt || std::fabs(m_contrast - m_contrastTableValue) >= kNeutral)) {
    const double contrast = m_contrast;
    for (int i = 0; i < 256; ++i) {
      // 127.5 is the fixed point, as 0.5 is in the shader: with contrast 2, byte 100 gives 200 -
      // 127.5 = 72.5, further from the middle.
      m_contrastTable[i] = BgrPixels::TruncToByte(i * contrast + (1.0 - contrast) * 127.5);
    }
    m_contrastTableValue = m_contrast;
    m_contrastTableBuilt = true;
  }
  const bool useGamma = std::fabs(m_gamma - 1.0f) > kNeutral;
  if (useGamma && (!m_gammaTableBuilt || std::fabs(m_gamma - m_gammaTableValue) >= kNeutral)) {
    const double gamma = m_gamma;
    for (int i = 0; i < 256; ++i) {
      m_gammaTable[i] = BgrPixels::TruncToByte(std::pow(i / 255.0, gamma) * 255.0);
    }
    m_gammaTableValue = m_gamma;
    m_gammaTableBuilt = true;
  }

  const int offsets[3] = {offsetBlue, offsetGreen, offsetRed};
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 256; ++i) {
      // Clamping first makes the value a valid index for the next table. Byte 100 with offset 25
      // and contrast 2 becomes 125, then 122.5, cut to 122.
      uint8_t v = static_cast<uint8_t>(std::clamp(i + offsets[k], 0, 255));
      if (useContrast) v = m_contrastTable[v];
      if (useGamma) v = m_gammaTable[v];
      tables[k][i] = v;
    }
  }
}

void CGPURgbSpaceFilter::ProcessBuffer(unsigned char* pixels, int width, int height) {
  if (!pixels || width < 1 || height < 1) return;
  uint8_t channel[3][256];
  BufferTables(channel);
  ColourPixelStages stages;
  stages.rgb = channel;
  RunColourPixelPass(pixels, width, height, stages);
}
