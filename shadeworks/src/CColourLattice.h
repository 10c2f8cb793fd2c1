// A colour map of the buffer path that depends on the pixel alone (a lookup-table style, the
// Valencia style), kept as 64 x 64 x 64 nodes and read by tetrahedral interpolation in fixed point:
// of the eight nodes around the pixel's colour, the four along the path that steps first along the
// axis where the colour lies furthest into its cell, weighted by the differences of the three
// fractions (each in 256ths). A node holds its three channels in 21-bit lanes of one 64-bit word
// (each the channel in half steps, 0..510), so the blend is four multiply-adds of whole words and no
// lane overflows. Node i of an axis stands for the value i / 63, which is where a lookup picture's
// texels lie; between them, four nodes differ from the sampler's eight by far less than a byte step
// for any smooth table, at half the work.
//
// Threads: Build on one thread; Apply from any thread while no Build runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

class CColourLattice {
 public:
  static constexpr int kNodes = 64;

  // Every node from colour(in, out): in holds red, green and blue in 0..1, out takes the same (its
  // values are clamped to 0..1).
  void Build(const std::function<void(const double in[3], double out[3])>& colour);
  void Clear() {
    std::vector<uint64_t>().swap(m_nodes);
    std::vector<uint16_t>().swap(m_greyNodes);
  }
  bool Empty() const { return m_nodes.empty(); }

  // The tables' addresses, for a loop over a picture to keep in registers (its stores of bytes
  // could otherwise change the lattice's own fields, as far as the compiler knows).
  struct View {
    const uint64_t* nodes;
    const uint32_t (*axis)[256];
    // Where every node is grey (a black-and-white map), each node's one value, a quarter of the
    // words' size, so more of it stays in the cache; otherwise null.
    const uint16_t* greyNodes;

    // The blend of the pixel whose bytes are blue, green, red: its lanes hold each channel of the map
    // times 512, rounded, for Byte to read.
    [[gnu::always_inline]] uint64_t Blend(unsigned blue, unsigned green, unsigned red) const {
      const uint32_t er = axis[2][red], eg = axis[1][green], eb = axis[0][blue];
      const uint32_t fr = er & kWeightMask, fg = eg & kWeightMask, fb = eb & kWeightMask;
      const uint64_t* n = nodes + (er >> kWeightBits) + (eg >> kWeightBits) + (eb >> kWeightBits);
      const Path& path = kPaths[(fr >= fg) << 2 | (fg >= fb) << 1 | (fr >= fb)];
      const uint32_t most = std::max(fr, std::max(fg, fb)), least = std::min(fr, std::min(fg, fb));
      const uint32_t middle = fr + fg + fb - most - least;
      return n[0] * (256 - most) + n[path.second] * (most - middle) + n[path.third] * (middle - least) +
             n[kFar] * least + kRound;
    }

    // The blends of count pixels of a row (three bytes each, blue, green, red) into words, by the
    // fastest form this processor runs; the plain form one pixel at a time, and the vector form
    // eight at a time (only where HasVectorForm), which gives the same words.
    void BlendRow(const uint8_t* bgr, int count, uint64_t* words) const;
    void BlendRowPlain(const uint8_t* bgr, int count, uint64_t* words) const;
    void BlendRowVector(const uint8_t* bgr, int count, uint64_t* words) const;
    // Only with greyNodes: the byte each of the blend's three channels gives, for count pixels, by
    // the fastest form this processor runs.
    void GreyRow(const uint8_t* bgr, int count, uint32_t* greys) const;
    void GreyRowVector(const uint8_t* bgr, int count, uint32_t* greys) const;
  };
  View GetView() const { return {m_nodes.data(), m_axis, m_greyNodes.empty() ? nullptr : m_greyNodes.data()}; }

  static bool HasVectorForm();
  // Channel k (blue, green, red) of a blend, as a byte.
  static uint8_t Byte(uint64_t blend, int k) { return static_cast<uint8_t>(blend >> (9 + 21 * k)); }

 private:
  static constexpr int kWeightBits = 9;
  static constexpr uint32_t kWeightMask = (1u << kWeightBits) - 1;
  static constexpr int kFar = 1 + kNodes + kNodes * kNodes;
  // Half of the blend's scale (2 x 256) in each lane, for rounding.
  static constexpr uint64_t kRound = 256ull | 256ull << 21 | 256ull << 42;
  static constexpr uint64_t kLaneMask = (1ull << 21) - 1;
  // For each order of the three fractions, the offsets of the path's second and third nodes: a step
  // along the axis of the largest, then along that of the middle one.
  struct Path {
    int second, third;
  };
  static const Path kPaths[8];
  // Eight pixels' cells for the vector forms.
  struct Cells;
  static void EightCells(const uint8_t* p, Cells& cells);

  std::vector<uint64_t> m_nodes;
  std::vector<uint16_t> m_greyNodes;
  // Per channel (blue, green, red) and byte: the node offset << 9 | the weight of the next node.
  uint32_t m_axis[3][256] = {};
};
