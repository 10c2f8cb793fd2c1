/*
 * Mixes a colour with its grey by the saturation, in a fragment stage or through a 65536-entry
 * table indexed by grey and byte. BufferStage refills the table only after the saturation has
 * changed.
 */
#include "src/CGPUYuvSpaceFilter.h"

#include <cmath>

#include "src/BgrPixels.h"
#include "src/ColourStage.h"

namespace {

const char* const kYuvStage =
    "uniform float saturation;\n"
    "vec3 YuvStage(vec3 c) {\n"
    "  float grey = dot(c, vec3(0.2125, 0.7154, 0.0721));\n"
    "  return mix(vec3(grey), c, saturation);\n"
    "}\n";

}  // namespace

const char* CGPUYuvSpaceFilter::StageSource() { return kYuvStage; }

CGPUYuvSpaceFilter::CGPUYuvSpaceFilter() { m_fragmentSource = ColourStageFragment(kYuvStage, "YuvStage"); }

void CGPUYuvSpaceFilter::Init() {
  CGPUBase::Init();
  SetFloat("saturation", m_saturation);
}

void CGPUYuvSpaceFilter::SetSaturation(float value) {
  m_saturation = value;
  SetFloat("saturation", value);
}

// Written as a negated comparison, so a NaN saturation counts as active.
bool CGPUYuvSpaceFilter::IsActive() const { return !(std::fabs(m_saturation - 1.0f) < 1e-5f); }

void CGPUYuvSpaceFilter::ProcessBuffer(unsigned char* pixels, int width, int height) {
  ColourPixelStages stages;
  stages.saturation = &BufferStage();
  RunColourPixelPass(pixels, width, height, stages);
}

const SaturationPixelStage& CGPUYuvSpaceFilter::BufferStage() {
  // The mix of a grey and a byte, for every pair: the formula's doubles, truncated, once per value.
  if (m_mixTable.empty() || m_mixTableValue != m_saturation) {
    m_mixTable.resize(256 * 256);
    const double saturation = m_saturation;
    const double keep = 1.0 - saturation;
    for (int grey = 0; grey < 256; ++grey) {
      const double kept = grey * keep;
      // With saturation 2, grey 100 and byte 150, entry 100 * 256 + 150 = 25750 is computed from
      // 100 * -1 + 150 * 2 = 200.
      for (int i = 0; i < 256; ++i) m_mixTable[grey * 256 + i] = BgrPixels::TruncToByte(kept + i * saturation);
    }
    m_mixTableValue = m_saturation;
  }
  // The stage borrows the table, so it is usable only while this filter lives, and a later rebuild
  // changes what it reads.
  m_stage.mix = m_mixTable.data();
  return m_stage;
}
