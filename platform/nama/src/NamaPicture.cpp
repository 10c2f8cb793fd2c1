/*
 * Recolours and draws on 4-byte pixels in memory, with either red or blue first. ColourSteps
 * gathers colour changes as a list of steps, merging neighbouring lookup tables, and then runs the
 * list over the pixels while converting the channel order. DrawOver and BlendBox lay pictures and
 * flat colours on a frame, taking positions from the top although its rows are stored bottom-up.
 * The colour changes are applied in the order in which they were added.
 */
#include "NamaPicture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "CpuClones.h"

namespace nama {

namespace {

// Rounds before it clamps: 127.5 gives 128, 261.75 gives 255 and -3 gives 0.
uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// Row 0 in memory is the bottom one: in a frame 480 high, yDown 0 is row 479. Nothing is checked
// here, so callers clip first.
uint8_t* Pixel(const Frame& frame, int x, int yDown) {
  const int row = frame.height - 1 - yDown;
  return frame.pixels + (static_cast<size_t>(row) * frame.width + x) * 4;
}

// Where red, green and blue lie in a pixel of the frame.
const int* ChannelPlaces(bool blueFirst) {
  static const int kRedFirst[3] = {0, 1, 2}, kBlueFirst[3] = {2, 1, 0};
  return blueFirst ? kBlueFirst : kRedFirst;
}

bool IsIdentity(const uint8_t (&table)[3][256]) {
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) {
      if (table[c][v] != v) return false;
    }
  }
  return true;
}

}  // namespace

ColourSteps::ColourSteps() = default;

// A table that follows another table is folded into it, so any run of them costs one lookup per
// channel. After a grey step, which mixes the channels, a new step has to begin.
void ColourSteps::AddTable(const uint8_t (&table)[3][256]) {
  if (!steps_.empty() && steps_.back().grey <= 0.0) {
    Step& last = steps_.back();
    for (int c = 0; c < 3; ++c) {
      // The old output is sent through the new table, which keeps the order: first the earlier
      // change, then this one.
      for (int v = 0; v < 256; ++v) last.table[c][v] = table[c][last.table[c][v]];
    }
    return;
  }
  // Leaving out a table that changes nothing can keep steps_ empty, and then ApplyToPixels has at
  // most a channel swap to do.
  if (IsIdentity(table)) return;
  Step& step = steps_.emplace_back();
  std::memcpy(step.table, table, sizeof(step.table));
}

void ColourSteps::Whiten(double level) {
  if (level <= 0.0) return;
  uint8_t table[3][256];
  // Level 1 gives the exponent 0.625, which lifts 64 to 107; 0 and 255 stay where they are at any
  // level.
  const double exponent = 1.0 / (1.0 + 0.6 * level);
  for (int v = 0; v < 256; ++v) {
    table[0][v] = table[1][v] = table[2][v] = ToByte(255.0 * std::pow(v / 255.0, exponent));
  }
  AddTable(table);
}

void ColourSteps::Warm(double level) {
  if (level <= 0.0) return;
  uint8_t table[3][256];
  for (int v = 0; v < 256; ++v) {
    // At level 1 red 100 becomes 112 and blue 100 becomes 95. The limits keep high levels in
    // range: red is full from 12.5 on, blue gone from 20.
    table[0][v] = ToByte(v + (255 - v) * std::min(0.08 * level, 1.0));
    table[1][v] = static_cast<uint8_t>(v);
    table[2][v] = ToByte(v * std::max(1.0 - 0.05 * level, 0.0));
  }
  AddTable(table);
}

void ColourSteps::Desaturate(double amount) {
  amount = std::clamp(amount, 0.0, 1.0);
  if (amount <= 0.0) return;
  // Each output channel depends on all three inputs, which a table per channel cannot express, so
  // this is always a step of its own.
  steps_.emplace_back().grey = amount;
}

void ColourSteps::Tone(const double (&scale)[3], const double (&offset)[3], double amount) {
  amount = std::clamp(amount, 0.0, 1.0);
  if (amount <= 0.0) return;
  uint8_t table[3][256];
  for (int c = 0; c < 3; ++c) {
    // Mixes the value with its line by amount: with scale 0.85, offset 45 and amount 0.5, 100 has
    // the line value 130 and becomes 115.
    for (int v = 0; v < 256; ++v) table[c][v] = ToByte(v + (v * scale[c] + offset[c] - v) * amount);
  }
  AddTable(table);
}

void ColourSteps::Apply(Frame& frame, bool blueFirst) const {
  const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
  if (!frame.pixels || count == 0) return;
  ApplyToPixels(frame.pixels, count, frame.blueFirst, blueFirst);
  frame.blueFirst = blueFirst;
}

