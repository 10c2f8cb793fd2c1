#include "src/CColourLattice.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRed = 1, kGreen = CColourLattice::kNodes, kBlue = CColourLattice::kNodes * CColourLattice::kNodes;

}  // namespace

// Index: (red >= green) << 2 | (green >= blue) << 1 | (red >= blue); 1 and 6 cannot happen.
const CColourLattice::Path CColourLattice::kPaths[8] = {
    {kBlue, kBlue + kGreen},   // blue > green > red
    {kRed, kRed + kGreen},     // (none)
    {kGreen, kGreen + kBlue},  // green >= blue > red
    {kGreen, kGreen + kRed},   // green > red >= blue
    {kBlue, kBlue + kRed},     // blue > red >= green
    {kRed, kRed + kBlue},      // red >= blue > green
    {kRed, kRed + kGreen},     // (none)
    {kRed, kRed + kGreen},     // red >= green >= blue
};

void CColourLattice::Build(const std::function<void(const double in[3], double out[3])>& colour) {
  m_nodes.assign(static_cast<size_t>(kNodes) * kNodes * kNodes, 0);
  for (int b = 0; b < kNodes; ++b) {
    for (int g = 0; g < kNodes; ++g) {
      for (int r = 0; r < kNodes; ++r) {
        const double in[3] = {r / (kNodes - 1.0), g / (kNodes - 1.0), b / (kNodes - 1.0)};
        double out[3] = {0, 0, 0};
        colour(in, out);
        uint64_t node = 0;
        // Lanes: blue, green, red, as the bytes of a pixel.
        for (int k = 0; k < 3; ++k) {
          const double value = std::clamp(out[2 - k], 0.0, 1.0) * 510.0;
          node |= static_cast<uint64_t>(std::lround(value)) << (21 * k);
        }
        m_nodes[(static_cast<size_t>(b) * kNodes + g) * kNodes + r] = node;
      }
    }
  }
  // Byte v lies at v x 63 / 255 along its axis: between node i and i + 1 with the next node's weight
  // rounded to 256ths. The last byte takes node 62 at full weight, so no read passes the end.
  const uint32_t strides[3] = {kBlue, kGreen, kRed};
  for (int k = 0; k < 3; ++k) {
    for (int v = 0; v < 256; ++v) {
      const int position = v * (kNodes - 1);
      int index = position / 255;
      int weight = ((position % 255) * 256 + 127) / 255;
      if (index >= kNodes - 1) {
        index = kNodes - 2;
        weight = 256;
      }
      m_axis[k][v] = (static_cast<uint32_t>(index) * strides[k]) << kWeightBits | static_cast<uint32_t>(weight);
    }
  }
}
