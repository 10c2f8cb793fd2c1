// Fixtures of the assistant's picture tests and benchmarks: pictures of one colour written as files,
// and the play-source record that shows one.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "gdiplus/CImage.h"
#include "protocol/QueueMessages.h"
#include "win32/base.h"

namespace picture_fixture {

// Writes a w x h picture of one colour to path (PNG; 32 bits with the given alpha, else 24 bits)
// and returns the file's bytes ("" when it could not be written).
inline std::string SolidPicture(const std::string& path, int w, int h, uint8_t b, uint8_t g, uint8_t r,
                                int alpha = -1) {
  CImage image;
  if (!image.Create(w, h, alpha < 0 ? 24 : 32)) return {};
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, y));
      p[0] = b, p[1] = g, p[2] = r;
      if (alpha >= 0) p[3] = static_cast<uint8_t>(alpha);
    }
  if (!SUCCEEDED(image.Save(Utf8ToWide(path).c_str()))) return {};
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A play-source record showing the file at path (file type 0 picture, 1 Flash movie) from (x, y).
inline FlashOperationRecord PlaySource(const std::string& path, const char* key, int fileType, int x, int y) {
  FlashOperationRecord r;
  std::strncpy(r.key, key, sizeof(r.key) - 1);
  const std::wstring wide = Utf8ToWide(path);
  for (size_t i = 0; i < wide.size() && i < 127; ++i) r.local_path[i] = char16_t(wide[i]);
  r.file_type = fileType;
  r.start_x = x;
  r.start_y = y;
  return r;
}

}  // namespace picture_fixture
