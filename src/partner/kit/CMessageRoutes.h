// The main window's table from a message id or a timer id to the code that handles it. The main
// window adds the rows it handles itself; each companion adds the rows it owns where it is made and is
// forgotten before it goes, so a message reaches the handler that lives beside the code it drives, and
// never a companion that is gone. One handler per id: a row that touches several companions is added
// by the code that knows them all and calls each in its order.
//
// Threads: the UI thread only. A handler may add or forget rows, or send further messages through the
// table, while it runs.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "win32/base.h"
#include "win32/messages.h"

class CMessageRoutes {
 public:
  // Whether the toolkit's own handling of the message still runs after the handler.
  enum class Then { PassOn, Handled };
  using MessageHandler = std::function<void(WPARAM wParam, LPARAM lParam)>;
  using TimerHandler = std::function<void()>;

  // False (and logged) for an id that already has a handler: the first one stays.
  bool AddMessage(UINT id, const void* owner, MessageHandler handler, Then then = Then::PassOn);
  bool AddTimer(UINT_PTR id, const void* owner, TimerHandler handler);
  // Every row the owner added goes.
  void Forget(const void* owner);
  void Clear();

  // Runs the message's handler and marks it handled where its row says so. False for an id without
  // a row: handled is left as it was.
  bool Dispatch(UINT id, WPARAM wParam, LPARAM lParam, BOOL& handled) const;
  // Runs the timer's handler; false for an id without a row.
  bool Tick(UINT_PTR id) const;

  bool HasMessage(UINT id) const { return m_messages.count(id) != 0; }
  bool HasTimer(UINT_PTR id) const { return m_timers.count(id) != 0; }

 private:
  // Held through a shared pointer, so a handler that forgets its own row runs to its end.
  struct MessageRow {
    const void* owner;
    std::shared_ptr<const MessageHandler> handler;
    Then then;
  };
  struct TimerRow {
    const void* owner;
    std::shared_ptr<const TimerHandler> handler;
  };
  std::unordered_map<UINT, MessageRow> m_messages;
  std::unordered_map<UINT_PTR, TimerRow> m_timers;
};
