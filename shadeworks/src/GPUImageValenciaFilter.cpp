/*
 * The colour arithmetic stands here twice, as GLSL for textures and as C++ for the buffer path, so
 * a change to a constant in one must be made in the other. BuildBufferTables evaluates the C++
 * form into the lattice, and SetBufferStage then lends out the lattice's address. The filter keeps
 * ownership, so it must outlive any pass that uses those stages.
 */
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

void GPUImageValenciaFilter::BuildBufferTables(const std::vector<BgrPicture>& pictures) {
  // Relies on the pictures coming in the order the constructor names them.
  const BgrPicture& map = pictures[0];
  const BgrPicture& gradient = pictures[1];
  m_lattice.Build([&](const double in[3], double out[3]) {
    const double rows[3] = {0.1666666, 0.5, 0.8333333};
    double m[3];
    for (int k = 0; k < 3; ++k) {
      double sample[3];
      SampleLinear(map, in[k], rows[k], sample);
      // Each channel has its own row in the map, so of the three values sampled only channel k is
      // kept.
      m[k] = sample[k];
    }
    // The results can leave 0..1: m = (1, 0, 0) gives s = (1.1402, -0.0598, -0.061) and a luma of
    // about 0.3001, so the gradient lookup must accept coordinates beyond its edges.
    const double s[3] = {1.1402 * m[0] - 0.1174 * m[1] - 0.0228 * m[2], -0.0598 * m[0] + 1.0826 * m[1] - 0.0228 * m[2],
                         -0.061 * m[0] - 0.1186 * m[1] + 1.1772 * m[2]};
    const double luma = 0.3 * s[0] + 0.59 * s[1] + 0.11 * s[2];
    for (int k = 0; k < 3; ++k) {
      double sample[3];
      SampleLinear(gradient, luma, s[k], sample);
      out[k] = sample[k];
    }
  });
}

void GPUImageValenciaFilter::ReleaseBufferTables() { m_lattice.Clear(); }

void GPUImageValenciaFilter::SetBufferStage(int, int, ColourPixelStages* stages) { stages->lattice = &m_lattice; }
