// Turns a picture into a red-cyan picture for red-cyan glasses: blue and green from one picture, red
// from another at a horizontal offset, both stretched back over the full width (and the rows above a
// vertical offset over the full height).
// Threads: any; no state (the engine calls it under its 3D lock).
#pragma once

class CImage3DCombiner {
 public:
  CImage3DCombiner() = default;
  virtual ~CImage3DCombiner() = default;
  CImage3DCombiner(const CImage3DCombiner&) = delete;
  CImage3DCombiner& operator=(const CImage3DCombiner&) = delete;

  // left gives the red channel, right the blue and green; all three pictures are 24-bit, bottom-up,
  // rows padded to four bytes, width x height; out is neither input. Nothing happens for a null picture
  // or a size below 1. The shifts are clamped into the picture (0 .. width - 1, 0 .. height - 1), so no
  // value reads outside it.
  void Combine(const void* left, int width, int height, const void* right, int shiftX, int shiftY, void* out);
};
