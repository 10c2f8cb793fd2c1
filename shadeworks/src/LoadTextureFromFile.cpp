#include "src/LoadTextureFromFile.h"

#include <GL/glew.h>

#include "src/BgrPicture.h"
#include "texelcore/CGLObjectFactory.h"

unsigned LoadTextureFromFile(const char* path) {
  BgrPicture picture;
  if (!LoadBgrPicture(path, &picture)) return 0;
  return TextureFromPicture(picture);
}

unsigned TextureFromPicture(const BgrPicture& picture) {
  if (picture.Empty()) return 0;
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
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, picture.width, picture.height, 0, GL_BGR, GL_UNSIGNED_BYTE,
               picture.bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpackBuffer));
  return texture;
}
