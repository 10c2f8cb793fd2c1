// Draws the pictures of the live-effect windows into a skin picture folder: the nine hot-key keys
// (normal and hot, each with its number), the plain effect button of the panel's lists and the
// number badges laid over an animation key's thumbnail.
// Usage: MakeLiveEffectPictures <skin picture folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "DrawPicture.h"

namespace {

constexpr int kKeyWidth = 78, kKeyHeight = 58;

// Digits 1 to 9 in a 3 x 5 grid, one row of three bits per line, top row first.
constexpr uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Whether (x, y) lies on the digit drawn with its top-left corner at (left, top) in cells of `scale`.
bool OnDigit(int digit, int left, int top, int scale, int x, int y) {
  if (x < left || y < top) return false;
  const int column = (x - left) / scale, row = (y - top) / scale;
  if (column > 2 || row > 4) return false;
  return (kDigits[digit][row] >> (2 - column)) & 1;
}

// A key: a rounded dark tile with a lighter rim; the number (0: none) in its top-left corner.
bool MakeKey(const std::string& path, int number, bool hot) {
  const uint32_t fill = hot ? 0xFF3A3D52u : 0xFF2A2C3Au, rim = hot ? 0xFF8990D7u : 0xFF45485Cu;
  return Draw(path, kKeyWidth, kKeyHeight, [&](int x, int y) {
    const int dx = std::min(x, kKeyWidth - 1 - x), dy = std::min(y, kKeyHeight - 1 - y);
    if (dx + dy < 3) return 0u;  // the cut corners
    if (number > 0 && OnDigit(number, 5, 5, 2, x, y)) return 0xFFFFFFFFu;
    return dx == 0 || dy == 0 || dx + dy == 3 ? rim : fill;
  });
}

// The number badge over an animation key: a small disc with the number, the rest see-through.
bool MakeBadge(const std::string& path, int number) {
  return Draw(path, kKeyWidth, kKeyHeight, [&](int x, int y) {
    const int cx = 10, cy = 10;
    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > 64) return 0u;
    return OnDigit(number, cx - 3, cy - 5, 2, x, y) ? 0xFFFFFFFFu : 0xFF8990D7u;
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: MakeLiveEffectPictures <skin picture folder>\n");
    return 2;
  }
  const std::string folder = std::string(argv[1]) + "/";
  bool ok = MakeKey(folder + "btn_audio_effect_normal.png", 0, false) &&
            MakeKey(folder + "btn_audio_effect_hot.png", 0, true);
  for (int n = 1; n <= 9; ++n) {
    const std::string number = std::to_string(n);
    ok = ok && MakeKey(folder + "btn_audio_effect_normal_" + number + ".png", n, false) &&
         MakeKey(folder + "btn_audio_effect_hot_" + number + ".png", n, true) &&
         MakeBadge(folder + "btn_audio_effect_normal_air_" + number + ".png", n);
  }
  return ok ? 0 : 1;
}
