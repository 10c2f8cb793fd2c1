// The X server's real pointer and keyboard (XTEST), driven at screen positions, as a person drives
// them: the program under test runs in a process of its own and learns of them only from the server.
#pragma once

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>

namespace journeys {

class RealInput {
 public:
  RealInput() {
    display_ = XOpenDisplay(nullptr);
    int event = 0, error = 0, major = 0, minor = 0;
    ready_ = display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
  }
  ~RealInput() {
    if (display_) XCloseDisplay(display_);
  }
  RealInput(const RealInput&) = delete;
  RealInput& operator=(const RealInput&) = delete;

  bool ok() const { return ready_; }

  void MoveTo(int x, int y) {
    XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
    XSync(display_, False);
  }
  // button 1 is the left one, 3 the right one.
  void Button(bool down, unsigned button = 1) {
    XTestFakeButtonEvent(display_, button, down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  // A move onto the point first (with a step aside when the pointer is there already, so the
  // window sees the pointer arrive), then a press and a release.
  void Click(int x, int y, unsigned button = 1) {
    MoveTo(x + 1, y);
    MoveTo(x, y);
    Button(true, button);
    Button(false, button);
  }
  // Press, a move in small steps, release: a drag as a hand makes it.
  void Drag(int fromX, int fromY, int toX, int toY) {
    MoveTo(fromX, fromY);
    Button(true);
    constexpr int kSteps = 12;
    for (int i = 1; i <= kSteps; ++i) MoveTo(fromX + (toX - fromX) * i / kSteps, fromY + (toY - fromY) * i / kSteps);
    Button(false);
  }

  // Types the text on the keyboard, one key a character; a character the keyboard map lacks (a
  // Chinese one) is put on a spare key first, as an input method's keyboard would offer it.
  void Type(const std::wstring& text) {
    for (wchar_t ch : text) {
      KeySym sym = ch < 0x100 ? static_cast<KeySym>(ch) : (0x01000000 | static_cast<KeySym>(ch));
      if (ch == L' ') sym = XK_space;
      KeyCode code = XKeysymToKeycode(display_, sym);
      if (!code) code = SpareKeyFor(sym);
      if (!code) continue;
      const bool shift = XkbKeycodeToKeysym(display_, code, 0, 0) != sym;
      const KeyCode shiftCode = XKeysymToKeycode(display_, XK_Shift_L);
      if (shift) XTestFakeKeyEvent(display_, shiftCode, True, CurrentTime);
      XTestFakeKeyEvent(display_, code, True, CurrentTime);
      XTestFakeKeyEvent(display_, code, False, CurrentTime);
      if (shift) XTestFakeKeyEvent(display_, shiftCode, False, CurrentTime);
      XSync(display_, False);
    }
  }

 private:
  // The highest keycode without a symbol, given sym.
  KeyCode SpareKeyFor(KeySym sym) {
    int low = 0, high = 0, perCode = 0;
    XDisplayKeycodes(display_, &low, &high);
    KeySym* map = XGetKeyboardMapping(display_, static_cast<KeyCode>(low), high - low + 1, &perCode);
    if (!map) return 0;
    KeyCode spare = 0;
    for (int code = high; code >= low && !spare; --code) {
      bool empty = true;
      for (int i = 0; i < perCode; ++i) empty = empty && map[(code - low) * perCode + i] == NoSymbol;
      if (empty) spare = static_cast<KeyCode>(code);
    }
    XFree(map);
    if (!spare) return 0;
    KeySym syms[2] = {sym, sym};
    XChangeKeyboardMapping(display_, spare, 2, syms, 1);
    XSync(display_, False);
    return spare;
  }

  Display* display_ = nullptr;
  bool ready_ = false;
};

}  // namespace journeys
