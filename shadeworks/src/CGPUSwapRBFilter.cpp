/*
 * The shader reads each texel through a .bgra swizzle and the buffer pass swaps bytes 0 and 2 in
 * place, so green keeps its position and a second buffer pass restores the picture.
 */
#include "src/CGPUSwapRBFilter.h"

#include <utility>

#include "src/BgrPixels.h"

namespace {

const char* const kSwapFragment =
    "#version 330 core\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "  fragColor = texture(inputImageTexture, textureCoordinate).bgra;\n"
    "}\n";

}  // namespace

CGPUSwapRBFilter::CGPUSwapRBFilter() { m_fragmentSource = kSwapFragment; }

void CGPUSwapRBFilter::ProcessBuffer(unsigned char* pixels, int width, int height) {
  BgrPixels::ForEachPixel(pixels, width, height, [](unsigned char* p) { std::swap(p[0], p[2]); });
}
