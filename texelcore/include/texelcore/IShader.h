// One GL program from a vertex and a fragment source, with its sampler textures and uniforms kept
// by name and applied by Use. A program that failed to build is 0; every operation still works.
// Threads: the drawing thread (GL context current); no lock of its own.
#pragma once

#include "texelcore/TexelcoreApi.h"

class TEXELCORE_API IShader {
 public:
  // Makes the program current, binds the kept textures to units 0, 1, ... in name order (2D first,
  // then cube maps), uploads the kept uniforms and points the attributes "position", "color",
  // "inputTextureCoordinate" and "normal" at the bound array buffer (GLVertex layout).
  virtual void Use() = 0;
  virtual void Unuse() = 0;
  // Keeps a texture for a sampler; returns the texture it replaces (0 when new, for an unknown
  // uniform, or for an empty name or texture 0, which change nothing).
  virtual unsigned SetTexture(const char* name, unsigned texture) = 0;
  virtual unsigned SetCubeTexture(const char* name, unsigned texture) = 0;
  virtual void SetUniform4f(const char* name, float x, float y, float z, float w) = 0;
  virtual void SetUniform1f(const char* name, float value) = 0;
  virtual void ClearTextures() = 0;
  virtual void ClearCubeTextures() = 0;
  virtual unsigned GetProgram() = 0;

 protected:
  // Released only through CGLObjectFactory::DestroyShader.
  virtual ~IShader() = default;
  friend class CGLObjectFactory;
};
