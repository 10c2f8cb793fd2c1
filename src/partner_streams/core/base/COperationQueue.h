// A locked first-in-first-out queue of operations: one side pushes requests, a worker thread pops
// and runs them.
#pragma once

#include <cstdint>
#include <deque>

#include "utils/CCriticalSectionLock.h"

struct QueuedOperation {
  int32_t type = 0;         // meaning belongs to the queue's owner
  int32_t streamId = 0;     // the stream the operation is for, or 0
  void* payload = nullptr;  // allocated by the pusher, freed by whoever runs the operation
};

// Push and Pop may be called from any threads at once. Operations are never merged, reordered or
// dropped; the queue has no bound.
class COperationQueue {
 public:
  COperationQueue() = default;
  COperationQueue(const COperationQueue&) = delete;
  COperationQueue& operator=(const COperationQueue&) = delete;
  // Discards what is left without touching the payloads: an owner drains the queue with Pop and
  // frees the payloads first. No Push or Pop may be running or follow.
  virtual ~COperationQueue();

  // Appends a copy at the back.
  void Push(const QueuedOperation& op);
  // False when empty (out untouched); otherwise moves the front element into out.
  bool Pop(QueuedOperation& out);

 private:
  CCriticalSectionLock m_lock;
  std::deque<QueuedOperation> m_queue;  // guarded by m_lock
};
