// The Valencia colour style: each channel through its row of the colour map ("valenciaMap.png",
// inputImageTexture2), a saturating colour matrix, then each channel through the gradient map
// ("valenciaGradientMap.png", inputImageTexture3) at the luma across and the channel up.
// Threads: as CGPUBase.
#pragma once

#include "src/CGPUStyleFilter.h"

class GPUImageValenciaFilter : public CGPUStyleFilter {
 public:
  GPUImageValenciaFilter();
};
