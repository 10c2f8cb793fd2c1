// The RGB, YIQ and saturation adjustments in one pass: each active one in that order, every colour
// between two of them kept as an 8-bit frame buffer between two passes would keep it (clamped and
// rounded), so the picture equals what the three separate filters draw one after another. Its
// values are the three filters' own, read at each draw.
// Threads: as CGPUBase; the three filters belong to the same thread and outlive this one.
#pragma once

#include "src/CGPUBase.h"

class CGPURgbSpaceFilter;
class CGPUYiqSpaceFilter;
class CGPUYuvSpaceFilter;

class CGPUColourMapFilter : public CGPUBase {
 public:
  CGPUColourMapFilter(const CGPURgbSpaceFilter& rgb, const CGPUYiqSpaceFilter& yiq, const CGPUYuvSpaceFilter& yuv);

  // Whether any of the three changes the picture.
  bool IsActive() const;
  // Takes the three filters' values, then draws.
  void Draw(unsigned texture, bool blend) override;

 private:
  const CGPURgbSpaceFilter& m_rgb;
  const CGPUYiqSpaceFilter& m_yiq;
  const CGPUYuvSpaceFilter& m_yuv;
};
