/*
 * Runs the window that feeds a phone's game or a captured screen, window or game into the stream
 * engine, with its sound, delay, layout, subtitle and background. InitWindow finds the controls
 * and makes the pickers; Notify then routes user events to handlers that update the controls, the
 * settings and, when m_streams is set, the engine. With USB chosen, a worker thread polls adb and
 * hands its label text to the UI thread; m_usbGeneration, guarded by m_usbLock, tells a worker
 * that it was stopped. The background store does nothing until LoadGameStoreList has set
 * m_gameList.
 */
#include "devices/CBrameGameWnd.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <iterator>

#include "core/CADBServicer.h"
#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "devices/CFullScreenCaptureWnd.h"
#include "devices/CSpecificGameScreenCaptureWnd.h"
#include "devices/CSpecificWndScreenCaptureWnd.h"
#include "kit/COptionLayoutUI.h"
#include "kit/SmallWindowHooks.h"
#include "log.h"
#include "models/CEffectLoaderXML.h"
#include "models/CEffectTools.h"
#include "models/CEffectsDepository.h"
#include "models/PhoneServer.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "win32/base.h"
#include "win32/ui_thread.h"
#include "win32/windows.h"

namespace {

constexpr const wchar_t* kConnectUsbFirst = L"请先连接USB设备";
constexpr const wchar_t* kWaitTwoSeconds = L"请2秒后进行操作";
// The subtitle edit's text that counts as empty when it changes.
constexpr const wchar_t* kPlaceholderTyped = L"想说点什么~！";
// Engine layout modes of the three screen modes, by stored value 0, 1, 2.
constexpr int kScreenModeLayouts[3] = {LAYOUT_GAME, LAYOUT_GAME_CAMERA2, LAYOUT_GAME_CAMERA};
// Indexed by the same stored value as kScreenModeLayouts, so both arrays and the option names in
// InitWindow must keep one order.
constexpr const wchar_t* kScreenModeTips[3] = {L"全屏", L"左右屏", L"画中画"};
constexpr int kPanelEventGameStore = 17;
constexpr int kProductNameChars = 199;
constexpr const wchar_t* kStoreList = L"titleLayoutGame";
constexpr const wchar_t* kCellUserData = L"optGame";

// False for a null or empty path, for a folder, and for a path that cannot be examined, since the
// error goes into ignored instead of being thrown.
bool FileExists(const wchar_t* path) {
  std::error_code ignored;
  return path && path[0] && std::filesystem::is_regular_file(WideToUtf8(path), ignored);
}

std::filesystem::path UsersFolder() { return std::filesystem::path(Win32UserDataDir()) / "Users"; }

void SetVisible(DuiLib::CControlUI* control, bool visible) {
  if (control) control->SetVisible(visible);
}

// Gives null when the window cannot be created. The users of the three pickers check for that, so
// a failure costs one capture button and not the whole window.
template <class W>
std::unique_ptr<W> MakePicker(HWND owner, HWND parent, const wchar_t* name) {
  auto picker = std::make_unique<W>(owner);
  if (!picker->Create(parent, name)) {
    LOGE("the picker %ls could not be made", name);
    return nullptr;
  }
  return picker;
}

}  // namespace

CBrameGameWnd::CBrameGameWnd() : CSkinnedWindow(kKind), m_adb(std::make_unique<CADBServicer>()) {
  // A failure to make the folder is ignored, and the window is built all the same.
  std::error_code ignored;
  std::filesystem::create_directories(UsersFolder(), ignored);
}

CBrameGameWnd::CBrameGameWnd(const std::wstring& adbFolder)
    : CSkinnedWindow(kKind), m_adb(std::make_unique<CADBServicer>(adbFolder)) {
  std::error_code ignored;
  std::filesystem::create_directories(UsersFolder(), ignored);
}

