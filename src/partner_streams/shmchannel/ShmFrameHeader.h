// The 32-byte header at the start of every frame channel. Other processes (camera devices, the
// assistant, the game program, an OBS plug-in) read and write it, so the layout is fixed here.
#pragma once

#include <cstddef>
#include <cstdint>

struct ShmFrameHeader {
  int32_t width;         // pixels of the picture in the pixel area
  int32_t height;        // rows
  int32_t frameRate;     // 15, set at creation and never changed
  int32_t contentFlag;   // 1: a producer's frame, 0: a default picture
  uint64_t tick;         // GetTickCount64 of the last write or default-picture load
  uint64_t producerPid;  // writer's 32-bit process id, zero-extended; 0: none. Readers use the low 32 bits.
};

static_assert(sizeof(ShmFrameHeader) == 32, "frame channel header is 32 bytes");
static_assert(offsetof(ShmFrameHeader, width) == 0);
static_assert(offsetof(ShmFrameHeader, height) == 4);
static_assert(offsetof(ShmFrameHeader, frameRate) == 8);
static_assert(offsetof(ShmFrameHeader, contentFlag) == 12);
static_assert(offsetof(ShmFrameHeader, tick) == 16);
static_assert(offsetof(ShmFrameHeader, producerPid) == 24);
static_assert(alignof(ShmFrameHeader) == 8, "tick and pid are accessed atomically");

// Whole mapping: header, then the pixel area of 24-bit bottom-up rows.
constexpr size_t kShmPixelAreaBytes = 0x800000;
constexpr size_t kShmMappingBytes = sizeof(ShmFrameHeader) + kShmPixelAreaBytes;
constexpr int32_t kShmFrameRate = 15;

// Bytes of one row at `bitsPerPixel`, padded to a multiple of 4. 64-bit, so no width overflows it.
constexpr uint64_t ShmFrameStride(uint64_t width, uint64_t bitsPerPixel) {
  return ((bitsPerPixel * width + 31) / 32) * 4;
}

// True when a picture of width x height at `bitsPerPixel` (24, or 32 for the game program's channel)
// fits the pixel area.
constexpr bool ShmFrameFits(int64_t width, int64_t height, int64_t bitsPerPixel = 24) {
  if (width < 1 || height < 1 || width > static_cast<int64_t>(kShmPixelAreaBytes) ||
      height > static_cast<int64_t>(kShmPixelAreaBytes))
    return false;
  return ShmFrameStride(static_cast<uint64_t>(width), static_cast<uint64_t>(bitsPerPixel)) *
             static_cast<uint64_t>(height) <=
         kShmPixelAreaBytes;
}
