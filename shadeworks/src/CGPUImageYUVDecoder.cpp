#include "src/CGPUImageYUVDecoder.h"

#include <string>

namespace {

// Each pixel's own texel holds Y and one chroma value: U at even columns, V at odd ones; the other
// chroma value is in the neighbouring texel of the pair, read at that texel's centre so the linear
// filter of the texture does not mix it with its neighbour.
const char* const kPackedFragmentShader =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform float imageWidth;\n"
    "uniform float imageHeight;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  float x = floor(textureCoordinate.x * imageWidth);\n"
    "  vec2 own = texture(inputImageTexture, textureCoordinate).rg;\n"
    "  float u;\n"
    "  float v;\n"
    "  if (mod(x, 2.0) < 0.5) {\n"
    "    u = own.g;\n"
    "    v = texture(inputImageTexture, vec2((x + 1.5) / imageWidth, textureCoordinate.y)).g;\n"
    "  } else {\n"
    "    u = texture(inputImageTexture, vec2((x - 0.5) / imageWidth, textureCoordinate.y)).g;\n"
    "    v = own.g;\n"
    "  }\n"
    "  float y = own.r;\n"
    "  u -= 0.5;\n"
    "  v -= 0.5;\n"
    "  fragColor = vec4(y + 1.403 * v, y - 0.344 * u - 0.714 * v, y + 1.770 * u, 1.0);\n"
    "}\n";

const char* const kPlanarFragmentShader =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform sampler2D inputImageTexture3;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  float y = texture(inputImageTexture, textureCoordinate).r;\n"
    "  float u = texture(inputImageTexture2, textureCoordinate).r - 0.5;\n"
    "  float v = texture(inputImageTexture3, textureCoordinate).r - 0.5;\n"
    "  fragColor = vec4(y + 1.403 * v, y - 0.344 * u - 0.714 * v, y + 1.770 * u, 1.0);\n"
    "}\n";

}  // namespace

CGPUImageYUVDecoder::CGPUImageYUVDecoder(unsigned layout) : m_layout(layout), m_singleTexture(layout == 0) {
  m_fragmentSource = m_singleTexture ? kPackedFragmentShader : kPlanarFragmentShader;
}

void CGPUImageYUVDecoder::Init() {
  CGPUBase::Init();
  ApplySize();
}

void CGPUImageYUVDecoder::SetSize(int width, int height) {
  CGPUBase::SetSize(width, height);
  ApplySize();
}

void CGPUImageYUVDecoder::ApplySize() {
  if (!m_singleTexture) return;
  SetFloat("imageWidth", static_cast<float>(m_width));
  SetFloat("imageHeight", static_cast<float>(m_height));
}

void CGPUImageYUVDecoder::DrawTextures(const unsigned* textures, int count, bool blend) {
  if (count <= 0 || !textures) return;
  // Uninit (the processor's) drops the program; build it again rather than draw with none.
  if (!m_shader) Init();
  for (int i = 1; i < count; ++i) SetTexture("inputImageTexture" + std::to_string(i + 1), textures[i]);
  CGPUBase::Draw(textures[0], blend);
}
