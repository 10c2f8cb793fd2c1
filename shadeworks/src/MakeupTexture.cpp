/*
 * Decodes a picture through CImage and repacks it as tight four-byte pixels, whatever the source
 * depth. Failures at load come back as a null pointer, while an object built without pixels throws
 * only when they are read.
 */
#include "src/MakeupTexture.h"

#include <cstring>
#include <stdexcept>
#include <utility>

#include "gdiplus/CImage.h"

MakeupTexture::MakeupTexture(int width, int height, std::vector<uint8_t> pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {}

const uint8_t* MakeupTexture::Pixels() const {
  if (pixels_.empty()) throw std::runtime_error("Unable to open texture source");
  return pixels_.data();
}

std::shared_ptr<MakeupTexture> LoadMakeupTexture(const char* path) {
  if (!path || !*path) return nullptr;
  CImage image;
  if (FAILED(image.Load(path))) return nullptr;
  const int bpp = image.GetBPP();
  if (bpp != 24 && bpp != 32) return nullptr;
  const int width = image.GetWidth(), height = image.GetHeight();
  if (width < 1 || height < 1) return nullptr;
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Each row's address is asked for separately because the decoder's rows may be padded or
    // stored bottom up, while the output has neither.
    const auto* row = static_cast<const uint8_t*>(image.GetPixelAddress(0, y));
    uint8_t* out = &pixels[static_cast<size_t>(y) * width * 4];
    if (bpp == 32) {
      std::memcpy(out, row, static_cast<size_t>(width) * 4);
    } else {
      for (int x = 0; x < width; ++x) {
        // Source bytes 10, 20, 30 become 10, 20, 30, 255 here, opaque, and 30, 20, 10, 255 after
        // the swap below.
        std::memcpy(out + x * 4, row + x * 3, 3);
        out[x * 4 + 3] = 255;
      }
    }
  }
  // The decoder's blue, green, red, alpha becomes red, green, blue, alpha.
  for (size_t i = 0; i < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
  return std::make_shared<MakeupTexture>(width, height, std::move(pixels));
}
