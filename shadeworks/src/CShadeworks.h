// The GPU processor (IShadeworks): geometry effects, then the face-effects kit, then the colour
// effects, on a texture through its own ping-pong frame-buffer object (the result left in the result
// texture under the processor's lock) or on a 24-bit picture in main memory.
//
// Threads: as IShadeworks. Init, the three Process operations and Uninit on the processor's thread
// with its GL context current; CopyResultToTexture on another thread whose context shares objects,
// under the lock; the setters and getters on any thread. The destructor runs after Uninit.
#pragma once

#include <atomic>

#include "shadeworks/IShadeworks.h"
#include "src/CCritSec.h"
#include "src/ResultTextureRecord.h"
#include "win32/base.h"

class CColorEffects;
class CGeometryEffects;
class CGPUBase;
class CGPUDecoderMgr;
class CGPUSwapRBFilter;
class CNamaColorEffects;

class CShadeworks : public IShadeworks {
 public:
  // Makes the managers (no GL); notifyWindow receives the GL version and the face kit's failures.
  explicit CShadeworks(HWND notifyWindow);
  ~CShadeworks() override;
  CShadeworks(const CShadeworks&) = delete;
  CShadeworks& operator=(const CShadeworks&) = delete;

  IPBO* GetPBO() override { return pbo_; }
  unsigned GetTexture() override { return workTexture_; }
  bool CopyResultToTexture(unsigned dstTexture, int* width, int* height, IFBO* fbo) override;
  bool ProcessYUVFrame(const unsigned* textures, int textureCount, int layout, int width, int height, int dstWidth,
                       int dstHeight) override;
  bool ProcessTexture(unsigned texture, int srcWidth, int srcHeight, int dstWidth, int dstHeight) override;
  bool ProcessBuffer(const unsigned char* src, int srcWidth, int srcHeight, unsigned char* dst, int dstWidth,
                     int dstHeight) override;
  void Init(int width, int height) override;
  void Uninit() override;
  void SetSwapRedBlue(int on) override { swapRedBlue_ = on; }
  uint8_t GetSwapRedBlue() override { return static_cast<uint8_t>(swapRedBlue_.load() & 0xFF); }
  IColorEffect* GetColorEffect() override;
  INamaEffects* GetNamaEffects() override;
  IGeometryEffects* GetGeometryEffects() override;
  IGPUDecoderMgr* GetDecoderMgr() override;
  int GetGLVersion() override { return glVersion_; }

  // The number of a GL version text: major x 100 + minor x 10 + release, each one digit, a missing or
  // non-digit part counting 0 ("4.6.0 ..." 460, "4.5 (Compatibility ..." 450). -1 for a null text or
  // one shorter than five characters.
  static int ParseGLVersion(const char* text);

 private:
  HWND notifyWindow_;
  CColorEffects* colorEffects_ = nullptr;
  CNamaColorEffects* nama_ = nullptr;
  CGeometryEffects* geometry_ = nullptr;
  CGPUSwapRBFilter* swapFilter_ = nullptr;
  CGPUDecoderMgr* decoderMgr_ = nullptr;
  CGPUBase* passThrough_ = nullptr;
  std::atomic<int> swapRedBlue_{0};
  std::atomic<int> glVersion_{0};
  unsigned workTexture_ = 0;
  IFBO* fbo_ = nullptr;
  bool fboBound_ = false;
  IPBO* pbo_ = nullptr;
  // The result texture and its size, under lock_ (shared with the colour effects' chain).
  ResultTextureRecord result_;
  Utils::CCritSec lock_;
  unsigned yuvTexture_ = 0;
};
