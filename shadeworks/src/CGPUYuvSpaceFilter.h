// The saturation adjustment: the colour mixed away from its grey by "saturation" (0 grey, 1 as it
// is, 2 twice as far from grey). The texture pass and the buffer operation use the same weights
// per colour (red 0.2125, green 0.7154, blue 0.0721) and agree within rounding.
// Threads: as CGPUBase.
#pragma once

#include <cstdint>
#include <vector>

#include "src/CGPUBase.h"
#include "src/ColourPixelPass.h"

class CGPUYuvSpaceFilter : public CGPUBase {
 public:
  CGPUYuvSpaceFilter();
  // The GLSL of the filter's colour map as a function of an RGB colour, with its uniforms (the
  // fused colour-map filter strings the three together).
  static const char* StageSource();

  void Init() override;
  void ProcessBuffer(unsigned char* pixels, int width, int height) override;
  // The buffer operation's per-pixel stage for the current value.
  const SaturationPixelStage& BufferStage();

  void SetSaturation(float value);
  // Whether saturation is 1e-5 or more away from 1.
  bool IsActive() const;
  float GetSaturation() const { return m_saturation; }

 private:
  float m_saturation = 1.0f;
  // The buffer operation's grey-and-byte mix table and the value it was built for.
  std::vector<uint8_t> m_mixTable;
  float m_mixTableValue = 1.0f;
  SaturationPixelStage m_stage;
};
