// Game identifiers ("title:class:program", each part escaped) and the window they name.
#pragma once

#include <string>
#include <vector>

#include "win32/screen.h"

struct GameWindowId {
  std::string title;
  std::string className;
  std::string program;
  bool titleOnly = false;  // the text held no ":": a title alone
};

// Splits and unescapes ("#3A" -> ":", "#22" -> "#").
GameWindowId ParseGameWindowId(const std::string& text);
// The first visible window, top first, whose title and class match (each compared within the
// 127 bytes the identifier keeps) and whose program matches when both sides know it. Null when none.
HWND FindGameWindow(const GameWindowId& id, const std::vector<Win32WindowInfo>& windows);