CBrameGameWnd::~CBrameGameWnd() {
  // The worker uses m_adb and this object, so it has to be gone before either is taken down.
  // StopAdbThread only moves it to the stopped list; the waiting join after it can last as long as
  // a running adb command.
  StopAdbThread();
  JoinStoppedAdbThreads(true);
  // The pickers were created with this window as their parent, so they go before it does.
  m_monitorPicker.reset();
  m_windowPicker.reset();
  m_gamePicker.reset();
  m_adb->KillServer();
  m_adb->KillAdbProcess();
  if (m_storeTools) {
    // The store's tools hold a pointer to m_PaintManager, so their threads end while it still
    // exists.
    m_storeTools->StopThumbnailThread();
    m_storeTools->StopDownloadThread();
    m_storeTools.reset();
  }
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

std::wstring CBrameGameWnd::QrPicturePath(int index) { return Utf8ToWide(PhoneQrPicturePath(index)); }

// Read from the settings on every call, so the answer changes at the moment ChooseUsb stores 1 or
// ChooseWifi stores 0, and not before.
bool CBrameGameWnd::IsUsbMode() {
  QrCodeSettings qr{};
  CSettings::GetInstance()->GetQrCode(&qr);
  return qr.gameQrCodeMode == 1;
}

// A control the skin lacks is expected to come back null, which is why the later code checks
// nearly every pointer before use.
void CBrameGameWnd::InitWindow() {
  using namespace DuiLib;
  m_subtitle = Control<CEditUI>(L"editBrameGameSubtitle");
  m_qrLabel = Control<CLabelUI>(L"lableBrameGameQrCode");
  m_connectedLabel = Control<CLabelUI>(L"lableBrameGameConnected");
  const wchar_t* modes[3] = {L"optScreenMode1", L"optScreenMode2", L"optScreenMode3"};
  for (int i = 0; i < 3; ++i) {
    m_screenModes[i] = Control<COptionUI>(modes[i]);
    if (m_screenModes[i]) m_screenModes[i]->SetToolTip(kScreenModeTips[i]);
  }
  // Each pair shows one button at a time, and that button offers the action, not the state:
  // m_audioOff is visible while the sound is on, m_delayOff while smooth mode is on.
  m_audioOn = Control<CButtonUI>(L"btnOpenBrameGameAudio");
  m_audioOff = Control<CButtonUI>(L"btnCloseBrameGameAudio");
  m_delayOn = Control<CButtonUI>(L"btnOpenBrameGameDelay");
  m_delayOff = Control<CButtonUI>(L"btnCloseBrameGameDelay");
  m_store = Control<CContainerUI>(L"titleLayoutGame");
  m_wifiOpt = Control<COptionUI>(L"wifiQrcodeOpt");
  m_usbOpt = Control<COptionUI>(L"usbQrcodeOpt");
  m_usbLabel = Control<CLabelUI>(L"usbConnectedLabel");
  const wchar_t* open[3] = {L"btnFullScreenCapture", L"btnSpecificWndScreenCapture", L"btnSpecificGameScreenCapture"};
  const wchar_t* close[3] = {L"btnCloseFullScreenCapture", L"btnCloseSpecificWndScreenCapture",
                             L"btnCloseSpecificGameScreenCapture"};
  // Slot 0 is the whole screen, 1 a window, 2 a game. OnClick's kCaptureTypes and the three
  // methods that show a capture's state rely on this order.
  for (int i = 0; i < 3; ++i) {
    m_openCapture[i] = Control<CButtonUI>(open[i]);
    m_closeCapture[i] = Control<CButtonUI>(close[i]);
  }
  m_storeBtn = Control<CButtonUI>(L"btnGameBKImageStore");
  if (m_delayOff) m_delayOff->SetToolTip(L"点击打开低延迟模式");
  if (m_delayOn) m_delayOn->SetToolTip(L"点击打开流畅模式");
  if (m_audioOff) m_audioOff->SetToolTip(L"点击关闭游戏声音");
  if (m_audioOn) m_audioOn->SetToolTip(L"点击打开游戏声音");
  SetVisible(m_usbLabel, false);
  SetVisible(m_storeBtn, false);
  // Made here and not in the constructor because they need this window's handle as their parent.
  m_monitorPicker = MakePicker<CFullScreenCaptureWnd>(m_hOwner, m_hWnd, L"CFullScreenCaptureWnd");
  m_windowPicker = MakePicker<CSpecificWndScreenCaptureWnd>(m_hOwner, m_hWnd, L"CSpecificWndScreenCaptureWnd");
  m_gamePicker = MakePicker<CSpecificGameScreenCaptureWnd>(m_hOwner, m_hWnd, L"CSpecificGameScreenCaptureWnd");
}

LRESULT CBrameGameWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return SwallowDialogKeysEscHides(this, uMsg, wParam, bHandled);
}

void CBrameGameWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.sType == DUI_MSGTYPE_CLICK) {
    OnClick(msg);
  } else if (msg.pSender == m_subtitle && msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
    OnSubtitleChanged();
  } else if (msg.pSender == m_subtitle && msg.sType == DUI_MSGTYPE_SETFOCUS) {
    OnSubtitleFocus(true);
  } else if (msg.pSender == m_subtitle && msg.sType == DUI_MSGTYPE_KILLFOCUS) {
    OnSubtitleFocus(false);
  } else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
    // The background store's cells join with the store list; the two connection choices act only
    // when they become selected.
    auto* cell = reinterpret_cast<DuiLib::CControlUI*>(msg.pSender->GetTag());
    // Once the list is loaded, a nonzero tag is taken for the address of a store cell and
    // followed, so no other option in this window may carry a tag of its own.
    if (cell && m_gameList) {
      OnStoreCellSelected(cell);
      return;
    }
    auto* option = static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(L"Option"));
    if (!option || !option->IsSelected()) return;
    if (msg.pSender == m_usbOpt)
      ChooseUsb();
    else if (msg.pSender == m_wifiOpt)
      ChooseWifi();
  }
}

void CBrameGameWnd::OnClick(DuiLib::TNotifyUI& msg) {
  DuiLib::CControlUI* sender = msg.pSender;
  if (!sender) return;
  if (sender == m_audioOff) {
    SetAudio(false);
  } else if (sender == m_audioOn) {
    SetAudio(true);
  } else if (sender == m_delayOff) {
    SetDelay(false);
  } else if (sender == m_delayOn) {
    SetDelay(true);
  } else if (sender == m_storeBtn) {
    // Posted, not sent, so the owner handles it after this click has been dealt with.
    PostMessageW(m_hOwner, UWM_PANEL_EVENT, kPanelEventGameStore, 0);
  }
  for (int i = 0; i < 3; ++i) {
    if (sender == m_screenModes[i]) SetScreenMode(i);
  }
  if (sender == m_openCapture[0] && m_monitorPicker) {
    // Filled on each opening, so the picker offers what exists now and not what existed when it
    // was made. The click does not swap the open and close buttons; that is left to
    // ShowFullScreenCaptureState and its two siblings, as the user may still pick nothing.
    m_monitorPicker->Fill();
    ShowPicker(sender, m_monitorPicker.get());
  } else if (sender == m_openCapture[1] && m_windowPicker) {
    m_windowPicker->Fill();
    ShowPicker(sender, m_windowPicker.get());
  } else if (sender == m_openCapture[2] && m_gamePicker) {
    m_gamePicker->Fill();
    ShowPicker(sender, m_gamePicker.get());
  }
  constexpr unsigned kCaptureTypes[3] = {StreamTypeMonitorCapture, StreamTypeWindow, StreamTypeGame};
  for (int i = 0; i < 3; ++i) {
    if (sender != m_closeCapture[i]) continue;
    // Closing needs no picker, so the stream is released and the buttons are swapped at once.
    if (m_streams) m_streams->ReleaseStream(kCaptureTypes[i]);
    SetVisible(m_openCapture[i], true);
    SetVisible(m_closeCapture[i], false);
  }
}

void CBrameGameWnd::ShowPicker(DuiLib::CControlUI* button, DuiLib::CWindowWnd* picker) {
  // The picker opens with its top-left corner at the button's top-right one. The button's position
  // is in client coordinates, while SetWindowPos wants screen coordinates for a top-level window.
  POINT corner{button->GetPos().right, button->GetPos().top};
  ClientToScreen(m_hWnd, &corner);
  SetWindowPos(picker->GetHWND(), HWND_NOTOPMOST, corner.x, corner.y, 0, 0, SWP_NOSIZE);
  picker->ShowWindow(true);
}

