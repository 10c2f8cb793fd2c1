// The Hudson colour style: each channel through the overlay map (inputImageTexture3), looked up at
// the background picture's channel (inputImageTexture2) across and the channel's value up; then
// through the channel's row of the colour map (inputImageTexture4). Pictures: "hudsonBackground.png",
// "overlayMap.png", "hudsonMap.png" under the resource folder.
// Threads: as CGPUBase.
#pragma once

#include "src/CGPUStyleFilter.h"

class GPUImageHudsonFilter : public CGPUStyleFilter {
 public:
  GPUImageHudsonFilter();

  // The arithmetic that the Sierra style shares.
  static const char* const kFragmentShader;
};
