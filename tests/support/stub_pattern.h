// The stand-in producer's frame pattern, shared by the producer and the tests that check it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace StubPattern {

inline int Stride(int width) { return ((width * 24 + 31) / 32) * 4; }

// The centre colour of frame n, blue first.
inline void CentreColour(int n, uint8_t bgr[3]) {
  bgr[0] = static_cast<uint8_t>(40 + n % 200);
  bgr[1] = 200;
  bgr[2] = 20;
}

// Whether pixel (x, y) (y counted in stored rows) lies in the region a 640 x 480 sample crops from a
// width x height frame: the target's aspect around the centre, margins rounded down to 8.
inline bool InBand(int x, int y, int width, int height) {
  int cropWidth = width, cropHeight = height;
  if (static_cast<float>(width) / height > 640.0f / 480.0f)
    cropWidth = height * 640 / 480;
  else
    cropHeight = width * 480 / 640;
  const int marginX = (width - cropWidth) / 8 * 8, marginY = (height - cropHeight) / 8 * 8;
  return x >= marginX / 2 && x < marginX / 2 + width - marginX && y >= marginY / 2 &&
         y < marginY / 2 + height - marginY;
}

inline void Fill(std::vector<uint8_t>* frame, int width, int height, int n) {
  const int stride = Stride(width);
  frame->assign(static_cast<size_t>(stride) * height, 0);
  uint8_t centre[3];
  CentreColour(n, centre);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = frame->data() + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const bool in = InBand(x, y, width, height);
      row[3 * x] = in ? centre[0] : 0;
      row[3 * x + 1] = in ? centre[1] : 0;
      row[3 * x + 2] = in ? centre[2] : 255;
    }
  }
}

// True when every pixel of a bottom-up 24-bit picture is within `tolerance` of the same centre colour;
// that colour's frame number (mod 200) goes to `n`.
inline bool AllCentre(const uint8_t* pixels, int width, int height, int tolerance, int* n) {
  const int stride = Stride(width);
  const uint8_t* first = pixels;
  if (std::abs(first[1] - 200) > tolerance || std::abs(first[2] - 20) > tolerance) return false;
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 3; ++c) {
        if (std::abs(row[3 * x + c] - first[c]) > tolerance) return false;
      }
    }
  }
  if (n) *n = first[0] - 40;
  return true;
}

}  // namespace StubPattern
