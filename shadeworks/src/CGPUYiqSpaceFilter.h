// The colour adjustment in YIQ: hue turns the chroma (I, Q) by -hue radians, tint shifts Q, and
// temperature mixes the colour towards its overlay with a warm colour. Texture pass only.
// Threads: as CGPUBase.
#pragma once

#include "src/CGPUBase.h"

class CGPUYiqSpaceFilter : public CGPUBase {
 public:
  CGPUYiqSpaceFilter();
  // The GLSL of the filter's colour map as a function of an RGB colour, with its uniforms (the
  // fused colour-map filter strings the three together).
  static const char* StageSource();

  void Init() override;

  void SetHue(float radians);
  // Stores (kelvin - 5000) x 0.0004 below 5000 K, (kelvin - 5000) x 0.00006 from 5000 K up.
  void SetTemperature(float kelvin);
  // Stores value / 100.
  void SetTint(float value);
  // Whether any of hue, temperature and tint is not 0: each changes the picture on its own.
  bool IsActive() const;

  float GetHue() const { return m_hue; }
  float GetTemperature() const { return m_temperature; }
  float GetTint() const { return m_tint; }

 private:
  float m_hue = 0.0f;
  float m_temperature = 0.0f;
  float m_tint = 0.0f;
};
