// The first frame of a movie as the host draws it: the stage colour (none when it is the clear
// colour), then, in depth order, each shape that the frame places and that is filled with a lossless
// bitmap, drawn as its bounding rectangle filled with that bitmap. Vector outlines, gradients, solid
// fills, colour transforms and every later frame are beyond the host. Threads: any; no state.
#pragma once

#include <cstdint>
#include <vector>

#include "SwfFile.h"

// width x height pixels, 32-bit BGRA with straight alpha, rows top-down.
std::vector<uint8_t> DrawFirstFrame(const SwfMovieInfo& info, const SwfBody& body);
