// The desktop session's autostart entry of a program: $XDG_CONFIG_HOME/autostart/<program>.desktop
// (default ~/.config/autostart), the Linux form of the Run value of the current user.
//
// Threads: any thread; two callers for one program must be serialised by the caller.
#pragma once

#include <string>

std::string AutostartEntryPath(const std::string& program);
// Writes (or replaces) the entry that starts `executable` (quoted in its Exec line, so blanks and
// other special characters in the path are taken literally). False when the path cannot be
// expressed in an entry (a control character) or the file cannot be written.
bool WriteAutostartEntry(const std::string& program, const std::string& executable);
// True when no entry is left afterwards.
bool RemoveAutostartEntry(const std::string& program);
