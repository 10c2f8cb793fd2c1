/*
 * Decodes a picture file once, converts it to BGRA and stores it in the base class, whose
 * ReadFrame then serves it. Open does nothing when already opened; Close drops the picture, after
 * which Open reads the file again.
 */
#include "src/CImageCapture.h"

#include <vector>

#include "gdiplus/CImage.h"
#include "log.h"

namespace {

// Any depth the picture layer stores, as BGRA top row first (alpha 255 where the file has none).
bool ToBgra(CImage& image, std::vector<uint8_t>* out) {
  const int width = image.GetWidth(), height = image.GetHeight(), bpp = image.GetBPP();
  if (width < 1 || height < 1) return false;
  out->resize(static_cast<size_t>(width) * height * 4);
  const RGBQUAD* table = image.GetColorTable();
  const int tableSize = image.GetColorTableSize();
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = static_cast<const uint8_t*>(image.GetPixelAddress(0, y));
    uint8_t* d = out->data() + static_cast<size_t>(y) * width * 4;
    for (int x = 0; x < width; ++x, d += 4) {
      switch (bpp) {
        case 32:
          d[0] = row[x * 4], d[1] = row[x * 4 + 1], d[2] = row[x * 4 + 2], d[3] = row[x * 4 + 3];
          break;
        case 24:
          d[0] = row[x * 3], d[1] = row[x * 3 + 1], d[2] = row[x * 3 + 2], d[3] = 255;
          break;
        case 16: {
          const unsigned v = row[x * 2] | (row[x * 2 + 1] << 8);
          // Each 5-bit channel is stretched to the full byte range, with the fraction cut off: 31
          // becomes 255 and 16 becomes 131.
          d[0] = static_cast<uint8_t>((v & 31) * 255 / 31);
          d[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
          d[2] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
          d[3] = 255;
          break;
        }
        case 8:
        case 4:
        case 1: {
          const int bit = x * bpp;
          // The leftmost pixel sits in the highest bits. At 4 bpp, x = 3 starts at bit 12: byte 1,
          // shift 8 - 4 - 4 = 0, so the low half of that byte.
          const int index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1);
          // One index outside the colour table fails the whole picture, so Open returns 3 and
          // stores nothing.
          if (!table || index >= tableSize) return false;
          d[0] = table[index].rgbBlue, d[1] = table[index].rgbGreen, d[2] = table[index].rgbRed, d[3] = 255;
          break;
        }
        default:
          return false;
      }
    }
  }
  return true;
}

}  // namespace

int CImageCapture::Open() {
  if (opened_) return 0;
  CImage image;
  std::vector<uint8_t> bgra;
  if (FAILED(image.Load(name_.c_str())) || !ToBgra(image, &bgra)) {
    LOGW("picture %s cannot be read", WideToUtf8(name_).c_str());
    return 3;
  }
  StorePicture(bgra.data(), image.GetWidth(), image.GetHeight(), image.GetWidth() * 4);
  // Set only after the picture is stored, so a thread that sees IsOpened true can already read it.
  opened_ = true;
  return 0;
}

void CImageCapture::Close() {
  started_ = false;
  opened_ = false;
  DropPicture();
}

bool CImageCapture::Start() {
  started_ = opened_.load();
  return started_;
}
