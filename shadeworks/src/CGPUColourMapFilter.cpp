/*
 * Joins the stage functions of three colour filters into one fragment program and feeds it their
 * values. The constructor assembles the source; each draw then sends the on/off flags and the
 * parameters before the base class draws. Only references to the three filters are held, so a
 * change to one of them shows at the next draw.
 */
#include "src/CGPUColourMapFilter.h"

#include "src/CGPURgbSpaceFilter.h"
#include "src/CGPUYiqSpaceFilter.h"
#include "src/CGPUYuvSpaceFilter.h"

namespace {

// Stored rounds to 8-bit steps: 0.25 gives floor(63.75 + 0.5) = 64, so 64/255. It runs just before
// each active stage, and the last stage's result goes out unrounded.
const char* const kColourMapMain =
    "uniform float useRgb;\n"
    "uniform float useYiq;\n"
    "uniform float useYuv;\n"
    "vec3 Stored(vec3 c) { return floor(clamp(c, 0.0, 1.0) * 255.0 + 0.5) / 255.0; }\n"
    "void main() {\n"
    "  vec4 c = texture(inputImageTexture, textureCoordinate);\n"
    "  vec3 rgb = c.rgb;\n"
    "  if (useRgb > 0.5) rgb = RgbStage(Stored(rgb));\n"
    "  if (useYiq > 0.5) rgb = YiqStage(Stored(rgb));\n"
    "  if (useYuv > 0.5) rgb = YuvStage(Stored(rgb));\n"
    "  fragColor = vec4(rgb, c.a);\n"
    "}\n";

}  // namespace

CGPUColourMapFilter::CGPUColourMapFilter(const CGPURgbSpaceFilter& rgb, const CGPUYiqSpaceFilter& yiq,
                                         const CGPUYuvSpaceFilter& yuv)
    : m_rgb(rgb), m_yiq(yiq), m_yuv(yuv) {
  // GLSL needs #version first and a function declared before its use, so the stage sources stand
  // between the header and main.
  m_fragmentSource = std::string(
                         "#version 330 core\n"
                         "in vec2 textureCoordinate;\n"
                         "uniform sampler2D inputImageTexture;\n"
                         "out vec4 fragColor;\n") +
                     CGPURgbSpaceFilter::StageSource() + CGPUYiqSpaceFilter::StageSource() +
                     CGPUYuvSpaceFilter::StageSource() + kColourMapMain;
}

bool CGPUColourMapFilter::IsActive() const { return m_rgb.IsActive() || m_yiq.IsActive() || m_yuv.IsActive(); }

void CGPUColourMapFilter::Draw(unsigned texture, bool blend) {
  SetFloat("useRgb", m_rgb.IsActive() ? 1.0f : 0.0f);
  SetFloat("useYiq", m_yiq.IsActive() ? 1.0f : 0.0f);
  SetFloat("useYuv", m_yuv.IsActive() ? 1.0f : 0.0f);
  SetFloat("red", m_rgb.GetRed());
  SetFloat("green", m_rgb.GetGreen());
  SetFloat("blue", m_rgb.GetBlue());
  SetFloat("contrast", m_rgb.GetContrast());
  SetFloat("luminance", m_rgb.GetLuminance());
  SetFloat("gamma", m_rgb.GetGamma());
  SetFloat("hue", m_yiq.GetHue());
  SetFloat("temperature", m_yiq.GetTemperature());
  SetFloat("tint", m_yiq.GetTint());
  SetFloat("saturation", m_yuv.GetSaturation());
  CGPUBase::Draw(texture, blend);
}
