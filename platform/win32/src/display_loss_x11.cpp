#include "display_loss_x11.h"

#include <unistd.h>

#include <mutex>

// Last: its min and max macros would break the standard headers. It gives the connection's lock
// and its exit handler.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>

namespace {

// Runs after the I/O error handler, for kept connections only. Xlib gave this thread the connection
// to itself (a user lock, so that exit handlers would run undisturbed) and let go of its internal
// lock, while the call that failed goes on as though it still held that lock. The user lock goes,
// so other threads' calls proceed (and fail at once on the dead connection), and the internal lock
// comes back for the caller to release as it expects.
void OnConnectionLost(Display* display, void*) {
  XUnlockDisplay(display);
  LockDisplay(display);
}

int OnIoError(Display* display) {
  display_loss::Lost();
  if (display->exit_handler == &OnConnectionLost) return 0;
  // Another library's connection: returning would let Xlib end the process from this thread. The
  // connection is left to the other threads (whose calls fail), and this one waits for the end.
  XUnlockDisplay(display);
  for (;;) pause();
}

}  // namespace

namespace display_loss {

void KeepConnection(void* display) {
  static std::once_flag once;
  std::call_once(once, [] { XSetIOErrorHandler(&OnIoError); });
  XSetIOErrorExitHandler(static_cast<Display*>(display), &OnConnectionLost, nullptr);
}

}  // namespace display_loss
