// The colour adjustment in RGB: per-channel offsets, contrast about mid-grey, luminance and gamma.
// Texture pass order: offsets, contrast, luminance, gamma. The buffer operation adds luminance with
// the offsets, before the contrast, so the two paths differ when both contrast and luminance are
// set; otherwise they agree within rounding.
// Threads: as CGPUBase (setters, Init, drawing and the buffer operation on one thread).
#pragma once

#include <cstdint>

#include "src/CGPUBase.h"

class CGPURgbSpaceFilter : public CGPUBase {
 public:
  CGPURgbSpaceFilter();
  // The GLSL of the filter's colour map as a function of an RGB colour, with its uniforms (the
  // fused colour-map filter strings the three together).
  static const char* StageSource();

  void Init() override;
  void ProcessBuffer(unsigned char* pixels, int width, int height) override;
  // The buffer operation as one byte table per channel (blue, green, red): offsets, contrast and
  // gamma folded together, so a following operation can apply them in its own pass.
  void BufferTables(uint8_t tables[3][256]);

  void SetRed(float value);
  void SetGreen(float value);
  void SetBlue(float value);
  void SetContrast(float value);
  void SetLuminance(float value);
  void SetGamma(float value);
  // False when every value is neutral (within 1e-7).
  bool IsActive() const;

  float GetRed() const { return m_red; }
  float GetGreen() const { return m_green; }
  float GetBlue() const { return m_blue; }
  float GetContrast() const { return m_contrast; }
  float GetLuminance() const { return m_luminance; }
  float GetGamma() const { return m_gamma; }

 private:
  float m_red = 0.0f;
  float m_green = 0.0f;
  float m_blue = 0.0f;
  float m_contrast = 1.0f;
  float m_luminance = 0.0f;
  float m_gamma = 1.0f;
  // Byte tables of the buffer operation and the values they were built for.
  uint8_t m_contrastTable[256] = {};
  uint8_t m_gammaTable[256] = {};
  bool m_contrastTableBuilt = false;
  bool m_gammaTableBuilt = false;
  float m_contrastTableValue = 1.0f;
  float m_gammaTableValue = 1.0f;
};
