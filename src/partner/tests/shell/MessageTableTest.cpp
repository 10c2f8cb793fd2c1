// The main window's message table, row by row, with the real window, engine and companions: each of
// its own messages and each message of the engine and the GPU library is sent to the main window's
// handle, and the row states whether the toolkit's own handling still sees it (a message the window
// marks handled never reaches the paint manager's message filters) and what a user or the assistant
// can see afterwards: controls, companion windows, the engine's sources and layout, the settings file,
// the files on disk, the queue messages the assistant receives.
//
// Each row sends its message to the window's handle and looks only at what it changes (the rows set
// up their state through the companions' own controls and the engine), so the table holds whichever
// way the window routes a message to the code that handles it. A row whose handler does less than the
// row asks for is pinned as it behaves today and carries what it still lacks.
#include <gtest/gtest.h>
#include <json/json.h>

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

namespace {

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
const std::vector<std::pair<unsigned, const char*>> kSources = {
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

std::string Text(const std::wstring& text) { return WideToUtf8(text); }

std::string Show(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

bool Shown(HWND h) { return h && IsWindowVisible(h) != FALSE; }
bool Topmost(HWND h) { return (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

bool At(HWND h, int x, int y) {
  const RECT r = WindowRect(h);
  return r.left == x && r.top == y;
}

void WritePicture(const fs::path& path) {
  fs::create_directories(path.parent_path());
  CImage picture;
  ASSERT_TRUE(picture.Create(64, 48, 24));
  ASSERT_EQ(picture.Save(path.wstring().c_str()), S_OK);
}

void WriteJson(const fs::path& path, const Json::Value& value) {
  fs::create_directories(path.parent_path());
  Json::StreamWriterBuilder builder;
  std::ofstream(path) << Json::writeString(builder, value);
}

template <typename Record, typename Get>
Record Stored(Get get) {
  Record record{};
  (CSettings::GetInstance()->*get)(&record);
  return record;
}

MediaVolumeSettings StoredVolumes() { return Stored<MediaVolumeSettings>(&CSettings::GetMediaVolumes); }
SubtitleSettings StoredSubtitle() { return Stored<SubtitleSettings>(&CSettings::GetSubtitle); }
BeautificationSettings StoredBeauty() { return Stored<BeautificationSettings>(&CSettings::GetBeautification); }
BeautificationSceneSettings StoredPresets() {
  return Stored<BeautificationSceneSettings>(&CSettings::GetBeautificationScene);
}

fs::path WidgetList() { return fs::path(Win32UserDataDir()) / "EffectList" / "Widgets.json"; }
fs::path WidgetPackage(const wchar_t* name) {
  return fs::path(Win32UserDataDir()) / "Effects" / "Widgets" / (WideToUtf8(name) + ".swf");
}
// A widget as the store's list names it.
Json::Value WidgetEntry(const std::string& name) {
  Json::Value entry;
  entry["name"] = name;
  entry["showName"] = name;
  entry["path"] = "Effects\\Widgets\\";
  entry["effect"] = name + ".swf";
  entry["thumbnail"] = name + ".png";
  return entry;
}

bool Playing(ISorvelStreams* engine, const wchar_t* group, const wchar_t* key) {
  std::vector<SubtitleItem> items(16);
  unsigned count = static_cast<unsigned>(items.size());
  if (!engine->GetFlairtextItems(group, items.data(), &count)) return false;
  for (unsigned i = 0; i < count; ++i)
    if (std::wcscmp(items[i].key, key) == 0) return true;
  return false;
}

using Observed = std::map<std::string, std::string>;

// What changed between two observations, one line a difference.
std::vector<std::string> Changes(const Observed& before, const Observed& after) {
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

std::string Lines(const std::vector<std::string>& lines) {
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

  ToolkitTap tap_;
  int quits_ = 0;
  std::unique_ptr<EffectCallStreams> recorder_;
  ShellCalls shell_;
  DialogScript dialogs_;
  TempFolder temp_;
};

TEST_F(MessageTableTest, EachMessageIsHandledAsMarkedAndHasItsEffect) {
  RECT region{100, 100, 420, 340};
  RECT guidanceRect{};
  POINT widgetPoint{70, 80};
  wchar_t font[260] = L"DejaVu Sans";
  wchar_t originalFont[260] = L"";
  wchar_t widgetName[64] = L"tablewidget";
  std::unique_ptr<system_test::QueueDump> assistant;
  std::unique_ptr<NamaKitControl> kit;
  std::wstring qrBefore;
  unsigned element = 0;
  CSettings::GetInstance()->GetFont(originalFont);
  // The beauty panel's flag clears: both flags set, the message clears its own (the first or the
  // second) and leaves the other.
  auto FlagClearRow = [&](const char* name, UINT id, bool first) {
    return Row{.name = name,
               .id = id,
               .arrange =
                   [&](Row&) {
                     window_->GetBeautify()->SetStateFlagA(1);
                     window_->GetBeautify()->SetStateFlagB(1);
                   },
               .check =
                   [&, first](const Observed& b) {
                     EXPECT_EQ(window_->GetBeautify()->GetStateFlagA(), first ? 0 : 1);
                     EXPECT_EQ(window_->GetBeautify()->GetStateFlagB(), first ? 1 : 0);
                     Unchanged(b);
                   },
               .restore =
                   [&] {
                     window_->GetBeautify()->SetStateFlagA(0);
                     window_->GetBeautify()->SetStateFlagB(0);
                   }};
  };
  // A capture's state in the partner game window: its close button while it runs, else its open one.
  auto CaptureStateRow = [&](const char* name, UINT id, bool on, const std::wstring& button) {
    return Row{.name = name, .id = id, .wParam = on ? 1u : 0u, .check = [&, on, button](const Observed&) {
                 EXPECT_EQ(ControlShown(window_->GetGameWnd(), (L"btnClose" + button).c_str()), on);
                 EXPECT_EQ(ControlShown(window_->GetGameWnd(), (L"btn" + button).c_str()), !on);
               }};
  };
  // The quit request (the quit message, Alt+F4): the loop ends, the phone-camera window goes first.
  auto QuitRequestRow = [&](const char* name, UINT id, WPARAM wParam, bool handled) {
    return Row{.name = name,
               .id = id,
               .wParam = wParam,
               .handled = handled,
               .quits = true,
               .arrange = [&](Row&) { ::ShowWindow(window_->GetQRCodeWnd()->GetHWND(), SW_SHOWNOACTIVATE); },
               .check = [&](const Observed&) { EXPECT_FALSE(Shown(window_->GetQRCodeWnd()->GetHWND())); },
               .restore = [&] { Hide(window_->GetQRCodeWnd()->GetHWND()); }};
  };
  // The live-effect panel's refusals, each meant as an error tip over the board.
  // A microphone appears after the machine's own inputs (the engine's notification tells the window).
  CPeripheralsManager::GetInstance()->RefreshAudioDevices();
  const int microphones = CPeripheralsManager::GetInstance()->GetAudioDeviceCount();
  auto PlugMicrophone = [] { cap::set_synthetic_audio_devices({L"Plugged Mic"}); };
  auto UnplugMicrophone = [] {
    cap::set_synthetic_audio_devices({});
    CPeripheralsManager::GetInstance()->RefreshAudioDevices();
  };

  // An error tip centred over the live-effect board, topmost, with its text; the board and its
  // button wait until the tip is closed.
  auto TipOverBoard = [&](const char* name, UINT id, const wchar_t* text, const wchar_t* code) {
    return Row{.name = name,
               .id = id,
               .arrange = [&](Row&) { ASSERT_NE(ShowBoard(), nullptr); },
               .check =
                   [&, text, code](const Observed&) {
                     const HWND tip = window_->GetErrorTip()->GetHWND();
                     const HWND board = window_->GetLiveEffectBoard()->GetHWND();
                     EXPECT_TRUE(Shown(tip));
                     EXPECT_TRUE(Topmost(tip));
                     const RECT b = WindowRect(board), t = WindowRect(tip);
                     EXPECT_TRUE(At(tip, b.left + (b.right - b.left) / 2 - (t.right - t.left) / 2,
                                    b.top + (b.bottom - b.top) / 2 - (t.bottom - t.top) / 2))
                         << Show(t);
                     EXPECT_EQ(Label(window_->GetErrorTip(), L"liveEffectErrorLabel"),
                               std::wstring(L"<f 1>") + text + L"</f>");
                     EXPECT_EQ(Label(window_->GetErrorTip(), L"liveEffectErrorCodeLabel"),
                               std::wstring(L"<f 1>") + code + L"</f>");
                     EXPECT_FALSE(IsWindowEnabled(board));
                     EXPECT_FALSE(driver_->IsEnabled(L"specialEffBtn"));
                   },
               .restore =
                   [&] {
                     // The tip's own button gives the board and its button back.
                     Hide(window_->GetErrorTip()->GetHWND());
                     SendMessageW(Hwnd(), UWM_LIVE_EFFECT_ERROR_CLOSED, 0, 0);
                     Hide(window_->GetLiveEffectBoard()->GetHWND());
                   }};
  };

  const std::vector<Row> table = {
      // ---- the main window's own messages ----
      {.name = "UWM_CAMERA_COMMAND open",
       .id = UWM_CAMERA_COMMAND,
       .wParam = 1,
       .handled = true,
       .check =
           [&](const Observed&) {
             // The worker opens the camera; the engine's report changes the button.
             EXPECT_TRUE(Until([&] { return Source(StreamTypeCamera); }));
             EXPECT_TRUE(Until([&] { return ControlText(L"openCamBtn") == L"关闭摄像头"; }));
           },
       .restore = [&] { Camera(false); }},
      {.name = "UWM_SET_MEDIA_VOLUME",
       .id = UWM_SET_MEDIA_VOLUME,
       .lParam = 70,
       .arrange =
           [&](Row&) {
             MediaVolumeSettings volumes{10, false, 33, true};
             CSettings::GetInstance()->SetMediaVolumes(&volumes);
           },
       .check =
           [&](const Observed&) {
             const MediaVolumeSettings stored = StoredVolumes();
             EXPECT_EQ(stored.mediaVolume, 70);
             EXPECT_TRUE(stored.isEnalbeMediaVolume);
             EXPECT_EQ(stored.liveEffectVolume, 33);
             EXPECT_TRUE(stored.isEnableLiveEffectVolume);
           }},
      {.name = "UWM_WORKER_QUIT (the worker's, not the window's)",
       .id = UWM_WORKER_QUIT,
       .check =
           [&](const Observed& before) {
             Unchanged(before);
             // The worker still takes commands.
             Camera(true);
             Camera(false);
           }},
      {.name = "UWM_TRAY_NOTIFY right button",
       .id = UWM_TRAY_NOTIFY,
       .lParam = WM_RBUTTONDOWN_MSG,
       .check =
           [&](const Observed&) {
             const HWND menu = window_->GetTrayMenu()->GetHWND();
             POINT cursor{};
             GetCursorPos(&cursor);
             EXPECT_TRUE(Shown(menu));
             EXPECT_TRUE(Topmost(menu));
             const RECT r = WindowRect(menu);
             EXPECT_EQ(Show(r), Show(RECT{cursor.x, cursor.y - 50, cursor.x + 50, cursor.y + 10}));
           },
       .restore = [&] { Hide(window_->GetTrayMenu()->GetHWND()); }},
      {.name = "UWM_TRAY_NOTIFY left button",
       .id = UWM_TRAY_NOTIFY,
       .lParam = WM_LBUTTONDOWN_MSG,
       .arrange =
           [&](Row&) {
             Hide(Hwnd());
             window_->ResizeClient(300, 200);
           },
       .check =
           [&](const Observed&) {
             EXPECT_TRUE(Visible());
             EXPECT_EQ(ClientWidth(), 753) << "the size of the portrait output";
           }},
      {.name = "UWM_CAPTURE_AREA_SELECTED chosen",
       .id = UWM_CAPTURE_AREA_SELECTED,
       .wParam = 1,
       .lParam = reinterpret_cast<LPARAM>(&region),
       .handled = true,
       .check = [&](const Observed&) { EXPECT_TRUE(Until([&] { return Source(StreamTypeDesktopRegion); })); }},
      {.name = "UWM_CAPTURE_AREA_SELECTED cancelled",
       .id = UWM_CAPTURE_AREA_SELECTED,
       .handled = true,
       .arrange = [&](Row&) { ASSERT_TRUE(Until([&] { return Source(StreamTypeDesktopRegion); })); },
       .check = [&](const Observed&) { EXPECT_FALSE(Source(StreamTypeDesktopRegion)); }},
      // The display, window and game captures belong to game live's layouts; the plain layout has
      // the engine release them again.
      {.name = "UWM_GAME_CAPTURE_CHOSEN",
       .id = UWM_GAME_CAPTURE_CHOSEN,
       .arrange =
           [&](Row&) {
             EnterGameLive();
             ASSERT_TRUE(Engine()->OpenMonitorCapture(0));
             ASSERT_TRUE(Until([&] { return Source(StreamTypeMonitorCapture); }));
           },
       .check =
           [&](const Observed&) {
             // The display capture goes first; no game was picked, so none is captured.
             EXPECT_FALSE(Source(StreamTypeMonitorCapture));
             EXPECT_FALSE(Source(StreamTypeGame));
           },
       .restore = [&] { LeaveGameLive(); }},
      {.name = "UWM_SCREEN_CAPTURE_CHOSEN",
       .id = UWM_SCREEN_CAPTURE_CHOSEN,
       .arrange = [&](Row&) { EnterGameLive(); },
       .check =
           [&](const Observed&) {
             EXPECT_TRUE(Until([&] { return Source(StreamTypeMonitorCapture); }));
             // The engine's report of the running capture reaches the partner game window.
             EXPECT_TRUE(Until([&] { return ControlShown(window_->GetGameWnd(), L"btnCloseFullScreenCapture"); }));
           },
       .restore = [&] { LeaveGameLive(); }},
      {.name = "UWM_WINDOW_CAPTURE_CHOSEN",
       .id = UWM_WINDOW_CAPTURE_CHOSEN,
       .arrange =
           [&](Row& row) {
             EnterGameLive();
             row.wParam = reinterpret_cast<WPARAM>(Hwnd());
           },
       .check = [&](const Observed&) { EXPECT_TRUE(Until([&] { return Source(StreamTypeWindow); })); },
       .restore = [&] { LeaveGameLive(); }},
      {.name = "UWM_RECORD_OPEN",
       .id = UWM_RECORD_OPEN,
       .arrange =
           [&](Row&) {
             ChooseSnapshot(L"btnOpenImagePath", UWM_RECORD_OPEN);
             shell_.calls.clear();
           },
       .check =
           [&](const Observed&) {
             // The file manager shows the snapshot's folder.
             ASSERT_EQ(shell_.calls.size(), 1u);
             EXPECT_EQ(shell_.calls[0].operation, L"explore");
             EXPECT_EQ(shell_.calls[0].file, Snapshot().parent_path().wstring());
           }},
      {.name = "UWM_RECORD_DELETE",
       .id = UWM_RECORD_DELETE,
       .arrange = [&](Row&) { ChooseSnapshot(L"btnDelImage", UWM_RECORD_DELETE); },
       .check =
           [&](const Observed&) {
             EXPECT_FALSE(fs::exists(Snapshot()));
             EXPECT_EQ(SnapshotTile(), nullptr);
           }},
      {.name = "UWM_RECORD_MARK", .id = UWM_RECORD_MARK, .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_TRAY_MENU_SHOWN (the tray menu's)",
       .id = UWM_TRAY_MENU_SHOWN,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_EXIT_APP",
       .id = UWM_EXIT_APP,
       .quits = true,
       .arrange =
           [&](Row&) {
             ASSERT_NE(ShowBoard(), nullptr);
             for (HWND h :
                  {window_->GetSystemWnd()->GetHWND(), window_->GetQRCodeWnd()->GetHWND(),
                   window_->GetGameWnd()->GetHWND(), window_->GetCue()->GetHWND(), window_->GetFileCue()->GetHWND()})
               ::ShowWindow(h, SW_SHOWNOACTIVATE);
           },
       // The companions are gone before the loop ends.
       .check =
           [&](const Observed&) {
             const std::vector<std::pair<const char*, HWND>> gone = {
                 {"settings window", window_->GetSystemWnd()->GetHWND()},
                 {"preview", Preview()},
                 {"phone-camera window", window_->GetQRCodeWnd()->GetHWND()},
                 {"partner game window", window_->GetGameWnd()->GetHWND()},
                 {"live-effect board", window_->GetLiveEffectBoard()->GetHWND()},
                 {"cue", window_->GetCue()->GetHWND()},
                 {"missing-file cue", window_->GetFileCue()->GetHWND()}};
             for (const auto& [name, h] : gone) EXPECT_FALSE(Shown(h)) << name;
           },
       .restore =
           [&] {
             ::ShowWindow(Preview(), SW_SHOW);
             for (HWND h :
                  {window_->GetSystemWnd()->GetHWND(), window_->GetQRCodeWnd()->GetHWND(),
                   window_->GetGameWnd()->GetHWND(), window_->GetLiveEffectBoard()->GetHWND(),
                   window_->GetCue()->GetHWND(), window_->GetFileCue()->GetHWND(), TempBox(), FixedBox(), EffectBox()})
               Hide(h);
           }},
      {.name = "UWM_SHOW_FILE_MISSING_CUE",
       .id = UWM_SHOW_FILE_MISSING_CUE,
       .check = [&](const Observed&) { ExpectCue(window_->GetFileCue(), 165, L"fileEisxtLabelUI", L"文件不存在了"); },
       .restore = [&] { Hide(window_->GetFileCue()->GetHWND()); }},
      {.name = "UWM_HIDE_LIVE_EFFECT_BOARD",
       .id = UWM_HIDE_LIVE_EFFECT_BOARD,
       .arrange = [&](Row&) { ASSERT_TRUE(ShowBoard() && Shown(window_->GetLiveEffectBoard()->GetHWND())); },
       .check = [&](const Observed&) { EXPECT_FALSE(Shown(window_->GetLiveEffectBoard()->GetHWND())); }},
      TipOverBoard("UWM_TIP_ALREADY_IN_COMMON", UWM_TIP_ALREADY_IN_COMMON, L"常用中已经存在当前文件!", L""),
      TipOverBoard("UWM_TIP_WRONG_GROUP", UWM_TIP_WRONG_GROUP, L"当前选择的分组不正确!", L""),
      TipOverBoard("UWM_TIP_NAME_EXISTS_IN_GROUP", UWM_TIP_NAME_EXISTS_IN_GROUP, L"当前分组中已经存在相同文件名的文件!",
                   L""),
      {.name = "UWM_IMPORT_LIVE_AUDIO (the live-effect panel's)",
       .id = UWM_IMPORT_LIVE_AUDIO,
       .check = [&](const Observed& b) { Unchanged(b); }},
      TipOverBoard("UWM_TIP_SPEAKER_MISSING", UWM_TIP_SPEAKER_MISSING, L"扬声器未插入!", L" "),
      {.name = "UWM_CAMERA_CLOSED",
       .id = UWM_CAMERA_CLOSED,
       .arrange =
           [&](Row&) {
             Camera(true);
             ASSERT_TRUE(Until([&] { return ControlText(L"openCamBtn") == L"关闭摄像头"; }));
           },
       .check =
           [&](const Observed&) {
             EXPECT_FALSE(Source(StreamTypeCamera));
             EXPECT_EQ(ControlText(L"openCamBtn"), L"打开摄像头");
           }},
      {.name = "UWM_DISPLAY_MODE_CHANGED 0",
       .id = UWM_DISPLAY_MODE_CHANGED,
       .check = [&](const Observed&) { EXPECT_FALSE(MouseEnabled(L"qrcodeBtn")); }},
      {.name = "UWM_DISPLAY_MODE_CHANGED 1",
       .id = UWM_DISPLAY_MODE_CHANGED,
       .wParam = 1,
       .check = [&](const Observed&) { EXPECT_TRUE(MouseEnabled(L"qrcodeBtn")); }},
      {.name = "UWM_OUTPUT_SIZE_CHANGED",
       .id = UWM_OUTPUT_SIZE_CHANGED,
       .wParam = 540,
       .lParam = 960,
       .arrange = [&](Row&) { ShowBoxes(); },
       .check = [&](const Observed&) { EXPECT_FALSE(AnyBoxShown()); }},
      // Composition is switched only on the one system version that has the switch: nothing shows here.
      {.name = "UWM_SET_AERO_MODE",
       .id = UWM_SET_AERO_MODE,
       .wParam = 1,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_AUDIO_DEVICE_CHANGED",
       .id = UWM_AUDIO_DEVICE_CHANGED,
       .wParam = 2,
       .arrange = [&](Row&) { PlugMicrophone(); },
       .check =
           [&](const Observed&) {
             CPeripheralsManager* devices = CPeripheralsManager::GetInstance();
             ASSERT_EQ(devices->GetAudioDeviceCount(), microphones + 1);
             EXPECT_EQ(devices->GetAudioDeviceName(devices->GetAudioDeviceCount() - 1), L"Plugged Mic");
           },
       .restore = [&] { UnplugMicrophone(); }},
      {.name = "UWM_AUDIO_DEVICE_CHANGED no device change",
       .id = UWM_AUDIO_DEVICE_CHANGED,
       .wParam = 1,
       .arrange = [&](Row&) { PlugMicrophone(); },
       .check =
           [&](const Observed&) { EXPECT_EQ(CPeripheralsManager::GetInstance()->GetAudioDeviceCount(), microphones); },
       .restore = [&] { UnplugMicrophone(); }},
      {.name = "UWM_SHOW_SETTINGS_WINDOW",
       .id = UWM_SHOW_SETTINGS_WINDOW,
       .check =
           [&](const Observed&) {
             const HWND settings = window_->GetSystemWnd()->GetHWND();
             EXPECT_TRUE(Shown(settings));
             EXPECT_TRUE(Topmost(settings));
             EXPECT_TRUE(CentredOverMain(settings)) << Show(WindowRect(settings));
             EXPECT_FALSE(IsWindowEnabled(Hwnd()));
             // Its close button gives the main window its input back.
             EXPECT_TRUE(
                 CUITestDriver(&window_->GetSystemWnd()->GetPaintManager()).Inject(L"closeBtn", DUI_MSGTYPE_CLICK));
             EXPECT_FALSE(Shown(settings));
             EXPECT_TRUE(IsWindowEnabled(Hwnd()));
           },
       .restore =
           [&] {
             Hide(window_->GetSystemWnd()->GetHWND());
             EnableWindow(Hwnd(), TRUE);
           }},
      {.name = "UWM_SHOW_CUE",
       .id = UWM_SHOW_CUE,
       .check = [&](const Observed&) { ExpectCue(window_->GetCue(), 162); },
       .restore = [&] { Hide(window_->GetCue()->GetHWND()); }},
      {.name = "UWM_SHOW_FILE_CUE",
       .id = UWM_SHOW_FILE_CUE,
       .check = [&](const Observed&) { ExpectCue(window_->GetFileCue(), 165); },
       .restore = [&] { Hide(window_->GetFileCue()->GetHWND()); }},
      // What a switch to "off" would undo is set up first: the phone-camera window and the
      // preview's boxes stay as they are.
      {.name = "UWM_GUIDANCE_MODE 0 first (no change from the start)",
       .id = UWM_GUIDANCE_MODE,
       .arrange =
           [&](Row&) {
             ::ShowWindow(window_->GetQRCodeWnd()->GetHWND(), SW_SHOWNOACTIVATE);
             ShowBoxes();
           },
       .check = [&](const Observed& b) { Unchanged(b); },
       .restore =
           [&] {
             Hide(window_->GetQRCodeWnd()->GetHWND());
             for (HWND h : {TempBox(), FixedBox(), EffectBox()}) Hide(h);
           }},
      {.name = "UWM_GUIDANCE_MODE 1",
       .id = UWM_GUIDANCE_MODE,
       .wParam = 1,
       .arrange =
           [&](Row&) {
             int rotation = 90;
             CSettings::GetInstance()->SetRotateCamera(&rotation);
             ShowPanel(L"optBeautify");
           },
       .check =
           [&](const Observed&) {
             // The custom layout, the camera unturned, the function buttons gone, the device page.
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_CUSTOM);
             int rotation = -1;
             CSettings::GetInstance()->GetRotateCamera(&rotation);
             EXPECT_EQ(rotation, 0);
             for (const wchar_t* name :
                  {L"GameOpt", L"screenCaptureBtn", L"openCamBtn", L"takePhotoBtn", L"frameManagerBtn", L"qrcodeBtn"})
               EXPECT_FALSE(Visible(name)) << Text(name);
             EXPECT_FALSE(driver_->IsEnabled(L"optFile"));
             EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), 0);
             EXPECT_EQ(driver_->GetValue(L"camMgrTabSlider"), 12);
           }},
      // What a switch to "on" would undo is set up first: the camera turned, another page, the
      // phone-camera window up.
      {.name = "UWM_GUIDANCE_MODE 1 again",
       .id = UWM_GUIDANCE_MODE,
       .wParam = 1,
       .arrange =
           [&](Row&) {
             int rotation = 90;
             CSettings::GetInstance()->SetRotateCamera(&rotation);
             ShowPanel(L"optBeautify");
             ::ShowWindow(window_->GetQRCodeWnd()->GetHWND(), SW_SHOWNOACTIVATE);
           },
       .check = [&](const Observed& b) { Unchanged(b); },
       .restore =
           [&] {
             int rotation = 0;
             CSettings::GetInstance()->SetRotateCamera(&rotation);
             Hide(window_->GetQRCodeWnd()->GetHWND());
           }},
      {.name = "UWM_GUIDANCE_MODE 0",
       .id = UWM_GUIDANCE_MODE,
       .check =
           [&](const Observed&) {
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_FULL);
             for (const wchar_t* name :
                  {L"GameOpt", L"screenCaptureBtn", L"openCamBtn", L"takePhotoBtn", L"frameManagerBtn", L"qrcodeBtn"})
               EXPECT_TRUE(Visible(name)) << Text(name);
             EXPECT_TRUE(driver_->IsEnabled(L"optFile"));
           }},
      {.name = "UWM_SET_UI_FONT",
       .id = UWM_SET_UI_FONT,
       .lParam = reinterpret_cast<LPARAM>(font),
       .check =
           [&](const Observed&) {
             const int sizes[] = {14, 12, 10, 16};
             for (int id = 0; id < 4; ++id) {
               const DuiLib::TFontInfo* info = window_->GetPaintManager().GetFontInfo(id);
               ASSERT_NE(info, nullptr) << id;
               EXPECT_EQ(std::wstring(info->sFontName.GetData()), font) << id;
               EXPECT_EQ(info->iSize, sizes[id]) << id;
             }
           },
       .restore = [&] { SendMessageW(Hwnd(), UWM_SET_UI_FONT, 0, reinterpret_cast<LPARAM>(originalFont)); }},
      {.name = "UWM_GUIDANCE_RELOAD",
       .id = UWM_GUIDANCE_RELOAD,
       .arrange =
           [&](Row&) {
             // Guidance mode, its first source moved in the engine.
             SendMessageW(Hwnd(), UWM_GUIDANCE_MODE, 1, 0);
             Settle();
             // The first guidance source of the first page, in the order the layout lists them.
             std::vector<LayoutItem> items;
             Engine()->GetAllRects(&items);
             unsigned first = 0;
             for (const LayoutItem& item : items)
               if (!first && item.type == StreamTypeBackground) first = item.itemId;
             guidanceRect = RECT{20, 30, 220, 180};
             ASSERT_TRUE(Engine()->SetRect(first, &guidanceRect));
           },
       .check =
           [&](const Observed&) {
             // The first page's sources are stored, the custom layout emptied, the plain layout back.
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_FULL);
             GuidanceLayout stored;
             CSettings::GetInstance()->GetGuidance(&stored);
             const GuidanceSource& first = stored.sources[0];
             EXPECT_EQ(Show(RECT{first.left, first.top, first.right, first.bottom}), Show(guidanceRect));
           },
       .restore =
           [&] {
             SendMessageW(Hwnd(), UWM_GUIDANCE_MODE, 0, 0);
             Settle();
           }},
      {.name = "UWM_GUIDANCE_COMMAND",
       .id = UWM_GUIDANCE_COMMAND,
       .wParam = 1,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_LIVE_EFFECT_ERROR_CLOSED",
       .id = UWM_LIVE_EFFECT_ERROR_CLOSED,
       .arrange =
           [&](Row&) {
             ASSERT_NE(ShowBoard(), nullptr);
             EnableWindow(window_->GetLiveEffectBoard()->GetHWND(), FALSE);
             Control(L"specialEffBtn")->SetEnabled(false);
           },
       .check =
           [&](const Observed&) {
             EXPECT_TRUE(driver_->IsEnabled(L"specialEffBtn"));
             EXPECT_TRUE(IsWindowEnabled(window_->GetLiveEffectBoard()->GetHWND()));
           },
       .restore =
           [&] {
             EnableWindow(window_->GetLiveEffectBoard()->GetHWND(), TRUE);
             Hide(window_->GetLiveEffectBoard()->GetHWND());
           }},
      {.name = "UWM_HIDE_FILE_INFO",
       .id = UWM_HIDE_FILE_INFO,
       .arrange = [&](Row&) { ::ShowWindow(window_->GetFileInfo()->GetHWND(), SW_SHOWNOACTIVATE); },
       .check = [&](const Observed&) { EXPECT_FALSE(Shown(window_->GetFileInfo()->GetHWND())); }},
      {.name = "UWM_SHOW_FILE_INFO",
       .id = UWM_SHOW_FILE_INFO,
       .check =
           [&](const Observed&) {
             // Nothing is hovered: the pop-up shows at the pointer without a time line.
             const HWND info = window_->GetFileInfo()->GetHWND();
             POINT cursor{};
             GetCursorPos(&cursor);
             EXPECT_TRUE(Shown(info));
             EXPECT_TRUE(Topmost(info));
             EXPECT_TRUE(At(info, cursor.x, cursor.y + 20)) << Show(WindowRect(info));
             EXPECT_FALSE(ControlShown(window_->GetFileInfo(), L"fileTimeLabel"));
           },
       .restore = [&] { Hide(window_->GetFileInfo()->GetHWND()); }},
      {.name = "UWM_PREVIEW_CLICKED",
       .id = UWM_PREVIEW_CLICKED,
       .arrange =
           [&](Row&) {
             ::ShowWindow(window_->GetDisplayManager()->GetHWND(), SW_SHOWNOACTIVATE);
             ::ShowWindow(window_->GetSubtitleTab()->GetDrawingBoard()->GetHWND(), SW_SHOWNOACTIVATE);
           },
       .check =
           [&](const Observed&) {
             EXPECT_FALSE(Shown(window_->GetDisplayManager()->GetHWND()));
             EXPECT_FALSE(Shown(window_->GetSubtitleTab()->GetDrawingBoard()->GetHWND()));
           }},
      {.name = "UWM_SHOW_RECORD_MENU",
       .id = UWM_SHOW_RECORD_MENU,
       // The message carries no point: a point in lParam is not where the menu goes.
       .lParam = MAKELPARAM(120, 90),
       .check =
           [&](const Observed&) {
             HWND menu = nullptr;
             ASSERT_TRUE(Until([&] {
               menu = FindWindowW(L"MenuWnd", nullptr);
               return Shown(menu);
             }));
             // The device tab's selected recording keeps the click point in the main window's client
             // pixels; no right click of the tab fills it, so it is the client area's corner.
             POINT at = window_->GetDevTab()->GetSelectedRecord().ptMouse;
             ASSERT_FALSE(at.x == 120 && at.y == 90);
             ClientToScreen(Hwnd(), &at);
             EXPECT_TRUE(At(menu, at.x, at.y)) << Show(WindowRect(menu));
             PostMessageW(menu, WM_CLOSE, 0, 0);
             EXPECT_TRUE(Until([&] { return !IsWindow(menu); }));
           }},
      {.name = "UWM_SHOW_QR_WINDOW",
       .id = UWM_SHOW_QR_WINDOW,
       .handled = true,
       .check =
           [&](const Observed&) {
             const HWND phone = window_->GetQRCodeWnd()->GetHWND();
             const RECT main = WindowRect(Hwnd());
             EXPECT_TRUE(Shown(phone));
             EXPECT_TRUE(Topmost(phone));
             EXPECT_TRUE(At(phone, main.left - 221, main.top + 291)) << Show(WindowRect(phone));
           },
       .restore = [&] { Hide(window_->GetQRCodeWnd()->GetHWND()); }},
      {.name = "UWM_MOBILE_QR_START_TIMER",
       .id = UWM_MOBILE_QR_START_TIMER,
       .handled = true,
       .arrange =
           [&](Row&) {
             Engine()->StopRtmpServer();
             qrBefore = PhoneQrPicture();
           },
       .check =
           [&](const Observed&) {
             // A second later the phone server starts anew with a new QR picture.
             EXPECT_TRUE(Until([&] { return PhoneServerListening() && PhoneQrPicture() != qrBefore; }));
             EXPECT_TRUE(fs::exists(WideToUtf8(PhoneQrPicture()))) << Text(PhoneQrPicture());
           }},
      {.name = "UWM_MOBILE_WIFI_MODE",
       .id = UWM_MOBILE_WIFI_MODE,
       .arrange = [&](Row&) { qrBefore = PhoneQrPicture(); },
       .check =
           [&](const Observed&) {
             const HWND phone = window_->GetQRCodeWnd()->GetHWND();
             const RECT main = WindowRect(Hwnd());
             EXPECT_TRUE(Shown(phone));
             EXPECT_TRUE(At(phone, main.left - 221, main.top + 369)) << Show(WindowRect(phone));
             // The server was started anew even though one ran: a new QR picture.
             EXPECT_TRUE(PhoneServerListening());
             EXPECT_NE(PhoneQrPicture(), qrBefore);
             EXPECT_TRUE(fs::exists(WideToUtf8(PhoneQrPicture())));
           },
       .restore = [&] { Hide(window_->GetQRCodeWnd()->GetHWND()); }},
      {.name = "UWM_MOBILE_USB_MODE",
       .id = UWM_MOBILE_USB_MODE,
       .arrange = [&](Row&) { qrBefore = PhoneQrPicture(); },
       .check =
           [&](const Observed&) {
             EXPECT_TRUE(Shown(window_->GetQRCodeWnd()->GetHWND()));
             EXPECT_TRUE(PhoneServerListening());
             EXPECT_NE(PhoneQrPicture(), qrBefore);
           },
       .restore =
           [&] {
             Hide(window_->GetQRCodeWnd()->GetHWND());
             Engine()->StopRtmpServer();
           }},
      {.name = "UWM_ENTER_GAME_LIVE",
       .id = UWM_ENTER_GAME_LIVE,
       .check =
           [&](const Observed&) {
             const int layout = Engine()->GetLayoutMode();
             EXPECT_TRUE(layout >= LAYOUT_GAME_PORTRAIT && layout <= LAYOUT_GAME_CAMERA2) << layout;
             EXPECT_EQ(ControlText(L"GameOpt"), L"关闭游戏直播");
             EXPECT_TRUE(Visible(L"hideGameBtn"));
             EXPECT_FALSE(MouseEnabled(L"qrcodeBtn"));
             EXPECT_FALSE(MouseEnabled(L"frameManagerBtn"));
             const HWND game = window_->GetGameWnd()->GetHWND();
             EXPECT_TRUE(Shown(game));
             EXPECT_TRUE(At(game, WindowRect(Hwnd()).left - 325, WindowRect(Hwnd()).top)) << Show(WindowRect(game));
             EXPECT_TRUE(PhoneServerListening()) << "the phone-game server";
           },
       .restore = [&] { LeaveGameLive(); }},
      {.name = "UWM_PHONE_CAMERA_ALLOWED 0",
       .id = UWM_PHONE_CAMERA_ALLOWED,
       .arrange = [&](Row&) { qrBefore = PhoneQrPicture(); },
       .check =
           [&](const Observed&) {
             EXPECT_FALSE(MouseEnabled(L"qrcodeBtn"));
             // The phone server starts anew, the window stays as it was.
             EXPECT_TRUE(PhoneServerListening());
             EXPECT_NE(PhoneQrPicture(), qrBefore);
             EXPECT_FALSE(Shown(window_->GetQRCodeWnd()->GetHWND()));
           }},
      {.name = "UWM_PHONE_CAMERA_ALLOWED 1",
       .id = UWM_PHONE_CAMERA_ALLOWED,
       .wParam = 1,
       .check = [&](const Observed&) { EXPECT_TRUE(MouseEnabled(L"qrcodeBtn")); },
       .restore = [&] { Engine()->StopRtmpServer(); }},
      {.name = "UWM_LEAVE_GAME_LIVE",
       .id = UWM_LEAVE_GAME_LIVE,
       .handled = true,
       .arrange = [&](Row&) { EnterGameLive(); },
       .check =
           [&](const Observed&) {
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_FULL);
             EXPECT_FALSE(Shown(window_->GetGameWnd()->GetHWND()));
             EXPECT_EQ(ControlText(L"GameOpt"), L"游戏直播");
             EXPECT_FALSE(Selected(L"GameOpt"));
             EXPECT_FALSE(Visible(L"hideGameBtn"));
             EXPECT_FALSE(Visible(L"showGameBtn"));
             EXPECT_TRUE(MouseEnabled(L"qrcodeBtn"));
             EXPECT_FALSE(PhoneServerListening());
           }},
      {.name = "UWM_MOBILE_USB_START_TIMER",
       .id = UWM_MOBILE_USB_START_TIMER,
       .handled = true,
       .arrange =
           [&](Row&) {
             // A phone-server restart due in a second.
             Engine()->StopRtmpServer();
             SendMessageW(Hwnd(), UWM_MOBILE_QR_START_TIMER, 0, 0);
             qrBefore = PhoneQrPicture();
           },
       .check =
           [&](const Observed&) {
             // Its own one-second timer runs out; the restart it replaced never comes.
             EXPECT_TRUE(Until([&] { return tap_.Reached(WM_TIMER, kTimerUsbCounter); }));
             Settle();
             EXPECT_FALSE(PhoneServerListening());
             EXPECT_EQ(PhoneQrPicture(), qrBefore);
           }},
      {.name = "UWM_GAME_QR_SHOW",
       .id = UWM_GAME_QR_SHOW,
       .handled = true,
       .check =
           [&](const Observed&) {
             CBrameGameWnd* game = window_->GetGameWnd();
             EXPECT_TRUE(ControlShown(game, L"lableBrameGameConnected"));
             EXPECT_FALSE(ControlShown(game, L"lableBrameGameQrCode"));
             // Half a second later the QR picture is back.
             EXPECT_TRUE(Until([&] { return ControlShown(game, L"lableBrameGameQrCode"); }));
             EXPECT_FALSE(ControlShown(game, L"lableBrameGameConnected"));
           }},
      {.name = "UWM_GUIDANCE_PK_ON",
       .id = UWM_GUIDANCE_PK_ON,
       .arrange = [&](Row&) { ShowPanel(L"optBeautify"); },
       .check =
           [&](const Observed&) {
             const HWND overlay = window_->GetRecordTimer()->GetHWND();
             EXPECT_TRUE(Shown(overlay));
             RECT r = WindowRect(overlay);
             POINT corner{r.left, r.top};
             ScreenToClient(Hwnd(), &corner);
             // It ends where 60 px from (326, 80) end, as wide as its time needs.
             EXPECT_EQ(corner.x + (r.right - r.left), 386);
             EXPECT_EQ(corner.y, 80);
             EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), 0);
             bool recording = false;
             for (const auto& entry : fs::directory_iterator(fs::path(Win32UserDataDir()) / "Records" / "Videos"))
               recording |= entry.path().extension() == ".flv";
             EXPECT_TRUE(recording);
             // No snapshot while the PK records.
             auto* pictures = driver_->FindAs<DuiLib::CContainerUI>(L"TileLayoutPicture", L"Container");
             ASSERT_NE(pictures, nullptr);
             const int tiles = pictures->GetCount();
             ASSERT_TRUE(driver_->Inject(L"takePhotoBtn", L"click"));
             EXPECT_EQ(pictures->GetCount(), tiles);
           },
       .restore = [&] { SendMessageW(Hwnd(), UWM_GUIDANCE_PK_OFF, 0, 0); }},
      {.name = "UWM_GUIDANCE_PK_OFF",
       .id = UWM_GUIDANCE_PK_OFF,
       .arrange =
           [&](Row&) {
             SendMessageW(Hwnd(), UWM_GUIDANCE_PK_ON, 0, 0);
             ASSERT_TRUE(Shown(window_->GetRecordTimer()->GetHWND()));
           },
       .check = [&](const Observed&) { EXPECT_FALSE(Shown(window_->GetRecordTimer()->GetHWND())); }},
      {.name = "UWM_TIP_FILE_RECORDING",
       .id = UWM_TIP_FILE_RECORDING,
       .check =
           [&](const Observed&) {
             ExpectCue(window_->GetCue(), 162, L"camOpenCueLabel", L"当前文件正在录制，无法删除!");
           },
       .restore = [&] { Hide(window_->GetCue()->GetHWND()); }},
      {.name = "UWM_LIVE_EFFECT_HOTKEY_CHANGED (the live-effect panel's)",
       .id = UWM_LIVE_EFFECT_HOTKEY_CHANGED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_PANEL_EVENT",
       .id = UWM_PANEL_EVENT,
       .wParam = 3,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_GAME_WINDOW_CLOSED",
       .id = UWM_GAME_WINDOW_CLOSED,
       .arrange =
           [&](Row&) {
             Control(L"GameOpt")->SetEnabled(false);
             EnableWindow(Hwnd(), FALSE);
             window_->GetGameWnd()->SetOpen(true);
           },
       .check =
           [&](const Observed&) {
             EXPECT_TRUE(driver_->IsEnabled(L"GameOpt"));
             EXPECT_TRUE(IsWindowEnabled(Hwnd()));
             EXPECT_FALSE(window_->GetGameWnd()->IsOpen());
           },
       .restore = [&] { EnableWindow(Hwnd(), TRUE); }},
      // The beauty panel keeps two flags for the main window and shows neither: each message clears
      // its own flag and leaves the other, and nothing a user sees changes.
      FlagClearRow("UWM_BEAUTY_FLAG1_CLEAR", UWM_BEAUTY_FLAG1_CLEAR, true),
      FlagClearRow("UWM_BEAUTY_FLAG2_CLEAR", UWM_BEAUTY_FLAG2_CLEAR, false),
      {.name = "UWM_UPDATE_PROMPT show",
       .id = UWM_UPDATE_PROMPT,
       .check =
           [&](const Observed& b) {
             // Both store buttons carry the mark; the subtitle page's button stays hidden as its page
             // keeps it.
             EXPECT_TRUE(ShowsUpdateMark(BeautyControl(L"storeEffectBtn")));
             EXPECT_TRUE(ShowsUpdateMark(SubtitleControl(L"storeEffectBtn")));
             EXPECT_FALSE(SubtitleControl(L"storeEffectBtn")->IsVisible());
             Unchanged(b);
           }},
      {.name = "UWM_UPDATE_PROMPT hide",
       .id = UWM_UPDATE_PROMPT,
       .lParam = 1,
       .arrange = [&](Row&) { SendMessageW(Hwnd(), UWM_UPDATE_PROMPT, 0, 0); },
       .check =
           [&](const Observed&) {
             EXPECT_EQ(std::wstring(BeautyControl(L"storeEffectBtn")->GetForeImage()), L"");
             EXPECT_EQ(std::wstring(SubtitleControl(L"storeEffectBtn")->GetForeImage()), L"");
           }},
      {.name = "UWM_MOVE_WIDGET",
       .id = UWM_MOVE_WIDGET,
       .lParam = reinterpret_cast<LPARAM>(&widgetPoint),
       .arrange = [&](Row&) { StartWidget(); },
       .check =
           [&](const Observed&) {
             // The engine places the widget by its top-left corner as last drawn: it moved up to
             // about the point.
             EXPECT_LT(WidgetBase().y, kWidgetStart.y - 100);
             // Its place is stored for the next start.
             const BeautificationSettings stored = StoredBeauty();
             ASSERT_EQ(stored.widgetCount, 1);
             EXPECT_STREQ(stored.widgetInfo[0].widgetName, kWidget);
           },
       .restore = [&] { StopWidget(); }},
      {.name = "UWM_EFFECT_LIST_REFRESH widgets",
       .id = UWM_EFFECT_LIST_REFRESH,
       .wParam = kCategoryWidgets,
       .arrange = [&](Row&) { AddListedWidget("moon"); },
       .check =
           [&](const Observed&) {
             // The widget page shows the new one; the list is written back with it.
             EXPECT_TRUE(WidgetListed(L"moon"));
             EXPECT_NE(ListText().find("moon"), std::string::npos);
           }},
      {.name = "UWM_EFFECT_LIST_RELOAD",
       .id = UWM_EFFECT_LIST_RELOAD,
       .wParam = kCategoryWidgets,
       // The widget is gone from the list in memory; the file and the widget page still name it.
       .arrange =
           [&](Row&) {
             ASSERT_TRUE(WidgetListed(L"moon"));
             CEffectsDepository::GetInstance()->GetLoader(kCategoryWidgets)->RemoveItem(L"moon", false);
           },
       .check =
           [&](const Observed&) {
             // The list is written as it stands, and the page shows it so.
             EXPECT_EQ(ListText().find("moon"), std::string::npos);
             EXPECT_NE(ListText().find(Text(kListedWidget)), std::string::npos);
             EXPECT_FALSE(WidgetListed(L"moon"));
             EXPECT_TRUE(WidgetListed(kListedWidget));
           }},
      {.name = "UWM_ASK_DELETE_EFFECT",
       .id = UWM_ASK_DELETE_EFFECT,
       .wParam = kCategoryWidgets,
       .check =
           [&](const Observed&) {
             const HWND box = window_->GetMessageBox()->GetHWND();
             EXPECT_TRUE(Shown(box));
             EXPECT_TRUE(Topmost(box));
             EXPECT_TRUE(At(box, Centre().x - 150, Centre().y - 75)) << Show(WindowRect(box));
             EXPECT_EQ(Label(window_->GetMessageBox(), L"lianmaiLabel"), L"是否删除特效文件？");
             EXPECT_FALSE(IsWindowEnabled(Hwnd()));
           },
       .restore =
           [&] {
             Hide(window_->GetMessageBox()->GetHWND());
             EnableWindow(Hwnd(), TRUE);
           }},
      {.name = "UWM_DELETE_EFFECT_CONFIRMED subtitle",
       .id = UWM_DELETE_EFFECT_CONFIRMED,
       .wParam = kCategorySubtitle,
       // The single-line subtitle runs in a designed template, unpacked from its archive.
       .arrange =
           [&](Row&) {
             SubtitleSettings record = StoredSubtitle();
             std::wcscpy(record.selectedTemplate, L"template_ocean");
             CSettings::GetInstance()->SetSubtitle(&record);
             StoreSubtitleText(L"字幕");
             SendMessageW(Hwnd(), UWM_SUBTITLE_TEMPLATE_CHOSEN, 0, 0);
             ASSERT_TRUE(Until([&] { return SubtitlePlaying(); }));
             ASSERT_TRUE(fs::exists(SubtitleTemplateFile("template_ocean.zip")));
             ASSERT_TRUE(fs::is_directory(SubtitleTemplateFile("template_ocean")));
             ASSERT_FALSE(SubtitleControl(L"fontTypeComb")->IsEnabled());
           },
       .check =
           [&](const Observed&) {
             // Its archive and what was unpacked of it are gone; the list still offers it, to be
             // fetched again; the plain template and its thumbnail are back, its font controls
             // open, and the subtitle runs on in it.
             EXPECT_FALSE(fs::exists(SubtitleTemplateFile("template_ocean.zip")));
             EXPECT_FALSE(fs::exists(SubtitleTemplateFile("template_ocean")));
             EXPECT_TRUE(fs::exists(SubtitleTemplateFile("putong.zip")));
             EffectItem item{};
             EXPECT_TRUE(CEffectsDepository::GetInstance()
                             ->GetLoader(kCategorySubtitle)
                             ->GetItemByName(L"template_ocean", item));
             EXPECT_STREQ(StoredSubtitle().selectedTemplate, CSubtitleTab::kPlainTemplate);
             EXPECT_NE(
                 std::wstring(SubtitleControl(L"subtitleTemplateLabel")->GetBkImage().GetData()).find(L"putong.png"),
                 std::wstring::npos);
             EXPECT_TRUE(SubtitleControl(L"fontTypeComb")->IsEnabled());
             EXPECT_TRUE(Until([&] { return SubtitlePlaying(); }));
           },
       .restore = [&] { StopSubtitle(); }},
      {.name = "UWM_DELETE_EFFECT_CONFIRMED widget",
       .id = UWM_DELETE_EFFECT_CONFIRMED,
       .wParam = kCategoryWidgets,
       .arrange = [&](Row&) { ChooseWidgetToDelete(kListedWidget); },
       .check =
           [&](const Observed&) {
             // The package goes; the widget stays listed, to be fetched again.
             EXPECT_FALSE(fs::exists(WidgetPackage(kListedWidget)));
             EXPECT_TRUE(WidgetListed(kListedWidget));
           }},
      {.name = "UWM_SUBTITLE_TEMPLATE_CHOSEN",
       .id = UWM_SUBTITLE_TEMPLATE_CHOSEN,
       .arrange = [&](Row&) { StoreSubtitleText(L"字幕"); },
       .check = [&](const Observed&) { EXPECT_TRUE(Until([&] { return SubtitlePlaying(); })); },
       .restore = [&] { StopSubtitle(); }},
      {.name = "UWM_COLOR_CHOSEN",
       .id = UWM_COLOR_CHOSEN,
       .arrange =
           [&](Row&) {
             SubtitleSettings record = StoredSubtitle();
             record.fontColor = 0x3366CC;
             CSettings::GetInstance()->SetSubtitle(&record);
             StoreSubtitleText(L"色");
           },
       .check =
           [&](const Observed&) {
             // The text colour's swatch shows the stored colour; the subtitle starts in it.
             DuiLib::CControlUI* swatch =
                 window_->GetPaintManager().FindSubControlByName(window_->GetSubtitleTab(), L"fontShowLabelUI");
             ASSERT_NE(swatch, nullptr);
             EXPECT_EQ(swatch->GetBkColor() & 0xFFFFFF, 0x3366CCu);
             EXPECT_TRUE(Until([&] { return SubtitlePlaying(); }));
           },
       .restore = [&] { StopSubtitle(); }},
      {.name = "UWM_BEGIN_AREA_CAPTURE",
       .id = UWM_BEGIN_AREA_CAPTURE,
       .check =
           [&](const Observed&) {
             // The veil over the screen on which the user picks the region.
             const HWND veil = window_->GetDevTab()->GetFrameWnd()->GetHWND();
             EXPECT_TRUE(Shown(veil));
             EXPECT_TRUE(Topmost(veil));
           },
       .restore =
           [&] {
             // A press picks the region under the pointer; the capture then ends unconfirmed, once
             // the area's report timer (which gives the main window back) has run out.
             SendMessageW(window_->GetDevTab()->GetFrameWnd()->GetHWND(), WM_LBUTTONDOWN_MSG, 0, 0);
             ASSERT_TRUE(Until([&] { return tap_.Reached(WM_TIMER, kTimerAreaReports); }));
             window_->GetDevTab()->EndAreaCapture();
           }},
      {.name = "UWM_HIDE_SELECTION_BOXES",
       .id = UWM_HIDE_SELECTION_BOXES,
       .arrange = [&](Row&) { ShowBoxes(); },
       .check = [&](const Observed&) { EXPECT_FALSE(AnyBoxShown()); }},
      {.name = "UWM_SELBOX_END_TRACK",
       .id = UWM_SELBOX_END_TRACK,
       .arrange =
           [&](Row& row) {
             element = SelectedGuidanceElement();
             SendMessageW(Hwnd(), UWM_HIDE_SELECTION_BOXES, 0, 0);
             row.wParam = element;
           },
       .check =
           [&](const Observed&) {
             // The fixed box frames the element.
             EXPECT_TRUE(Shown(FixedBox()));
             RECT r{};
             Engine()->GetStreamRect(element, &r);
             RECT box = window_->GetPreview()->CanvasToPreviewRect(r);
             ClientRectToScreen(Preview(), &box);
             EXPECT_EQ(Show(WindowRect(FixedBox())), Show(box));
           },
       .restore = [&] { BackToPlainLayout(); }},
      {.name = "UWM_SELBOX_SHOWN",
       .id = UWM_SELBOX_SHOWN,
       .wParam = 7,
       .lParam = 1,
       // The device tab looks for the element among rows that its guidance page keeps in another
       // list: nothing shows it.
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_SELBOX_RECT_CHANGED",
       .id = UWM_SELBOX_RECT_CHANGED,
       .arrange =
           [&](Row& row) {
             element = SelectedGuidanceElement();
             // The box dragged 40 pixels right.
             const RECT r = WindowRect(FixedBox());
             SetWindowPos(FixedBox(), nullptr, r.left + 40, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
             row.wParam = reinterpret_cast<WPARAM>(FixedBox());
             row.lParam = element;
           },
       .check =
           [&](const Observed&) {
             RECT box = WindowRect(FixedBox());
             ScreenRectToClient(Preview(), &box);
             RECT r{};
             Engine()->GetStreamRect(element, &r);
             EXPECT_EQ(Show(r), Show(window_->GetPreview()->PreviewToCanvasRect(box)));
           },
       .restore = [&] { BackToPlainLayout(); }},
      {.name = "UWM_LOAD_BEAUTY_PRESET",
       .id = UWM_LOAD_BEAUTY_PRESET,
       .arrange =
           [&](Row&) {
             // A preset the settings list but the row does not show yet.
             BeautificationSceneSettings presets = StoredPresets();
             ASSERT_EQ(presets.count, 1);
             presets.sceneInfo[1] = presets.sceneInfo[0];
             std::wcscpy(presets.sceneInfo[1].sceneName, L"外来");
             std::wcscpy(presets.sceneInfo[1].sceneText, L"外来");
             presets.count = 2;
             CSettings::GetInstance()->SetBeautificationScene(&presets);
           },
       .check = [&](const Observed&) { EXPECT_EQ(ControlText(L"optBeautifyScene1"), L"外来"); },
       .restore =
           [&] {
             BeautificationSceneSettings presets = StoredPresets();
             presets.sceneInfo[1] = SceneInfo{};
             presets.count = 1;
             CSettings::GetInstance()->SetBeautificationScene(&presets);
             SendMessageW(Hwnd(), UWM_LOAD_BEAUTY_PRESET, 0, 0);
           }},
      {.name = "UWM_EFFECT_BOX_MOVED",
       .id = UWM_EFFECT_BOX_MOVED,
       .wParam = reinterpret_cast<WPARAM>(widgetName),
       .arrange =
           [&](Row& row) {
             StartWidget();
             POINT at{20, 30};
             ClientToScreen(Preview(), &at);
             row.lParam = MAKELPARAM(at.x, at.y);
           },
       .check =
           [&](const Observed&) {
             // The widget follows the box (from where it was started, far from the box), and its new
             // place is stored.
             EXPECT_NE(WidgetBase().y, kWidgetStart.y);
             const BeautificationSettings stored = StoredBeauty();
             ASSERT_EQ(stored.widgetCount, 1);
             EXPECT_STREQ(stored.widgetInfo[0].widgetName, kWidget);
           },
       .restore = [&] { StopWidget(); }},
      {.name = "UWM_EFFECT_BOX_RELEASED",
       .id = UWM_EFFECT_BOX_RELEASED,
       .wParam = kCategoryWidgets,
       .lParam = reinterpret_cast<LPARAM>(widgetName),
       .arrange = [&](Row&) { ::ShowWindow(EffectBox(), SW_SHOWNOACTIVATE); },
       .check = [&](const Observed&) { EXPECT_FALSE(Shown(EffectBox())); }},
      {.name = "UWM_EFFECT_MOVED",
       .id = UWM_EFFECT_MOVED,
       .wParam = reinterpret_cast<WPARAM>(widgetName),
       .arrange =
           [&](Row&) {
             StartWidget();
             BeautificationSettings record = StoredBeauty();
             record.widgetCount = 0;
             CSettings::GetInstance()->SetBeautification(&record);
           },
       .check =
           [&](const Observed&) {
             const BeautificationSettings stored = StoredBeauty();
             ASSERT_EQ(stored.widgetCount, 1);
             EXPECT_STREQ(stored.widgetInfo[0].widgetName, kWidget);
           },
       .restore = [&] { StopWidget(); }},
      {.name = "UWM_START_GUIDE",
       .id = UWM_START_GUIDE,
       .wParam = GetGuideEventBit(L"START_BEAUTY"),
       .arrange =
           [&](Row&) {
             GuideSettings guides{};
             CSettings::GetInstance()->GetGuides(&guides);
             guides.OpenedStatus &= ~static_cast<int32_t>(GetGuideEventBit(L"START_BEAUTY"));
             CSettings::GetInstance()->SetGuides(&guides);
           },
       .check =
           [&](const Observed&) {
             ASSERT_NE(window_->GetGuideManager(), nullptr);
             EXPECT_TRUE(window_->GetGuideManager()->IsGuideVisible());
             GuideSettings guides{};
             CSettings::GetInstance()->GetGuides(&guides);
             EXPECT_NE(guides.OpenedStatus & static_cast<int32_t>(GetGuideEventBit(L"START_BEAUTY")), 0);
           },
       .restore = [&] { Hide(window_->GetGuideManager()->GetGuideWnd().GetHWND()); }},
      {.name = "UWM_BEAUTY_TIP_CONFIRM",
       .id = UWM_BEAUTY_TIP_CONFIRM,
       .arrange = [&](Row&) { EditPresets(true); },
       .check =
           [&](const Observed&) {
             // The preset is saved and the edit mode ends.
             EXPECT_FALSE(Selected(L"optEditBeautify"));
             EXPECT_FALSE(driver_->IsEnabled(L"chinSlider"));
           }},
      {.name = "UWM_BEAUTY_TIP_ANSWER yes",
       .id = UWM_BEAUTY_TIP_ANSWER,
       .wParam = 1,
       .arrange =
           [&](Row&) {
             // An import of a file named as the listed preset asks before replacing it.
             const std::string name = WideToUtf8(StoredPresets().sceneInfo[0].sceneName) + ".json";
             temp_.Write(name, std::string(R"({"config":{"product":")") + EDITION_WORD +
                                   R"(","version":"1.0.0"},"face":{"chin":11},"skin":{"color_level":30}})");
             Win32FileDialogAnswer answer;
             answer.chosen = true;
             answer.folder = Utf8ToWide(temp_.path());
             answer.names = {Utf8ToWide(name)};
             dialogs_.answers = {answer};
             ShowPanel(L"optBeautify");
             ASSERT_TRUE(driver_->Inject(L"importFileBtn", DUI_MSGTYPE_CLICK));
             Settle();
             ASSERT_TRUE(Shown(Presets()->GetTipWnd()->GetHWND()));
             Hide(Presets()->GetTipWnd()->GetHWND());
             EnableWindow(Hwnd(), TRUE);
           },
       .check =
           [&](const Observed&) {
             BeautificationSettings preset{};
             CSettings::GetInstance()->GetBeautificationSettings(&preset, StoredPresets().sceneInfo[0].scenePath);
             EXPECT_EQ(preset.chin, 11);
           }},
      {.name = "UWM_BEAUTY_PRESET_RENAME",
       .id = UWM_BEAUTY_PRESET_RENAME,
       .arrange = [&](Row&) { PresetInContext(); },
       .check =
           [&](const Observed&) {
             // The rename window, with the preset's text, in front of a disabled main window.
             EXPECT_TRUE(Shown(Presets()->GetRenameWnd()->GetHWND()));
             EXPECT_EQ(Presets()->GetRenameWnd()->GetText(), L"美化效果1");
             EXPECT_FALSE(IsWindowEnabled(Hwnd()));
           },
       .restore =
           [&] {
             Hide(Presets()->GetRenameWnd()->GetHWND());
             EnableWindow(Hwnd(), TRUE);
           }},
      {.name = "UWM_BEAUTY_PRESET_EXPORT",
       .id = UWM_BEAUTY_PRESET_EXPORT,
       .arrange =
           [&](Row&) {
             PresetInContext();
             Win32FileDialogAnswer answer;
             answer.chosen = true;
             answer.folder = Utf8ToWide(temp_.path());
             answer.names = {L"exported.json"};
             dialogs_.answers = {answer};
           },
       .check = [&](const Observed&) { EXPECT_TRUE(fs::exists(temp_ / "exported.json")); }},
      {.name = "UWM_BEAUTY_PRESET_DELETE",
       .id = UWM_BEAUTY_PRESET_DELETE,
       .arrange = [&](Row&) { PresetInContext(); },
       .check =
           [&](const Observed&) {
             EXPECT_EQ(StoredPresets().count, 1);
             EXPECT_FALSE(fs::exists(PresetFile(L"美化效果1")));
             EXPECT_EQ(Control(L"optBeautifyScene1"), nullptr);
           }},
      {.name = "UWM_BEAUTY_PRESET_RENAMED",
       .id = UWM_BEAUTY_PRESET_RENAMED,
       .arrange =
           [&](Row&) {
             PresetInContext();
             Presets()->GetRenameWnd()->SetText(L"改名");
           },
       .check =
           [&](const Observed&) {
             EXPECT_EQ(ControlText(L"optBeautifyScene1"), L"改名");
             EXPECT_TRUE(fs::exists(PresetFile(L"改名")));
             EXPECT_FALSE(fs::exists(PresetFile(L"美化效果1")));
           },
       .restore =
           [&] {
             // The preset goes again, as its menu's delete entry takes it.
             SendMessageW(Hwnd(), UWM_BEAUTY_PRESET_DELETE, 0, 0);
             Settle();
           }},
      {.name = "UWM_BEAUTY_SAVE_ANSWER no",
       .id = UWM_BEAUTY_SAVE_ANSWER,
       .quits = true,
       .arrange = [&](Row&) { EditPresets(true); },
       .check =
           [&](const Observed&) {
             // The edit mode ends unsaved and the exit the question held back goes on.
             EXPECT_FALSE(Selected(L"optEditBeautify"));
             EXPECT_FALSE(Shown(Preview()));
           },
       .restore = [&] { ::ShowWindow(Preview(), SW_SHOW); }},
      {.name = "UWM_BEAUTY_TIP_ANSWER2 yes",
       .id = UWM_BEAUTY_TIP_ANSWER2,
       .wParam = 1,
       .arrange = [&](Row&) { EditPresets(true); },
       .check =
           [&](const Observed&) {
             // The changes are given up: edit mode ends.
             EXPECT_FALSE(Selected(L"optEditBeautify"));
             EXPECT_FALSE(driver_->IsEnabled(L"chinSlider"));
           }},
      {.name = "UWM_SHOW_BEAUTY_PAGE",
       .id = UWM_SHOW_BEAUTY_PAGE,
       .arrange = [&](Row&) { ShowPanel(L"optDevMgr"); },
       .check =
           [&](const Observed&) {
             EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), 1);
             EXPECT_EQ(driver_->GetValue(L"camMgrTabSlider"), 37);
             EXPECT_TRUE(Selected(L"optBeautify"));
             EXPECT_FALSE(Selected(L"optDevMgr"));
             EXPECT_TRUE(Until([&] { return Presets()->IsVisible(); }));
           }},
      {.name = "UWM_SHOW_DEVICE_PAGE",
       .id = UWM_SHOW_DEVICE_PAGE,
       .arrange = [&](Row&) { ShowPanel(L"optBeautify"); },
       .check =
           [&](const Observed&) {
             EXPECT_EQ(driver_->GetCurSel(L"camMgrTab"), 0);
             EXPECT_EQ(driver_->GetValue(L"camMgrTabSlider"), 12);
           }},
      {.name = "UWM_REFRESH_FACE_EFFECTS",
       .id = UWM_REFRESH_FACE_EFFECTS,
       .arrange =
           [&](Row&) {
             // The camera's frames pass the face kit; the refresh its opening asked for is done once
             // a few of them have.
             kit = std::make_unique<NamaKitControl>(Win32ExecutableDir() + "/nama-6-0.so");
             ASSERT_TRUE(kit->ok());
             Camera(true);
             kit->ClearCallLog();
             ASSERT_TRUE(Until([&] { return kit->Calls("fuRenderItems").size() >= 3; }));
             kit->ClearCallLog();
           },
       // The kit rebuilds its state and takes every setting again at its next frame.
       .check = [&](const Observed&) { EXPECT_TRUE(Until([&] { return !kit->Calls("fuOnDeviceLost").empty(); })); },
       .restore =
           [&] {
             kit.reset();
             Camera(false);
           }},
      {.name = "UWM_EFFECT_LISTS_UPDATED",
       .id = UWM_EFFECT_LISTS_UPDATED,
       .arrange =
           [&](Row&) {
             // The update thread brought a widget list with one more widget.
             AddListedWidget("sun");
             ASSERT_TRUE(CEffectsDepository::GetInstance()->ReadListUpdate(kCategoryWidgets));
           },
       .check = [&](const Observed&) { EXPECT_TRUE(WidgetListed(L"sun")); }},
      QuitRequestRow("UWM_QUIT_APP", UWM_QUIT_APP, 0, false),

      // ---- the engine's and the GPU library's messages ----
      {.name = "UWM_STREAMS_SCREEN_CAPTURE_STATE 1",
       .id = UWM_STREAMS_SCREEN_CAPTURE_STATE,
       .wParam = 1,
       // The region becomes the engine's priority source, which shows nowhere by itself.
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_SCREEN_CAPTURE_STATE 0",
       .id = UWM_STREAMS_SCREEN_CAPTURE_STATE,
       .arrange =
           [&](Row&) {
             SetSelected(L"screenCaptureBtn", true, false);
             Control(L"screenCaptureBtn")->SetText(L"关闭捕捉");
           },
       .check =
           [&](const Observed&) {
             EXPECT_FALSE(Selected(L"screenCaptureBtn"));
             EXPECT_EQ(ControlText(L"screenCaptureBtn"), L"屏幕捕捉");
           }},
      CaptureStateRow("UWM_STREAMS_MONITOR_CAPTURE_STATE 1", UWM_STREAMS_MONITOR_CAPTURE_STATE, true,
                      L"FullScreenCapture"),
      CaptureStateRow("UWM_STREAMS_MONITOR_CAPTURE_STATE 0", UWM_STREAMS_MONITOR_CAPTURE_STATE, false,
                      L"FullScreenCapture"),
      CaptureStateRow("UWM_STREAMS_GAME_CAPTURE_STATE 1", UWM_STREAMS_GAME_CAPTURE_STATE, true,
                      L"SpecificGameScreenCapture"),
      CaptureStateRow("UWM_STREAMS_GAME_CAPTURE_STATE 0", UWM_STREAMS_GAME_CAPTURE_STATE, false,
                      L"SpecificGameScreenCapture"),
      CaptureStateRow("UWM_STREAMS_WINDOW_CAPTURE_STATE 1", UWM_STREAMS_WINDOW_CAPTURE_STATE, true,
                      L"SpecificWndScreenCapture"),
      CaptureStateRow("UWM_STREAMS_WINDOW_CAPTURE_STATE 0", UWM_STREAMS_WINDOW_CAPTURE_STATE, false,
                      L"SpecificWndScreenCapture"),
      {.name = "UWM_STREAMS_IMAGE_STATE 1",
       .id = UWM_STREAMS_IMAGE_STATE,
       .wParam = 1,
       // The picture becomes the engine's priority source, which shows nowhere by itself.
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_RTMP_SOURCE_STATE 1",
       .id = UWM_STREAMS_RTMP_SOURCE_STATE,
       .wParam = 1,
       // The phone becomes the engine's priority source, which shows nowhere by itself.
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_RTMP_SOURCE_STATE 0",
       .id = UWM_STREAMS_RTMP_SOURCE_STATE,
       .arrange =
           [&](Row&) {
             ::ShowWindow(window_->GetQRCodeWnd()->GetHWND(), SW_SHOWNOACTIVATE);
             SetSelected(L"GameOpt", true, false);
             Control(L"GameOpt")->SetMouseEnabled(false);
           },
       .check =
           [&](const Observed&) {
             // Portrait output: the phone-camera window goes; the game option is free again.
             EXPECT_FALSE(Shown(window_->GetQRCodeWnd()->GetHWND()));
             EXPECT_FALSE(Selected(L"GameOpt"));
             EXPECT_TRUE(MouseEnabled(L"GameOpt"));
           }},
      {.name = "UWM_STREAMS_CAMERA_STATE 1",
       .id = UWM_STREAMS_CAMERA_STATE,
       .wParam = 1,
       .check = [&](const Observed&) { EXPECT_EQ(ControlText(L"openCamBtn"), L"关闭摄像头"); }},
      {.name = "UWM_STREAMS_CAMERA_STATE 0",
       .id = UWM_STREAMS_CAMERA_STATE,
       .check = [&](const Observed&) { EXPECT_EQ(ControlText(L"openCamBtn"), L"打开摄像头"); }},
      {.name = "UWM_STREAMS_MEETING_JOINED",
       .id = UWM_STREAMS_MEETING_JOINED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_REBROADCAST_START",
       .id = UWM_STREAMS_REBROADCAST_START,
       .arrange = [&](Row&) { EnterGameLive(); },
       .check =
           [&](const Observed&) {
             // Game live ends first (back to the plain layout), then the rebroadcast's layout.
             EXPECT_FALSE(Shown(window_->GetGameWnd()->GetHWND()));
             EXPECT_EQ(ControlText(L"GameOpt"), L"游戏直播");
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_SCREEN_PIP);
           },
       .restore =
           [&] {
             LeaveGameLive();
             Engine()->SetLayoutMode(LAYOUT_FULL);
           }},
      {.name = "UWM_STREAMS_REBROADCAST_STOP",
       .id = UWM_STREAMS_REBROADCAST_STOP,
       .arrange =
           [&](Row&) {
             // The rebroadcast's region in its layout, as the engine opens them.
             Engine()->SetLayoutMode(LAYOUT_SCREEN_PIP);
             ASSERT_TRUE(Engine()->OpenRegionCapture(&region));
             ASSERT_TRUE(Until([&] { return Source(StreamTypeDesktopRegion); }));
           },
       .check =
           [&](const Observed&) {
             EXPECT_FALSE(Source(StreamTypeDesktopRegion));
             EXPECT_EQ(Engine()->GetLayoutMode(), LAYOUT_FULL);
           }},
      {.name = "UWM_STREAMS_GUIDANCE_ALL_LAYOUT",
       .id = UWM_STREAMS_GUIDANCE_ALL_LAYOUT,
       .arrange = [&](Row&) { assistant = ListenAsAssistant(); },
       .check =
           [&](const Observed&) {
             // The whole output goes to the assistant as the guidance layout's first rectangle.
             std::vector<system_test::QueueDump::Message> sent;
             ASSERT_TRUE(Until([&] { return !(sent = Received(*assistant, MSG_PARTNER_GUIDANCE_LAYOUT)).empty(); }));
             ASSERT_EQ(sent[0].payload.size(), sizeof(GuidanceRectRecord));
             GuidanceRectRecord record;
             std::memcpy(&record, sent[0].payload.data(), sizeof(record));
             SIZE output{};
             Engine()->GetOutputSize(&output);
             EXPECT_EQ(record.index, 0);
             EXPECT_EQ(record.w, output.cx);
             EXPECT_EQ(record.h, output.cy);
           },
       .restore = [&] { assistant.reset(); }},
      {.name = "UWM_STREAMS_GAME_START",
       .id = UWM_STREAMS_GAME_START,
       .arrange = [&](Row&) { assistant = ListenAsAssistant(); },
       .check =
           [&](const Observed&) {
             ExpectCaptureChoicesEnabled(false);
             // The face information goes to the assistant several times a second.
             EXPECT_TRUE(Until([&] { return Received(*assistant, MSG_PARTNER_FACE_INFO).size() >= 3; }));
           },
       .restore = [&] { assistant.reset(); }},
      {.name = "UWM_STREAMS_GAME_END",
       .id = UWM_STREAMS_GAME_END,
       .arrange = [&](Row&) { assistant = ListenAsAssistant(); },
       .check =
           [&](const Observed&) {
             ExpectCaptureChoicesEnabled(true);
             // Nothing sent after the message is face information: a mark the test sends behind it
             // arrives, then a heartbeat a second later, and no face information follows the mark.
             const int32_t mark = 0;
             Engine()->SendQueueMessage(ASSISTANT_QUEUE_NAME, kQueueMark, 0, &mark, sizeof(mark));
             size_t marked = 0;
             ASSERT_TRUE(Until([&] {
               const auto all = assistant->Messages();
               for (size_t i = 0; i < all.size(); ++i)
                 if (all[i].id == kQueueMark) marked = i + 1;
               if (!marked) return false;
               for (size_t i = marked; i < all.size(); ++i)
                 if (all[i].id == MSG_PARTNER_HEARTBEAT) return true;
               return false;
             }));
             const auto all = assistant->Messages();
             for (size_t i = marked; i < all.size(); ++i) EXPECT_NE(all[i].id, MSG_PARTNER_FACE_INFO) << i;
           },
       .restore = [&] { assistant.reset(); }},
      {.name = "UWM_STREAMS_RECT_CHANGED",
       .id = UWM_STREAMS_RECT_CHANGED,
       .arrange =
           [&](Row& row) {
             element = SelectedGuidanceElement();
             row.wParam = element;
             // The box left behind somewhere else.
             const RECT r = WindowRect(FixedBox());
             SetWindowPos(FixedBox(), nullptr, r.left + 40, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
             assistant = ListenAsAssistant();
           },
       .check =
           [&](const Observed&) {
             // The box follows the element, and the assistant gets its rectangle.
             RECT r{};
             Engine()->GetStreamRect(element, &r);
             RECT box = window_->GetPreview()->CanvasToPreviewRect(r);
             ClientRectToScreen(Preview(), &box);
             EXPECT_EQ(Show(WindowRect(FixedBox())), Show(box));
             std::vector<system_test::QueueDump::Message> sent;
             ASSERT_TRUE(Until([&] { return !(sent = Received(*assistant, MSG_PARTNER_GUIDANCE_LAYOUT)).empty(); }));
             GuidanceRectRecord record;
             ASSERT_EQ(sent[0].payload.size(), sizeof(record));
             std::memcpy(&record, sent[0].payload.data(), sizeof(record));
             EXPECT_EQ(record.x, r.left);
             EXPECT_EQ(record.w, r.right - r.left);
           },
       .restore =
           [&] {
             assistant.reset();
             BackToPlainLayout();
           }},
      {.name = "UWM_STREAMS_LAYOUT_NAME_CHANGED",
       .id = UWM_STREAMS_LAYOUT_NAME_CHANGED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_RECT_TYPE_CHANGED",
       .id = UWM_STREAMS_RECT_TYPE_CHANGED,
       .wParam = 1,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_RECT_FLAG_CHANGED",
       .id = UWM_STREAMS_RECT_FLAG_CHANGED,
       .wParam = 1,
       .lParam = 1,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_STREAMS_RELEASE_SOURCE region",
       .id = UWM_STREAMS_RELEASE_SOURCE,
       .wParam = StreamTypeDesktopRegion,
       .arrange =
           [&](Row&) {
             ASSERT_TRUE(Engine()->OpenRegionCapture(&region));
             ASSERT_TRUE(Until([&] { return Source(StreamTypeDesktopRegion); }));
           },
       .check = [&](const Observed&) { EXPECT_FALSE(Source(StreamTypeDesktopRegion)); }},
      {.name = "UWM_STREAMS_RELEASE_SOURCE phone",
       .id = UWM_STREAMS_RELEASE_SOURCE,
       .wParam = StreamTypeRtmp,
       .check =
           [&](const Observed&) {
             // The phone-game server takes over before the phone source goes.
             EXPECT_TRUE(PhoneServerListening());
             EXPECT_FALSE(Source(StreamTypeRtmp));
           },
       .restore = [&] { Engine()->StopRtmpServer(); }},
      {.name = "UWM_STREAMS_RTMP_STREAM_BEGIN",
       .id = UWM_STREAMS_RTMP_STREAM_BEGIN,
       .handled = true,
       .check =
           [&](const Observed&) {
             // Portrait output, no game live: the phone-camera window says the phone is there.
             EXPECT_TRUE(ControlShown(window_->GetQRCodeWnd(), L"connectMobileLabel"));
             EXPECT_FALSE(ControlShown(window_->GetQRCodeWnd(), L"QRCodeLabel"));
           }},
      {.name = "UWM_STREAMS_RTMP_STREAM_END",
       .id = UWM_STREAMS_RTMP_STREAM_END,
       .handled = true,
       .arrange = [&](Row&) { qrBefore = PhoneQrPicture(); },
       .check =
           [&](const Observed&) {
             // A second later a fresh server and QR picture wait for the phone to come back.
             EXPECT_TRUE(Until([&] { return PhoneServerListening() && PhoneQrPicture() != qrBefore; }));
             EXPECT_TRUE(ControlShown(window_->GetQRCodeWnd(), L"QRCodeLabel"));
           },
       .restore = [&] { Engine()->StopRtmpServer(); }},
      {.name = "UWM_STREAMS_CAMERA_ERROR",
       .id = UWM_STREAMS_CAMERA_ERROR,
       .wParam = 1,
       .check =
           [&](const Observed&) {
             const HWND tip = window_->GetErrorTip()->GetHWND();
             EXPECT_TRUE(Shown(tip));
             EXPECT_TRUE(CentredOverMain(tip)) << Show(WindowRect(tip));
             EXPECT_NE(Label(window_->GetErrorTip(), L"liveEffectErrorLabel").find(L"摄像头被占用"),
                       std::wstring::npos);
             EXPECT_NE(Label(window_->GetErrorTip(), L"liveEffectErrorCodeLabel").find(L" errorCode：1"),
                       std::wstring::npos);
           },
       .restore = [&] { Hide(window_->GetErrorTip()->GetHWND()); }},
      {.name = "UWM_STREAMS_ORIENTATION_CHANGED",
       .id = UWM_STREAMS_ORIENTATION_CHANGED,
       .arrange =
           [&](Row&) {
             window_->ResizeClient(700, 600);
             MoveWindow(Preview(), 0, 0, 100, 100, FALSE);
           },
       .check =
           [&](const Observed&) {
             // The window and the preview laid out for the portrait output camera.json names.
             EXPECT_EQ(ClientWidth(), 753);
             RECT preview = WindowRect(Preview());
             POINT corner{preview.left, preview.top};
             ScreenToClient(Hwnd(), &corner);
             EXPECT_EQ(corner.x, 100);
             EXPECT_EQ(corner.y, 80);
             EXPECT_EQ(preview.right - preview.left, 328);
           }},
      {.name = "UWM_STREAMS_AR_STATE 1",
       .id = UWM_STREAMS_AR_STATE,
       .wParam = 1,
       .arrange =
           [&](Row&) {
             BeautificationSettings record = StoredBeauty();
             std::wcscpy(record.virtualDressHeadwear, L"hat");
             CSettings::GetInstance()->SetBeautification(&record);
             recorder_ = std::make_unique<EffectCallStreams>(Engine());
             window_->GetSpecialEffects()->SetStreams(recorder_.get());
           },
       .check =
           [&](const Observed&) {
             // The worn headwear comes off the face while the gift plays.
             ASSERT_EQ(recorder_->dressCalls.size(), 1u);
             EXPECT_EQ(recorder_->dressCalls[0].second, L"");
           },
       .restore =
           [&] {
             window_->GetSpecialEffects()->SetStreams(Engine());
             recorder_.reset();
             BeautificationSettings record = StoredBeauty();
             record.virtualDressHeadwear[0] = L'\0';
             CSettings::GetInstance()->SetBeautification(&record);
           }},
      {.name = "UWM_STREAMS_CAPTURE_SIZE",
       .id = UWM_STREAMS_CAPTURE_SIZE,
       .wParam = static_cast<WPARAM>(MAKELPARAM(1, 1)),
       .lParam = MAKELPARAM(1920, 1080),
       .arrange = [&](Row&) { ShowBoxes(); },
       .check = [&](const Observed&) { EXPECT_FALSE(AnyBoxShown()); }},
      {.name = "UWM_SHADEWORKS_BEAUTY_ERROR",
       .id = UWM_SHADEWORKS_BEAUTY_ERROR,
       .check =
           [&](const Observed&) {
             const HWND tip = window_->GetErrorTip()->GetHWND();
             EXPECT_TRUE(Shown(tip));
             EXPECT_TRUE(Topmost(tip));
             EXPECT_TRUE(CentredOverMain(tip)) << Show(WindowRect(tip));
             EXPECT_NE(Label(window_->GetErrorTip(), L"liveEffectErrorLabel").find(L"操作系统错误，美颜功能不可用！"),
                       std::wstring::npos);
           },
       .restore = [&] { Hide(window_->GetErrorTip()->GetHWND()); }},
      {.name = "UWM_SHADEWORKS_MAKEUP_LOAD_FAILED",
       .id = UWM_SHADEWORKS_MAKEUP_LOAD_FAILED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_SHADEWORKS_BUNDLE_LOAD_FAILED",
       .id = UWM_SHADEWORKS_BUNDLE_LOAD_FAILED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_SHADEWORKS_SETUP_FAILED",
       .id = UWM_SHADEWORKS_SETUP_FAILED,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_SHADEWORKS_GL_VERSION 330",
       .id = UWM_SHADEWORKS_GL_VERSION,
       .wParam = 330,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "UWM_SHADEWORKS_GL_VERSION 300",
       .id = UWM_SHADEWORKS_GL_VERSION,
       .wParam = 300,
       .check =
           [&](const Observed&) {
             EXPECT_TRUE(Shown(window_->GetErrorTip()->GetHWND()));
             EXPECT_NE(Label(window_->GetErrorTip(), L"liveEffectErrorLabel").find(L"opengl:300"), std::wstring::npos);
           },
       .restore = [&] { Hide(window_->GetErrorTip()->GetHWND()); }},

      // ---- the dispatch around the table ----
      {.name = "WM_TIMER goes on to the toolkit",
       .id = WM_TIMER,
       .wParam = kTimerAreaReports,
       .arrange = [&](Row&) { EnableWindow(Hwnd(), FALSE); },
       // The area-report timer's tick gives the main window back.
       .check = [&](const Observed&) { EXPECT_TRUE(IsWindowEnabled(Hwnd())); }},
      QuitRequestRow("Alt+F4", WM_SYSKEYDOWN_MSG, VK_F4_KEY, true),
      {.name = "Alt+F4 while the beauty page holds unsaved changes",
       .id = WM_SYSKEYDOWN_MSG,
       .wParam = VK_F4_KEY,
       .handled = true,
       .arrange = [&](Row&) { EditPresets(true); },
       // The save question takes over.
       .check = [&](const Observed&) { EXPECT_TRUE(Shown(Presets()->GetSaveTipWnd()->GetHWND())); },
       .restore = [&] { EditPresets(false); }},
      {.name = "another system key (F5)",
       .id = WM_SYSKEYDOWN_MSG,
       .wParam = 0x74,
       .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "an id the table leaves free", .id = 0x403, .check = [&](const Observed& b) { Unchanged(b); }},
      {.name = "an id of the engine's range the table leaves free",
       .id = 0x2404,
       .check = [&](const Observed& b) { Unchanged(b); }},
  };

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

}  // namespace
