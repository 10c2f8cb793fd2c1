// The kit's pictures and the image operations it applies while rendering. A picture is four bytes a
// pixel, rows of width x 4 bytes. Frames come bottom-up (row 0 is the bottom row, as in GL textures
// and bottom-up DIBs); coordinates below are measured from the top left, y growing downwards, and
// every operation clips to the frame.
// Threads: plain functions on the caller's pictures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nama {

// A picture the kit owns (item pictures and textures): red, green, blue, alpha.
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
};

// A frame drawn on in place, in the caller's memory. blueFirst: bytes blue, green, red, alpha (the
// kit's output format 0); otherwise red, green, blue, alpha.
struct Frame {
  uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  bool blueFirst = false;
};

inline Frame FrameOf(RgbaPicture& picture) {
  return Frame{picture.pixels.data(), picture.width, picture.height, false};
}

// Rectangle in frame coordinates (from the top left): left, top, width, height.
struct Box {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The per-pixel colour operations of a render, gathered and then run in one pass over the frame.
// Byte tables that follow each other are merged into one (a table of a table), so whitening, warming
// and a filter's tone cost one lookup per channel together.
class ColourSteps {
 public:
  ColourSteps();
  // Whitening: a brighter tone curve on red, green and blue (level 0 adds nothing).
  void Whiten(double level);
  // Rosiness: a warmer tone, more red and less blue (level 0 adds nothing).
  void Warm(double level);
  // Mixes each pixel with its grey by amount (0 to 1).
  void Desaturate(double amount);
  // A straight line per channel, value x scale + offset (red, green, blue), mixed with the pixel by
  // amount (0 to 1).
  void Tone(const double (&scale)[3], const double (&offset)[3], double amount);
  // Runs the steps over the frame and leaves it in the given channel order (the order changes even
  // when there is no step).
  void Apply(Frame& frame, bool blueFirst) const;
  // The same over count pixels, from one channel order into another.
  void ApplyToPixels(uint8_t* pixels, size_t count, bool fromBlueFirst, bool blueFirst) const;

 private:
  struct Step {
    uint8_t table[3][256];  // red, green, blue
    double grey = 0;        // a grey step when above 0, else a table step
  };
  void AddTable(const uint8_t (&table)[3][256]);
  std::vector<Step> steps_;
};

// Puts blue where red is and red where blue is, in every pixel.
void SwapRedBlue(uint8_t* pixels, size_t count);

// Draws a picture stored top row first over the box of the frame (nearest sampling), each pixel
// mixed by its alpha times opacity.
void DrawOver(const Frame& frame, const RgbaPicture& topDown, const Box& box, double opacity);
// Mixes a colour (red, green, blue) into the box by alpha (0 to 1).
void BlendBox(const Frame& frame, const Box& box, const uint8_t rgb[3], double alpha);

}  // namespace nama
