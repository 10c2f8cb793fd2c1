// The main window's message table, row by row, with the real window, engine and companions: each of
// its own messages and each message of the engine and the GPU library is sent to the main window's
// handle, and the row states whether the toolkit's own handling still sees it (a message the window
// marks handled never reaches the paint manager's message filters) and what a user or the assistant
// can see afterwards: controls, companion windows, the engine's sources and layout, the settings file,
// the files on disk, the queue messages the assistant receives. The rows are grouped by the code that
// handles them, one test each, on a window of its own: the main window's concerns, game live, the
// phone flows, the preview and the page panels.
//
// Each row sends its message to the window's handle and looks only at what it changes (the rows set
// up their state through the companions' own controls and the engine), so the table holds whichever
// way the window routes a message to the code that handles it. A row whose handler does less than the
// row asks for is pinned as it behaves today and carries what it still lacks.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EffectCallStreams.h"
#include "EnginePanels.h"
#include "MasterWndFixture.h"
#include "SettingsFileMerge.h"
#include "SystemTestSupport.h"
#include "beauty/CBeautify.h"
#include "beauty/CBeautyTipWnd.h"
#include "beauty/CRenameWnd.h"
#include "beauty/CRightBeautifyMenu.h"
#include "beauty/CSaveBeautifyTipWnd.h"
#include "beauty/CWhiteSlimTab.h"
#include "capture/capture.h"
#include "core/SeedDataFolder.h"
#include "core/ShellUtilities.h"
#include "devices/CBrameGameWnd.h"
#include "devices/CCancelGameWnd.h"
#include "devices/CCaptureArea.h"
#include "devices/CCaptureFrame.h"
#include "devices/CDevManagerTab.h"
#include "devices/CQRCodeWnd.h"
#include "duilib/CContainerUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CTabLayoutUI.h"
#include "edition.h"
#include "effects/CCamWidgetTab.h"
#include "effects/CDrawingBoardWnd.h"
#include "effects/CLiveEffectHotKeyWnd.h"
#include "effects/CSpecialEffectsWnd.h"
#include "effects/CSubtitleTab.h"
#include "gdiplus/CImage.h"
#include "kit/COptionLayoutUI.h"
#include "kit/MasterWndMessages.h"
#include "models/CEffectsDepository.h"
#include "models/CPeripheralsManager.h"
#include "models/EffectItem.h"
#include "nama/NamaTestControl.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "protocol/QueueMessages.h"
#include "protocol/WindowMessages.h"
#include "shell/CDisplayManager.h"
#include "shell/CFileInformationWnd.h"
#include "shell/CGuideManager.h"
#include "shell/CGuideWnd.h"
#include "shell/CLiveEffectErrorWnd.h"
#include "shell/CMasterVideoWnd.h"
#include "shell/CMessageBoxWnd.h"
#include "shell/CSelectionalBox.h"
#include "shell/CShowRecordTimer.h"
#include "shell/CTrayMenu.h"
#include "shell/CamTakePhotoWnd.h"
#include "shell/FileExitCueWnd.h"
#include "system/CSystemInfoManager.h"
#include "system/CSystemWnd.h"
#include "temp_folder.h"
#include "win32/file_dialog.h"
#include "win32/shell.h"
#include "win32/windows.h"

