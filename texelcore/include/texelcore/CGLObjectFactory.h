// The GL object library's one exported class: creates and releases frame-buffer, pixel-buffer,
// shader and vertex-buffer objects and plain textures, and logs the current GL error.
// It never makes or switches a GL context: every operation, creation and destruction included,
// runs on a thread whose context is current. Objects are released only by the paired Destroy,
// which accepts null; when Destroy returns the object and its GL names are gone.
// Create returns null only when memory for the object cannot be had; GL failures are logged and
// still give an object.
#pragma once

#include "texelcore/IFBO.h"
#include "texelcore/IPBO.h"
#include "texelcore/IShader.h"
#include "texelcore/IVBO.h"
#include "texelcore/TexelcoreApi.h"

class TEXELCORE_API CGLObjectFactory {
 public:
  CGLObjectFactory(const CGLObjectFactory&) = default;
  CGLObjectFactory& operator=(const CGLObjectFactory&) = default;

  static IFBO* CreateFBO(EnumFBOType type, unsigned format);
  static void DestroyFBO(IFBO* fbo);
  static IPBO* CreatePBO(EnumPBOType type, unsigned bitsPerPixel);
  static void DestroyPBO(IPBO* pbo);
  static IShader* CreateShader(const char* vertexSource, const char* fragmentSource);
  static void DestroyShader(IShader* shader);
  static IVBO* CreateVBO(int vertexCount, unsigned usage);
  static void DestroyVBO(IVBO* vbo);
  // A new 2D texture name with linear filters and clamp-to-edge wrapping, no storage; left unbound.
  static unsigned CreateTexture();
  // Reads glGetError once and logs a known error at level ERROR, with where in front when given.
  static void GetGLError(const char* where);

 protected:
  CGLObjectFactory() = default;
  virtual ~CGLObjectFactory() = default;
};
