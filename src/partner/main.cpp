// The desktop application's entry: ignores its command line, ends cleanly on Ctrl-C or a
// termination request, and returns 0.
#include <pthread.h>
#include <signal.h>

#include <thread>

#include "duilib/CPaintManagerUI.h"
#include "kit/SystemDpi.h"
#include "release_version.h"
#include "shell/CSorvelCamDuiApp.h"
#include "shell/UserDialogs.h"
#include "win32/base.h"
#include "win32/file_version.h"

// The program's file version: its settings window, system report, guide and the assistant read it.
LC_FILE_VERSION(LC_RELEASE_VERSION_MAJOR, LC_RELEASE_VERSION_MINOR, LC_RELEASE_VERSION_BUILD,
                LC_RELEASE_VERSION_REVISION);

int main() {
  if (!Win32StartProcess()) return 1;
  GetSystemDpi();
  // The termination signals reach one thread of ours that asks the UI thread to quit; SIGUSR2 ends
  // that thread when the application is done.
  sigset_t signals;
  sigemptyset(&signals);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGUSR2}) sigaddset(&signals, s);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread waiter([signals] {
    for (;;) {
      int received = 0;
      if (sigwait(&signals, &received) != 0 || received == SIGUSR2) return;
      CSorvelCamDuiApp::RequestQuit();
    }
  });

  DuiLib::CPaintManagerUI::SetInstance(nullptr);
  // A user answers the open, save, folder and colour dialogs in the program's own choosers.
  InstallUserDialogs();
  {
    CSorvelCamDuiApp app;
    app.InitInstance();
  }
  pthread_kill(waiter.native_handle(), SIGUSR2);
  waiter.join();
  return 0;
}
