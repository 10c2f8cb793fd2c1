// The console: the standard output's handle and its text colours. Colours become ANSI SGR sequences
// written through stdout's own stream (so they stay in order with printf) when stdout is a terminal;
// a pipe or a file gets plain text. Any thread may call.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "object.h"
#include "win32/base.h"

namespace {

// The console is one object for the whole process; it is never registered, so CloseHandle and waits
// refuse it, and it lives until exit.
struct Console final : Win32Object {};

Console& StdOutConsole() {
  static Console console;
  return console;
}

// ANSI colour numbers take red, green, blue as bits 0, 1, 2; Windows' attributes take blue, green,
// red as bits 0, 1, 2.
int AnsiColour(unsigned bits) { return ((bits & 4) ? 1 : 0) | ((bits & 2) ? 2 : 0) | ((bits & 1) ? 4 : 0); }

std::string SgrFor(WORD attribute) {
  // 0x07 (grey on black) is the console's normal look: hand the terminal back its own defaults.
  if (attribute == 0x07) return "\x1b[0m";
  unsigned fg = attribute & 0x0F;
  unsigned bg = (attribute >> 4) & 0x0F;
  std::string sgr = "\x1b[0;";
  sgr += std::to_string(((fg & 8) ? 90 : 30) + AnsiColour(fg));
  if (bg != 0) {
    sgr += ';';
    sgr += std::to_string(((bg & 8) ? 100 : 40) + AnsiColour(bg));
  }
  sgr += 'm';
  return sgr;
}

}  // namespace

HANDLE GetStdHandle(DWORD which) {
  if (which != STD_OUTPUT_HANDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return &StdOutConsole();
}

BOOL SetConsoleTextAttribute(HANDLE console, WORD attribute) {
  if (console != &StdOutConsole()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Asked on every call: the standard output may be redirected while the process runs. Redirected,
  // it is no console, and Windows refuses the call the same way.
  if (!isatty(STDOUT_FILENO)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::string sgr = SgrFor(attribute);
  std::fputs(sgr.c_str(), stdout);
  return TRUE;
}
