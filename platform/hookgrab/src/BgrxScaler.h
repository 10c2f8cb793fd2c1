// Scales a grabbed 32-bit picture (blue, green, red, unused byte; top row first) into a 24-bit
// bottom-up BGR frame of another size, rows padded to 4 bytes. Keeps its scaling context between
// calls. One caller at a time.
#pragma once

#include <cstdint>

struct SwsContext;

class BgrxScaler {
 public:
  BgrxScaler() = default;
  ~BgrxScaler();
  BgrxScaler(const BgrxScaler&) = delete;
  BgrxScaler& operator=(const BgrxScaler&) = delete;

  // Writes exactly stride(dstWidth) * dstHeight bytes at dst. False for sizes below 1.
  bool Scale(const uint8_t* src, int srcWidth, int srcHeight, int srcStride, uint8_t* dst, int dstWidth, int dstHeight);

 private:
  SwsContext* context_ = nullptr;
};
