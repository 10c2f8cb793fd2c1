#include "src/GPUImageValenciaFilter.h"

namespace {

const char* const kValenciaFragment =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform sampler2D inputImageTexture3;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec4 c = texture(inputImageTexture, textureCoordinate);\n"
    "  vec3 m = vec3(texture(inputImageTexture2, vec2(c.r, 0.1666666)).r,\n"
    "                texture(inputImageTexture2, vec2(c.g, 0.5)).g,\n"
    "                texture(inputImageTexture2, vec2(c.b, 0.8333333)).b);\n"
    "  vec3 s = vec3(dot(vec3(1.1402, -0.1174, -0.0228), m),\n"
    "                dot(vec3(-0.0598, 1.0826, -0.0228), m),\n"
    "                dot(vec3(-0.061, -0.1186, 1.1772), m));\n"
    "  float luma = dot(vec3(0.3, 0.59, 0.11), s);\n"
    "  fragColor = vec4(texture(inputImageTexture3, vec2(luma, s.r)).r,\n"
    "                   texture(inputImageTexture3, vec2(luma, s.g)).g,\n"
    "                   texture(inputImageTexture3, vec2(luma, s.b)).b, 1.0);\n"
    "}\n";

}  // namespace

GPUImageValenciaFilter::GPUImageValenciaFilter()
    : CGPUStyleFilter(kValenciaFragment, {"valenciaMap.png", "valenciaGradientMap.png"}) {}
