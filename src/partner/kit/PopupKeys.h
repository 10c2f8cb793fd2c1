// The keys a pop-up of this program swallows, so a skin's default key handling never closes it:
// Alt+F4 and the key-downs of Enter, Alt, Escape and Space.
#pragma once

#include "win32/messages.h"

inline bool IsSwallowedPopupKey(UINT msg, WPARAM key) {
  constexpr UINT kKeyDown = 0x0100, kSysKeyDown = 0x0104;
  constexpr WPARAM kReturn = 0x0D, kAlt = 0x12, kEscape = 0x1B, kSpace = 0x20, kF4 = 0x73;
  if (msg == kSysKeyDown && key == kF4) return true;
  return msg == kKeyDown && (key == kReturn || key == kAlt || key == kEscape || key == kSpace);
}
