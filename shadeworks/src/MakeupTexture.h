// A decoded makeup picture for the face kit: width x height pixels of red, green, blue, alpha, top
// row first, width x 4 bytes a row. Owned by the object, freed with it.
// Threads: immutable once made; any thread may read it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class MakeupTexture {
 public:
  MakeupTexture(int width, int height, std::vector<uint8_t> pixels);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Throws std::runtime_error "Unable to open texture source" when the picture holds no pixels.
  const uint8_t* Pixels() const;

 private:
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;
};

// Decodes a picture file (ANSI path; any format the picture decoder reads) of 24 or 32 bits per
// pixel. Empty for a file that cannot be decoded or has another depth.
std::shared_ptr<MakeupTexture> LoadMakeupTexture(const char* path);
