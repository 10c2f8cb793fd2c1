// Copy, convert, scale, fit, blend and fill pictures of the processor path. Pictures are
// bottom-up rows padded to 4 bytes (see CFrameBuffer.h); rectangles are in pixels of the picture,
// measured from its top-left corner. None of these report failure: invalid arguments do nothing.
// Every write is clipped to the destination picture; nothing outside it is touched.
// No locks: callers hold the lock of the buffer's owner. Any thread.
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "core/base/CFrameBuffer.h"
#include "win32/base.h"

// Source layout -> stored layout. 3-byte layouts are stored as they come unless the name says
// otherwise. Unknown values behave as FRAME_RGB24_TO_RGB24.
enum FrameConversion : int32_t {
  FRAME_RGB24_TO_RGB24 = 0,
  FRAME_RGBA_TO_RGB24 = 1,
  FRAME_BGR24_TO_BGR24 = 2,
  FRAME_BGRA_TO_BGR24 = 3,
  FRAME_RGB24_TO_RGBA = 4,
  FRAME_RGBA_TO_RGBA = 5,
  FRAME_BGRA_TO_RGB24 = 6,  // red and blue exchanged
};

// A source picture handed beside its pixel pointer.
struct FrameDesc {
  int32_t width = 0;
  int32_t height = 0;
  int32_t conversion = FRAME_RGB24_TO_RGB24;
  bool flip = false;  // source rows are stored top-down and are turned over on the way
};

void GetFrameConversion(int conversion, AVPixelFormat* sourceFormat, AVPixelFormat* storedFormat, int* sourceBits,
                        int* storedBits);

// Fitting geometry: mode 0 crops the source to fill the destination, mode 1 fits the whole source
// inside it (the destination rectangle then leaves bars). Other modes use both whole pictures.
// With a source or destination of no area the rectangles are left as they are.
void ComputeFitRects(RECT* sourceOut, RECT* destinationOut, int dstWidth, int dstHeight, int srcWidth, int srcHeight,
                     int mode);

// Puts a source picture into rect of dst (whose size the owner has set), fitted by dst's fit
// mode, with black bars in the part of rect the picture leaves. dst takes the stored depth of
// desc.conversion and its block grows as needed.
void CopyFrameToRect(CFrameBuffer* dst, const RECT* rect, const void* pixels, FrameDesc desc);

// CopyFrameToRect into the whole of dst. A dst of size 0 x 0 receives nothing.
void StoreFrame(CFrameBuffer* dst, const void* pixels, FrameDesc desc);

// Copies (same size, depth and format, no flip) or scales (bicubic) srcRect of src into dstRect
// of dst. Reversed rectangles are put in order; the parts of either rectangle outside its picture
// are cut off together with the matching part of the other.
void ScaleFrameIntoRect(void* dst, const RECT* dstRect, const int* dstWidth, const int* dstHeight, const void* src,
                        const RECT* srcRect, const int* srcWidth, const int* srcHeight, bool flip, int conversion);

// Resizes a whole 24-bit picture (a plain copy when the sizes match and no flip is asked).
void ScaleFrame(void* dst, int dstWidth, int dstHeight, const void* src, int srcWidth, int srcHeight, bool flip);

// Copies srcRect of src without scaling, its top-left corner at the top-left of dstRect; a 32-bit
// source is blended by its alpha. Depths 24 or 32.
void BlendFrameRect(void* dst, int dstWidth, int dstHeight, int dstBits, const RECT* dstRect, const void* src,
                    int srcWidth, int srcHeight, int srcBits, const RECT* srcRect);

// BlendFrameRect of the whole source with its top-left corner at `at`.
void BlendFrameAt(void* dst, int dstWidth, int dstHeight, int dstBits, const POINT* at, const void* src, int srcWidth,
                  int srcHeight, int srcBits);

// Fills the part of rect inside a 24-bit picture with colour (0x00BBGGRR).
void FillFrameRect(void* pixels, int width, int height, const RECT* rect, COLORREF colour);

// Exchanges low and high when low > high, then clamps value into [low, high].
void ClampValue(int* value, int low, int high);
// Clamps left and right into [xLow, xHigh], top and bottom into [yLow, yHigh].
void ClampRect(RECT* rect, int xLow, int xHigh, int yLow, int yHigh);
void SwapInts(int* a, int* b);
// a / b in single precision.
float FloatRatio(int a, int b);
