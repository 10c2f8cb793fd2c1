#include "src/LoadTextureFromFile.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "gdiplus/CImage.h"
#include "src/TextConvert.h"
#include "texelcore/CGLObjectFactory.h"
#include "win32/base.h"

unsigned LoadTextureFromFile(const char* path) {
  if (!path) return 0;
  wchar_t widePath[MAX_PATH];
  if (!Utils::AnsiToUnicode(path, widePath, MAX_PATH)) return 0;

  CImage image;
  if (FAILED(image.Load(widePath)) || image.IsNull()) return 0;
  const int bpp = image.GetBPP();
  if (bpp != 24 && bpp != 32) return 0;
  const int width = image.GetWidth();
  const int height = image.GetHeight();
  if (width < 1 || height < 1) return 0;

  // 24-bit rows padded to four bytes, bottom row first: the layout GL reads with GL_BGR.
  const size_t stride = ((static_cast<size_t>(width) * 24 + 31) & ~static_cast<size_t>(31)) / 8;
  std::vector<uint8_t> buffer(stride * static_cast<size_t>(height));
  for (int i = 0; i < height; ++i) {
    const auto* src = static_cast<const uint8_t*>(image.GetPixelAddress(0, height - 1 - i));
    uint8_t* dst = buffer.data() + stride * static_cast<size_t>(i);
    if (bpp == 24) {
      std::memcpy(dst, src, static_cast<size_t>(width) * 3);
    } else {
      for (int x = 0; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
      }
    }
  }

  const unsigned texture = CGLObjectFactory::CreateTexture();
  // The buffer lies in client memory with rows padded to four bytes; it is read that way whatever a
  // pixel-buffer upload left bound or set, and that state is put back afterwards.
  GLint unpackBuffer = 0;
  GLint unpackAlignment = 4;
  glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpackBuffer);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_BGR, GL_UNSIGNED_BYTE, buffer.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
  return texture;
}
