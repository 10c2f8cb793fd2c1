// Reads back the block-capital words of the reserved pictures from a picture as shown, shrunk or
// cropped: lines are runs of rows with light ink, each line's height makes seven cells, and its
// width the glyphs six cells apart; each cell's middle is light or not, and a glyph is the font's
// nearest. What a person could not make out does not read.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tools/PlateFont.h"

namespace plate_test {

struct Reading {
  std::string text;     // lines joined by a space; '?' where no glyph is near enough
  double lineCell = 0;  // the smallest line's cell, in pixels
};

// light(x, y) is the brightness (0 to 255) of the pixel; the area is width x height.
inline Reading ReadWords(int width, int height, const std::function<int(int, int)>& light) {
  Reading out;
  if (width < 1 || height < 1) return out;
  std::vector<int> level(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) level[size_t(y) * width + x] = light(x, y);
  std::vector<int> sorted = level;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const int ground = sorted[sorted.size() / 2];
  const int top = *std::max_element(level.begin(), level.end());
  if (top - ground < 40) return out;  // no ink that stands out
  const int threshold = (ground + top) / 2;
  auto ink = [&](int x, int y) { return level[size_t(y) * width + x] > threshold; };
  // The mean brightness of a box, against the threshold.
  auto lit = [&](double x0, double y0, double x1, double y1) {
    long sum = 0, n = 0;
    for (int y = int(y0); y < std::max(int(y0) + 1, int(y1)) && y < height; ++y)
      for (int x = int(x0); x < std::max(int(x0) + 1, int(x1)) && x < width; ++x, ++n)
        sum += level[size_t(y) * width + x];
    return n > 0 && sum / n > threshold;
  };

  std::vector<std::pair<int, int>> lines;  // first and end row
  for (int y = 0; y < height;) {
    bool any = false;
    for (int x = 0; x < width && !any; ++x) any = ink(x, y);
    if (!any) {
      ++y;
      continue;
    }
    const int first = y;
    for (; y < height; ++y) {
      bool row = false;
      for (int x = 0; x < width && !row; ++x) row = ink(x, y);
      if (!row) break;
    }
    lines.emplace_back(first, y);
  }
  out.lineCell = 1e9;
  for (const auto& [y0, y1] : lines) {
    int left = width, right = -1;
    for (int y = y0; y < y1; ++y)
      for (int x = 0; x < width; ++x)
        if (ink(x, y)) left = std::min(left, x), right = std::max(right, x + 1);
    const double cellY = double(y1 - y0) / plate::kGlyphHeight;
    // n glyphs are 6n - 1 cells wide: the count whose cells come nearest to square.
    int glyphs = std::max(1, int((double(right - left) / cellY + 1) / plate::kAdvance + 0.5));
    const double cellX = double(right - left) / (plate::kAdvance * glyphs - 1);
    out.lineCell = std::min(out.lineCell, std::min(cellX, cellY));
    if (!out.text.empty()) out.text += ' ';
    for (int g = 0; g < glyphs; ++g) {
      std::string cells;
      for (int r = 0; r < plate::kGlyphHeight; ++r) {
        for (int c = 0; c < plate::kGlyphWidth; ++c) {
          const double x = left + (g * plate::kAdvance + c) * cellX, y = y0 + r * cellY;
          // The cell's middle half.
          cells += lit(x + cellX / 4, y + cellY / 4, x + cellX * 3 / 4, y + cellY * 3 / 4) ? '#' : ' ';
        }
      }
      char best = '?';
      int bestMiss = 4;  // at most three cells wrong
      for (const plate::Glyph& glyph : plate::kFont) {
        int miss = 0;
        for (size_t i = 0; i < cells.size(); ++i) miss += (glyph.rows[i] == '#') != (cells[i] == '#');
        if (miss < bestMiss) bestMiss = miss, best = glyph.c;
      }
      out.text += best;
    }
  }
  if (lines.empty()) out.lineCell = 0;
  return out;
}

}  // namespace plate_test
