// The slim warp: rescales a picture to the target size while making its middle narrower. Mode 0
// (squeeze) crops the picture, centred, to the aspect of a target (100 + level / 4) % as wide and
// stretches that into the real target; mode 1 (strips) cuts the width into eight strips and draws
// the middle ones narrower, cropping the height to keep the overall aspect. On a texture it draws
// through the combiner's alpha program (alpha 1, no blending); on a 24-bit picture in main memory
// it rescales with bicubic swscale.
//
// The level is kept within 0 .. kMaxLevel, so that no crop is ever empty, negative or larger than
// the picture.
//
// Threads: Init, Uninit and DrawSlim on the thread whose GL context is current; the buffer
// operations need no context. One thread at a time (no lock of its own). When Uninit returns the
// program and the quad are gone; the destructor also frees the swscale contexts.
#pragma once

#include <array>

#include "src/CBgrScaler.h"
#include "src/CGPUCombiner.h"

class CGPUSlimFilter : public CGPUCombiner {
 public:
  static constexpr int kMaxLevel = 100;
  static constexpr int kStripCount = 8;

  // The centred part of a w x h source that mode 0 uses: all of it, or fewer columns, or fewer rows.
  struct SqueezeCrop {
    int columns;
    int rows;
  };
  // Mode 1's strips: weights and drawn widths (source pixels), their running offsets and sum.
  struct StripLayout {
    std::array<int, kStripCount> weights;
    std::array<int, kStripCount> widths;
    std::array<int, kStripCount + 1> offsets;
    int total;
  };

  CGPUSlimFilter() = default;

  // 0 squeeze, 1 strips; any other mode draws and warps nothing.
  void SetMode(int mode) { m_mode = mode; }
  int GetMode() const { return m_mode; }
  // Clamped to 0 .. kMaxLevel.
  void SetLevel(int level);
  int GetLevel() const { return m_level; }
  void SetSourceSize(int width, int height);

  // Draws texture (of the source size last set) over the bound target of dstWidth x dstHeight.
  void DrawSlim(unsigned texture, int dstWidth, int dstHeight);
  // Warps the w x h picture src into the dstWidth x dstHeight picture dst (rows padded to four
  // bytes; src is read only inside its w x h rows). 0 done, 1 not done (a source narrower than the
  // eight strips, or no scaler could be made), -1 bad arguments or mode.
  int WarpBuffer(const unsigned char* src, int w, int h, unsigned char* dst, int dstWidth, int dstHeight);
  // Rescales the whole of src into dst with a context kept between calls; false, with dst
  // untouched, when no scaler can be made.
  bool Rescale(const unsigned char* src, int w, int h, unsigned char* dst, int dstWidth, int dstHeight);

  static SqueezeCrop ComputeSqueezeCrop(int level, int w, int h, int dstWidth, int dstHeight);
  // total is 0 for a source narrower than eight pixels.
  static StripLayout ComputeStrips(int level, int w);

 private:
  void SetQuad(float x0, float x1, float s0, float s1, float t0, float t1);

  int m_mode = 0;
  int m_level = 1;
  int m_srcWidth = 0;
  int m_srcHeight = 0;
  CBgrScaler m_rescaler;
  std::array<CBgrScaler, kStripCount> m_stripScalers;
};
