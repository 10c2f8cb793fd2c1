#include "src/GPUImageSierraFilter.h"

#include "src/GPUImageHudsonFilter.h"

GPUImageSierraFilter::GPUImageSierraFilter()
    : CGPUStyleFilter(GPUImageHudsonFilter::kFragmentShader,
                      {"sierraVignette.png", "overlayMap.png", "sierraMap.png"}) {}
