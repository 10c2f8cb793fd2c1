#include "GPUImageSierraFilter.h"

#include "GPUImageHudsonFilter.h"

GPUImageSierraFilter::GPUImageSierraFilter()
    : CGPUStyleFilter(GPUImageHudsonFilter::kFragmentShader,
                      {"sierraVignette.png", "overlayMap.png", "sierraMap.png"}) {}
