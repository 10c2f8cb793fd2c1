// The Sierra colour style: the curves arithmetic over "sierraVignette.png", "overlayMap.png" and
// "sierraMap.png" under the resource folder.
// Threads: as CGPUBase.
#pragma once

#include "src/CGPUCurvesStyleFilter.h"

class GPUImageSierraFilter : public CGPUCurvesStyleFilter {
 public:
  GPUImageSierraFilter();
};
