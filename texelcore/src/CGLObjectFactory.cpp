/*
 * Pairs each interface with its implementation: a Create function builds the concrete class, and
 * the matching Destroy deletes it through the interface's virtual destructor. Those destructors
 * are protected and name this class as a friend, so callers cannot delete an object directly. No
 * list of objects is kept, so releasing them is up to the caller.
 */
#include "texelcore/CGLObjectFactory.h"

#include <GL/glew.h>

#include <new>

#include "CFBO.h"
#include "CPBO.h"
#include "CShader.h"
#include "CVBO.h"
#include "log.h"

// nothrow turns a failed allocation into null instead of std::bad_alloc.
IFBO* CGLObjectFactory::CreateFBO(EnumFBOType type, unsigned format) { return new (std::nothrow) CFBO(type, format); }

void CGLObjectFactory::DestroyFBO(IFBO* fbo) { delete fbo; }

IPBO* CGLObjectFactory::CreatePBO(EnumPBOType type, unsigned bitsPerPixel) {
  return new (std::nothrow) CPBO(type, bitsPerPixel);
}

void CGLObjectFactory::DestroyPBO(IPBO* pbo) { delete pbo; }

IShader* CGLObjectFactory::CreateShader(const char* vertexSource, const char* fragmentSource) {
  return new (std::nothrow) CShader(vertexSource, fragmentSource);
}

void CGLObjectFactory::DestroyShader(IShader* shader) { delete shader; }

IVBO* CGLObjectFactory::CreateVBO(int vertexCount, unsigned usage) {
  return new (std::nothrow) CVBO(vertexCount, usage);
}

void CGLObjectFactory::DestroyVBO(IVBO* vbo) { delete vbo; }

unsigned CGLObjectFactory::CreateTexture() {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  // The GL default minifying filter uses mipmaps, and a texture given only level 0 would then be
  // incomplete and could not be sampled properly.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Whatever 2D texture the active unit had before this call is not bound again.
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

void CGLObjectFactory::GetGLError(const char* where) {
  // Reading an error also clears it, so a later caller will not see this one again.
  const GLenum code = glGetError();
  const char* text = nullptr;
  switch (code) {
    case GL_INVALID_ENUM:
      text = "存在非法枚举参数";
      break;
    case GL_INVALID_VALUE:
      text = "存在非法值参数";
      break;
    case GL_INVALID_OPERATION:
      text = "命令的状态集合对于指定的参数非法";
      break;
    case GL_STACK_OVERFLOW:
      text = "压栈操作超出堆栈大小";
      break;
    case GL_STACK_UNDERFLOW:
      text = "出栈操作达到堆栈底部";
      break;
    case GL_OUT_OF_MEMORY:
      text = "不能分配足够内存";
      break;
    case GL_INVALID_FRAMEBUFFER_OPERATION:
      text = "未准备好帧缓冲区";
      break;
    case GL_CONTEXT_LOST:
      text = "显卡重置导致RC丢失";
      break;
    // GL_NO_ERROR ends here, as does a code without a text.
    default:
      return;
  }
  if (where) {
    WriteLog(LOG_ERROR, "utils", __LINE__, "GetGLError", "%s Ecode=%d %s", where, static_cast<int>(code), text);
  } else {
    WriteLog(LOG_ERROR, "utils", __LINE__, "GetGLError", "Ecode=%d %s", static_cast<int>(code), text);
  }
}
