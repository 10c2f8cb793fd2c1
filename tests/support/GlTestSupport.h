// Shared pieces of the GL object tests: a real Mesa context current on the test thread, log capture
// through the debugger output, the two pixel-buffer paths, and small GL read-back helpers.
#pragma once

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <win32/base.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "log.h"
#include "texelcore/CGLObjectFactory.h"
#include "wgl/wgl.h"

namespace texeltest {

// One hidden surface and one context per process, current on the thread that asked first.
struct GLContext {
  HDC dc = nullptr;
  HGLRC rc = nullptr;
  bool ok = false;

  static GLContext& Get() {
    static GLContext context = [] {
      GLContext c;
      c.dc = WglCreateHiddenDC(16, 16);
      c.rc = c.dc ? wglCreateContext(c.dc) : nullptr;
      const bool current = c.rc && wglMakeCurrent(c.dc, c.rc);
      const int glew = current ? WglInitGlew() : -1;
      c.ok = current && glew == 0;
      // Which step failed, for a run that cannot get a context.
      if (!c.ok)
        ADD_FAILURE() << "GL context: surface " << (c.dc ? "made" : "refused") << ", context "
                      << (c.rc ? "made" : "refused") << ", current " << current << ", glew " << glew;
      return c;
    }();
    return context;
  }
};

class GLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(GLContext::Get().ok) << "no GL context (run under xvfb-run)";
    ASSERT_EQ(wglGetCurrentContext(), GLContext::Get().rc);
    while (glGetError() != GL_NO_ERROR) {
    }
  }
  void TearDown() override {
    if (!GLContext::Get().ok) return;  // no context: no GL call may run
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
  }
};

// Lines logged while it lives, without the time prefix: "[ERROR] file[line]|function|text\n".
class LogCapture {
 public:
  LogCapture() {
    LogInit();
    LogSetLevel(LOG_TRACE);
    LogSetMask(LOG_MASK_LEVEL | LOG_MASK_FILELINE | LOG_MASK_FUNCTION);
    LogSetOutput(LOG_OUT_DEBUGGER);
    Win32SetDebugSink(&LogCapture::Sink, this);
  }
  ~LogCapture() { Win32SetDebugSink(nullptr, nullptr); }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> g(lock_);
    return lines_;
  }
  void Clear() {
    std::lock_guard<std::mutex> g(lock_);
    lines_.clear();
  }

 private:
  static void Sink(const char* text, void* self) {
    auto* capture = static_cast<LogCapture*>(self);
    std::lock_guard<std::mutex> g(capture->lock_);
    capture->lines_.emplace_back(text);
  }
  std::mutex lock_;
  std::vector<std::string> lines_;
};

// Pixel buffers take the persistently mapped path when the driver offers ARB_buffer_storage; this
// makes GLEW report the extension as absent (or present) while it lives, as such a driver would.
class BufferStorage {
 public:
  explicit BufferStorage(bool offered) : saved_(__GLEW_ARB_buffer_storage) {
    __GLEW_ARB_buffer_storage = offered ? GL_TRUE : GL_FALSE;
  }
  ~BufferStorage() { __GLEW_ARB_buffer_storage = saved_; }

 private:
  GLboolean saved_;
};

inline int Stride(int bitsPerPixel, int width) { return ((bitsPerPixel * width + 31) & ~31) / 8; }

inline std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 generator(seed);
  std::vector<uint8_t> bytes(n);
  for (auto& b : bytes) b = static_cast<uint8_t>(generator());
  return bytes;
}

// The whole of level 0 of a texture in the given format, rows padded to four bytes.
inline std::vector<uint8_t> TextureBytes(GLuint texture, GLenum format, int bytesPerPixel) {
  GLint w = 0, h = 0;
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  std::vector<uint8_t> bytes(static_cast<size_t>(Stride(bytesPerPixel * 8, w)) * h);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  if (!bytes.empty()) glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return bytes;
}

inline void TextureSize(GLuint texture, GLint* w, GLint* h) {
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, w);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, h);
  glBindTexture(GL_TEXTURE_2D, 0);
}

// Compares the pixel bytes of two pictures with padded rows, ignoring the padding.
inline bool SamePixels(const uint8_t* a, const uint8_t* b, int width, int height, int bytesPerPixel) {
  const int stride = Stride(bytesPerPixel * 8, width);
  for (int y = 0; y < height; ++y) {
    if (std::memcmp(a + static_cast<size_t>(y) * stride, b + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(width) * bytesPerPixel) != 0) {
      return false;
    }
  }
  return true;
}

constexpr const char* kPassVertex =
    "#version 330\n"
    "in vec4 position;\n"
    "in vec4 inputTextureCoordinate;\n"
    "out vec2 textureCoordinate;\n"
    "void main() { gl_Position = position; textureCoordinate = inputTextureCoordinate.xy; }\n";
constexpr const char* kPassFragment =
    "#version 330\n"
    "in vec2 textureCoordinate;\n"
    "uniform sampler2D inputImageTexture;\n"
    "out vec4 fragColor;\n"
    "void main() { fragColor = texture(inputImageTexture, textureCoordinate); }\n";

// Draws a texture over the whole bound target, as the filters do: one shader, one 4-vertex quad.
class QuadPainter {
 public:
  QuadPainter(const char* fragment = kPassFragment)
      : shader_(CGLObjectFactory::CreateShader(kPassVertex, fragment)),
        quad_(CGLObjectFactory::CreateVBO(4, GL_STREAM_DRAW)) {
    const float xy[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    const float st[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      quad_->SetPosition(i, xy[i][0], xy[i][1], 0, 1);
      quad_->SetTexCoord(i, st[i][0], st[i][1]);
    }
    quad_->Update();
  }
  ~QuadPainter() {
    CGLObjectFactory::DestroyShader(shader_);
    CGLObjectFactory::DestroyVBO(quad_);
  }
  void Draw(GLuint texture) {
    shader_->SetTexture("inputImageTexture", texture);
    quad_->Bind();
    shader_->Use();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, quad_->GetVertexCount());
    shader_->Unuse();
    quad_->Unbind();
  }
  IShader* shader() { return shader_; }

 private:
  IShader* shader_;
  IVBO* quad_;
};

}  // namespace texeltest
