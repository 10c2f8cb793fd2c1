// The decoder manager: the decoder of the chosen YUV layout (the packed one kept in a map by layout,
// one planar decoder for layouts 1 to 4, each made and built on first choice) and up to three input
// textures handed to the caller.
// Owned by the processor, which draws a frame with DrawFrame and uninitialises the decoders with
// UninitDecoders. Threads: the GL thread; no lock of its own. The destructor deletes the decoders
// (their programs must be gone, or a context current); the input textures stay as long as the
// manager.
#pragma once

#include <map>

#include "shadeworks/IGPUDecoderMgr.h"

class CGPUImageYUVDecoder;

class CGPUDecoderMgr : public IGPUDecoderMgr {
 public:
  CGPUDecoderMgr() = default;
  ~CGPUDecoderMgr() override;
  CGPUDecoderMgr(const CGPUDecoderMgr&) = delete;
  CGPUDecoderMgr& operator=(const CGPUDecoderMgr&) = delete;

  void SetFormat(int layout) override;
  void GetTextures(unsigned* textures, unsigned* count) override;

  // Gives the current decoder the picture size and, when layout is the layout last chosen, draws
  // the textures through it, without blending, into the bound target. False when nothing was drawn.
  bool DrawFrame(const unsigned* textures, int count, int layout, int width, int height);
  // Uninit of every decoder; each builds its program again when it next draws.
  void UninitDecoders();

  CGPUImageYUVDecoder* GetCurrentDecoder() const { return m_current; }
  int GetCurrentLayout() const { return m_layout; }

 private:
  unsigned m_textures[3] = {0, 0, 0};
  unsigned m_textureCount = 0;
  CGPUImageYUVDecoder* m_current = nullptr;
  int m_layout = -1;
  CGPUImageYUVDecoder* m_planar = nullptr;
  std::map<int, CGPUImageYUVDecoder*> m_decoders;
};
