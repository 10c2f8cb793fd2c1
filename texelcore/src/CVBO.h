// IVBO over one GL array buffer and its copy in main memory.
#pragma once

#include <GL/glew.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "texelcore/IVBO.h"

class CVBO final : public IVBO {
 public:
  CVBO(int vertexCount, unsigned usage);
  // Deletes the buffer and the array. No Bind may be open on another thread.
  ~CVBO() override;

  void Resize(int vertexCount, unsigned usage) override;
  void SetPosition(int index, float x, float y, float z, float w) override;
  void SetColor(int index, float r, float g, float b, float a) override;
  void SetTexCoord(int index, float s, float t) override;
  void SetNormal(int index, float x, float y, float z) override;
  void Update() override;
  // Bind enters the lock (re-entrant on one thread); Unbind on a thread that does not hold it does
  // nothing.
  void Bind() override;
  void Unbind() override;
  GLVertex* GetVertex(int index) override;
  int GetVertexCount() override;

  // For tests: whether a setter changed something since the last Update.
  bool IsDirty() const { return dirty_; }

 private:
  // Stores the given components when any differs from the stored one by more than 1e-5.
  void Store(float* stored, const float* given, int count);

  GLVertex* vertices_ = nullptr;
  int count_ = 0;
  GLuint buffer_ = 0;
  bool dirty_ = true;
  std::recursive_mutex lock_;
  std::atomic<std::thread::id> lockOwner_{};
  int lockDepth_ = 0;  // under lock_
};
