// The colour adjustment in YIQ: hue turns the chroma (I, Q) by -hue radians, tint shifts Q, and
// temperature mixes the colour towards its overlay with a warm colour. The buffer operation does the
// same arithmetic in fixed point on bytes and agrees with the texture pass within rounding.
// Threads: as CGPUBase.
#pragma once

#include "src/CGPUBase.h"
#include "src/ColourPixelPass.h"

class CGPUYiqSpaceFilter : public CGPUBase {
 public:
  CGPUYiqSpaceFilter();
  // The GLSL of the filter's colour map as a function of an RGB colour, with its uniforms (the
  // fused colour-map filter strings the three together).
  static const char* StageSource();

  void Init() override;
  void ProcessBuffer(unsigned char* pixels, int width, int height) override;
  // The buffer operation's per-pixel stage for the current values.
  const YiqPixelStage& BufferStage();
  // Whether the buffer operation works on each channel alone: without hue and tint, the conversion
  // to YIQ and back is the identity within 0.11 of a byte unit (and Q keeps within its bounds within
  // 0.1), so only the temperature's mix is left.
  bool PerChannel() const;
  // That operation as a byte table per channel (blue, green, red); then first[k], when given, is
  // applied before it, as one table.
  void ChannelTables(uint8_t tables[3][256], const uint8_t (*first)[256] = nullptr) const;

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
  YiqPixelStage m_stage;
  bool m_stageBuilt = false;
  float m_stageValues[3] = {0.0f, 0.0f, 0.0f};
};
