// IPBO over one GL buffer, persistently mapped where ARB_buffer_storage is offered.
#pragma once

#include <GL/glew.h>

#include "texelcore/IPBO.h"

class CPBO final : public IPBO {
 public:
  CPBO(EnumPBOType type, unsigned bitsPerPixel);
  // Deletes the buffer (ending its mapping) and frees the fallback memory.
  ~CPBO() override;

  void Init(int width, int height) override;
  void Resize(int width, int height) override;
  void SetReadCallback(PBOCallback fn, void* user) override;
  bool ReadPixels(GLenum format) override;
  void SetWriteCallback(PBOCallback fn, void* user) override;
  bool UploadTexture(unsigned texture, GLenum format) override;
  bool ReadPixelsTo(void* dst, unsigned dstLen, GLenum format) override;
  bool UploadTextureFrom(unsigned texture, const void* src, unsigned len, GLenum format) override;

  // Rows padded to four bytes: ((bits x width + 31) & ~31) / 8 x height; -1 when that does not fit
  // an int.
  static long long ByteSize(unsigned bitsPerPixel, int width, int height);

  // For tests and benchmarks: whether this object holds a persistent mapping, and its buffer.
  bool IsPersistent() const { return persistent_ != nullptr; }
  GLuint Buffer() const { return buffer_; }

 private:
  GLenum Target() const;
  GLint InternalFormat() const;
  // Bytes glTexImage2D reads from client memory for this object's size in that pixel format.
  long long ClientBytes(GLenum format) const;
  void Specify(unsigned texture, GLenum format, const void* data);
  bool CallRead(void* pixels);
  bool CallWrite(void* pixels);
  // glReadPixels into the bound pack buffer, then flush and pace; with a persistent mapping, wait
  // until the GPU has written it.
  void ReadIntoBuffer(GLenum format);
  // Before writing into the persistent mapping: the previous upload's reads must be done.
  void WaitForUpload();
  void FenceUpload();
  // Fallback memory of at least bytes, zero-filled when it grows.
  bool EnsureFallback(long long bytes);

  GLuint buffer_ = 0;
  EnumPBOType type_;
  unsigned bitsPerPixel_;
  unsigned char* fallback_ = nullptr;
  unsigned fallbackCapacity_ = 0;
  void* persistent_ = nullptr;
  int byteSize_ = 0;
  int width_ = 0;
  int height_ = 0;
  PBOCallback readFn_ = nullptr;
  void* readUser_ = nullptr;
  PBOCallback writeFn_ = nullptr;
  void* writeUser_ = nullptr;
  bool hasStorage_ = false;
  bool uploadPending_ = false;  // an upload from the persistent mapping may still be read
  GLsync uploadFence_ = nullptr;
};
