// The buffer pass's per-pixel colour stages in one pass over the picture: a colour style (a lattice
// of the pixel alone, or per-channel curves that also depend on the pixel's place), the RGB
// adjustment's byte tables, the YIQ adjustment and the saturation, in that order, each in integers
// and tables only. Each stage hands the next the bytes a frame buffer between two texture passes
// would hold, so one pass gives what the stages give one after another.
//
// Threads: any thread; the stages are read only.
#pragma once

#include <algorithm>
#include <cstdint>

#include "src/BgrPixels.h"
#include "src/CColourLattice.h"

// The YIQ adjustment in fixed point (14 fractional bits, channels in byte units): hue turns the
// chroma, tint shifts Q within its bounds (Q then taken in 7 fractional bits, so its products stay
// in 32 bits), and each output channel goes through a table of the temperature's mix towards the
// warm colour (a line on each side of mid-grey), rounded to a byte, read in eighths of a byte unit.
struct YiqPixelStage {
  static constexpr int kFraction = 14;
  static constexpr int kBinShift = kFraction - 3;
  static constexpr int kLowest = -2 * 255;  // the bins' range in byte units
  static constexpr int kHighest = 3 * 255;
  static constexpr int kBins = (kHighest - kLowest) << 3;

  // Weights of red, green and blue in each output channel (blue, green, red) apart from Q, and in
  // the turned Q; Q's weight in each output channel.
  int32_t direct[3][3] = {};
  int32_t q[3] = {};
  int32_t qOut[3] = {};
  int32_t qShift = 0, qLow = 0, qHigh = 0;
  uint8_t temperature[3][kBins] = {};

  void Build(float hue, float temperature, float tint);
  // The temperature's mix of a value (in 0..1 units, any value) of output channel k (blue, green,
  // red), stored as a byte.
  static uint8_t Warmed(int k, double value, double temperature);
};

// The saturation: the pixel's grey (weights 0.2125, 0.7154, 0.0721 of red, green, blue, truncated)
// mixed with each byte through a 256 x 256 table of trunc(grey x (1 - s) + byte x s).
struct SaturationPixelStage {
  const uint8_t* mix = nullptr;

  [[gnu::always_inline]] void Apply(uint8_t* p, unsigned blue, unsigned green, unsigned red) const {
    // The grey in ten-thousandths is exact; the weighted sum in doubles truncates to the same byte
    // unless the grey is a whole number, where the doubles may fall just short of it.
    const unsigned weighted = 2125 * red + 7154 * green + 721 * blue;
    unsigned grey = weighted / 10000;
    if (grey * 10000 == weighted) grey = BgrPixels::TruncToByte(0.2125 * red + 0.7154 * green + 0.0721 * blue);
    const uint8_t* row = mix + grey * 256;
    p[0] = row[blue];
    p[1] = row[green];
    p[2] = row[red];
  }
};

// The curves of the Hudson and Sierra styles: per channel a 256 x 256 table from (the background's
// byte at the pixel, the pixel's byte) to the result, and the background stretched over the frame.
struct CurvesPixelStage {
  const uint8_t* tables[3] = {nullptr, nullptr, nullptr};  // blue, green, red: [background x 256 + byte]
  const uint8_t* background = nullptr;                     // laid out as the frame
};

struct ColourPixelStages {
  const CColourLattice* lattice = nullptr;  // a style of the pixel alone, or
  CurvesPixelStage curves;                  // one that depends on its place (when tables are set)
  const uint8_t (*rgb)[256] = nullptr;      // blue, green, red
  const YiqPixelStage* yiq = nullptr;
  const SaturationPixelStage* saturation = nullptr;
};

// Runs the stages that are set over a 24-bit bottom-up picture; nothing for a null picture, a size
// below 1 or no stage.
void RunColourPixelPass(unsigned char* pixels, int width, int height, const ColourPixelStages& stages);
// The same by the plain form on any processor (the lattice's blend as BlendRow picks it): the bytes
// the faster form, where the processor has one, must give.
void RunColourPixelPassPlain(unsigned char* pixels, int width, int height, const ColourPixelStages& stages);
