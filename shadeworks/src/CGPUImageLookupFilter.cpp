/*
 * Recolours a picture through a table that is itself a picture. The GPU path samples the table for
 * each fragment; the main-memory path turns it into a lattice and hands that to the pixel pass.
 * The lattice is built on demand in SetBufferStage and emptied when the table picture is replaced
 * or released.
 */
#include "src/CGPUImageLookupFilter.h"

#include <cmath>

namespace {

// Red and green run from the centre of a tile's first texel to that of its last, 0.5 to 63.5, so
// linear filtering does not reach into the next tile. For blue 0.5, n is 31.5 and tiles 31 and 32
// are mixed half and half.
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

void CGPUImageLookupFilter::SetIntensity(float intensity) {
  m_intensity = intensity;
  SetFloat("intensity", intensity);
}

void CGPUImageLookupFilter::BuildBufferTables(const std::vector<BgrPicture>& pictures) {
  m_table = pictures[0];
  m_lattice.Clear();
}

void CGPUImageLookupFilter::ReleaseBufferTables() {
  m_table = BgrPicture();
  m_lattice.Clear();
}

void CGPUImageLookupFilter::SetBufferStage(int, int, ColourPixelStages* stages) {
  if (m_lattice.Empty() || m_latticeIntensity != m_intensity) {
    const double intensity = m_intensity;
    // Node (r, g, b) is the texel the fragment stage samples in tile b x 63, where its two tiles
    // are the same one; mixed with the node's own colour by the intensity.
    m_lattice.Build([&](const double in[3], double out[3]) {
      // Rounding absorbs floating-point error in b x 63, which floor could turn into the tile
      // before.
      const double tile = std::round(in[2] * 63.0);
      const double column = std::fmod(tile, 8.0), row = std::floor(tile / 8.0);
      double looked[3];
      SampleLinear(m_table, column * 0.125 + 0.5 / 512.0 + (0.125 - 1.0 / 512.0) * in[0],
                   row * 0.125 + 0.5 / 512.0 + (0.125 - 1.0 / 512.0) * in[1], looked);
      for (int k = 0; k < 3; ++k) out[k] = in[k] + (looked[k] - in[k]) * intensity;
    });
    m_latticeIntensity = m_intensity;
  }
  // The stage only points at the member, so this filter must outlive the pass.
  stages->lattice = &m_lattice;
}
