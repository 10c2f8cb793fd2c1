// The settings window: five pages (running settings, live settings, folders, font, version) over the
// "general" and "font" settings, the output size and frame rate kept in camera.json and applied to
// the engine and the assistant, and the engine's acceleration and camera-move switches.
//
// Threads: the user-interface thread only. The owner and the engine are set before Create.
#pragma once

#include <string>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

class CVirtualSceneWnd;
class ISorvelStreams;
namespace DuiLib {
class COptionUI;
class CComboUI;
class CLabelUI;
class CButtonUI;
class CTabLayoutUI;
}  // namespace DuiLib

class CSystemWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"SystemWnd.xml", L"CSystemWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  struct SizeEntry {
    uint64_t landscape;  // 0: portrait
    int32_t width;
    int32_t height;
  };
  static constexpr SizeEntry kSizes[] = {{0, 540, 960}, {0, 720, 1280}};
  static constexpr int kFontCount = 8;
  // The faces the font page offers, in its order (static storage: the owner reads a posted name later).
  static const wchar_t kFonts[kFontCount][MAX_PATH];

  CSystemWnd() : CSkinnedWindow(kKind) {}
  // Deletes the virtual scene window, which stops its key.
  ~CSystemWnd() override;

  // Also the virtual scene window's engine (null before the engine goes).
  void SetStreams(ISorvelStreams* engine);

  // ---- called by the main window ----------------------------------------------------------------
  void InitRunningSettings();
  void ShowRecordFolders();
  void ApplyAcceleration();
  void ApplyPreviewFlag();
  // The new output size for the virtual scene window, when it exists.
  void ForwardToVirtualScene(int width, int height);
  CVirtualSceneWnd* GetVirtualSceneWnd() const { return m_virtualScene; }
  void EnableCaptureControls(bool gameRunning);
  // Arms the main window's preview timer at the output's frame period (the start sequence's last step).
  void StartPreviewTimer();
  // That period in milliseconds for an output frame rate: the frame's period less 5, at least 15.
  static int PreviewTimerInterval(int fps);

  // ---- output size, frame rate and camera.json --------------------------------------------------
  void GetCameraJsonPath();
  void ReadCameraJson();
  void WriteCameraJson(int width, int height, int fps);
  void FillResolutionCombo();
  void OnResolutionChosen();
  void InitDisplayModeLayout();
  int GetFps() const { return m_fps; }
  SIZE GetCameraSize();
  int GetCameraWidth() const { return m_width; }
  int GetCameraHeight() const { return m_height; }
  const std::wstring& CameraJsonPath() const { return m_cameraJsonPath; }

  // ---- window base ------------------------------------------------------------------------------
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void OnClick(DuiLib::CControlUI* sender);
  void OnSelectChanged(DuiLib::CControlUI* sender);
  void OnFontChosen();
  void FillFontCombo();
  void ShowVersionPage();
  void SelectStoredOutput();
  void SelectStoredFont();
  void ApplyOutput(bool writeFile);
  void SetFrameRate(int fps);
  void StopPreviewTimer();
  std::string RecordFolder(bool snapshots);
  void OpenRecordFolder(bool snapshots);
  // Made on first use; shown centred on the owner in place of this window.
  void ShowVirtualScene();

  ISorvelStreams* m_engine = nullptr;
  CCriticalSectionLock m_cameraJsonLock;
  DuiLib::CTabLayoutUI* m_tab = nullptr;
  DuiLib::COptionUI* m_optHideExe = nullptr;
  DuiLib::COptionUI* m_optExitExe = nullptr;
  DuiLib::COptionUI* m_optAutoStart = nullptr;
  DuiLib::COptionUI* m_optFps15 = nullptr;
  DuiLib::COptionUI* m_optFps30 = nullptr;
  DuiLib::COptionUI* m_optAccelerator = nullptr;
  DuiLib::COptionUI* m_optGuidance = nullptr;
  DuiLib::COptionUI* m_optCameraMove = nullptr;
  DuiLib::COptionUI* m_optNamaVersion = nullptr;
  DuiLib::CLabelUI* m_videoPathLabel = nullptr;
  DuiLib::CLabelUI* m_photoPathLabel = nullptr;
  DuiLib::CLabelUI* m_dateLabel = nullptr;
  DuiLib::CLabelUI* m_versionLabel = nullptr;
  DuiLib::CComboUI* m_cmboResolution = nullptr;
  DuiLib::CComboUI* m_cmboFonts = nullptr;
  bool m_filling = false;  // lists are being filled: their first selection applies nothing
  int m_fps = 15;
  int m_width = 0;
  int m_height = 0;
  std::wstring m_cameraJsonPath;
  CVirtualSceneWnd* m_virtualScene = nullptr;
};
