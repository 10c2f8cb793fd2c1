// The engine's output as its frame channel holds it, for the tests of the main window and of the
// panels that draw over the output.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ShmFrameHeader.h"
#include "edition.h"
#include "win32/windows.h"

// The engine's output as its frame channel holds it, read as a camera device reads it: 0xRRGGBB
// pixels, top row first. False while the channel holds no picture.
inline bool ReadEngineOutput(std::vector<uint32_t>* pixels, int* width, int* height) {
  const std::wstring name = EDITION_WIDE("SHM_PARTNER_LENSFEED_DATA_" EDITION_WORD_UPPER);
  HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  if (!mapping) return false;
  HANDLE mutex = CreateMutexW(nullptr, FALSE, (name + L"_MUTEX").c_str());
  const auto* view = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  bool read = false;
  if (mutex && view && WaitForSingleObject(mutex, INFINITE) != WAIT_FAILED) {
    ShmFrameHeader header{};
    std::memcpy(&header, view, sizeof(header));
    if (header.contentFlag == 1 && ShmFrameFits(header.width, header.height)) {
      *width = header.width;
      *height = header.height;
      const size_t stride = ShmFrameStride(header.width, 24);
      const uint8_t* rows = view + sizeof(ShmFrameHeader);
      pixels->resize(static_cast<size_t>(header.width) * header.height);
      for (int y = 0; y < *height; ++y)
        for (int x = 0; x < *width; ++x) {
          const uint8_t* p = rows + (*height - 1 - y) * stride + x * 3;
          (*pixels)[static_cast<size_t>(y) * *width + x] = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
        }
      read = true;
    }
    ReleaseMutex(mutex);
  }
  if (view) UnmapViewOfFile(view);
  if (mutex) CloseHandle(mutex);
  CloseHandle(mapping);
  return read;
}
