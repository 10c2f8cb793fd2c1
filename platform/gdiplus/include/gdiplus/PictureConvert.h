// Decoding a picture file straight into the layout of a frame channel and of the camera devices:
// 24-bit blue, green, red pixels, bottom-up rows (the first row in memory is the bottom row), each
// row padded to a multiple of 4 bytes: stride = ((24 × width + 31) / 32) × 4.
// Any thread; no shared state.
#pragma once

#include <cstdint>
#include <vector>

#ifndef GDIPLUS_API
#define GDIPLUS_API __attribute__((visibility("default")))
#endif

// Whatever the file's depth: 32-bit pixels lose their alpha, indexed and grey pixels go through the
// colour table. On success `out` holds stride × height bytes and the size is set; on failure
// (missing file, unknown format, undecodable data) false, and `out`, `width` and `height` are left
// as they were. Path in the wide form; no length limit of its own.
GDIPLUS_API bool LoadPictureAsBgr24BottomUp(const wchar_t* path, std::vector<uint8_t>* out, int* width, int* height);
