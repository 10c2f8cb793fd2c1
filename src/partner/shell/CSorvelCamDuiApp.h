// The application object: the whole life of the desktop application on its first thread. Loads the
// settings, applies the single-instance rule, runs the update check before any window exists,
// creates the main window and runs its modal loop (the UI thread's main loop), then tears down in
// reverse order.
// Threads: the process's first thread, which becomes the UI thread.
#pragma once

#include <atomic>
#include <memory>

#include "win32/base.h"

class CMasterWnd;
class CRestartHelper;
class CUpdateDlg;

class CSorvelCamDuiApp {
 public:
  CSorvelCamDuiApp();
  virtual ~CSorvelCamDuiApp();
  CSorvelCamDuiApp(const CSorvelCamDuiApp&) = delete;
  CSorvelCamDuiApp& operator=(const CSorvelCamDuiApp&) = delete;

  // Returns 0 in every case.
  virtual int InitInstance();

  // Any thread (a signal-waiting thread): the orderly exit of the main window, with no question asked;
  // before the main window exists, the start stops before making it.
  static void RequestQuit();

 private:
  HANDLE m_mutex = nullptr;
  std::unique_ptr<CUpdateDlg> m_updateDlg;
  std::unique_ptr<CMasterWnd> m_masterWnd;
  std::unique_ptr<CRestartHelper> m_restartHelper;
  int m_updateResult = 0;

  static std::atomic<HWND> s_mainWindow;
  static std::atomic<bool> s_quitRequested;
};
