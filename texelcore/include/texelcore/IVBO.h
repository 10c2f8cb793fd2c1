// An array buffer of GLVertex records with a copy in main memory, uploaded only when it changed.
// Threads: the setters, Update and Resize run on the drawing thread (GL context current) without a
// lock; Bind takes the object's lock (re-entrant) and Unbind, on the same thread, releases it, so
// two threads drawing with one buffer do not interleave.
#pragma once

#include "texelcore/GLVertex.h"
#include "texelcore/TexelcoreApi.h"

class TEXELCORE_API IVBO {
 public:
  // A new, zeroed array for vertexCount vertices (nothing for a negative or unchanged count).
  virtual void Resize(int vertexCount, unsigned usage) = 0;
  // The setters ignore an index outside 0 .. count - 1, and changes of at most 1e-5 per component.
  virtual void SetPosition(int index, float x, float y, float z, float w) = 0;
  virtual void SetColor(int index, float r, float g, float b, float a) = 0;
  virtual void SetTexCoord(int index, float s, float t) = 0;
  virtual void SetNormal(int index, float x, float y, float z) = 0;
  // Uploads the array when a setter changed it.
  virtual void Update() = 0;
  virtual void Bind() = 0;
  virtual void Unbind() = 0;
  // The record in main memory; null for an index outside 0 .. count - 1.
  virtual GLVertex* GetVertex(int index) = 0;
  virtual int GetVertexCount() = 0;

 protected:
  // Released only through CGLObjectFactory::DestroyVBO.
  virtual ~IVBO() = default;
  friend class CGLObjectFactory;
};
