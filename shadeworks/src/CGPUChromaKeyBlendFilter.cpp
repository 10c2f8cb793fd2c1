#include "src/CGPUChromaKeyBlendFilter.h"

#include <mutex>

#include "log.h"

namespace {

// The soft edge is computed by hand: GLSL's smoothstep is undefined for a width of 0 or less, which
// a smoothing slider at 0 gives. Such a width makes a hard edge at the threshold.
const char* const kChromaKeyFragment =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform float redColor;\n"
    "uniform float greenColor;\n"
    "uniform float blueColor;\n"
    "uniform float thresholdSensitivity;\n"
    "uniform float smoothing;\n"
    "uniform float colorMatch;\n"
    "out vec4 fragColor;\n"
    "vec2 Chroma(vec3 c) {\n"
    "  float y = dot(c, vec3(0.2989, 0.5866, 0.1145));\n"
    "  return vec2(0.7132 * (c.r - y), 0.5647 * (c.b - y));\n"
    "}\n"
    "void main() {\n"
    "  vec4 c = texture(inputImageTexture, textureCoordinate);\n"
    "  vec4 background = texture(inputImageTexture2, textureCoordinate);\n"
    "  vec3 key = vec3(redColor, greenColor, blueColor);\n"
    "  if (colorMatch == 1.0 && abs(c.g - c.r) > 0.31 && abs(c.g - c.b) > 0.31) key = c.rgb;\n"
    "  float d = distance(Chroma(c.rgb), Chroma(key));\n"
    "  float t = smoothing > 0.0 ? clamp((d - thresholdSensitivity) / smoothing, 0.0, 1.0)\n"
    "                            : step(thresholdSensitivity, d);\n"
    "  float blend = 1.0 - t * t * (3.0 - 2.0 * t);\n"
    "  fragColor = mix(c, background, blend);\n"
    "}\n";

}  // namespace

CGPUChromaKeyBlendFilter::CGPUChromaKeyBlendFilter() { m_fragmentSource = kChromaKeyFragment; }

void CGPUChromaKeyBlendFilter::Init() {
  CGPUBase::Init();
  SetFloat("redColor", m_red);
  SetFloat("greenColor", m_green);
  SetFloat("blueColor", m_blue);
  SetFloat("thresholdSensitivity", m_threshold);
  SetFloat("smoothing", m_smoothing);
  SetFloat("colorMatch", m_colorMatch);
  ApplyBackground();
}

void CGPUChromaKeyBlendFilter::SetColor(float r, float g, float b) {
  m_red = r;
  m_green = g;
  m_blue = b;
  SetFloat("redColor", r);
  SetFloat("greenColor", g);
  SetFloat("blueColor", b);
}

void CGPUChromaKeyBlendFilter::SetThreshold(float value) {
  m_threshold = value;
  SetFloat("thresholdSensitivity", value);
}

void CGPUChromaKeyBlendFilter::SetSmoothing(float value) {
  m_smoothing = value;
  SetFloat("smoothing", value);
}

void CGPUChromaKeyBlendFilter::SetColorMatch(float value) {
  m_colorMatch = value;
  SetFloat("colorMatch", value);
}

void CGPUChromaKeyBlendFilter::SetBackground(const std::string& path, unsigned texture) {
  if (IsFlashPath(path)) {
    SetBackgroundTexture(texture);
  } else {
    LoadResources(path);
  }
}

void CGPUChromaKeyBlendFilter::SetBackgroundTexture(unsigned texture) {
  m_background = Background::kTexture;
  m_backgroundTexture = texture;
  ApplyBackground();
}

void CGPUChromaKeyBlendFilter::LoadResources(const std::string& path) {
  m_background = Background::kPicture;
  m_backgroundPath = path;
  ApplyBackground();
  if (!m_hasBackground) LOGE("chroma-key background cannot be loaded: \"%s\"", path.c_str());
}

void CGPUChromaKeyBlendFilter::ApplyBackground() {
  switch (m_background) {
    case Background::kNone:
      m_hasBackground = false;
      break;
    case Background::kTexture:
      SetTexture("inputImageTexture2", m_backgroundTexture);
      m_hasBackground = m_backgroundTexture != 0;
      break;
    case Background::kPicture: {
      SetInputImages(m_backgroundPath, "", "", "", "");
      std::lock_guard<Utils::CCritSec> hold(m_lock);
      m_hasBackground = !m_backgroundPath.empty() && m_imageCache.count(m_backgroundPath) != 0;
      break;
    }
  }
}

bool CGPUChromaKeyBlendFilter::IsFlashPath(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  return dot != std::string::npos && name.compare(dot, std::string::npos, ".swf") == 0;
}
