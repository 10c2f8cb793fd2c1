// The lookup-table colour style. The lookup picture is 512 x 512: 8 x 8 tiles of 64 x 64, tile k
// (k = blue x 63) at column k mod 8 and row k / 8 counted from the texture's first row (the
// picture's bottom row), red across a tile and green up it. The two tiles around the blue value are
// mixed, and the result is mixed into the input by "intensity" (1).
// Threads: as CGPUBase.
#pragma once

#include "src/CGPUStyleFilter.h"

class CGPUImageLookupFilter : public CGPUStyleFilter {
 public:
  CGPUImageLookupFilter();
  // The resource path is the lookup picture itself.
  void Init() override;

 private:
  float m_intensity = 1.0f;
};
