// Internal: short X connections of the screen queries and grabbers (win32/screen.h). Each one is
// registered so that X errors on it are counted for it instead of ending the process; errors on
// other connections go on to the handler that was installed before.
#pragma once

#include <X11/Xlib.h>

#include <string>

class ScreenConnection {
 public:
  // Opens $DISPLAY; Get() is null when no server can be reached.
  ScreenConnection();
  ~ScreenConnection();
  ScreenConnection(const ScreenConnection&) = delete;
  ScreenConnection& operator=(const ScreenConnection&) = delete;

  Display* Get() const { return display_; }
  Window Root() const { return root_; }
  // Errors counted on this connection so far (XSync first to see the effect of earlier calls).
  int Errors() const;
  // XSync, then whether any error arrived since `before`.
  bool FailedSince(int before);

  std::string AtomName(Atom atom);
  // A text property as UTF-8 (UTF8_STRING, STRING or COMPOUND_TEXT); empty when unset.
  std::string TextProperty(Window window, Atom property);

 private:
  Display* display_ = nullptr;
  Window root_ = 0;
};