namespace message_table {

namespace fs = std::filesystem;
using DuiLib::CUITestDriver;

constexpr UINT WM_LBUTTONDOWN_MSG = 0x0201, WM_RBUTTONDOWN_MSG = 0x0204;
// Posted by the test after a row: once it arrives, everything the row posted before it has run.
constexpr UINT kSettled = 0x7FE0;
// A queue message id nothing else sends: the test's mark in the assistant's queue.
constexpr int kQueueMark = 99999;
// A widget the tests start in the engine themselves, and the snapshot the picture page lists.
constexpr const wchar_t* kWidget = L"tablewidget";
constexpr POINT kWidgetStart{40, 300};
constexpr const wchar_t* kSnapshotName = L"20250101090000000.jpg";
// The widget the store list offers at start, its package already fetched.
constexpr const wchar_t* kListedWidget = L"star";
// What the engine's sources are called here, for the messages of a failed check.
inline const std::vector<std::pair<unsigned, const char*>> kSources = {
    {StreamTypeCamera, "camera"}, {StreamTypePicture, "picture"},        {StreamTypeDesktopRegion, "region"},
    {StreamTypeRtmp, "phone"},    {StreamTypeMonitorCapture, "display"}, {StreamTypeWindow, "window"},
    {StreamTypeGame, "game"},     {StreamTypeRtmpAlt, "phone game"}};

// Every message of the main window that reaches the toolkit's own handling, as the paint manager's
// message filters see it (the window's own filter comes first and filters only keys).
class ToolkitTap : public DuiLib::IMessageFilterUI {
 public:
  LRESULT MessageHandler(UINT msg, WPARAM wParam, LPARAM, bool& handled) override {
    handled = false;
    if (msg == kSettled) {
      ++settled;
    } else {
      reached.emplace_back(msg, wParam);
    }
    return 0;
  }
  bool Reached(UINT msg, WPARAM wParam) const {
    for (const auto& [m, w] : reached)
      if (m == msg && w == wParam) return true;
    return false;
  }
  std::vector<std::pair<UINT, WPARAM>> reached;
  int settled = 0;
};

// The shell's opener as the test records it.
struct ShellCalls {
  std::vector<Win32ShellCall> calls;
  static intptr_t Record(const Win32ShellCall& call, void* context) {
    static_cast<ShellCalls*>(context)->calls.push_back(call);
    return SE_OK;
  }
};

// The file dialogs answer with the next scripted answer ("cancelled" when none is left).
struct DialogScript {
  std::vector<Win32FileDialogAnswer> answers;
  static Win32FileDialogAnswer Answer(const Win32FileDialogCall&, void* context) {
    auto* self = static_cast<DialogScript*>(context);
    if (self->answers.empty()) return {};
    Win32FileDialogAnswer answer = self->answers.front();
    self->answers.erase(self->answers.begin());
    return answer;
  }
};

inline std::string Text(const std::wstring& text) { return WideToUtf8(text); }

inline std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

inline RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

inline bool Shown(HWND h) { return h && IsWindowVisible(h) != FALSE; }
inline bool Topmost(HWND h) { return (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

inline bool At(HWND h, int x, int y) {
  const RECT r = WindowRect(h);
  return r.left == x && r.top == y;
}

inline void WritePicture(const fs::path& path) {
  fs::create_directories(path.parent_path());
  CImage picture;
  ASSERT_TRUE(picture.Create(64, 48, 24));
  ASSERT_EQ(picture.Save(path.wstring().c_str()), S_OK);
}

inline void WriteJson(const fs::path& path, const Json::Value& value) {
  fs::create_directories(path.parent_path());
  Json::StreamWriterBuilder builder;
  std::ofstream(path) << Json::writeString(builder, value);
}

template <typename Record, typename Get>
inline Record Stored(Get get) {
  Record record{};
  (CSettings::GetInstance()->*get)(&record);
  return record;
}

inline MediaVolumeSettings StoredVolumes() { return Stored<MediaVolumeSettings>(&CSettings::GetMediaVolumes); }
inline SubtitleSettings StoredSubtitle() { return Stored<SubtitleSettings>(&CSettings::GetSubtitle); }
inline BeautificationSettings StoredBeauty() { return Stored<BeautificationSettings>(&CSettings::GetBeautification); }
inline BeautificationSceneSettings StoredPresets() {
  return Stored<BeautificationSceneSettings>(&CSettings::GetBeautificationScene);
}

inline fs::path WidgetList() { return fs::path(Win32UserDataDir()) / "EffectList" / "Widgets.json"; }
inline fs::path WidgetPackage(const wchar_t* name) {
  return fs::path(Win32UserDataDir()) / "Effects" / "Widgets" / (WideToUtf8(name) + ".swf");
}
// A widget as the store's list names it.
inline Json::Value WidgetEntry(const std::string& name) {
  Json::Value entry;
  entry["name"] = name;
  entry["showName"] = name;
  entry["path"] = "Effects\\Widgets\\";
  entry["effect"] = name + ".swf";
  entry["thumbnail"] = name + ".png";
  return entry;
}

inline bool Playing(ISorvelStreams* engine, const wchar_t* group, const wchar_t* key) {
  std::vector<SubtitleItem> items(16);
  unsigned count = static_cast<unsigned>(items.size());
  if (!engine->GetFlairtextItems(group, items.data(), &count)) return false;
  for (unsigned i = 0; i < count; ++i)
    if (std::wcscmp(items[i].key, key) == 0) return true;
  return false;
}

using Observed = std::map<std::string, std::string>;

// What changed between two observations, one line a difference.
inline std::vector<std::string> Changes(const Observed& before, const Observed& after) {
  std::vector<std::string> changes;
  for (const auto& [key, value] : after) {
    auto old = before.find(key);
    if (old == before.end())
      changes.push_back(key + ": (none) -> " + value);
    else if (old->second != value)
      changes.push_back(key + ": " + old->second + " -> " + value);
  }
  for (const auto& [key, value] : before)
    if (!after.count(key)) changes.push_back(key + ": " + value + " -> (gone)");
  return changes;
}

inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "  " + line + "\n";
  return text;
}

// One row: a message to the main window, with what the row arranges first and what it shows after.
struct Row {
  const char* name;
  UINT id;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // The window marks it handled: the toolkit's own handling never sees it.
  bool handled = false;
  // The row ends the message loop (WM_QUIT).
  bool quits = false;
  // False: the handler does less than the row asks for; `missing` says what, and the checks pin
  // what it does today.
  bool complete = true;
  const char* missing = "";
  std::function<void(Row&)> arrange = nullptr;
  // Gets what was observed just before the message.
  std::function<void(const Observed&)> check = nullptr;
  std::function<void()> restore = nullptr;
};

class MessageTableTest : public MasterWndTest {
 protected:
  using MasterWndTest::Visible;
  void BeforeCreate() override {
    const std::string data = Win32UserDataDir();
    // The first start's content: the effect lists and the plain subtitle template.
    SeedDataFolder(Win32ExecutableDir() + "/Content", data);
    // The store is a port nobody listens on: no list or cover ever leaves the machine.
    Json::Value settings;
    settings["effects"]["resourceServer"] = "https://127.0.0.1:1/";
    MergeSettings(settings);
    // One widget in the store's list, its package there.
    Json::Value widgets;
    widgets["config"]["version"] = "1";
    widgets["Widgets"]["data"].append(WidgetEntry(WideToUtf8(kListedWidget)));
    WriteJson(WidgetList(), widgets);
    fs::create_directories(WidgetPackage(kListedWidget).parent_path());
    std::ofstream(WidgetPackage(kListedWidget)) << "widget";
    // A snapshot on the picture page, for the recording rows.
    WritePicture(fs::path(data) / "Records" / "ImagesV" / kSnapshotName);
    // The single-line subtitle is on, with no text yet.
    SubtitleSettings subtitle = StoredSubtitle();
    subtitle.enableOpenSubtitle = 1;
    subtitle.edittext[0] = L'\0';
    CSettings::GetInstance()->SetSubtitle(&subtitle);
  }
  void SetUp() override {
    MasterWndTest::SetUp();
    if (HasFatalFailure()) return;
    // The start's refresh of the store lists would rebuild pages under the table; it ends here.
    window_->GetSystemInfo()->StopEffectListUpdate();
    Win32SetShellRecorder(&ShellCalls::Record, &shell_);
    Win32SetFileDialogAnswerer(&DialogScript::Answer, &dialogs_);
    window_->GetPaintManager().AddMessageFilter(&tap_);
    Settle();
  }
  void TearDown() override {
    if (window_) window_->GetPaintManager().RemoveMessageFilter(&tap_);
    Win32SetFileDialogAnswerer(nullptr, nullptr);
    Win32SetShellRecorder(nullptr, nullptr);
    MasterWndTest::TearDown();
  }

  ISorvelStreams* Engine() const { return window_->GetStreams(); }
  HWND Preview() const { return window_->GetPreview()->GetHWND(); }

  // Runs the thread's pending messages as the window's loop would, counting the loop's ends (the
  // test driver's pump drops them).
  void Pump() {
    MSG m{};
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        ++quits_;
        continue;
      }
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  // A bound for failures only: a sanitizer build on a busy machine takes its time.
  bool Until(const std::function<bool()>& cond, int timeoutMs = 60000) {
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs);
    for (;;) {
      Pump();
      if (cond()) return true;
      if (GetTickCount64() > end) return false;
      Sleep(2);
    }
  }
  // Runs the loop until the main window's one-second status timer has ticked `ticks` more times, so
  // more than ticks - 1 seconds have passed by the window's own timers (each tick is due a period
  // after the last one ran).
  void WaitForStatusTicks(int ticks) {
    const auto count = [&] {
      return std::count(tap_.reached.begin(), tap_.reached.end(), std::pair<UINT, WPARAM>{WM_TIMER, kTimerStatusBar});
    };
    const auto target = count() + ticks;
    ASSERT_TRUE(Until([&] { return count() >= target; }));
  }
  // Everything posted so far has run, and what that posted in turn.
  void Settle() {
    for (int round = 0; round < 2; ++round) {
      const int before = tap_.settled;
      PostMessageW(Hwnd(), kSettled, 0, 0);
      ASSERT_TRUE(Until([&] { return tap_.settled > before; }));
    }
  }

  DuiLib::CControlUI* Control(const wchar_t* name) { return driver_->Find(name); }
  std::wstring ControlText(const wchar_t* name) { return driver_->GetText(name); }
  bool Selected(const wchar_t* name) { return driver_->IsSelected(name); }
  bool Visible(const wchar_t* name) {
    DuiLib::CControlUI* c = Control(name);
    return c && c->IsVisible();
  }
  bool MouseEnabled(const wchar_t* name) {
    DuiLib::CControlUI* c = Control(name);
    return c && c->IsMouseEnabled();
  }
  void SetSelected(const wchar_t* name, bool selected, bool notify) {
    auto* option = driver_->FindAs<DuiLib::COptionUI>(name, L"Option");
    ASSERT_NE(option, nullptr);
    option->Selected(selected, notify);
  }
  // The page of the left panel's option, as a click on the option shows it.
  void ShowPanel(const wchar_t* name) {
    auto* option = driver_->FindAs<DuiLib::COptionUI>(name, L"Option");
    ASSERT_NE(option, nullptr);
    option->Selected(false, false);
    option->Selected(true, true);
    Settle();
  }
  POINT Centre() const {
    const RECT rc = WindowRect(Hwnd());
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  }
  // Centred over the main window as the error tip and the settings window are.
  bool CentredOverMain(HWND h) {
    const RECT m = WindowRect(Hwnd()), w = WindowRect(h);
    return At(h, m.left + (m.right - m.left) / 2 - (w.right - w.left) / 2,
              m.top + (m.bottom - m.top) / 2 - (w.bottom - w.top) / 2);
  }
  // A cue shown `left` pixels left of and 75 above the main window's centre, with its text.
  void ExpectCue(DuiLib::WindowImplBase* cue, int left, const wchar_t* label = nullptr, const wchar_t* text = nullptr) {
    EXPECT_TRUE(Shown(cue->GetHWND()));
    EXPECT_TRUE(At(cue->GetHWND(), Centre().x - left, Centre().y - 75)) << Show(WindowRect(cue->GetHWND()));
    if (label) {
      EXPECT_EQ(Label(cue, label), text);
    }
  }
  bool Source(unsigned type) { return Engine()->IsSourceActive(type); }
  bool PhoneServerListening() { return static_cast<int>(Engine()->GetRtmpServerPort()) > 0; }
  std::wstring Label(DuiLib::WindowImplBase* window, const wchar_t* name) {
    DuiLib::CControlUI* c = window->GetPaintManager().FindControl(name);
    return c ? std::wstring(c->GetText().GetData()) : L"(none)";
  }
  bool ControlShown(DuiLib::WindowImplBase* window, const wchar_t* name) {
    DuiLib::CControlUI* c = window->GetPaintManager().FindControl(name);
    return c && c->IsVisible();
  }
  std::wstring PhoneQrPicture() {
    DuiLib::CControlUI* label = window_->GetQRCodeWnd()->GetPaintManager().FindControl(L"QRCodeLabel");
    return label ? std::wstring(label->GetBkImage().GetData()) : L"";
  }
  void Hide(HWND h) {
    if (h) ::ShowWindow(h, SW_HIDE);
  }
  // The camera through the worker, as the camera button opens and closes it.
  // Done once the engine's report has reached the button too: a report still on its way would
  // change the button under a later row.
  void Camera(bool open) {
    PostMessageW(Hwnd(), UWM_CAMERA_COMMAND, open ? 1 : 0, 0);
    ASSERT_TRUE(Until([&] { return Source(StreamTypeCamera) == open; }));
    ASSERT_TRUE(Until([&] { return ControlText(L"openCamBtn") == (open ? L"关闭摄像头" : L"打开摄像头"); }));
    Settle();
  }
  // The live-effect board, made by the first press of its button and shown.
  CLiveEffectHotKeyWnd* ShowBoard() {
    if (!window_->GetLiveEffectBoard()) driver_->Inject(L"specialEffBtn", DUI_MSGTYPE_CLICK);
    CLiveEffectHotKeyWnd* board = window_->GetLiveEffectBoard();
    if (!board) return nullptr;
    if (!Shown(board->GetHWND())) driver_->Inject(L"specialEffBtn", DUI_MSGTYPE_CLICK);
    Settle();
    return board;
  }
  CWhiteSlimTab* Presets() { return window_->GetBeautify()->GetWhiteSlimTab(); }
  // The beauty page's edit mode, in which the presets cannot be left unsaved.
  void EditPresets(bool on) {
    ShowPanel(L"optBeautify");
    ASSERT_TRUE(Until([&] { return Presets()->IsVisible(); }));
    SetSelected(L"optEditBeautify", on, true);
    Settle();
    for (HWND h : {Presets()->GetSaveTipWnd()->GetHWND(), Presets()->GetTipWnd()->GetHWND()}) Hide(h);
    EnableWindow(Hwnd(), TRUE);
  }
  // A second preset, "美化效果1", chosen by a right click as the preset menu's entries act on it.
  void PresetInContext() {
    ShowPanel(L"optBeautify");
    Settle();
    if (StoredPresets().count < 2) {
      ASSERT_TRUE(driver_->Inject(L"createNewBeautifyBtn", DUI_MSGTYPE_CLICK));
      Settle();
    }
    ASSERT_EQ(StoredPresets().count, 2);
    ASSERT_TRUE(driver_->Inject(L"optBeautifyScene1", L"rhclick"));
    Settle();
    Hide(Presets()->GetMenuWnd()->GetHWND());
    ASSERT_EQ(Presets()->GetContextPreset(), std::wstring(L"美化效果1"));
  }
  fs::path PresetFile(const std::wstring& name) const {
    return fs::path(Win32UserDataDir()) / (WideToUtf8(name) + ".json");
  }
  // The device page's tab of recordings (1) or snapshots (2).
  void ShowRecordsPage(int page) {
    ShowPanel(L"optDevMgr");
    auto* tab = driver_->FindAs<DuiLib::CTabLayoutUI>(L"devMgrTab", L"TabLayout");
    ASSERT_NE(tab, nullptr);
    tab->SelectItem(page);
    Settle();
  }
  DuiLib::CContainerUI* SnapshotTile() {
    auto* layout = driver_->FindAs<DuiLib::CContainerUI>(L"TileLayoutPicture", L"Container");
    for (int i = 0; layout && i < layout->GetCount(); ++i) {
      if (layout->GetItemAt(i)->GetName() == kSnapshotName)
        return static_cast<DuiLib::CContainerUI*>(layout->GetItemAt(i)->GetInterface(L"Container"));
    }
    return nullptr;
  }
  // The snapshot tile's button pressed: the tab keeps the file as the selected one; the message the
  // button posts is taken back, so that only the row's own message acts on it.
  void ChooseSnapshot(const wchar_t* buttonPrefix, UINT posted) {
    ShowRecordsPage(2);
    DuiLib::CContainerUI* tile = SnapshotTile();
    ASSERT_NE(tile, nullptr);
    const std::wstring button = std::wstring(buttonPrefix) + tile->GetCustomAttribute(L"imageID");
    ASSERT_TRUE(driver_->Inject(button.c_str(), DUI_MSGTYPE_CLICK));
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, Hwnd(), posted, posted, PM_REMOVE));
  }
  fs::path Snapshot() const { return fs::path(Win32UserDataDir()) / "Records" / "ImagesV" / kSnapshotName; }
  // A guidance element of the custom layout, shown with the preview's fixed selection box on it.
  unsigned SelectedGuidanceElement() {
    Engine()->SetLayoutMode(LAYOUT_CUSTOM);
    const SIZE canvas = window_->GetPreview()->GetCanvasSize();
    const unsigned id = Engine()->GenItemID();
    const RECT rect{canvas.cx / 4, canvas.cy / 4, canvas.cx / 4 + canvas.cx / 3, canvas.cy / 4 + canvas.cy / 6};
    EXPECT_TRUE(Engine()->SetFillRect(id, &rect));
    EXPECT_TRUE(Engine()->SetRectFlag(id, true));
    Settle();
    SendMessageW(Hwnd(), UWM_SELBOX_END_TRACK, id, 0);
    EXPECT_TRUE(Shown(FixedBox()));
    return id;
  }
  void BackToPlainLayout() {
    Engine()->CloseAllStreams();
    Engine()->SetLayoutMode(LAYOUT_FULL);
    Settle();
  }
  HWND FixedBox() { return window_->GetPreview()->GetFixedBox()->GetHWND(); }
  HWND TempBox() { return window_->GetPreview()->GetTempBox()->GetHWND(); }
  HWND EffectBox() { return window_->GetPreview()->GetEffectBox()->GetHWND(); }
  // The preview's boxes framing something, as a hover or a click leaves them.
  void ShowBoxes() {
    for (HWND h : {TempBox(), FixedBox(), EffectBox()}) ::ShowWindow(h, SW_SHOWNOACTIVATE);
  }
  bool AnyBoxShown() { return Shown(TempBox()) || Shown(FixedBox()) || Shown(EffectBox()); }
  // The widget page shown and the delete button of a widget's cell pressed: the page keeps the cell
  // as the one to delete; the question the button posts is taken back.
  void ChooseWidgetToDelete(const wchar_t* name) {
    CCamWidgetTab* widgets = window_->GetSpecialEffects()->GetWidgetTab();
    ShowPanel(L"optSpecialEffects");
    DuiLib::CControlUI* page =
        window_->GetPaintManager().FindSubControlByName(window_->GetSpecialEffects(), L"optWidget");
    ASSERT_NE(page, nullptr);
    page->Activate();
    ASSERT_TRUE(Until([&] { return widgets->IsVisible(); }));
    COptionLayoutUI* cell = widgets->FindCell(name);
    ASSERT_NE(cell, nullptr);
    DuiLib::CControlUI* remove = nullptr;
    for (int i = 0; i < cell->GetCount(); ++i) {
      const LPCTSTR type = cell->GetItemAt(i)->GetCustomAttribute(L"controltype");
      if (type && std::wcscmp(type, L"closebutton") == 0) remove = cell->GetItemAt(i);
    }
    ASSERT_NE(remove, nullptr);
    window_->GetPaintManager().SendNotify(remove, DUI_MSGTYPE_CLICK);
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, Hwnd(), UWM_ASK_DELETE_EFFECT, UWM_ASK_DELETE_EFFECT, PM_REMOVE));
  }
  // The widget list as a store update leaves it: one widget more.
  static void AddListedWidget(const char* name) {
    Json::Value root;
    std::ifstream(WidgetList()) >> root;
    root["Widgets"]["data"].append(WidgetEntry(name));
    WriteJson(WidgetList(), root);
  }
  static std::string ListText() {
    std::ifstream in(WidgetList());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool WidgetListed(const wchar_t* name) { return window_->GetSpecialEffects()->GetWidgetTab()->FindCell(name); }
  // A widget playing in the engine, as the widget page starts them.
  void StartWidget() {
    StartPanel(Engine(), kWidget, GetFlashElementName(kCategoryWidgets), kWidgetStart.x, kWidgetStart.y, 80, 40);
    ASSERT_TRUE(Until([&] { return Playing(Engine(), GetFlashElementName(kCategoryWidgets), kWidget); }));
  }
  void StopWidget() {
    Engine()->StopFlairtext(kWidget);
    BeautificationSettings record = StoredBeauty();
    record.widgetCount = 0;
    CSettings::GetInstance()->SetBeautification(&record);
  }
  POINT WidgetBase() {
    POINT p{};
    Engine()->GetFlairtextBasePt(kWidget, &p);
    return p;
  }
  bool SubtitlePlaying() { return Playing(Engine(), L"Subtitle", CSubtitleTab::kSingleLineKey); }
  void StoreSubtitleText(const wchar_t* text) {
    SubtitleSettings record = StoredSubtitle();
    std::wcscpy(record.edittext, text);
    CSettings::GetInstance()->SetSubtitle(&record);
  }
  // An empty text chosen again ends the running subtitle.
  void StopSubtitle() {
    StoreSubtitleText(L"");
    SendMessageW(Hwnd(), UWM_SUBTITLE_TEMPLATE_CHOSEN, 0, 0);
    ASSERT_TRUE(Until([&] { return !SubtitlePlaying(); }));
  }
  // The subtitle page's own controls (the beauty panel has a store button of the same name).
  DuiLib::CControlUI* SubtitleControl(const wchar_t* name) {
    return window_->GetPaintManager().FindSubControlByName(window_->GetSubtitleTab(), name);
  }
  DuiLib::CControlUI* BeautyControl(const wchar_t* name) {
    return window_->GetPaintManager().FindSubControlByName(window_->GetBeautify(), name);
  }
  static bool ShowsUpdateMark(DuiLib::CControlUI* button) {
    return button && std::wstring(button->GetForeImage()).find(L"img/UpdatePrompt.png") != std::wstring::npos;
  }
  static fs::path SubtitleTemplateFile(const std::string& name) {
    return fs::path(Win32UserDataDir()) / "Effects" / "Subtitle" / name;
  }
  // Game live as the partner game window's choice enters it.
  void EnterGameLive() {
    SendMessageW(Hwnd(), UWM_ENTER_GAME_LIVE, 0, 0);
    Settle();
    ASSERT_TRUE(Shown(window_->GetGameWnd()->GetHWND()));
  }
  void LeaveGameLive() {
    SendMessageW(Hwnd(), UWM_LEAVE_GAME_LIVE, 0, 0);
    Settle();
  }
  // What a partner game takes away while it runs: game live, the settings window's camera and output
  // choices, the display modes that would move the camera.
  void ExpectCaptureChoicesEnabled(bool enabled) {
    EXPECT_EQ(driver_->IsEnabled(L"GameOpt"), enabled);
    CUITestDriver settings(&window_->GetSystemWnd()->GetPaintManager());
    for (const wchar_t* name : {L"optCameraMove", L"optGuidanceSet", L"cmboResolution"})
      EXPECT_EQ(settings.IsEnabled(name), enabled) << Text(name);
    CUITestDriver modes(&window_->GetDisplayManager()->GetPaintManager());
    for (const wchar_t* name : {L"FullOpt", L"PipOpt", L"splitScreenOpt"})
      EXPECT_EQ(modes.IsEnabled(name), enabled) << Text(name);
  }
  // The queue messages of one id the assistant's queue received.
  static std::vector<system_test::QueueDump::Message> Received(system_test::QueueDump& dump, int id) {
    std::vector<system_test::QueueDump::Message> found;
    for (const auto& m : dump.Messages())
      if (m.id == id) found.push_back(m);
    return found;
  }
  std::unique_ptr<system_test::QueueDump> ListenAsAssistant() {
    return std::make_unique<system_test::QueueDump>(Text(ASSISTANT_QUEUE_NAME), 1000000);
  }

  // The windows the rows act on, by name.
  std::vector<std::pair<std::string, HWND>> Windows() {
    std::vector<std::pair<std::string, HWND>> windows = {
        {"main window", Hwnd()},
        {"preview", Preview()},
        {"temporary box", TempBox()},
        {"fixed box", FixedBox()},
        {"effect box", EffectBox()},
        {"cue", window_->GetCue()->GetHWND()},
        {"missing-file cue", window_->GetFileCue()->GetHWND()},
        {"file information", window_->GetFileInfo()->GetHWND()},
        {"error tip", window_->GetErrorTip()->GetHWND()},
        {"confirmation box", window_->GetMessageBox()->GetHWND()},
        {"phone-camera window", window_->GetQRCodeWnd()->GetHWND()},
        {"partner game window", window_->GetGameWnd()->GetHWND()},
        {"game-live confirmation", window_->GetCancelGameWnd()->GetHWND()},
        {"display-mode pop-up", window_->GetDisplayManager()->GetHWND()},
        {"settings window", window_->GetSystemWnd()->GetHWND()},
        {"tray menu", window_->GetTrayMenu()->GetHWND()},
        {"recording time", window_->GetRecordTimer()->GetHWND()},
        {"colour board", window_->GetSubtitleTab()->GetDrawingBoard()->GetHWND()},
        {"preset tip", Presets()->GetTipWnd()->GetHWND()},
        {"preset save question", Presets()->GetSaveTipWnd()->GetHWND()},
        {"preset rename", Presets()->GetRenameWnd()->GetHWND()},
    };
    if (CCaptureArea* area = window_->GetDevTab()->GetAreaWnd()) windows.emplace_back("capture area", area->GetHWND());
    if (CCaptureFrame* frame = window_->GetDevTab()->GetFrameWnd())
      windows.emplace_back("capture frame", frame->GetHWND());
    if (CLiveEffectHotKeyWnd* board = window_->GetLiveEffectBoard())
      windows.emplace_back("live-effect board", board->GetHWND());
    if (CGuideManager* guide = window_->GetGuideManager())
      windows.emplace_back("guide", guide->GetGuideWnd().GetHWND());
    return windows;
  }

  // What a user, the assistant or the next start could see: the main window's controls and pages,
  // the windows, the engine's layout and sources, the settings file.
  Observed Observe() {
    Observed seen;
    for (const wchar_t* name :
         {L"openCamBtn", L"takePhotoBtn", L"screenCaptureBtn", L"specialEffBtn", L"frameManagerBtn", L"GameOpt",
          L"qrcodeBtn", L"hideGameBtn", L"showGameBtn", L"hideBtn", L"showBtn", L"btnSet", L"btnMin", L"btnClose",
          L"optDevMgr", L"optBeautify", L"optSpecialEffects", L"optSubtitleType", L"optFile"}) {
      DuiLib::CControlUI* c = Control(name);
      if (!c) continue;
      std::string state = "\"" + Text(c->GetText().GetData()) + "\"";
      state += c->IsVisible() ? " shown" : " hidden";
      state += c->IsEnabled() ? " enabled" : " disabled";
      state += c->IsMouseEnabled() ? " mouse" : " no-mouse";
      if (auto* option = static_cast<DuiLib::COptionUI*>(c->GetInterface(L"Option")))
        state += option->IsSelected() ? " selected" : " unselected";
      seen["control " + Text(name)] = state;
    }
    seen["page"] = std::to_string(driver_->GetCurSel(L"camMgrTab"));
    seen["page marker"] = std::to_string(driver_->GetValue(L"camMgrTabSlider"));
    for (const auto& [name, h] : Windows()) {
      std::string state = Shown(h) ? "shown" : "hidden";
      state += IsWindowEnabled(h) ? " enabled " : " disabled ";
      seen["window " + name] = state + Show(WindowRect(h));
    }
    seen["engine layout"] = std::to_string(Engine()->GetLayoutMode());
    for (const auto& [type, name] : kSources) seen[std::string("engine source ") + name] = Source(type) ? "on" : "off";
    seen["engine phone server"] = PhoneServerListening() ? "listening" : "stopped";
    Json::Value root;
    std::ifstream in(Win32UserDataDir() + "/" EDITION_PROGRAM_NAME ".json");
    if (in) in >> root;
    Json::StreamWriterBuilder compact;
    compact["indentation"] = "";
    for (const std::string& section : root.getMemberNames())
      seen["settings " + section] = Json::writeString(compact, root[section]);
    return seen;
  }
  void Unchanged(const Observed& before) {
    const std::vector<std::string> changes = Changes(before, Observe());
    EXPECT_TRUE(changes.empty()) << "changed:\n" << Lines(changes);
  }

  // Runs the rows in order, each on the state the rows before it left: its arrangement, the message
  // sent to the window, whether the toolkit saw it and whether the loop ended, its checks, then its
  // restoration.
  void RunRows(const std::vector<Row>& table) {
    for (const Row& listed : table) {
      Row row = listed;
      SCOPED_TRACE(std::string(row.name) + (row.complete ? "" : std::string(" (not complete: ") + row.missing + ")"));
      if (row.arrange) row.arrange(row);
      if (HasFatalFailure()) return;
      Settle();
      const Observed before = Observe();
      tap_.reached.clear();
      const int quitsBefore = quits_;
      SendMessageW(Hwnd(), row.id, row.wParam, row.lParam);
      EXPECT_EQ(tap_.Reached(row.id, row.wParam), !row.handled) << "the toolkit's own handling";
      Settle();
      EXPECT_EQ(quits_ - quitsBefore, row.quits ? 1 : 0) << "the loop's end";
      if (row.check) row.check(before);
      if (row.restore) row.restore();
      if (HasFatalFailure()) return;
      Settle();
    }
  }

  ToolkitTap tap_;
  int quits_ = 0;
  std::unique_ptr<EffectCallStreams> recorder_;
  ShellCalls shell_;
  DialogScript dialogs_;
  TempFolder temp_;
};

}  // namespace message_table
