#include "core/base/CSorvelSnapshot.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "ShmFrameHeader.h"
#include "core/base/CFrameBuffer.h"
#include "core/base/FrameUtils.h"
#include "core/base/IVideoDataGetter.h"
#include "gdiplus/CImage.h"
#include "win32/base.h"

namespace {

// The picture layer decodes nothing larger; refusing earlier keeps every size product small.
constexpr int kMaxSide = 16384;
constexpr size_t kBmpHeaderBytes = 54;

void Put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A 24-bit bottom-up BMP file header for width x height in front of `pixelBytes` of pixels.
void WriteBmpHeader(uint8_t* file, int width, int height, uint32_t pixelBytes) {
  std::memset(file, 0, kBmpHeaderBytes);
  file[0] = 'B';
  file[1] = 'M';
  Put32(file + 2, static_cast<uint32_t>(kBmpHeaderBytes) + pixelBytes);
  Put32(file + 10, static_cast<uint32_t>(kBmpHeaderBytes));
  Put32(file + 14, 40);
  Put32(file + 18, static_cast<uint32_t>(width));
  Put32(file + 22, static_cast<uint32_t>(height));
  Put16(file + 26, 1);
  Put16(file + 28, 24);
  Put32(file + 34, pixelBytes);
}

}  // namespace

CSorvelSnapshot::~CSorvelSnapshot() { OutputDebugStringW(L"==Destruct CSorvelSnapshot==\r\n"); }

bool CSorvelSnapshot::Capture(const wchar_t* path, int width, int height, IVideoDataGetter* source, int outputWidth,
                              int outputHeight) {
  if (!source || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  if (outputWidth < 1 || outputHeight < 1 || outputWidth > kMaxSide || outputHeight > kMaxSide) return false;

  // Sized for the output picture itself (the output size has no upper bound of its own), with the
  // zeroed tail the scaler reads past the last pixel.
  const size_t sourceBytes =
      static_cast<size_t>(ShmFrameStride(static_cast<uint64_t>(outputWidth), 24)) * static_cast<size_t>(outputHeight) +
      static_cast<size_t>(kScalerReadSlack);
  std::unique_ptr<uint8_t[]> picture(new (std::nothrow) uint8_t[sourceBytes]);
  if (!picture) return false;
  std::memset(picture.get(), 0, sourceBytes);
  unsigned delivered = 0;
  unsigned gotWidth = static_cast<unsigned>(outputWidth);
  unsigned gotHeight = static_cast<unsigned>(outputHeight);
  source->GetVideoData(picture.get(), &delivered, &gotWidth, &gotHeight);
  if (delivered == 0 || gotWidth == 0 || gotHeight == 0) return false;
  // The getter fills the size it was asked for; anything else would not match the buffer.
  if (gotWidth != static_cast<unsigned>(outputWidth) || gotHeight != static_cast<unsigned>(outputHeight)) return false;

  const size_t pixelBytes =
      static_cast<size_t>(ShmFrameStride(static_cast<uint64_t>(width), 24)) * static_cast<size_t>(height);
  if (kBmpHeaderBytes + pixelBytes > 0xFFFFFFFFu) return false;
  std::unique_ptr<uint8_t[]> bmp(new (std::nothrow) uint8_t[kBmpHeaderBytes + pixelBytes]);
  if (!bmp) return false;
  WriteBmpHeader(bmp.get(), width, height, static_cast<uint32_t>(pixelBytes));
  uint8_t* pixels = bmp.get() + kBmpHeaderBytes;
  std::memset(pixels, 0, pixelBytes);
  ScaleFrame(pixels, width, height, picture.get(), outputWidth, outputHeight, false);
  return SaveImage(bmp.get(), static_cast<unsigned>(kBmpHeaderBytes + pixelBytes), path);
}

bool CSorvelSnapshot::SaveImage(const void* bmpFile, unsigned size, const wchar_t* path) {
  if (!bmpFile || size == 0 || !path) return false;
  CImage image;
  if (FAILED(image.LoadFromMemory(bmpFile, size))) return false;
  return SUCCEEDED(image.Save(path));
}
