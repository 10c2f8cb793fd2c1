#include "shell/CSorvelCamDuiApp.h"

#include "core/CSettings.h"
#include "core/SeedDataFolder.h"
#include "core/StaleSaves.h"
#include "edition.h"
#include "kit/MasterWndMessages.h"
#include "log.h"
#include "shell/CMasterWnd.h"
#include "shell/CRestartHelper.h"
#include "system/CUpdateDlg.h"
#include "win32/crash.h"
#include "win32/messages.h"

std::atomic<HWND> CSorvelCamDuiApp::s_mainWindow{nullptr};
std::atomic<bool> CSorvelCamDuiApp::s_quitRequested{false};

CSorvelCamDuiApp::CSorvelCamDuiApp() {
  // The crash handler is in force from here on; later filters of any module change nothing.
  Win32InstallCrashDump(Win32UserDataDir() + "/" EDITION_PROGRAM_NAME ".dmp");
}

CSorvelCamDuiApp::~CSorvelCamDuiApp() = default;

void CSorvelCamDuiApp::RequestQuit() {
  s_quitRequested.store(true);
  // The end of a session takes the orderly exit: settings saved, companions hidden, no question.
  if (HWND window = s_mainWindow.load()) PostMessageW(window, UWM_EXIT_APP, kExitAppSessionEnd, 0);
}

int CSorvelCamDuiApp::InitInstance() {
  LOGI("Start InitInstance");
  m_updateResult = 0;
  RemoveStaleSaves();
  CSettings::GetInstance()->LoadSettings();
  // A first start finds its effect lists and other content in the per-user folder.
  SeedDataFolder(Win32ExecutableDir() + "/Content", Win32UserDataDir());

  m_restartHelper = std::make_unique<CRestartHelper>();
  m_mutex = CreateMutexW(nullptr, FALSE, EDITION_WIDE(EDITION_PROGRAM_NAME) L".exe");
  if (m_mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(m_mutex);
    m_mutex = nullptr;
    if (!m_restartHelper->NeedsNoRestart()) {
      LOGI("another instance runs and the last one did not end in order: starting afresh");
      m_restartHelper->RestartRunningInstance();
    } else {
      LOGI("another instance runs: leaving");
    }
    return 0;
  }
  // The one running program from here on: what killed ones left goes before anything writes anew.
  RemoveLeftoverTemporaries();

  m_updateDlg = std::make_unique<CUpdateDlg>();
  bool startWindow = true;
  if (m_updateDlg->CheckUpdate(&m_updateResult) != 0) {
    LOGI("a newer release is published: starting the updater");
    if (m_updateDlg->StartUpdater()) {
      LOGI("the updater runs");
      startWindow = false;
    } else {
      LOGW("the updater did not start: the application starts as usual");
    }
  } else {
    LOGI("no update (error code %d)", m_updateDlg->GetErrorCode());
  }

  if (startWindow && !s_quitRequested.load()) {
    m_masterWnd = std::make_unique<CMasterWnd>();
    // Made hidden and shown by the loop once it is 10 x 10: made visible, the X server would map it
    // at its full size for a moment, an empty window flashing before the engine's first frame.
    HWND window = m_masterWnd->Create(nullptr, EDITION_WIDE(EDITION_COMPANION_CAMERA_TITLE), RECT{0, 0, 965, 660});
    if (!window) {
      LOGE("the main window could not be created: %s", m_masterWnd->GetSkinError().c_str());
    } else {
      s_mainWindow.store(window);
      // A quit asked for while the window was being made is answered once the loop runs.
      if (s_quitRequested.load()) PostMessageW(window, UWM_EXIT_APP, kExitAppSessionEnd, 0);
      m_masterWnd->CenterWindow();
      m_masterWnd->ResizeClient(10, 10);
      m_masterWnd->ShowModal();
      s_mainWindow.store(nullptr);
      LOGI("the main window's loop ended");
    }
  }

  LOGI("End MasterWnd");
  m_updateDlg.reset();
  m_masterWnd.reset();
  m_restartHelper.reset();
  LOGI("End InitInstance");
  if (m_mutex) CloseHandle(m_mutex);
  m_mutex = nullptr;
  return 0;
}
