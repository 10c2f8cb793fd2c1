/*
 * Adjusts hue, temperature and tint, in a fragment stage or on bytes in main memory. Each setter
 * stores its converted value and sends it as a uniform; the buffer side reads the stored values
 * when it runs. ProcessBuffer uses three lookup tables when the channels do not mix, and otherwise
 * the YIQ stage that BufferStage keeps between calls.
 */
#include "src/CGPUYiqSpaceFilter.h"

#include <cmath>

#include "src/ColourStage.h"

namespace {

// The chroma is turned with a rotation rather than through atan2, which GLSL leaves undefined for
// grey pixels (I = Q = 0).
const char* const kYiqStage =
    "uniform float hue;\n"
    "uniform float temperature;\n"
    "uniform float tint;\n"
    "const vec3 warm = vec3(0.93, 0.54, 0.0);\n"
    "vec3 YiqStage(vec3 c) {\n"
    "  float y = dot(c, vec3(0.299, 0.587, 0.114));\n"
    "  float i = dot(c, vec3(0.596, -0.274, -0.322));\n"
    "  float q = dot(c, vec3(0.212, -0.523, 0.311));\n"
    "  if (abs(hue) > 0.000001) {\n"
    "    float cs = cos(hue);\n"
    "    float sn = sin(hue);\n"
    "    float turned = i * cs + q * sn;\n"
    "    q = q * cs - i * sn;\n"
    "    i = turned;\n"
    "  }\n"
    "  q = clamp(q + tint * 0.05226, -0.5226, 0.5226);\n"
    "  vec3 rgb = vec3(y + 0.956 * i + 0.621 * q, y - 0.272 * i - 0.647 * q, y - 1.105 * i + 1.702 * q);\n"
    "  vec3 blended = mix(2.0 * rgb * warm, 1.0 - 2.0 * (1.0 - rgb) * (1.0 - warm), step(0.5, rgb));\n"
    "  return mix(rgb, blended, temperature);\n"
    "}\n";

}  // namespace

const char* CGPUYiqSpaceFilter::StageSource() { return kYiqStage; }

CGPUYiqSpaceFilter::CGPUYiqSpaceFilter() { m_fragmentSource = ColourStageFragment(kYiqStage, "YiqStage"); }

void CGPUYiqSpaceFilter::Init() {
  // A newly linked GL program starts with its uniforms at 0, so the stored values are sent after
  // the base class has initialised.
  CGPUBase::Init();
  SetFloat("hue", m_hue);
  SetFloat("temperature", m_temperature);
  SetFloat("tint", m_tint);
}

void CGPUYiqSpaceFilter::SetHue(float radians) {
  m_hue = radians;
  SetFloat("hue", radians);
}

void CGPUYiqSpaceFilter::SetTemperature(float kelvin) {
  const double k = kelvin;
  // The two slopes meet at 0 for 5000 K, so there is no jump: 4000 K gives -0.4 and 6500 K gives
  // 0.09.
  m_temperature = static_cast<float>(k < 5000.0 ? (k - 5000.0) * 0.0004 : (k - 5000.0) * 0.00006);
  SetFloat("temperature", m_temperature);
}

void CGPUYiqSpaceFilter::SetTint(float value) {
  m_tint = static_cast<float>(static_cast<double>(value) / 100.0);
  SetFloat("tint", m_tint);
}

bool CGPUYiqSpaceFilter::IsActive() const { return m_hue != 0.0f || m_temperature != 0.0f || m_tint != 0.0f; }

const YiqPixelStage& CGPUYiqSpaceFilter::BufferStage() {
  // The flag is needed because the remembered values start equal to the default settings:
  // comparing values alone would hand out a stage that was never built.
  if (!m_stageBuilt || m_stageValues[0] != m_hue || m_stageValues[1] != m_temperature || m_stageValues[2] != m_tint) {
    m_stage.Build(m_hue, m_temperature, m_tint);
    m_stageValues[0] = m_hue;
    m_stageValues[1] = m_temperature;
    m_stageValues[2] = m_tint;
    m_stageBuilt = true;
  }
  return m_stage;
}

bool CGPUYiqSpaceFilter::PerChannel() const { return std::fabs(m_hue) <= 0.000001f && m_tint == 0.0f; }

void CGPUYiqSpaceFilter::ChannelTables(uint8_t tables[3][256], const uint8_t (*first)[256]) const {
  for (int k = 0; k < 3; ++k) {
    uint8_t own[256];
    for (int i = 0; i < 256; ++i) own[i] = YiqPixelStage::Warmed(k, i / 255.0, m_temperature);
    // The earlier map is looked up first and its result indexes this one: if first[0][10] is 20,
    // tables[0][10] becomes own[20].
    for (int i = 0; i < 256; ++i) tables[k][i] = own[first ? first[k][i] : i];
  }
}

void CGPUYiqSpaceFilter::ProcessBuffer(unsigned char* pixels, int width, int height) {
  ColourPixelStages stages;
  uint8_t tables[3][256];
  if (PerChannel()) {
    ChannelTables(tables);
    // The stage only points at the local tables, so they must live until the pass below has run.
    stages.rgb = tables;
  } else {
    stages.yiq = &BufferStage();
  }
  RunColourPixelPass(pixels, width, height, stages);
}
