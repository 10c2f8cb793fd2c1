// A GL pixel buffer that moves whole pictures between main memory and textures (uploads) or the
// bound read framebuffer (read-back). Where the driver offers ARB_buffer_storage the buffer is
// mapped once, persistently, for as long as it lives; a fence guards that memory both ways, so a
// read callback sees a finished read-back and an upload never overwrites memory the GPU still reads.
// Rows are padded to four bytes, as in a bottom-up DIB.
// Threads: the thread whose GL context is current; no lock of its own.
#pragma once

#include "texelcore/TexelcoreApi.h"

typedef unsigned int GLenum;

enum EnumPBOType {
  PBO_PACK = 0,    // read-back: GL_PIXEL_PACK_BUFFER
  PBO_UNPACK = 1,  // upload: GL_PIXEL_UNPACK_BUFFER
};

// Reads from (read callback) or fills (write callback) the picture's bytes in place. pixels holds
// the byte size of the picture. Returning true lets the operation go on.
typedef bool (*PBOCallback)(void* user, void* pixels, int width, int height, int bitsPerPixel);

class TEXELCORE_API IPBO {
 public:
  // Storage for width x height (nothing for sizes of 0 or below). Made once, after creation.
  virtual void Init(int width, int height) = 0;
  // Sizes below 1 do nothing. The buffer is kept while the byte size stays the same.
  virtual void Resize(int width, int height) = 0;
  // Called only when both fn and user are non-null; otherwise operations behave as if it returned
  // true.
  virtual void SetReadCallback(PBOCallback fn, void* user) = 0;
  // Reads the bound read framebuffer's width x height pixels in the given format into the buffer
  // and hands them to the read callback; false when the buffer cannot be mapped, else the callback's
  // result.
  virtual bool ReadPixels(GLenum format) = 0;
  virtual void SetWriteCallback(PBOCallback fn, void* user) = 0;
  // Lets the write callback fill the buffer, then specifies the whole texture from it (internal
  // format by bits per pixel: 8 GL_R8, 24 GL_RGB, 32 GL_RGBA; other depths specify nothing). false
  // for texture 0, else the callback's result.
  virtual bool UploadTexture(unsigned texture, GLenum format) = 0;
  // ReadPixels into dst: copies min(dstLen, byte size) bytes. false for a null dst, dstLen 0 or a
  // buffer that cannot be mapped.
  virtual bool ReadPixelsTo(void* dst, unsigned dstLen, GLenum format) = 0;
  // UploadTexture from src: copies min(len, byte size) bytes. false for texture 0, null src or len 0;
  // never reads past src + len.
  virtual bool UploadTextureFrom(unsigned texture, const void* src, unsigned len, GLenum format) = 0;

 protected:
  // Released only through CGLObjectFactory::DestroyPBO.
  virtual ~IPBO() = default;
  friend class CGLObjectFactory;
};
