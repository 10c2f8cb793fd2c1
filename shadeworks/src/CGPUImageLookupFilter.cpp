#include "src/CGPUImageLookupFilter.h"

namespace {

const char* const kLookupFragment =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform float intensity;\n"
    "out vec4 fragColor;\n"
    "vec2 TilePosition(float tile, vec3 c) {\n"
    "  float column = mod(tile, 8.0);\n"
    "  float row = floor(tile / 8.0);\n"
    "  return vec2(column * 0.125 + 0.5 / 512.0 + (0.125 - 1.0 / 512.0) * c.r,\n"
    "              row * 0.125 + 0.5 / 512.0 + (0.125 - 1.0 / 512.0) * c.g);\n"
    "}\n"
    "void main() {\n"
    "  vec4 c = texture(inputImageTexture, textureCoordinate);\n"
    "  float n = c.b * 63.0;\n"
    "  vec4 low = texture(inputImageTexture2, TilePosition(floor(n), c.rgb));\n"
    "  vec4 high = texture(inputImageTexture2, TilePosition(ceil(n), c.rgb));\n"
    "  vec4 looked = mix(low, high, fract(n));\n"
    "  fragColor = mix(c, vec4(looked.rgb, c.a), intensity);\n"
    "}\n";

}  // namespace

CGPUImageLookupFilter::CGPUImageLookupFilter() : CGPUStyleFilter(kLookupFragment, {""}) {}

void CGPUImageLookupFilter::Init() {
  CGPUStyleFilter::Init();
  SetFloat("intensity", m_intensity);
}
