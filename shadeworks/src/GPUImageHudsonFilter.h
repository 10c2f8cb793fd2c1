// The Hudson colour style: the curves arithmetic over "hudsonBackground.png", "overlayMap.png" and
// "hudsonMap.png" under the resource folder.
// Threads: as CGPUBase.
#pragma once

#include "src/CGPUCurvesStyleFilter.h"

class GPUImageHudsonFilter : public CGPUCurvesStyleFilter {
 public:
  GPUImageHudsonFilter();
};
