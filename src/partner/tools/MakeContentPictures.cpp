// Draws the pictures of the content a first start copies into the per-user folder: the thumbnail of
// the plain subtitle template (white text lines on a dark bar).
// Usage: MakeContentPictures <content folder>
#include <cstdint>
#include <cstdio>
#include <string>

#include "gdiplus/CImage.h"
#include "win32/base.h"

namespace {

void Put(CImage& image, int x, int y, uint32_t argb) {
  auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
  p[0] = argb & 0xFF;
  p[1] = (argb >> 8) & 0xFF;
  p[2] = (argb >> 16) & 0xFF;
  p[3] = argb >> 24;
}

bool MakePlainTemplateThumbnail(const std::string& path) {
  constexpr int kW = 120, kH = 60;
  CImage picture;
  if (!picture.Create(kW, kH, 32)) return false;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      uint32_t argb = 0xFF2B2F36u;
      const bool line1 = y >= 20 && y < 26 && x >= 16 && x < kW - 16;
      const bool line2 = y >= 34 && y < 40 && x >= 16 && x < kW - 40;
      if (line1 || line2) argb = 0xFFFFFFFFu;
      Put(picture, x, y, argb);
    }
  }
  return picture.Save(Utf8ToWide(path).c_str()) == S_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <content folder>\n", argv[0]);
    return 2;
  }
  const std::string root = argv[1];
  Win32CreateDirectories(root + "/Effects/Subtitle");
  if (!MakePlainTemplateThumbnail(root + "/Effects/Subtitle/putong.png")) {
    std::fprintf(stderr, "cannot write the plain template's thumbnail\n");
    return 1;
  }
  return 0;
}