// Serves both the click and ApplyGameLayout; the latter passes in the stored value, which is then
// written back unchanged.
void CBrameGameWnd::SetAudio(bool on) {
  SetVisible(m_audioOff, on);
  SetVisible(m_audioOn, !on);
  BrameGameSettings game{};
  // The block is written back as a whole, so it is read first to carry the subtitle, layout and
  // background along.
  CSettings::GetInstance()->GetBrameGame(&game);
  game.hasAudio = on ? 1 : 0;
  CSettings::GetInstance()->SetBrameGame(&game);
  if (m_streams) m_streams->SetRtmpAudio(on);
}

// hasDelay 1 stands for smooth mode with kSmoothCacheMs, 0 for low delay with kLowDelayCacheMs.
void CBrameGameWnd::SetDelay(bool smooth) {
  SetVisible(m_delayOff, smooth);
  SetVisible(m_delayOn, !smooth);
  BrameGameSettings game{};
  CSettings::GetInstance()->GetBrameGame(&game);
  game.hasDelay = smooth ? 1 : 0;
  CSettings::GetInstance()->SetBrameGame(&game);
  if (m_streams) m_streams->SetRtmpCacheTime(smooth ? kSmoothCacheMs : kLowDelayCacheMs);
}

// stored must be 0, 1 or 2, as it indexes the table unchecked. OnClick passes its loop index;
// ApplyGameLayout tests the settings' value itself and does not come through here.
void CBrameGameWnd::SetScreenMode(int stored) {
  if (m_streams) m_streams->SetLayoutMode(kScreenModeLayouts[stored]);
  BrameGameSettings game{};
  CSettings::GetInstance()->GetBrameGame(&game);
  game.brameGameLayoutMode = stored;
  CSettings::GetInstance()->SetBrameGame(&game);
}

void CBrameGameWnd::OnSubtitleChanged() {
  if (!m_subtitle) return;
  std::wstring text = m_subtitle->GetText().GetData();
  // The hint is not a subtitle, so the engine and the settings get an empty text for it.
  if (text == kPlaceholderTyped) text.clear();
  if (m_streams) m_streams->SetGameSubtitleText(text.c_str());
  BrameGameSettings game{};
  CSettings::GetInstance()->GetBrameGame(&game);
  std::wcsncpy(game.brameGameSubtitle, text.c_str(), kSettingsTextChars - 1);
  // wcsncpy writes no terminator when the text fills the field. Only the stored copy is cut; the
  // engine was given the full text.
  game.brameGameSubtitle[kSettingsTextChars - 1] = L'\0';
  CSettings::GetInstance()->SetBrameGame(&game);
}

// Entering the edit removes the hint so that typing starts from nothing; leaving it empty puts the
// hint back. The colour is chosen on leaving, by whether the hint or a typed text remains.
void CBrameGameWnd::OnSubtitleFocus(bool gained) {
  if (!m_subtitle) return;
  const DuiLib::CDuiString text = m_subtitle->GetText();
  if (gained) {
    if (text == kSubtitlePlaceholder) m_subtitle->SetText(L"");
    return;
  }
  if (text.IsEmpty()) {
    m_subtitle->SetText(kSubtitlePlaceholder);
    m_subtitle->SetTextColor(kPlaceholderColor);
  } else if (text == kSubtitlePlaceholder) {
    m_subtitle->SetTextColor(kPlaceholderColor);
  } else {
    m_subtitle->SetTextColor(kTypedColor);
  }
}

void CBrameGameWnd::ChooseWifi() {
  StopAdbThread();
  QrCodeSettings qr{};
  CSettings::GetInstance()->GetQrCode(&qr);
  qr.gameQrCodeMode = 0;
  CSettings::GetInstance()->SetQrCode(&qr);
  // StopAdbThread ran while the settings could still say USB, in which case it left its waiting
  // text on show; the label is hidden here.
  SetVisible(m_usbLabel, false);
  PostMessageW(m_hOwner, UWM_ENTER_GAME_LIVE, 0, 0);
}

