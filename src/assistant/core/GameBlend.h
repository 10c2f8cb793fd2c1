// Blending one bottom-up picture over another, as the game source lays the game's picture over the
// assistant's output. No state; any thread.
#pragma once

#include <cstdint>

#include "win32/base.h"

// left and right limited to 0..width, top and bottom to 0..height (for a negative limit limit..0).
void ClampRect(RECT* r, int32_t width, int32_t height);

// Blends src's srcRect over dst from dstRect's left and top (rows counted from the top; both pictures
// stored bottom-up, rows padded to 4 bytes). Depths 24 or 32; a 32-bit source blends by its alpha.
// Only dst's left and top are used, but nothing is written outside the destination picture.
void BlendFrame(uint8_t* dst, int32_t dstWidth, int32_t dstHeight, int32_t dstBits, const RECT* dstRect,
                const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcBits, const RECT* srcRect);
