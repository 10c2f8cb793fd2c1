/*
 * Keeps vertices in main memory and copies them to a GL array buffer on request. The setters write
 * to the array through Store, which raises dirty_ on a real change, and Update uploads the whole
 * array if the flag is up. Bind and Unbind enclose a draw and hold a recursive lock between them.
 */
#include "CVBO.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
constexpr float kEpsilon = 1e-5f;
}

CVBO::CVBO(int vertexCount, unsigned usage) { Resize(vertexCount, usage); }

CVBO::~CVBO() {
  if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
  std::free(vertices_);
}

// The same count returns early, so a different usage alone has no effect. Otherwise the old
// vertices are lost, and count_ stays 0 if the allocation fails, which makes GetVertex refuse
// every index.
void CVBO::Resize(int vertexCount, unsigned usage) {
  if (vertexCount < 0 || vertexCount == count_) return;
  if (buffer_ != 0) glDeleteBuffers(1, &buffer_);
  buffer_ = 0;
  std::free(vertices_);
  vertices_ = nullptr;
  count_ = 0;
  if (vertexCount > 0) {
    vertices_ = static_cast<GLVertex*>(std::calloc(static_cast<size_t>(vertexCount), sizeof(GLVertex)));
    if (!vertices_) return;
  }
  count_ = vertexCount;
  glGenBuffers(1, &buffer_);
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count_) * static_cast<GLsizeiptr>(sizeof(GLVertex)), nullptr,
               usage);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// One component beyond the tolerance is enough to copy them all; smaller differences are dropped
// and the old values stay. Moving x from 0.5 to 0.500001 therefore causes no upload.
void CVBO::Store(float* stored, const float* given, int count) {
  bool changed = false;
  for (int i = 0; i < count; ++i) {
    if (std::fabs(stored[i] - given[i]) > kEpsilon) changed = true;
  }
  if (!changed) return;
  std::memcpy(stored, given, sizeof(float) * static_cast<size_t>(count));
  dirty_ = true;
}

void CVBO::SetPosition(int index, float x, float y, float z, float w) {
  GLVertex* v = GetVertex(index);
  if (!v) return;
  const float given[4] = {x, y, z, w};
  Store(v->position, given, 4);
}

void CVBO::SetColor(int index, float r, float g, float b, float a) {
  GLVertex* v = GetVertex(index);
  if (!v) return;
  const float given[4] = {r, g, b, a};
  Store(v->color, given, 4);
}

void CVBO::SetTexCoord(int index, float s, float t) {
  GLVertex* v = GetVertex(index);
  if (!v) return;
  const float given[2] = {s, t};
  Store(v->texCoord, given, 2);
}

void CVBO::SetNormal(int index, float x, float y, float z) {
  GLVertex* v = GetVertex(index);
  if (!v) return;
  // The fourth component is fixed at 1, as normals are stored with four floats.
  const float given[4] = {x, y, z, 1.0f};
  Store(v->normal, given, 4);
}

void CVBO::Update() {
  if (!dirty_) return;
  dirty_ = false;
  if (count_ == 0) return;
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count_) * static_cast<GLsizeiptr>(sizeof(GLVertex)),
                  vertices_);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CVBO::Bind() {
  lock_.lock();
  lockOwner_.store(std::this_thread::get_id());
  ++lockDepth_;
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
}

void CVBO::Unbind() {
  // Only the holder may leave; a stray Unbind must not release another thread's lock.
  if (lockOwner_.load() != std::this_thread::get_id()) return;
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // The owner is cleared before the unlock. Done afterwards, it could wipe the id that the next
  // thread has just stored in Bind.
  if (--lockDepth_ == 0) lockOwner_.store(std::thread::id());
  lock_.unlock();
}

GLVertex* CVBO::GetVertex(int index) {
  if (index < 0 || index >= count_) return nullptr;
  return &vertices_[index];
}

int CVBO::GetVertexCount() { return count_; }
