// The arithmetic of the Hudson and Sierra colour styles: each channel through the overlay map
// (inputImageTexture3), looked up at the background picture's channel (inputImageTexture2, at the
// pixel's place) across and the channel's value up; then through the channel's row of the colour
// map (inputImageTexture4). Pictures in that order: background, overlay map, colour map.
//
// The buffer operation folds both maps into one table per channel from (background byte, pixel
// byte) to the result, and keeps the background stretched over the frame's size, so a pixel costs
// three table reads.
// Threads: as CGPUBase.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/CGPUStyleFilter.h"

class CGPUCurvesStyleFilter : public CGPUStyleFilter {
 public:
  explicit CGPUCurvesStyleFilter(std::vector<std::string> pictureNames);

 protected:
  void BuildBufferTables(const std::vector<BgrPicture>& pictures) override;
  void ReleaseBufferTables() override;
  void SetBufferStage(int width, int height, ColourPixelStages* stages) override;

 private:
  BgrPicture m_background;
  std::vector<uint8_t> m_tables[3];  // blue, green, red: [background byte x 256 + pixel byte]
  std::vector<uint8_t> m_place;      // the background over the frame, for the size below
  int m_placeWidth = 0;
  int m_placeHeight = 0;
};