void CBrameGameWnd::ChooseUsb() {
  // The worker waits a second before its first poll, so the label gets its first text here.
  if (m_usbLabel) m_usbLabel->SetText(kConnectUsbFirst);
  // Does nothing when a worker is already running, so choosing USB twice does not start a second
  // one.
  StartAdbThread();
  QrCodeSettings qr{};
  CSettings::GetInstance()->GetQrCode(&qr);
  qr.gameQrCodeMode = 1;
  CSettings::GetInstance()->SetQrCode(&qr);
  SetVisible(m_usbLabel, true);
  PostMessageW(m_hOwner, UWM_ENTER_GAME_LIVE, 0, 0);
}

// Brings the controls and the engine in line with the settings. Without m_streams only the
// connection choice is shown, and sound, delay, subtitle, background and layout wait for a later
// call.
void CBrameGameWnd::ApplyGameLayout() {
  BrameGameSettings game{};
  CSettings::GetInstance()->GetBrameGame(&game);
  if (m_streams) {
    // Any stored value but 1 counts as off and is written back as 0; the same holds for the delay.
    SetAudio(game.hasAudio == 1);
    SetDelay(game.hasDelay == 1);
    const std::wstring stored = game.brameGameSubtitle;
    if (m_subtitle) {
      if (stored.empty() || stored == kSubtitlePlaceholder) {
        m_subtitle->SetText(kSubtitlePlaceholder);
        m_subtitle->SetTextColor(kPlaceholderColor);
      } else {
        m_subtitle->SetText(stored.c_str());
        m_subtitle->SetTextColor(kTypedColor);
      }
    }
    // A stored hint text reaches the engine as empty, so it is not drawn over the picture.
    m_streams->SetGameSubtitleText(stored == kSubtitlePlaceholder ? L"" : stored.c_str());
    ApplyStoredBackground();
    const int screenMode = game.brameGameLayoutMode;
    // The sign is tested before the cast, which would turn -1 into a huge index. A value outside 0
    // to 2 leaves both the options and the engine's layout as they are.
    if (screenMode >= 0 && static_cast<size_t>(screenMode) < std::size(kScreenModeLayouts)) {
      if (m_screenModes[screenMode]) m_screenModes[screenMode]->Selected(true, false);
      m_streams->SetLayoutMode(kScreenModeLayouts[screenMode]);
    }
  }
  const bool usb = IsUsbMode();
  if (usb) {
    if (m_usbOpt) m_usbOpt->Selected(true, false);
  } else if (m_wifiOpt) {
    m_wifiOpt->Selected(true, false);
  }
  SetVisible(m_usbLabel, usb);
}

void CBrameGameWnd::ShowQRImage(bool connected) {
  if (connected) {
    SetVisible(m_qrLabel, false);
    SetVisible(m_connectedLabel, true);
    return;
  }
  SetVisible(m_connectedLabel, false);
  if (!m_qrLabel) return;
  m_qrLabel->SetVisible(true);
  // The path is worked out anew from m_qrFileIndex on each call, so a changed index shows once
  // this runs again.
  m_qrLabel->SetBkImage(QrPicturePath(m_qrFileIndex).c_str());
}

void CBrameGameWnd::ReleasePhoneSource() {
  if (m_streams) m_streams->ReleaseStream(StreamTypeRtmp);
}

void CBrameGameWnd::ShowFullScreenCaptureState(bool capturing) {
  // Slot 0 of the arrays filled in InitWindow; the close button shows only while a capture runs.
  SetVisible(m_closeCapture[0], capturing);
  SetVisible(m_openCapture[0], !capturing);
}

void CBrameGameWnd::ShowWindowCaptureState(bool capturing) {
  SetVisible(m_closeCapture[1], capturing);
  SetVisible(m_openCapture[1], !capturing);
}

void CBrameGameWnd::ShowGameSourceState(bool capturing) {
  SetVisible(m_closeCapture[2], capturing);
  SetVisible(m_openCapture[2], !capturing);
}

// Null when the game picker could not be made; otherwise the picker's own answer, passed on as it
// is.
const char* CBrameGameWnd::GetSelectedGameWindow() {
  return m_gamePicker ? m_gamePicker->GetSelectedWindow() : nullptr;
}

// ---- the USB worker --------------------------------------------------------------------------------

void CBrameGameWnd::SetUsbLabel(const std::wstring& text, bool visible) {
  // Runs on the UI thread only.
  if (!m_usbLabel) return;
  m_usbLabel->SetText(text.c_str());
  // A false visible leaves the label's visibility alone instead of hiding it. That way a stopped
  // worker's last post cannot bring back a label that ChooseWifi has hidden.
  if (visible) m_usbLabel->SetVisible(true);
}

