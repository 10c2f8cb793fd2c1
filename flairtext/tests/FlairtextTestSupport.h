// Shared pieces of the subtitle library's tests: small movies and pictures written into a
// temporary folder, text subtitle records, polling and frame inspection.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SwfFixture.h"
#include "flairtext/SubtitleRecords.h"
#include "gdiplus/CImage.h"
#include "temp_folder.h"

namespace flairtest {

// A movie of `frames` frames as `name` in the folder; its path.
inline std::wstring WriteMovie(const TempFolder& dir, const std::string& name, int width, int height, int fps,
                               int frames, int64_t background = -1) {
  const std::string file = dir.Write(name, swftest::Movie('F', width, height, fps * 256, frames, background));
  return std::filesystem::path(file).wstring();
}

// A picture of one colour (B, G, R), 24 or 32 bits (alpha 255), as `name` in the folder; its path.
inline std::wstring WritePicture(const TempFolder& dir, const std::string& name, int width, int height, int bpp,
                                 uint32_t rgb) {
  CImage image;
  image.Create(width, height, bpp);
  for (int y = 0; y < height; ++y) {
    auto* row = static_cast<uint8_t*>(image.GetPixelAddress(0, y));
    for (int x = 0; x < width; ++x) {
      uint8_t* p = row + x * (bpp / 8);
      p[0] = uint8_t(rgb);
      p[1] = uint8_t(rgb >> 8);
      p[2] = uint8_t(rgb >> 16);
      if (bpp == 32) p[3] = 255;
    }
  }
  const std::wstring file = std::filesystem::path(dir / name).wstring();
  image.Save(file.c_str());
  return file;
}

// A still text subtitle (no movement) inside rect, colour 0xRRGGBB.
inline std::unique_ptr<SubtitleInfo> Text(const wchar_t* text, RECT rect, uint32_t colour, int size = 24) {
  auto info = std::make_unique<SubtitleInfo>();
  wcsncpy(info->text, text, SubtitleInfo::kTextCapacity - 1);
  info->font_info.face_size = size;
  info->font_info.font_color.color = colour;
  info->font_info.font_color.color2 = colour;
  info->moving_info.moving_rect = rect;
  info->moving_info.start_pos = POINT{rect.left, rect.top};
  return info;
}

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 60000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// Pixel (x, y) of a 24-bit bottom-up frame, y counted from the top, as 0xRRGGBB.
inline uint32_t Pixel24(const std::vector<uint8_t>& frame, int width, int height, int x, int y) {
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  const uint8_t* p = frame.data() + size_t(height - 1 - y) * stride + size_t(x) * 3;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline int InkedPixels(const std::vector<uint8_t>& frame, uint8_t background = 0) {
  int n = 0;
  for (uint8_t v : frame) n += v != background;
  return n;
}

}  // namespace flairtest
