/*
 * Supplies the shader of a two-map colour style and the lookup tables that do the same work on a
 * pixel buffer. BuildBufferTables evaluates the shader's arithmetic for each pair of background
 * and pixel byte, and SetBufferStage hands the tables out with a background resampled to the
 * frame's size. The tables must be built before a stage is set.
 */
#include "src/CGPUCurvesStyleFilter.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kCurvesFragment =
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

}  // namespace

CGPUCurvesStyleFilter::CGPUCurvesStyleFilter(std::vector<std::string> pictureNames)
    : CGPUStyleFilter(kCurvesFragment, std::move(pictureNames)) {}

// Reads pictures 0 to 2 without a check, so the caller must pass at least three.
void CGPUCurvesStyleFilter::BuildBufferTables(const std::vector<BgrPicture>& pictures) {
  m_background = pictures[0];
  const BgrPicture& overlay = pictures[1];
  const BgrPicture& map = pictures[2];
  // The same row coordinates as in the shader; the two must change together.
  const double rows[3] = {0.16666, 0.5, 0.83333};  // red, green, blue
  for (std::vector<uint8_t>& table : m_tables) table.assign(256 * 256, 0);
  for (int background = 0; background < 256; ++background) {
    for (int value = 0; value < 256; ++value) {
      // One overlay sample serves the three channels, each of which reads its own component.
      double overlaid[3];
      SampleLinear(overlay, background / 255.0, value / 255.0, overlaid);
      for (int channel = 0; channel < 3; ++channel) {
        double mapped[3];
        SampleLinear(map, overlaid[channel], rows[channel], mapped);
        // Rounds to the nearest byte, as 0.5 becomes 127.5 and then 128; the clamp keeps the cast
        // within 0 to 255.
        const long byte = std::lround(std::clamp(mapped[channel], 0.0, 1.0) * 255.0);
        // Channels run red, green, blue but the tables blue, green, red, hence 2 - channel.
        // Background 2 with value 10 lands at 2 * 256 + 10 = 522.
        m_tables[2 - channel][static_cast<size_t>(background) * 256 + static_cast<size_t>(value)] =
            static_cast<uint8_t>(byte);
      }
    }
  }
  // Forgetting the size makes the next SetBufferStage resample the new background even when the
  // frame's size is unchanged.
  m_place.clear();
  m_placeWidth = m_placeHeight = 0;
}

void CGPUCurvesStyleFilter::ReleaseBufferTables() {
  m_background = BgrPicture();
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  for (std::vector<uint8_t>& table : m_tables) std::vector<uint8_t>().swap(table);
  std::vector<uint8_t>().swap(m_place);
  m_placeWidth = m_placeHeight = 0;
}

// The stage receives bare pointers into this filter's vectors; they hold only until the tables are
// rebuilt or released, or the size changes.
void CGPUCurvesStyleFilter::SetBufferStage(int width, int height, ColourPixelStages* stages) {
  if (width != m_placeWidth || height != m_placeHeight) {
    ResampleLinear(m_background, width, height, &m_place);
    m_placeWidth = width;
    m_placeHeight = height;
  }
  for (int k = 0; k < 3; ++k) stages->curves.tables[k] = m_tables[k].data();
  stages->curves.background = m_place.data();
}
