/*
 * Both ends work under one lock, and Pop reports an empty queue instead of waiting for an
 * operation.
 */
#include "core/base/COperationQueue.h"

COperationQueue::~COperationQueue() = default;

void COperationQueue::Push(const QueuedOperation& op) {
  CLockGuard guard(&m_lock);
  m_queue.push_back(op);
}

bool COperationQueue::Pop(QueuedOperation& out) {
  CLockGuard guard(&m_lock);
  if (m_queue.empty()) return false;
  out = m_queue.front();
  m_queue.pop_front();
  return true;
}
