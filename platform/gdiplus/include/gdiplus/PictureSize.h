// The size a picture file's header declares, read without decoding a pixel: so a picture with more
// pixels than its reader may decode (win32/file_limits.h) is refused before it is decoded, whoever
// decodes it (this layer, or the toolkit's own PNG reader).
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gdiplus/CImage.h"

// The width and height of a BMP, PNG, JPEG or GIF picture from its file's bytes (a GIF's logical
// screen, a JPEG's first frame). False when the bytes are no such picture or its header is cut.
GDIPLUS_API bool ReadPictureSize(const void* data, size_t size, int* width, int* height);

// False when the bytes declare a picture of more than maxPixels pixels; true otherwise (also for
// bytes whose size cannot be read, which their decoder then refuses).
GDIPLUS_API bool PictureFitsPixels(const void* data, size_t size, uint64_t maxPixels);