void CBrameGameWnd::StartAdbThread() {
  // StopAdbThread moves the thread object away, so m_usbThread is joinable only while a worker
  // that has not been stopped owns it.
  if (m_usbThread.joinable()) return;
  JoinStoppedAdbThreads(false);
  {
    std::lock_guard<std::mutex> lock(m_usbLock);
    // Each start and each stop raises the counter. From 4, a start gives the worker 5, a stop
    // makes it 6 and the next start 7, so worker 5 never matches again and ends even while worker
    // 7 runs.
    m_usbThreadGeneration = ++m_usbGeneration;
  }
  m_usbThread = std::thread(&CBrameGameWnd::UsbLoop, this, m_usbThreadGeneration);
}

void CBrameGameWnd::StopAdbThread() {
  if (m_usbLabel) m_usbLabel->SetText(kWaitTwoSeconds);
  {
    std::lock_guard<std::mutex> lock(m_usbLock);
    // Raised under the lock so that a worker cannot test the counter, miss the notification and
    // then sleep its full second.
    ++m_usbGeneration;
  }
  m_usbWake.notify_all();
  // The worker ends by itself, also when an adb command it runs takes until its deadline: the window
  // is not held up meanwhile. A next worker starts beside it; closing the window waits for both.
  if (m_usbThread.joinable()) m_stoppedUsbThreads.emplace_back(m_usbThreadGeneration, std::move(m_usbThread));
  JoinStoppedAdbThreads(false);
  // No late answer overwrites this: the worker stores its result only while its generation is
  // still the current one.
  m_deviceConnected = false;
  // With USB still the stored mode, the label stays and shows the waiting text.
  if (!IsUsbMode()) SetVisible(m_usbLabel, false);
}

// With wait set, joins every stopped worker, however long that takes; without it, only those that
// have reported their end, so the UI thread does not stall.
void CBrameGameWnd::JoinStoppedAdbThreads(bool wait) {
  for (auto it = m_stoppedUsbThreads.begin(); it != m_stoppedUsbThreads.end();) {
    bool ended = wait;
    if (!ended) {
      // Held for the lookup only. A worker needs this lock to report its end, so joining while
      // holding it would block both for good.
      std::lock_guard<std::mutex> lock(m_usbLock);
      ended = std::find(m_endedWorkers.begin(), m_endedWorkers.end(), it->first) != m_endedWorkers.end();
    }
    if (!ended) {
      ++it;
      continue;
    }
    it->second.join();
    {
      std::lock_guard<std::mutex> lock(m_usbLock);
      // Dropped along with the thread, so the list of ended workers does not grow with every
      // switch between Wi-Fi and USB. After a waiting join the entry is there too, as the worker
      // adds it before it ends.
      m_endedWorkers.erase(std::remove(m_endedWorkers.begin(), m_endedWorkers.end(), it->first), m_endedWorkers.end());
    }
    it = m_stoppedUsbThreads.erase(it);
  }
}

