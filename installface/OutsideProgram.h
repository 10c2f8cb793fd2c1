// The outside programs the installer tasks start (msiexec, regsvr32, netsh, cmd, explorer) and what
// the tasks ask of the system about them.
//
// The programs are found by name in the folder that stands for the system folder: the folder named
// by LIVECOMPANION_SYSTEM_DIR (none when it is unset or empty, and then nothing can be started).
// They are started directly, never through a shell: a command text is split into its arguments by
// the rules a Windows program applies to its own command line, so nothing in a script's text can
// change which program runs or what else runs. Elevation ("runas") has no meaning here; asking for
// it is written to the debugger output.
//
// Threads: the script's thread.
#pragma once

#include <string>
#include <vector>

namespace installface {

// The system folder, or "" when none is configured.
std::string SystemFolder();

// The Windows version the tasks see: LIVECOMPANION_WINDOWS_VERSION as "major.minor", 10.0 when it is
// unset. False (the version cannot be read) for any other text.
bool WindowsVersion(int* major, int* minor);

// The arguments of a command text, by Windows' command-line rules: blanks separate arguments,
// double quotes group and are removed, 2n backslashes before a quote give n backslashes, 2n + 1
// give n and a literal quote, and a doubled quote inside quotes gives one quote.
std::vector<std::wstring> SplitCommandLine(const std::wstring& line);

struct StartOptions {
  bool wait = false;      // until it ends, without a time-out
  std::string folder;     // its working folder; empty: the installer's
  bool elevated = false;  // the shell's "runas"
};

// Starts the system folder's program `name` with `args` (its argv[0] is name). False when it could
// not be started (no system folder, no such program).
bool StartProgram(const std::wstring& name, const std::vector<std::wstring>& args, const StartOptions& options);
// Starts the program that a command text's first argument names, with the text's other arguments.
bool RunCommandLine(const std::wstring& commandLine, const StartOptions& options);

}  // namespace installface