// Expects count pixels of 4 bytes in one run, a row or a whole frame, and leaves the fourth byte
// alone. Unlike Apply it knows no frame, so the caller has to update blueFirst itself.
void ColourSteps::ApplyToPixels(uint8_t* p, size_t count, bool fromBlueFirst, bool blueFirst) const {
  if (steps_.empty()) {
    if (fromBlueFirst != blueFirst) SwapRedBlue(p, count);
    return;
  }
  const int* in = ChannelPlaces(fromBlueFirst);
  const int* out = ChannelPlaces(blueFirst);
  const int inRed = in[0], inBlue = in[2], outRed = out[0], outBlue = out[2];
  if (steps_.size() == 1 && steps_[0].grey <= 0.0) {
    // One table, the usual case: a lookup per channel.
    const uint8_t(&t)[3][256] = steps_[0].table;
    for (size_t i = 0; i < count; ++i, p += 4) {
      // All channels are read before any is written, since with differing orders red is written
      // where blue was.
      const uint8_t r = p[inRed], g = p[1], b = p[inBlue];
      p[outRed] = t[0][r];
      p[1] = t[1][g];
      p[outBlue] = t[2][b];
    }
    return;
  }
  for (size_t i = 0; i < count; ++i, p += 4) {
    uint8_t v[3] = {p[inRed], p[1], p[inBlue]};
    for (const Step& step : steps_) {
      if (step.grey > 0.0) {
        // Taken once from the three old values, before the loop below changes them. The weights
        // add up to 1, so a pixel that is already grey keeps its value.
        const double grey = 0.299 * v[0] + 0.587 * v[1] + 0.114 * v[2];
        for (uint8_t& c : v) c = ToByte(c + (grey - c) * step.grey);
      } else {
        for (int c = 0; c < 3; ++c) v[c] = step.table[c][v[c]];
      }
    }
    p[outRed] = v[0];
    p[1] = v[1];
    p[outBlue] = v[2];
  }
}

LC_CPU_CLONES void SwapRedBlue(uint8_t* pixels, size_t count) {
  using Span = uint8_t __attribute__((vector_size(32)));
  // Within each group of four the first and third index trade places and the fourth byte stays,
  // for 8 pixels at once.
  const Span order = {2,  1,  0,  3,  6,  5,  4,  7,  10, 9,  8,  11, 14, 13, 12, 15,
                      18, 17, 16, 19, 22, 21, 20, 23, 26, 25, 24, 27, 30, 29, 28, 31};
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    Span v;
    // Copied in and out with memcpy because the pixels need not be aligned to 32 bytes.
    std::memcpy(&v, pixels + i * 4, sizeof v);
    v = __builtin_shuffle(v, order);
    std::memcpy(pixels + i * 4, &v, sizeof v);
  }
  // The up to 7 pixels left over when count is not a multiple of 8.
  for (; i < count; ++i) std::swap(pixels[i * 4], pixels[i * 4 + 2]);
}

// Stretches the picture to the box by nearest sampling and blends it by its own alpha times
// opacity. The frame's fourth byte is not changed.
void DrawOver(const Frame& frame, const RgbaPicture& topDown, const Box& box, double opacity) {
  if (topDown.width < 1 || topDown.height < 1 || box.width < 1 || box.height < 1) return;
  const int* places = ChannelPlaces(frame.blueFirst);
  const int x0 = std::max(box.left, 0), x1 = std::min(box.left + box.width, frame.width);
  const int y0 = std::max(box.top, 0), y1 = std::min(box.top + box.height, frame.height);
  for (int y = y0; y < y1; ++y) {
    // Measured from the box's own edge, not the clipped one, so a box partly outside the frame
    // loses that part instead of being squeezed.
    const int sy = static_cast<int>(static_cast<int64_t>(y - box.top) * topDown.height / box.height);
    for (int x = x0; x < x1; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x - box.left) * topDown.width / box.width);
      const uint8_t* s = topDown.pixels.data() + (static_cast<size_t>(sy) * topDown.width + sx) * 4;
      const double a = s[3] / 255.0 * opacity;
      if (a <= 0.0) continue;
      uint8_t* d = Pixel(frame, x, y);
      // The picture is red first, so places finds the matching channel in the frame. With a at
      // 0.5, 100 under 200 becomes 150.
      for (int c = 0; c < 3; ++c) d[places[c]] = ToByte(d[places[c]] + (s[c] - d[places[c]]) * a);
    }
  }
}

void BlendBox(const Frame& frame, const Box& box, const uint8_t rgb[3], double alpha) {
  // The product of intensities passed in by the makeup code can exceed 1; it then counts as fully
  // opaque.
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha <= 0.0) return;
  const int* places = ChannelPlaces(frame.blueFirst);
  const int x0 = std::max(box.left, 0), x1 = std::min(box.left + box.width, frame.width);
  const int y0 = std::max(box.top, 0), y1 = std::min(box.top + box.height, frame.height);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      uint8_t* d = Pixel(frame, x, y);
      for (int c = 0; c < 3; ++c) d[places[c]] = ToByte(d[places[c]] + (rgb[c] - d[places[c]]) * alpha);
    }
  }
}

}  // namespace nama
