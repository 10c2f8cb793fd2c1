// The Valencia colour style: each channel through its row of the colour map ("valenciaMap.png",
// inputImageTexture2), a saturating colour matrix, then each channel through the gradient map
// ("valenciaGradientMap.png", inputImageTexture3) at the luma across and the channel up. The
// buffer operation reads the same arithmetic, done once per node, from a lattice.
// Threads: as CGPUBase.
#pragma once

#include "src/CColourLattice.h"
#include "src/CGPUStyleFilter.h"

class GPUImageValenciaFilter : public CGPUStyleFilter {
 public:
  GPUImageValenciaFilter();

 protected:
  void BuildBufferTables(const std::vector<BgrPicture>& pictures) override;
  void ReleaseBufferTables() override;
  void SetBufferStage(int width, int height, ColourPixelStages* stages) override;

 private:
  CColourLattice m_lattice;
};
