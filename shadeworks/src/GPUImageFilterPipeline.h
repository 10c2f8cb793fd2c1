// Runs a list of filters one after another through a ping-pong frame-buffer object, each reading
// the previous one's output; the last one draws straight into the processor's result texture (an
// empty list copies its input there) under the processor's lock, waiting for the GPU before the
// lock is released, so the thread that copies the result out (with another context) never sees a
// half-drawn picture. The buffer path runs the
// filters' picture operations in list order.
//
// Owns its pass-through filter; the listed filters, the result record and the lock belong to the
// caller and must outlive their use here.
// Threads: every operation, the destructor included, on the thread whose GL context is current (the
// beauty thread); only the final copy takes the lock, which the output thread shares. When Uninit
// returns the pass-through filter's program is gone; when the destructor returns the filter is too.
#pragma once

#include <vector>

#include "src/CCritSec.h"
#include "src/ResultTextureRecord.h"

class CGPUBase;
class IFBO;

class GPUImageFilterPipeline {
 public:
  GPUImageFilterPipeline() = default;
  ~GPUImageFilterPipeline();
  GPUImageFilterPipeline(const GPUImageFilterPipeline&) = delete;
  GPUImageFilterPipeline& operator=(const GPUImageFilterPipeline&) = delete;

  // Makes the pass-through filter on first use and builds its program (again after an Uninit).
  void Init();
  void Uninit();
  // Empties the list.
  void Clear();
  // Appends a filter (null is ignored).
  void Add(CGPUBase* filter);
  void SetResultTarget(ResultTextureRecord* record, Utils::CCritSec* lock);
  void ProcessBuffer(unsigned char* pixels, int width, int height);
  // Nothing for a null fbo, texture 0 or no result record. Binds fbo at width x height for the
  // whole run and unbinds it at the end.
  void ProcessTexture(unsigned texture, int width, int height, IFBO* fbo);
  // Full-frame draws of the last ProcessTexture.
  int LastPassCount() const { return m_lastPassCount; }

 private:
  CGPUBase* m_passThrough = nullptr;
  std::vector<CGPUBase*> m_filters;
  ResultTextureRecord* m_result = nullptr;
  Utils::CCritSec* m_resultLock = nullptr;
  int m_lastPassCount = 0;
};
