// A lost X server as an ordinary end (win32/display_loss.h).
#include "win32/display_loss.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "display_loss_x11.h"

namespace {

std::atomic<bool> g_lost{false};
std::mutex g_handlerLock;
void (*g_handler)(void*) = nullptr;
void* g_context = nullptr;

}  // namespace

void display_loss::Lost() {
  // Several threads may find the server gone. The exchange lets only the first one past, so the
  // handler or the signal is raised once per process.
  if (g_lost.exchange(true)) return;
  void (*handler)(void*) = nullptr;
  void* context = nullptr;
  {
    // Copied under the lock and called after it is released, so the handler may itself call
    // Win32SetDisplayLostHandler without deadlock.
    std::lock_guard<std::mutex> lock(g_handlerLock);
    handler = g_handler;
    context = g_context;
  }
  if (handler)
    handler(context);
  else
    kill(getpid(), SIGTERM);
}

void Win32KeepConnectionOnLoss(void* display) {
  if (display) display_loss::KeepConnection(display);
}

bool Win32DisplayLost() { return g_lost.load(); }

void Win32SetDisplayLostHandler(void (*handler)(void*), void* context) {
  std::lock_guard<std::mutex> lock(g_handlerLock);
  g_handler = handler;
  g_context = context;
}
