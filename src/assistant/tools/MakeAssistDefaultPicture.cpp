// Writes the assistant's default picture, shown in its frame channel while no camera is open, into
// the folder given as the only argument. Run it again after changing the picture here:
//   make_assist_default_picture Skin/img
#include <cstdio>
#include <string>
#include <vector>

#include "gdiplus/CImage.h"
#include "gdiplus/TextCanvas.h"
#include "win32/base.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  constexpr int kWidth = 540, kHeight = 960;
  std::vector<uint8_t> bits(size_t(kWidth) * kHeight * 4);
  {
    CTextCanvas canvas(bits.data(), kWidth, kHeight, kWidth * 4);
    canvas.Clear(0xFF23303D);
    // A camera with a slash through it.
    const uint32_t light = 0xFFE4E4E4;
    canvas.FillRect({186, 268, 136, 6}, light);
    canvas.FillRect({186, 352, 136, 6}, light);
    canvas.FillRect({186, 268, 6, 90}, light);
    canvas.FillRect({316, 268, 6, 90}, light);
    canvas.FillRect({330, 282, 22, 44}, light);
    for (int i = 0; i < 120; ++i) canvas.FillRect({float(200 + i), float(250 + i * 1.05f), 7, 7}, 0xFFE07060);
    TextFont title{L"", 32.f, true};
    TextFont body{L"", 28.f, true};
    TextFormat centred{false, 1, 0};
    TextGradient fill{{0, 0, float(kWidth), float(kHeight)}, light, light, 0.f};
    canvas.DrawString(L"Live assistant", title, centred, {0, 408, float(kWidth), 50}, fill, nullptr);
    canvas.DrawString(L"No camera is open", body, centred, {0, 480, float(kWidth), 44}, fill, nullptr);
    canvas.Flush();
  }
  CImage image;
  if (!image.Create(kWidth, kHeight, 24)) return 1;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const uint8_t* s = &bits[(size_t(y) * kWidth + x) * 4];
      auto* d = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      d[0] = s[0], d[1] = s[1], d[2] = s[2];
    }
  }
  const std::string path = std::string(argv[1]) + "/AssistDefault.png";
  return SUCCEEDED(image.Save(Utf8ToWide(path).c_str())) ? 0 : 1;
}
