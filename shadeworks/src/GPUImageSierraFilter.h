// The Sierra colour style: the Hudson arithmetic over "sierraVignette.png", "overlayMap.png" and
// "sierraMap.png" under the resource folder.
// Threads: as CGPUBase.
#pragma once

#include "src/CGPUStyleFilter.h"

class GPUImageSierraFilter : public CGPUStyleFilter {
 public:
  GPUImageSierraFilter();
};
