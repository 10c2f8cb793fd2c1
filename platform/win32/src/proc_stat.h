// Reading /proc/<pid>/stat, shared by the process lookups and the system figures.
#pragma once

#include <cstdio>
#include <cstring>

#include "win32/base.h"

namespace proc_stat {

// A process's stat line, read at once into a buffer of its own.
struct Line {
  char text[1024];
  const char* state = nullptr;  // field 3; the fields after it follow, one blank apart

  // False when the process is gone or its line cannot be read.
  bool Read(DWORD pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%u/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (!f) return false;
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    text[n] = '\0';
    // The command name in parentheses may itself hold ')' and blanks: fields follow the last ')'.
    const char* close = std::strrchr(text, ')');
    if (!close || close[1] != ' ' || close[2] == '\0') return false;
    state = close + 2;
    return true;
  }

  // The start of field `field` (numbered as in proc(5), 3 or more); null when the line is shorter.
  const char* Field(int field) const {
    const char* p = state;
    for (int at = 3; at < field && p; ++at) {
      p = std::strchr(p, ' ');
      if (p) ++p;
    }
    return p;
  }
};

}  // namespace proc_stat
