// The lookup-table colour style. The lookup picture is 512 x 512: 8 x 8 tiles of 64 x 64, tile k
// (k = blue x 63) at column k mod 8 and row k / 8 counted from the texture's first row (the
// picture's bottom row), red across a tile and green up it. The two tiles around the blue value are
// mixed, and the result is mixed into the input by "intensity" (1). The buffer operation reads the
// same picture as a lattice of its texels with the intensity folded in (built again when either
// changes), so the two passes agree within rounding.
// Threads: as CGPUBase.
#pragma once

#include "src/CColourLattice.h"
#include "src/CGPUStyleFilter.h"

class CGPUImageLookupFilter : public CGPUStyleFilter {
 public:
  CGPUImageLookupFilter();
  // The resource path is the lookup picture itself.
  void Init() override;
  // How far the looked-up colour replaces the input (1 all the way, 0 not at all).
  void SetIntensity(float intensity);
  float GetIntensity() const { return m_intensity; }

 protected:
  void BuildBufferTables(const std::vector<BgrPicture>& pictures) override;
  void ReleaseBufferTables() override;
  void SetBufferStage(int width, int height, ColourPixelStages* stages) override;

 private:
  float m_intensity = 1.0f;
  BgrPicture m_table;
  CColourLattice m_lattice;
  float m_latticeIntensity = 1.0f;
};
