// A frame-buffer object that draws into colour textures of its own (or, for a while, into a
// caller's texture).
// Threads: the thread whose GL context is current, as for every GL object; no lock of its own.
// Callers that share one object across threads serialise its use.
#pragma once

#include "texelcore/TexelcoreApi.h"

enum EnumFBOType {
  FBO_PINGPONG = 0,  // two colour textures drawn into alternately
  FBO_SINGLE = 1,    // one colour texture
};

class TEXELCORE_API IFBO {
 public:
  // Hands out the texture just drawn and draws into the next one (ping-pong), sized width x height;
  // the viewport stays. A single object returns its one texture. 0 before the first Bind.
  virtual unsigned SwapTexture(int width, int height) = 0;
  // Binds the framebuffer (remembering what was bound), makes the textures on first use, sizes the
  // current texture and sets the viewport.
  virtual void Bind(int width, int height) = 0;
  // Undoes the matching Bind; an inner Bind of an object already bound changes nothing, nor does its
  // Unbind.
  virtual void Unbind() = 0;
  // Viewport and current texture size. Sizes below 1, or a call before the first Bind, do nothing.
  virtual void Resize(int width, int height) = 0;
  // The texture being drawn into; 0 before the first Bind.
  virtual unsigned GetTexture() = 0;
  // Draws into texture instead of the own one until RestoreTexture; returns the own current texture
  // (0 for texture 0, and nothing changes).
  virtual unsigned AttachTexture(unsigned texture) = 0;
  virtual void RestoreTexture() = 0;

 protected:
  // Released only through CGLObjectFactory::DestroyFBO.
  virtual ~IFBO() = default;
  friend class CGLObjectFactory;
};
