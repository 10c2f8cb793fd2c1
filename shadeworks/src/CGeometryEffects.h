// The geometry stage of the processor: quarter turns, rescaling with the slim warp, then mirroring
// and flipping, on a texture through the processor's ping-pong frame-buffer object (Process) or on
// a 24-bit picture in main memory (ProcessBuffer). Both passes give the same picture for turns,
// mirrors and flips; the slim warp samples bilinearly on the GPU and bicubically on the CPU.
//
// Threads: as IGeometryEffects; Process and ProcessBuffer on the processor's thread (Process with
// its GL context current). The mirror switches are atomic, the other settings belong to the
// processor's thread. The destructor runs after Uninit (or with the GL context current).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "shadeworks/IGeometryEffects.h"
#include "src/CGPUFlipFilter.h"
#include "src/CGPUImageRotateFilter.h"
#include "src/CGPUSlimFilter.h"
#include "win32/base.h"

class IFBO;

class CGeometryEffects : public IGeometryEffects {
 public:
  explicit CGeometryEffects(HWND notifyWindow);
  ~CGeometryEffects() override;
  CGeometryEffects(const CGeometryEffects&) = delete;
  CGeometryEffects& operator=(const CGeometryEffects&) = delete;

  void Init(int width, int height) override;
  void Uninit() override;
  void SetSlimLevel(int level) override;
  void SetRotation(int quarterTurns) override;
  void SetSlimMode(int mode) override;
  void SetVerticalFlip(int on) override;
  void SetMirror(int horizontal, int vertical) override;

  // Turns texture (srcWidth x srcHeight) into a dstWidth x dstHeight texture of fbo's and puts it
  // in *outTexture; with nothing to do *outTexture is texture itself and nothing is bound or drawn.
  // False for a null output, texture 0, a size below 1 or a null fbo.
  bool Process(int* outTexture, unsigned texture, int srcWidth, int srcHeight, int dstWidth, int dstHeight, IFBO* fbo);
  // The same from the picture src into the picture dst (24 bits, rows padded to four bytes, each
  // of its own size). False for a null picture or a size below 1, and when no scaler could be made
  // (dst is then left as it was).
  bool ProcessBuffer(const unsigned char* src, int srcWidth, int srcHeight, unsigned char* dst, int dstWidth,
                     int dstHeight);

 private:
  // Empties the post list and adds the flip filter when a mirror or the flip is on.
  void BuildPostFilters();

  HWND m_notifyWindow;
  std::vector<CGPUBase*> m_postFilters;
  CGPUImageRotateFilter m_rotateFilter;
  CGPUSlimFilter m_slimFilter;
  CGPUFlipFilter m_flipFilter;
  int m_rotation = 0;
  int m_slimLevel = 0;
  std::atomic<uint8_t> m_verticalMirror{0};
  std::atomic<uint8_t> m_horizontalMirror{0};
  std::atomic<uint8_t> m_verticalFlip{0};
  std::vector<unsigned char> m_rotationBuffer;
};