// Runs on the worker thread: waits a second, asks adb for a device, posts the label's text, and
// repeats until its generation is out of date.
void CBrameGameWnd::UsbLoop(uint64_t generation) {
  std::wstring text = kConnectUsbFirst;
  const auto stopped = [this, generation] { return m_usbGeneration != generation; };  // under m_usbLock
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_usbLock);
      // Gives true as soon as the worker is stopped, even before the first wait, and false after a
      // full second, which means it is time to poll. A spurious wake-up causes neither.
      if (m_usbWake.wait_for(lock, std::chrono::milliseconds(1000), stopped)) break;
    }
    // The adb commands run without the lock, since StopAdbThread takes it on the UI thread and
    // would otherwise wait for them.
    const bool connected = m_adb->HasDevice();
    {
      // A stopped worker's late answer is no news of the phone.
      std::lock_guard<std::mutex> lock(m_usbLock);
      if (!stopped()) m_deviceConnected = connected;
    }
    if (!connected) {
      text = kConnectUsbFirst;
    } else if (m_adb->ListDevices()) {
      std::wstring product = Utf8ToWide(m_adb->GetProductName());
      if (product.size() > kProductNameChars) product.resize(kProductNameChars);
      text = product + L" 设备已连接";
      // Repeated every round with the port read afresh, so a phone plugged in again or a changed
      // port is picked up within about a second.
      OutputDebugStringA(m_adb->ReversePort(m_serverPort.load()) ? "start_up_adb_service 连接成功!!!\n"
                                                                 : "start_up_adb_service 连接失败!!!\n");
    }
    bool isStopped;
    {
      std::lock_guard<std::mutex> lock(m_usbLock);
      isStopped = stopped();
    }
    // The stop may have come during the adb commands, so it is checked once more and a connected
    // text from before the stop is not shown.
    const std::wstring shown = isStopped ? std::wstring(kConnectUsbFirst) : text;
    // Controls belong to the UI thread. The text is captured by value because this loop goes on
    // and changes its own copy.
    PostToUiThread(m_hWnd, [this, shown, isStopped] { SetUsbLabel(shown, !isStopped); });
  }
  std::lock_guard<std::mutex> lock(m_usbLock);
  // Must stay the worker's last step, as JoinStoppedAdbThreads takes the entry to mean that a join
  // returns almost at once. The break has already released the loop's lock, so taking it again
  // here cannot deadlock.
  m_endedWorkers.push_back(generation);
}

// ---- the background store ------------------------------------------------------------------------

void CBrameGameWnd::LoadGameStoreList() {
  std::wstring folder;
  GetModuleFolderText(folder);
  m_downloadedMark = folder + L"Skin/img/store_effect_bk.png";
  m_missingMark = folder + L"Skin/img/store_no_download.png";
  m_gameList = CEffectsDepository::GetInstance()->GetLoader(kCategoryGame);
  if (!m_store || !m_gameList) return;
  // A repeated load starts from an empty store, so no item gets two cells.
  m_store->RemoveAll();
  EffectItem item{};
  for (int i = 0; i < m_gameList->GetCount(); ++i) {
    if (m_gameList->GetItemByIndex(i, item)) AddStoreCell(item, i == 0);
  }
  // A second load replaces the first downloader.
  if (m_storeTools) {
    // The assignment below builds the new tools before it destroys the old ones, so the old
    // threads are stopped first and the two sets do not run side by side.
    m_storeTools->StopThumbnailThread();
    m_storeTools->StopDownloadThread();
  }
  wchar_t localList[MAX_PATH] = {};
  CEffectLoaderXML::GetListFilePath(kCategoryGame, localList);
  m_storeTools = std::make_unique<CEffectTools>(m_hOwner, &m_PaintManager, kStoreList, L"Game",
                                                L"/qnv2/lensfeed/EffectList/Game.json", localList, kCategoryGame);
  // A second pass over the list, because the marks are set through m_storeTools, which did not
  // exist while the cells were added.
  for (int i = 0; i < m_gameList->GetCount(); ++i) {
    if (!m_gameList->GetItemByIndex(i, item) || FileExists(item.effectPath)) continue;
    CEffectTools::PlaceItemCell(&m_PaintManager, kStoreList, item.name, -1, kCategoryGame);
    m_storeTools->SetItemForeImage(item.name, m_missingMark.c_str());
  }
  m_storeTools->StartThumbnailThread();
  m_storeTools->StartDownloadThread();
}

// Safe to repeat: an item whose name already has a cell is skipped. Cells of items that have left
// the list stay until the next LoadGameStoreList.
void CBrameGameWnd::AddUpdatedStoreItems() {
  if (!m_store || !m_gameList) return;
  EffectItem item{};
  bool added = false;
  for (int i = 0; i < m_gameList->GetCount(); ++i) {
    if (!m_gameList->GetItemByIndex(i, item) || m_PaintManager.FindSubControlByName(m_store, item.name)) continue;
    AddStoreCell(item, m_store->GetCount() == 0);
    if (!FileExists(item.effectPath) && m_storeTools) m_storeTools->SetItemForeImage(item.name, m_missingMark.c_str());
    added = true;
  }
  // The thumbnail pass runs once per start; a new pass fetches the new items' pictures.
  if (added && m_storeTools) {
    m_storeTools->StopThumbnailThread();
    m_storeTools->StartThumbnailThread();
  }
}

