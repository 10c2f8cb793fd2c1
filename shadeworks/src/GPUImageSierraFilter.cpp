/*
 * Only names the three pictures; the drawing is inherited.
 */
#include "src/GPUImageSierraFilter.h"

GPUImageSierraFilter::GPUImageSierraFilter()
    : CGPUCurvesStyleFilter({"sierraVignette.png", "overlayMap.png", "sierraMap.png"}) {}
