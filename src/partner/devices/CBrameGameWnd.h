// The partner game window: the panel of game-live mode. It shows the phone's QR picture or its
// connected note, the Wi-Fi/USB choice, the subtitle text, the background store, the screen mode,
// game sound and low-delay switches, and opens the monitor, window and game pickers. Every setting
// is kept in the "bramegame" section and goes to the engine when it changes and again when game
// live starts (ApplyGameLayout).
//
// Threads: the UI thread, except the USB worker, which runs adb once a second and hands every label
// change to the UI thread. StopAdbThread (and the destructor) wait for the worker to end before the
// adb servicer is used again, so two workers never run adb at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "duilib/CButtonUI.h"
#include "duilib/CContainerUI.h"
#include "duilib/CEditUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class ISorvelStreams;
class CADBServicer;
class CFullScreenCaptureWnd;
class CSpecificWndScreenCaptureWnd;
class CSpecificGameScreenCaptureWnd;
class CEffectLoaderXML;
class CEffectTools;
struct EffectItem;

class CBrameGameWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"BrameGameWnd.xml", L"CBrameGameWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  static constexpr const wchar_t* kSubtitlePlaceholder = L"想说点什么~";
  static constexpr DWORD kPlaceholderColor = 0xFFC0C0C0;
  static constexpr DWORD kTypedColor = 0xFF000001;
  // SetRtmpCacheTime values of the two delay modes.
  static constexpr int kSmoothCacheMs = 1000;
  static constexpr int kLowDelayCacheMs = 0;

  CBrameGameWnd();
  // adb in adbFolder (tests place a stand-in there).
  explicit CBrameGameWnd(const std::wstring& adbFolder);
  ~CBrameGameWnd() override;

  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  void SetServerPort(int port) { m_serverPort.store(port); }
  void SetQRFileIndex(int index) { m_qrFileIndex = index; }
  int GetQRFileIndex() const { return m_qrFileIndex; }
  // Whether the window counts as open; the main window clears it when the window reports closing.
  void SetOpen(bool open) { m_open = open; }
  bool IsOpen() const { return m_open; }
  // The stored gameQrCodeMode is 1.
  bool IsUsbMode();
  void StartAdbThread();
  void StopAdbThread();
  bool IsAdbThreadRunning() const { return m_usbThread.joinable(); }
  // Connected: the QR picture gives way to the connected note; not connected: the QR picture of the
  // current file number, read from the per-user Users folder.
  void ShowQRImage(bool connected);
  // The stored sound, delay, subtitle, background and screen mode to the controls and the engine,
  // and the stored Wi-Fi/USB choice to its options.
  void ApplyGameLayout();
  void ReleasePhoneSource();
  // Capturing shows that capture's close button and hides its open button; not capturing the reverse.
  void ShowFullScreenCaptureState(bool capturing);
  void ShowWindowCaptureState(bool capturing);
  void ShowGameSourceState(bool capturing);
  // The game picker's chosen game's id text; null without the picker.
  const char* GetSelectedGameWindow();
  // The background store anew from the depository's Game list (after the lists were updated).
  void LoadGameStoreList();
  // A Game list update, already read into the list: items the store shows no cell for get one at
  // the end (marked when not downloaded); the cells there stay. Nothing before the first load.
  void AddUpdatedStoreItems();
  // The QR picture path of file number index.
  static std::wstring QrPicturePath(int index);

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR) override { return nullptr; }

  CFullScreenCaptureWnd* GetMonitorPicker() const { return m_monitorPicker.get(); }
  CSpecificWndScreenCaptureWnd* GetWindowPicker() const { return m_windowPicker.get(); }
  CSpecificGameScreenCaptureWnd* GetGamePicker() const { return m_gamePicker.get(); }

 private:
  void SetAudio(bool on);
  void SetDelay(bool smooth);
  void SetScreenMode(int stored);
  void OnSubtitleChanged();
  void OnSubtitleFocus(bool gained);
  void ChooseWifi();
  void ChooseUsb();
  void ShowPicker(DuiLib::CControlUI* button, DuiLib::CWindowWnd* picker);
  void SetUsbLabel(const std::wstring& text, bool visible);
  void UsbLoop(uint64_t generation);
  // Joins the stopped workers that have ended; with wait, all of them.
  void JoinStoppedAdbThreads(bool wait);
  void AddStoreCell(const EffectItem& item, bool first);
  void ApplyStoredBackground();
  void OnStoreCellSelected(DuiLib::CControlUI* cell);

  ISorvelStreams* m_streams = nullptr;
  DuiLib::CEditUI* m_subtitle = nullptr;
  DuiLib::CLabelUI* m_qrLabel = nullptr;
  DuiLib::CLabelUI* m_connectedLabel = nullptr;
  DuiLib::COptionUI* m_screenModes[3] = {};
  DuiLib::CButtonUI* m_audioOn = nullptr;
  DuiLib::CButtonUI* m_audioOff = nullptr;
  DuiLib::CButtonUI* m_delayOn = nullptr;
  DuiLib::CButtonUI* m_delayOff = nullptr;
  DuiLib::CContainerUI* m_store = nullptr;
  DuiLib::COptionUI* m_wifiOpt = nullptr;
  DuiLib::COptionUI* m_usbOpt = nullptr;
  DuiLib::CLabelUI* m_usbLabel = nullptr;
  DuiLib::CButtonUI* m_openCapture[3] = {};
  DuiLib::CButtonUI* m_closeCapture[3] = {};
  DuiLib::CButtonUI* m_storeBtn = nullptr;
  int m_qrFileIndex = 0;
  bool m_open = false;
  std::unique_ptr<CFullScreenCaptureWnd> m_monitorPicker;
  std::unique_ptr<CSpecificWndScreenCaptureWnd> m_windowPicker;
  std::unique_ptr<CSpecificGameScreenCaptureWnd> m_gamePicker;
  CEffectLoaderXML* m_gameList = nullptr;  // the depository's, not owned
  std::unique_ptr<CEffectTools> m_storeTools;
  std::wstring m_downloadedMark, m_missingMark;
  std::unique_ptr<CADBServicer> m_adb;
  std::thread m_usbThread;
  std::mutex m_usbLock;
  std::condition_variable m_usbWake;
  // Each worker runs while this is the number it was started with; a stop counts it up and leaves
  // the worker to end by itself (an adb command under way ends by its runner's deadline).
  uint64_t m_usbGeneration = 0;          // under m_usbLock
  uint64_t m_usbThreadGeneration = 0;    // of m_usbThread
  std::vector<uint64_t> m_endedWorkers;  // under m_usbLock
  std::vector<std::pair<uint64_t, std::thread>> m_stoppedUsbThreads;
  std::atomic<bool> m_deviceConnected{false};
  std::atomic<int> m_serverPort{0};
};
