/*
 * Only names the three pictures; the drawing is inherited.
 */
#include "src/GPUImageHudsonFilter.h"

GPUImageHudsonFilter::GPUImageHudsonFilter()
    : CGPUCurvesStyleFilter({"hudsonBackground.png", "overlayMap.png", "hudsonMap.png"}) {}
