#include "src/GPUImageHudsonFilter.h"

const char* const GPUImageHudsonFilter::kFragmentShader =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform sampler2D inputImageTexture3;\n"
    "uniform sampler2D inputImageTexture4;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  vec4 c = texture(inputImageTexture, textureCoordinate);\n"
    "  vec3 bb = texture(inputImageTexture2, textureCoordinate).rgb;\n"
    "  vec3 o = vec3(texture(inputImageTexture3, vec2(bb.r, c.r)).r,\n"
    "                texture(inputImageTexture3, vec2(bb.g, c.g)).g,\n"
    "                texture(inputImageTexture3, vec2(bb.b, c.b)).b);\n"
    "  fragColor = vec4(texture(inputImageTexture4, vec2(o.r, 0.16666)).r,\n"
    "                   texture(inputImageTexture4, vec2(o.g, 0.5)).g,\n"
    "                   texture(inputImageTexture4, vec2(o.b, 0.83333)).b, 1.0);\n"
    "}\n";

GPUImageHudsonFilter::GPUImageHudsonFilter()
    : CGPUStyleFilter(kFragmentShader, {"hudsonBackground.png", "overlayMap.png", "hudsonMap.png"}) {}
