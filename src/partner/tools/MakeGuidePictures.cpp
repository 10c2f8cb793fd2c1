// Draws the new-user guide's pictures: the dimming background (Skin/img/guide_bk_pic.png) and one
// card per tour step in guide/img. Each card is a rounded panel with a marker in the corner it
// points from and a "next" button at its lower right, where the tour file puts the click area.
// Usage: MakeGuidePictures <program folder>
#include <cstdint>
#include <cstdio>
#include <string>

#include "gdiplus/CImage.h"
#include "win32/base.h"

namespace {

struct Card {
  const char* file;
  uint32_t accent;  // 0xRRGGBB
};

// The tour file's click areas are the card's button: x 150..270, y 110..146 of a 300 x 160 card.
constexpr int kCardW = 300, kCardH = 160;

void Put(CImage& image, int x, int y, uint32_t argb) {
  auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
  p[0] = argb & 0xFF;
  p[1] = (argb >> 8) & 0xFF;
  p[2] = (argb >> 16) & 0xFF;
  p[3] = argb >> 24;
}

bool InRounded(int x, int y, int left, int top, int right, int bottom, int radius) {
  if (x < left || x >= right || y < top || y >= bottom) return false;
  const int cx = x < left + radius ? left + radius : (x >= right - radius ? right - radius - 1 : x);
  const int cy = y < top + radius ? top + radius : (y >= bottom - radius ? bottom - radius - 1 : y);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
}

bool MakeCard(const std::string& path, uint32_t accent) {
  CImage card;
  if (!card.Create(kCardW, kCardH, 32)) return false;
  for (int y = 0; y < kCardH; ++y) {
    for (int x = 0; x < kCardW; ++x) {
      uint32_t argb = 0;
      if (InRounded(x, y, 0, 0, kCardW, kCardH, 14)) argb = 0xF0FFFFFFu;
      if (InRounded(x, y, 16, 16, 64, 64, 24)) argb = 0xFF000000u | accent;              // the marker
      if (y >= 76 && y < 80 && x >= 16 && x < kCardW - 16) argb = 0xFF000000u | accent;  // a rule
      if (InRounded(x, y, 150, 110, 270, 146, 8)) argb = 0xFF000000u | accent;           // the button
      Put(card, x, y, argb);
    }
  }
  return card.Save(Utf8ToWide(path).c_str()) == S_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <program folder>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  Win32CreateDirectories(root + "/guide/img");
  Win32CreateDirectories(root + "/Skin/img");
  CImage background;
  if (!background.Create(8, 8, 32)) return 1;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) Put(background, x, y, 0x99000000u);  // black at 60 %
  if (background.Save(Utf8ToWide(root + "/Skin/img/guide_bk_pic.png").c_str()) != S_OK) return 1;
  const Card cards[] = {{"start_app_1.png", 0x0096FF},         {"start_app_2.png", 0x0096FF},
                        {"start_app_ver_1.png", 0x0096FF},     {"start_app_ver_2.png", 0x0096FF},
                        {"start_beauty_1.png", 0xFF6FA0},      {"start_subtitle_1.png", 0x36C98E},
                        {"start_subtitle_ver_1.png", 0x36C98E}};
  for (const Card& c : cards) {
    if (!MakeCard(root + "/guide/img/" + c.file, c.accent)) {
      std::fprintf(stderr, "cannot write %s\n", c.file);
      return 1;
    }
  }
  return 0;
}
