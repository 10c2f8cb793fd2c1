// Writes the three logos the publisher blends into the stream (logo.png for a camera of the machine,
// logo1.png for the desktop application's picture, logo2.png when the desktop application says so):
// 32-bit pictures with transparent corners, one colour each, into the folder given as the only
// argument. Run it again after changing them here:
//   make_stream_logos Skin/img
#include <cstdio>
#include <string>
#include <vector>

#include "gdiplus/CImage.h"
#include "gdiplus/TextCanvas.h"
#include "win32/base.h"

namespace {

constexpr int kWidth = 120, kHeight = 48, kRadius = 12;

bool InsideRoundedBox(int x, int y) {
  const int cx = x < kRadius ? kRadius : x >= kWidth - kRadius ? kWidth - kRadius - 1 : x;
  const int cy = y < kRadius ? kRadius : y >= kHeight - kRadius ? kHeight - kRadius - 1 : y;
  const int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= kRadius * kRadius;
}

bool WriteLogo(const std::string& path, uint32_t fill, const wchar_t* label) {
  std::vector<uint8_t> bits(size_t(kWidth) * kHeight * 4);
  {
    CTextCanvas canvas(bits.data(), kWidth, kHeight, kWidth * 4);
    canvas.Clear(0xFFFFFFFF);
    TextFont font{L"", 22.f, true};
    TextFormat centred{false, 1, 0};
    TextGradient white{{0, 0, float(kWidth), float(kHeight)}, 0xFFFFFFFF, 0xFFFFFFFF, 0.f};
    canvas.FillRect({0, 0, float(kWidth), float(kHeight)}, fill);
    canvas.DrawString(label, font, centred, {40, 10, float(kWidth - 44), 30}, white, nullptr);
    canvas.Flush();
  }
  CImage image;
  if (!image.Create(kWidth, kHeight, 32)) return false;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* s = &bits[(size_t(y) * kWidth + x) * 4];
      auto* d = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      const bool in = InsideRoundedBox(x, y);
      d[0] = in ? s[0] : 0, d[1] = in ? s[1] : 0, d[2] = in ? s[2] : 0, d[3] = in ? 255 : 0;
    }
  }
  // A white dot at the left: the broadcast sign.
  for (int y = 16; y < 32; ++y) {
    for (int x = 14; x < 30; ++x) {
      if ((x - 22) * (x - 22) + (y - 24) * (y - 24) > 49) continue;
      auto* d = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      d[0] = d[1] = d[2] = 255;
    }
  }
  return SUCCEEDED(image.Save(Utf8ToWide(path).c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const bool ok = WriteLogo(folder + "/logo.png", 0xFF1E64C8, L"LIVE") &&
                  WriteLogo(folder + "/logo1.png", 0xFF1E9646, L"LIVE") &&
                  WriteLogo(folder + "/logo2.png", 0xFFD2641E, L"LIVE");
  return ok ? 0 : 1;
}
