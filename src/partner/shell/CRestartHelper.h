// The second start's rule: when the running instance did not shut down in order (the stored exit
// information is not -1) the second process just leaves; otherwise it ends the running instance and
// starts a fresh one.
// Threads: the UI thread, during start-up.
#pragma once

#include <string>

class CRestartHelper {
 public:
  // True unless the stored exit information is -1.
  bool NeedsNoRestart();
  // Ends the other processes of this program, waits for them to be gone, then starts the program
  // again.
  void RestartRunningInstance();
};

// Ends every process whose executable is named exeName (compared without regard to case), never
// this one, and waits (bounded) until each is gone. True when one was ended.
bool TerminateProcessByName(const wchar_t* exeName);
// Starts this program's executable again, detached from this process.
void RelaunchSelf();
