// Runs a console program as a child process, without a window or a shell, and collects what it
// writes to its standard output and error.
//
// Threads: one runner is used by one thread at a time; Run blocks that thread for at most the
// time-out (plus the moment it takes to end the child).
#pragma once

#include <string>

#include "win32/base.h"
#include "win32/messages.h"  // STILL_ACTIVE

class CConsoleRunner {
 public:
  static constexpr DWORD kDefaultTimeoutMs = 30000;

  explicit CConsoleRunner(DWORD timeoutMs = kDefaultTimeoutMs);

  // Starts `program` with the arguments of `commandLine` (split at blanks; its first word is the
  // name the child sees; quotes have no meaning and no shell is involved) and reads both pipes
  // while the child runs. Reading stops when the child has ended and what it wrote is read, even if
  // a process it left behind still holds the pipes open. A child still running at the time-out is
  // ended (that child only) and its exit code becomes STILL_ACTIVE. Starts with both texts empty
  // and the exit code 0xFFFFFFFF. False only when the pipes or the child cannot be made.
  bool Run(const std::wstring& program, const std::wstring& commandLine);

  // The time-out of the next runs.
  void SetTimeout(DWORD timeoutMs) { m_timeoutMs = timeoutMs; }
  DWORD GetTimeout() const { return m_timeoutMs; }

  const std::string& GetErrorText() const { return m_error; }
  const std::string& GetOutputText() const { return m_output; }
  // The child's exit code after the last run; 0xFFFFFFFF before it is known (or when a signal
  // ended it: 128 + signal), STILL_ACTIVE when it had to be ended at the time-out.
  DWORD GetExitCode() const { return m_exitCode; }

 private:
  std::string m_error;
  std::string m_output;
  DWORD m_exitCode = 0xFFFFFFFFu;
  DWORD m_timeoutMs;
};
