#include "NamaPicture.h"

#include <algorithm>
#include <cmath>

namespace nama {

namespace {

uint8_t ToByte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

uint8_t* Pixel(RgbaPicture& frame, int x, int yDown) {
  const int row = frame.height - 1 - yDown;
  return frame.pixels.data() + (static_cast<size_t>(row) * frame.width + x) * 4;
}

// Horizontal box blur of each row. The row is copied out first, its ends repeated `radius` times,
// so the running sum needs no checks.
void BlurRows(RgbaPicture& frame, int radius) {
  const int width = frame.width, window = 2 * radius + 1;
  std::vector<uint16_t> line(static_cast<size_t>(width + window) * 3);
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* row = frame.pixels.data() + static_cast<size_t>(y) * width * 4;
    for (int i = -radius; i < width + radius + 1; ++i) {
      const uint8_t* p = row + static_cast<size_t>(std::clamp(i, 0, width - 1)) * 4;
      uint16_t* d = &line[static_cast<size_t>(i + radius) * 3];
      d[0] = p[0];
      d[1] = p[1];
      d[2] = p[2];
    }
    int sum[3] = {0, 0, 0};
    for (int k = 0; k < window; ++k) {
      for (int c = 0; c < 3; ++c) sum[c] += line[static_cast<size_t>(k) * 3 + c];
    }
    for (int i = 0; i < width; ++i) {
      uint8_t* p = row + static_cast<size_t>(i) * 4;
      const uint16_t* leaving = &line[static_cast<size_t>(i) * 3];
      const uint16_t* entering = &line[static_cast<size_t>(i + window) * 3];
      for (int c = 0; c < 3; ++c) {
        p[c] = static_cast<uint8_t>((sum[c] + window / 2) / window);
        sum[c] += entering[c] - leaving[c];
      }
    }
  }
}

// Vertical box blur, a row at a time: one running sum per column over the rows of the window, the
// edge rows repeated past the ends.
void BlurColumns(RgbaPicture& frame, int radius) {
  const int width = frame.width, height = frame.height, window = 2 * radius + 1;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  const std::vector<uint8_t> source = frame.pixels;
  auto row = [&](int y) { return source.data() + static_cast<size_t>(std::clamp(y, 0, height - 1)) * rowBytes; };
  std::vector<int> sum(rowBytes, 0);
  for (int k = -radius; k <= radius; ++k) {
    const uint8_t* r = row(k);
    for (size_t i = 0; i < rowBytes; ++i) sum[i] += r[i];
  }
  for (int y = 0; y < height; ++y) {
    uint8_t* out = frame.pixels.data() + static_cast<size_t>(y) * rowBytes;
    const uint8_t* entering = row(y + radius + 1);
    const uint8_t* leaving = row(y - radius);
    for (size_t i = 0; i < rowBytes; ++i) {
      // Alpha is summed too but written back as it was.
      if ((i & 3) != 3) out[i] = static_cast<uint8_t>((sum[i] + window / 2) / window);
      sum[i] += entering[i] - leaving[i];
    }
  }
}

void ApplyTables(RgbaPicture& frame, const uint8_t (&table)[3][256]) {
  for (size_t i = 0; i + 3 < frame.pixels.size(); i += 4) {
    for (int c = 0; c < 3; ++c) frame.pixels[i + c] = table[c][frame.pixels[i + c]];
  }
}

}  // namespace

void Smooth(RgbaPicture& frame, int radius) {
  if (radius <= 0 || frame.width < 1 || frame.height < 1) return;
  BlurRows(frame, radius);
  BlurColumns(frame, radius);
}

void Whiten(RgbaPicture& frame, double level) {
  if (level <= 0.0) return;
  uint8_t table[3][256];
  const double exponent = 1.0 / (1.0 + 0.6 * level);
  for (int v = 0; v < 256; ++v) {
    table[0][v] = table[1][v] = table[2][v] = ToByte(255.0 * std::pow(v / 255.0, exponent));
  }
  ApplyTables(frame, table);
}

void Warm(RgbaPicture& frame, double level) {
  if (level <= 0.0) return;
  uint8_t table[3][256];
  for (int v = 0; v < 256; ++v) {
    table[0][v] = ToByte(v + (255 - v) * std::min(0.08 * level, 1.0));
    table[1][v] = static_cast<uint8_t>(v);
    table[2][v] = ToByte(v * std::max(1.0 - 0.05 * level, 0.0));
  }
  ApplyTables(frame, table);
}

void Desaturate(RgbaPicture& frame, double amount) {
  amount = std::clamp(amount, 0.0, 1.0);
  if (amount <= 0.0) return;
  for (size_t i = 0; i + 3 < frame.pixels.size(); i += 4) {
    uint8_t* p = &frame.pixels[i];
    const double grey = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    for (int c = 0; c < 3; ++c) p[c] = ToByte(p[c] + (grey - p[c]) * amount);
  }
}

void Tone(RgbaPicture& frame, const double (&scale)[3], const double (&offset)[3], double amount) {
  amount = std::clamp(amount, 0.0, 1.0);
  if (amount <= 0.0) return;
  uint8_t table[3][256];
  for (int c = 0; c < 3; ++c) {
    for (int v = 0; v < 256; ++v) table[c][v] = ToByte(v + (v * scale[c] + offset[c] - v) * amount);
  }
  ApplyTables(frame, table);
}

void DrawOver(RgbaPicture& frame, const RgbaPicture& topDown, const Box& box, double opacity) {
  if (topDown.width < 1 || topDown.height < 1 || box.width < 1 || box.height < 1) return;
  const int x0 = std::max(box.left, 0), x1 = std::min(box.left + box.width, frame.width);
  const int y0 = std::max(box.top, 0), y1 = std::min(box.top + box.height, frame.height);
  for (int y = y0; y < y1; ++y) {
    const int sy = static_cast<int>(static_cast<int64_t>(y - box.top) * topDown.height / box.height);
    for (int x = x0; x < x1; ++x) {
      const int sx = static_cast<int>(static_cast<int64_t>(x - box.left) * topDown.width / box.width);
      const uint8_t* s = topDown.pixels.data() + (static_cast<size_t>(sy) * topDown.width + sx) * 4;
      const double a = s[3] / 255.0 * opacity;
      if (a <= 0.0) continue;
      uint8_t* d = Pixel(frame, x, y);
      for (int c = 0; c < 3; ++c) d[c] = ToByte(d[c] + (s[c] - d[c]) * a);
    }
  }
}

void BlendBox(RgbaPicture& frame, const Box& box, const uint8_t rgb[3], double alpha) {
  alpha = std::clamp(alpha, 0.0, 1.0);
  if (alpha <= 0.0) return;
  const int x0 = std::max(box.left, 0), x1 = std::min(box.left + box.width, frame.width);
  const int y0 = std::max(box.top, 0), y1 = std::min(box.top + box.height, frame.height);
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      uint8_t* d = Pixel(frame, x, y);
      for (int c = 0; c < 3; ++c) d[c] = ToByte(d[c] + (rgb[c] - d[c]) * alpha);
    }
  }
}

}  // namespace nama
