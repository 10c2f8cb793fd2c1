// IFBO over one GL framebuffer and one or two colour textures of its own.
#pragma once

#include <GL/glew.h>

#include <vector>

#include "texelcore/IFBO.h"

class CFBO final : public IFBO {
 public:
  CFBO(EnumFBOType type, unsigned format);
  // Deletes the textures and the framebuffer (the context that made them must be current).
  ~CFBO() override;

  unsigned SwapTexture(int width, int height) override;
  void Bind(int width, int height) override;
  void Unbind() override;
  void Resize(int width, int height) override;
  unsigned GetTexture() override;
  unsigned AttachTexture(unsigned texture) override;
  void RestoreTexture() override;

  // Logs an incomplete draw framebuffer with the status's text.
  static void GetFBOError();

 private:
  struct TextureRecord {
    GLuint name = 0;
    int width = 0;
    int height = 0;
    GLenum format = 0;
  };
  static constexpr int kMaxDrawBuffers = 32;

  void MakeTexture(TextureRecord& record, int width, int height);
  static void Attach(GLuint texture);

  std::vector<bool> bindFlags_;  // one per Bind: true when that Bind changed the binding
  GLuint framebuffer_ = 0;
  GLint previousBinding_ = 0;
  GLenum drawBuffers_[kMaxDrawBuffers] = {};
  int drawBufferCount_ = 0;
  EnumFBOType type_;
  GLenum format_;
  bool texturesCreated_ = false;
  TextureRecord textures_[2];
  unsigned textureCount_ = 0;
  unsigned current_ = ~0u;
};