void CBrameGameWnd::AddStoreCell(const EffectItem& item, bool first) {
  auto* cell = new COptionLayoutUI(105, 90);
  cell->BuildElement();
  if (!first) cell->SetAttribute(L"padding", L"0,15,0,0");
  cell->SetElementHeight(60);
  // Options of one group exclude each other, so selecting a cell deselects the one before.
  cell->SetGroup(L"gamefilter");
  cell->SetUserData(kCellUserData);
  // The name is the key: OnStoreCellSelected, AddUpdatedStoreItems and ApplyStoredBackground find
  // the item or its cell by it, while showName is only what the user reads.
  cell->SetName(item.name);
  cell->SetElementBkImage(item.thumbnailPath);
  cell->SetElementBkColor(0xFF393939);
  cell->SetText(item.showName);
  cell->SetElementTextColor(0xFF626160);
  cell->SetElementFont(0);
  // The container owns the cell from here on and deletes it in RemoveAll.
  m_store->Add(cell);
}

void CBrameGameWnd::OnStoreCellSelected(DuiLib::CControlUI* cell) {
  auto* option = dynamic_cast<COptionLayoutUI*>(cell);
  // The cell losing its selection reports a change as well and is ignored here, as is a control
  // that AddStoreCell did not mark.
  if (!option || cell->GetUserData() != kCellUserData || !option->IsSelected()) return;
  EffectItem item{};
  if (!m_gameList->GetItemByName(cell->GetName().GetData(), item)) return;
  if (!FileExists(item.effectPath)) {
    // The engine and the settings stay untouched, so the present background remains until the item
    // is selected again with its file in place.
    if (m_storeTools) m_storeTools->QueueDownload(item);
    return;
  }
  if (m_streams) m_streams->SetGameBackgroundImage(item.effectPath);
  BrameGameSettings game{};
  CSettings::GetInstance()->GetBrameGame(&game);
  std::wcsncpy(game.brameGameSelectedBkPicKey, item.name, kSettingsTextChars - 1);
  game.brameGameSelectedBkPicKey[kSettingsTextChars - 1] = L'\0';
  CSettings::GetInstance()->SetBrameGame(&game);
}

void CBrameGameWnd::ApplyStoredBackground() {
  if (!m_gameList) return;
  BrameGameSettings game{};
  CSettings::GetInstance()->GetBrameGame(&game);
  std::wstring key = game.brameGameSelectedBkPicKey;
  // Writes the whole block read above with only the key replaced, cut to the field and terminated.
  auto storeKey = [&](const std::wstring& name) {
    std::wcsncpy(game.brameGameSelectedBkPicKey, name.c_str(), kSettingsTextChars - 1);
    game.brameGameSelectedBkPicKey[kSettingsTextChars - 1] = L'\0';
    CSettings::GetInstance()->SetBrameGame(&game);
  };
  if (key.empty()) {
    // Without a stored key the stored index picks the item, a negative one counting as 0. The name
    // found is stored, so the next call goes by name and no longer depends on the order of the
    // list.
    m_gameList->GetName(game.brameGameSelectedBkPic < 0 ? 0 : game.brameGameSelectedBkPic, key);
    storeKey(key);
  }
  // Still empty when the list gave no name for that index; then there is nothing to show.
  if (key.empty()) return;
  std::wstring path;
  m_gameList->GetEffectPathByName(key, path);
  if (path.empty()) {
    // The stored background is no longer in the list: the first one stands in.
    m_gameList->GetName(0, key);
    storeKey(key);
    CSettings::GetInstance()->GetBrameGame(&game);
    m_gameList->GetEffectPathByName(key, path);
  }
  DuiLib::CControlUI* found = m_store ? m_PaintManager.FindSubControlByName(m_store, key.c_str()) : nullptr;
  if (auto* cell = dynamic_cast<COptionLayoutUI*>(found)) cell->Selected(true, true);
  // Reached without a matching cell too, so the background does not depend on the store having
  // been filled.
  if (m_streams) m_streams->SetGameBackgroundImage(path.c_str());
}
