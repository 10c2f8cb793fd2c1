// Copies a picture, or a centred part of it, into a rectangle of another picture, converting the
// pixel format and scaling as needed. Pictures are FFmpeg-style: four planes, four line sizes (a
// negative line size walks upward); formats are FFmpeg's AVPixelFormat values of the linked
// libavutil. Any thread, no lock; the scaling context is kept per thread and reused while the sizes
// and formats stay the same.
#pragma once

#include <cstdint>

// mode bit 0: fill (crop the source, centred, to the target's aspect ratio) rather than fit (shrink
// the target rectangle, centred, to the source's); bit 1: take the source rows bottom row first.
constexpr int kConvertFill = 1;
constexpr int kConvertFlip = 2;

// 0 done; -1 plane 0 missing or unknown source format; -2 unknown destination format; -3 source
// sizes not positive; -4 destination size or rectangle invalid; -5/-6 source/destination arrays
// missing; -7/-8 the centred region leaves the source/destination; -9 no scaling context.
int ConvertFrame(uint8_t* dstPlanes[4], int dstLineSizes[4], int dstFormat, int dstWidth, int dstHeight, int x, int y,
                 int w, int h, const uint8_t* srcPlanes[4], const int srcLineSizes[4], int srcFormat, int srcWidth,
                 int srcHeight, int cropW, int cropH, int mode);
