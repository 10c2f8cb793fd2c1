/*
 * Passes a BGRA frame, four bytes a pixel, through the borrowed pixel buffer into a texture,
 * sizing the buffer first.
 */
#include "CPBOPixelSink.h"

#include <GL/glew.h>

#include "texelcore/IPBO.h"

bool CPBOPixelSink::Upload(unsigned texture, const uint8_t* pixels, int width, int height) {
  if (!pbo_ || width <= 0 || height <= 0) return false;
  pbo_->Resize(width, height);
  return pbo_->UploadTextureFrom(texture, pixels, unsigned(width) * unsigned(height) * 4u, GL_BGRA);
}
