// The Flash host's frames reach their texture through one of our pixel buffers.
// Threads: the thread whose GL context is current (the engine's output thread).
#pragma once

#include "swfhost/ISwfhost.h"

class IPBO;

class CPBOPixelSink final : public ISwfPixelSink {
 public:
  explicit CPBOPixelSink(IPBO* pbo) : pbo_(pbo) {}
  // False without a pixel buffer.
  bool Upload(unsigned texture, const uint8_t* pixels, int width, int height) override;

 private:
  IPBO* pbo_;
};
