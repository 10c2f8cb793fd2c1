/*
 * Keeps one hash table for messages and one for timers, each row pairing an owner with a shared
 * handler. Dispatch and Tick find the row, copy its handler pointer and run the copy. The owner
 * pointer is only compared, never followed, when Forget picks the rows to erase.
 */
#include "kit/CMessageRoutes.h"

#include "log.h"

bool CMessageRoutes::AddMessage(UINT id, const void* owner, MessageHandler handler, Then then) {
  // Calling an empty std::function throws, so one is turned away here, without a log line.
  if (!handler) return false;
  const bool added =
      m_messages.try_emplace(id, MessageRow{owner, std::make_shared<const MessageHandler>(std::move(handler)), then})
          .second;
  if (!added) LOGE("message 0x%X already has a handler: the second one is refused", id);
  return added;
}

bool CMessageRoutes::AddTimer(UINT_PTR id, const void* owner, TimerHandler handler) {
  if (!handler) return false;
  const bool added =
      m_timers.try_emplace(id, TimerRow{owner, std::make_shared<const TimerHandler>(std::move(handler))}).second;
  if (!added) LOGE("timer %u already has a handler: the second one is refused", static_cast<unsigned>(id));
  return added;
}

void CMessageRoutes::Forget(const void* owner) {
  std::erase_if(m_messages, [owner](const auto& row) { return row.second.owner == owner; });
  std::erase_if(m_timers, [owner](const auto& row) { return row.second.owner == owner; });
}

void CMessageRoutes::Clear() {
  m_messages.clear();
  m_timers.clear();
}

bool CMessageRoutes::Dispatch(UINT id, WPARAM wParam, LPARAM lParam, BOOL& handled) const {
  const auto row = m_messages.find(id);
  if (row == m_messages.end()) return false;
  // The copy keeps the function alive if it erases its own row. After the call, row may be invalid
  // and must not be used.
  const std::shared_ptr<const MessageHandler> handler = row->second.handler;
  // Set before the handler runs, while the row surely still exists.
  if (row->second.then == Then::Handled) handled = TRUE;
  (*handler)(wParam, lParam);
  return true;
}

bool CMessageRoutes::Tick(UINT_PTR id) const {
  const auto row = m_timers.find(id);
  if (row == m_timers.end()) return false;
  const std::shared_ptr<const TimerHandler> handler = row->second.handler;
  (*handler)();
  return true;
}
