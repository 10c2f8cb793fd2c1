// The kit's pictures and the image operations it applies while rendering. A picture is four bytes a
// pixel (red, green, blue, alpha), rows of width x 4 bytes. Frames come bottom-up (row 0 is the
// bottom row, as in GL textures and bottom-up DIBs); coordinates below are measured from the top
// left, y growing downwards, and every operation clips to the frame.
// Threads: plain functions on the caller's pictures.
#pragma once

#include <cstdint>
#include <vector>

namespace nama {

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// Rectangle in frame coordinates (from the top left): left, top, width, height.
struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Skin smoothing: a box blur of the given radius in pixels, horizontally then vertically (radius 0
// leaves the frame as it is).
void Smooth(RgbaPicture& frame, int radius);
// Whitening: a brighter tone curve on red, green and blue (level 0 leaves the frame as it is).
void Whiten(RgbaPicture& frame, double level);
// Rosiness: a warmer tone, more red and less blue (level 0 leaves the frame as it is).
void Warm(RgbaPicture& frame, double level);
// Mixes each pixel with its grey by amount (0 to 1).
void Desaturate(RgbaPicture& frame, double amount);
// A straight line per channel, value x scale + offset (red, green, blue), mixed with the pixel by
// amount (0 to 1).
void Tone(RgbaPicture& frame, const double (&scale)[3], const double (&offset)[3], double amount);
// Draws a picture stored top row first over the box of the frame (nearest sampling), each pixel
// mixed by its alpha times opacity.
void DrawOver(RgbaPicture& frame, const RgbaPicture& topDown, const Box& box, double opacity);
// Mixes a colour into the box by alpha (0 to 1).
void BlendBox(RgbaPicture& frame, const Box& box, const uint8_t rgb[3], double alpha);

}  // namespace nama
