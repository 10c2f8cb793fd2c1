// A picture in main memory as the buffer path and GL both keep it: 24 bits per pixel (bytes blue,
// green, red), rows padded to four bytes, the bottom row first (GL's row order). The buffer path's
// styles and chroma key read their pictures from here: decoded from a file as a texture would be
// loaded, or read back from a texture.
//
// Threads: the plain functions run on any thread; ReadTexturePicture on the thread whose GL context
// is current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct BgrPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;

  bool Empty() const { return width < 1 || height < 1; }
  size_t Stride() const { return (static_cast<size_t>(width) * 3 + 3) & ~static_cast<size_t>(3); }
  const uint8_t* At(int x, int y) const { return bytes.data() + static_cast<size_t>(y) * Stride() + 3 * x; }
};

// Decodes a picture file of 24 or 32 bits per pixel (any format the picture decoder reads; the
// path in the ANSI code page, at most a path field long). False, and out emptied, otherwise.
bool LoadBgrPicture(const char* path, BgrPicture* out);

// The picture of a 2D texture's level 0 (its fourth channel dropped); false, and out emptied, for
// texture 0, a texture without a picture, or no current GL context.
bool ReadTexturePicture(unsigned texture, BgrPicture* out);

// What a GL_LINEAR sampler with clamp-to-edge gives at texture coordinates (s, t): red, green and
// blue in 0..1. For building tables, not for loops over a frame.
void SampleLinear(const BgrPicture& picture, double s, double t, double rgb[3]);

// The picture stretched over width x height as a full-frame draw samples it (pixel centres,
// GL_LINEAR, clamp-to-edge), into out in the same layout; weights in 1/256 steps, no floating point
// per pixel.
void ResampleLinear(const BgrPicture& picture, int width, int height, std::vector<uint8_t>* out);
