// The GPU processor: runs a camera frame through the geometry effects, the face-effects kit and the
// colour effects, either on a GL texture (the result is left in the processor's result texture,
// which CopyResultToTexture copies out) or on a 24-bit picture in main memory. It also reports the
// GL version to its window (UWM_SHADEWORKS_GL_VERSION).
//
// Threads: Init, ProcessTexture, ProcessYUVFrame, ProcessBuffer and Uninit on one thread with its GL
// context current (the engine's beauty thread); CopyResultToTexture on another thread whose context
// shares objects with it (the output thread). The processor's lock guards the result texture: the
// writer finishes its GPU work before it lets go, so the reader never sees a half-drawn picture. The
// getters may be called on any thread. Uninit: when it returns the GL objects are gone (Init may
// follow again).
#pragma once

#include <cstdint>

#include "shadeworks/IColorEffect.h"
#include "shadeworks/IGPUDecoderMgr.h"
#include "shadeworks/IGeometryEffects.h"
#include "shadeworks/INamaEffects.h"
#include "shadeworks/ShadeworksApi.h"

class IFBO;
class IPBO;

class SHADEWORKS_API IShadeworks {
 public:
  // The upload pixel buffer (null before Init).
  virtual IPBO* GetPBO() = 0;
  // The work texture the caller uploads its frames into (0 before Init).
  virtual unsigned GetTexture() = 0;
  // Copies the result texture into dstTexture (given storage of the result's size) through the
  // caller's bound frame-buffer object and hands out the size. false for a null fbo.
  virtual bool CopyResultToTexture(unsigned dstTexture, int* width, int* height, IFBO* fbo) = 0;
  // Decodes a YUV picture held in the decoder manager's textures (layout as last chosen with
  // IGPUDecoderMgr::SetFormat) into a texture of width x height and processes that.
  virtual bool ProcessYUVFrame(const unsigned* textures, int textureCount, int layout, int width, int height,
                               int dstWidth, int dstHeight) = 0;
  // The texture path. true when the face kit rendered and the colour effects wrote the result
  // texture; false (the result texture untouched) when the kit is missing or not ready.
  virtual bool ProcessTexture(unsigned texture, int srcWidth, int srcHeight, int dstWidth, int dstHeight) = 0;
  // The buffer path: src (srcWidth x srcHeight) into dst (dstWidth x dstHeight), 24 bits, rows
  // padded to four bytes, bottom-up. true when dst holds the processed picture.
  virtual bool ProcessBuffer(const unsigned char* src, int srcWidth, int srcHeight, unsigned char* dst, int dstWidth,
                             int dstHeight) = 0;
  // Makes the GL objects for frames of width x height and sets up the managers and the face kit.
  virtual void Init(int width, int height) = 0;
  virtual void Uninit() = 0;
  // Only 1 swaps red and blue on the buffer path.
  virtual void SetSwapRedBlue(int on) = 0;
  // The stored value's low byte (SetSwapRedBlue(2) gives 2).
  virtual uint8_t GetSwapRedBlue() = 0;
  virtual IColorEffect* GetColorEffect() = 0;
  virtual INamaEffects* GetNamaEffects() = 0;
  virtual IGeometryEffects* GetGeometryEffects() = 0;
  virtual IGPUDecoderMgr* GetDecoderMgr() = 0;
  // The number posted with UWM_SHADEWORKS_GL_VERSION (0 before Init).
  virtual int GetGLVersion() = 0;

 protected:
  // Released only through CProcessorFactory::DestroyShadeworks, after Uninit.
  virtual ~IShadeworks() = default;
  friend class CProcessorFactory;
};
