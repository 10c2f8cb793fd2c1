// The 16 formats a camera device offers: eight sizes, each at 15 and 30 frames per second.
#pragma once

#include "dshow/CMediaType.h"

struct LensfeedFormat {
  int width;
  int height;
  REFERENCE_TIME avgTimePerFrame;  // 100-ns units
};

inline constexpr int kLensfeedFormatCount = 16;
extern const LensfeedFormat LensfeedFormatList[kLensfeedFormatCount];

// True for the eight sizes of the list.
bool IsLensfeedSize(LONG width, LONG height);
// Bytes of a bottom-up 24-bit frame with rows padded to 4 bytes.
inline DWORD LensfeedImageSize(LONG width, LONG height) {
  return static_cast<DWORD>(height) * ((static_cast<DWORD>(width) * 24 + 31) / 32) * 4;
}
// The RGB24 media type of a size: an 88-byte VIDEOINFOHEADER, zero but for the bitmap header and the
// frame time; fixed-size samples of biSizeImage. False when the block cannot be allocated.
bool MakeLensfeedMediaType(LONG width, LONG height, REFERENCE_TIME avgTimePerFrame, CMediaType* type);
