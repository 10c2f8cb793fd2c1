// Skin smoothing: a box blur of the given radius in pixels over red, green and blue, horizontally
// then vertically, each pass rounding its average to a byte; the picture's ends repeat past its
// edges and alpha stays as it was. Radius 0 leaves the frame as it is. Works in place on a frame of
// four bytes a pixel in either channel order.
//
// Two forms give the same bytes: SmoothPlain, one channel and one row at a time, kept as the
// reference; Smooth, the kit's, four channels of four rows in one vector with integer running sums,
// both passes in one sweep down the frame (a few rows of the horizontal pass kept between them, so
// nothing else of the frame is copied), built for AVX2 and for plain x86-64 and picked at run time.
//
// Threads: plain functions on the caller's frame.
#pragma once

#include <functional>

#include "NamaPicture.h"

namespace nama {

void SmoothPlain(const Frame& frame, int radius);
// finished, when given, is called with each row (frame.width pixels) as soon as it is smoothed, while
// it is still in the cache: the next operation over the frame can run there row by row.
void Smooth(const Frame& frame, int radius, const std::function<void(uint8_t* row)>& finished = nullptr);

}  // namespace nama
