/*
 * Shows five effect lists as tabs of cells and turns clicks on them into plays, downloads or
 * deletions. The lists come from CEffectsDepository; BuildList makes the cells anew after a
 * change, and MarkUndownloaded then marks those whose file is missing. Sound and animation go
 * through the shared player, whose cover may be counting down over a button of this window, so
 * rebuilding and closing both have to deal with it. SetMasterWnd must come before InitEffectLists,
 * which hands the main window to the store helpers. Deletions are queued and carried out from a
 * posted message.
 */
#include "effects/CLiveEffectWnd.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/ShellUtilities.h"
#include "duilib/CContainerUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CSliderUI.h"
#include "duilib/CTabLayoutUI.h"
#include "duilib/CTileLayoutUI.h"
#include "effects/CDragAudioEffectManager.h"
#include "effects/CLiveEffectEventHandler.h"
#include "effects/CLiveEffectPlayer.h"
#include "kit/CButtonLayoutUI.h"
#include "kit/GuideEvents.h"
#include "log.h"
#include "models/CEffectsDepository.h"
#include "models/EffectPackages.h"
#include "protocol/WindowMessages.h"
#include "win32/file_dialog.h"
#include "win32/windows.h"

namespace {
constexpr UINT kKeyDown = 0x0100, kSysKeyDown = 0x0104;
constexpr UINT kReturn = 0x0D, kMenu = 0x12, kEscape = 0x1B, kSpace = 0x20, kF4 = 0x73;
constexpr DWORD kCellTextColour = 0xFF8990D7;
constexpr int kCellHeight = 58;

// A folder does not count as a file, and neither does an empty path, so an entry without an effect
// path is treated as not downloaded.
bool IsFile(const std::wstring& path) {
  struct stat st {};
  return !path.empty() && stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

// The order matters: a row's index is also the index of its store helper, and the audio tab's page
// is that index minus one. The animations must therefore stay first, and the sound rows must
// follow the order of the tab's pages.
const CLiveEffectWnd::ListInfo CLiveEffectWnd::kLists[kListCount] = {
    {kCategoryAiranimation, L"lievEffectAnimotionTile", L"audioAnimotionEffectCover", L"Airanimation",
     L"opt_flash_effect", L"START_AIRANIMATION"},
    {kCategoryAmbience, L"titleLayoutAmbienceAudioLiveEffect", L"audioAmbienceEffectCover", L"Ambience", L"optAmbience",
     L"START_AMBIENCE"},
    {kCategoryFunny, L"titleLayoutFunnyAudioLiveEffect", L"audioFunnyEffectCover", L"Funny", L"optFunny",
     L"START_FUNNY"},
    {kCategoryMc, L"titleLayoutMcAudioLiveEffect", L"audioMcEffectCover", L"Mc", L"optMc", L"START_MC"},
    {kCategoryMusic, L"titleLayoutMusicAudioLiveEffect", L"audioMusicEffectCover", L"Music", L"optMusic",
     L"START_MUSIC"},
};

CLiveEffectWnd::CLiveEffectWnd()
    : CSkinnedWindow(kKind), m_currentCategory(kCategoryAmbience), m_lastSoundCategory(kCategoryAmbience) {}

// Stopping the helpers again after WM_DESTROY does no harm, because the emptied slots are skipped.
// The drag manager holds this window from InitWindow on and must be told before the object goes.
CLiveEffectWnd::~CLiveEffectWnd() {
  StopStoreHelpers();
  CDragAudioEffectManager::GetInstance()->UnregisterCallBack(this);
}

// The helpers work with this window's paint manager, so each one's worker and threads are stopped
// before it is released.
void CLiveEffectWnd::StopStoreHelpers() {
  for (auto& helper : m_storeHelpers) {
    if (!helper) continue;
    helper->StopWorker();
    helper->StopThumbnailThread();
    helper->StopDownloadThread();
    helper.reset();
  }
}

void CLiveEffectWnd::AddScrollBarStyle(DuiLib::CPaintManagerUI& manager) {
  manager.AddDefaultAttributeList(
      L"VScrollBar",
      L"width=\"5\" showbutton1=\"false\" showbutton2=\"false\" "
      L"thumbnormalimage=\"file='img/scroll_v.png' source='0,0,5,73' mask='#FFFF00FF'\" "
      L"thumbhotimage=\"file='img/scroll_v.png' source='0,0,5,73' mask='#FFFF00FF'\" "
      L"thumbpushedimage=\"file='img/scroll_v.png' source='0,0,5,73' mask='#FFFF00FF'\" "
      L"bknormalimage=\"file='img/scroll_v.png' source='0,73,5,146' corner='0,5,0,5' mask='#FFFF00FF'\"");
}

// The store helpers receive the handle when InitEffectLists creates them; a later call changes it
// for this window and the player, but not for them.
void CLiveEffectWnd::SetMasterWnd(HWND masterWnd) {
  m_hOwner = masterWnd;
  GetLiveEffectPlayer()->SetMasterWnd(masterWnd);
}

void CLiveEffectWnd::SetStreams(ISorvelStreams* streams) {
  m_streams = streams;
  GetLiveEffectPlayer()->SetStreams(streams);
}

// Gives -1 for a category without a list here, such as kCategoryCommon; callers test for it before
// they index kLists or m_storeHelpers.
int CLiveEffectWnd::ListIndex(EffectCategory category) {
  for (int i = 0; i < kListCount; ++i)
    if (kLists[i].category == category) return i;
  return -1;
}

DuiLib::CContainerUI* CLiveEffectWnd::GetListLayout(EffectCategory category) const {
  const int index = ListIndex(category);
  if (index < 0) return nullptr;
  return Control<DuiLib::CContainerUI>(kLists[index].listLayout);
}

CEffectTools* CLiveEffectWnd::GetStoreHelper(EffectCategory category) const {
  const int index = ListIndex(category);
  return index < 0 ? nullptr : m_storeHelpers[index].get();
}

// Cells carry the item's internal name, not the name shown. The first match wins, and null comes
// back for an unknown category or name.
CButtonLayoutUI* CLiveEffectWnd::FindCell(EffectCategory category, const wchar_t* name) const {
  DuiLib::CContainerUI* layout = GetListLayout(category);
  if (!layout || !name) return nullptr;
  for (int i = 0; i < layout->GetCount(); ++i) {
    if (layout->GetItemAt(i)->GetName() == name) return static_cast<CButtonLayoutUI*>(layout->GetItemAt(i));
  }
  return nullptr;
}

// A control inside a cell keeps the cell's address in its tag. The address is looked up in the
// five layouts before it is used as a cell, so a control whose tag means something else gives
// null.
CButtonLayoutUI* CLiveEffectWnd::CellOf(DuiLib::CControlUI* control) const {
  if (!control || !control->GetTag()) return nullptr;
  auto* cell = reinterpret_cast<DuiLib::CControlUI*>(control->GetTag());
  for (const ListInfo& info : kLists) {
    DuiLib::CContainerUI* layout = GetListLayout(info.category);
    if (layout && layout->GetItemIndex(cell) >= 0) return static_cast<CButtonLayoutUI*>(cell);
  }
  return nullptr;
}

// Posted, not sent: the main window acts after the current handler has returned. Without a main
// window the message is dropped.
void CLiveEffectWnd::PostToMaster(UINT message, WPARAM wParam) const {
  if (m_hOwner) PostMessageW(m_hOwner, message, wParam, 0);
}

void CLiveEffectWnd::InitWindow() {
  AddScrollBarStyle(m_PaintManager);
  m_mainTab = Control(L"liveEffectTab");
  m_audioTab = Control(L"liveEffectAudioTab");
  m_slider = Control(L"liveEffectSlider");
  m_openStore = Control(L"btn_open_store");
  if (m_openStore) m_openStore->SetVisible(false);
  CDragAudioEffectManager::GetInstance()->RegisterCallBack(this);
}

// Needs the window's controls and the main window's handle. Every list gets its cells first, and
// only then are the helpers made, which fetch covers and downloads for those lists.
void CLiveEffectWnd::InitEffectLists() {
  std::wstring folder;
  GetModuleFolderText(folder);
  m_noDownloadImage = folder + L"Skin/img/store_no_download.png";
  for (const ListInfo& info : kLists) BuildList(info.category, false);
  for (int i = 0; i < kListCount; ++i) {
    const ListInfo& info = kLists[i];
    const std::wstring remote = std::wstring(L"/qnv2/lensfeed/EffectList/") + info.folder + L".json";
    const std::wstring local = std::wstring(L"EffectList/") + info.folder + L".json";
    m_storeHelpers[i] = std::make_unique<CEffectTools>(m_hOwner, &m_PaintManager, info.listLayout, info.folder,
                                                       remote.c_str(), local.c_str(), info.category);
    // The helper has to be in its slot by now, because MarkUndownloaded uses it to set the
    // picture; its threads start only after the marking.
    MarkUndownloaded(info.category);
    m_storeHelpers[i]->StartThumbnailThread();
    m_storeHelpers[i]->StartDownloadThread();
  }
}

// The internal name goes into both the control's name, which FindCell compares, and "key_name",
// which clicks and the player read. Animations show their thumbnail with the title as a tooltip;
// sounds show the title as text.
CButtonLayoutUI* CLiveEffectWnd::AddListCell(DuiLib::CContainerUI* layout, EffectCategory category,
                                             const EffectItem& item) {
  auto* cell = new CButtonLayoutUI(78, kCellHeight, L"10,2,10,5");
  cell->CreateButton(m_hWnd, 0);
  cell->SetName(item.name);
  cell->AddCustomAttribute(L"key_name", item.name);
  cell->AddCustomAttribute(L"EffectCategory", std::to_wstring(category).c_str());
  if (category == kCategoryAiranimation) {
    cell->SetNormalImage(item.thumbnailPath);
    cell->SetHotImage(item.thumbnailPath);
    cell->SetToolTip(item.showName);
  } else {
    cell->SetText(item.showName);
  }
  cell->SetElementTextColor(kCellTextColour);
  cell->SetElementFont(1);
  layout->Add(cell);
  return cell;
}

// Replaces the list's cells while keeping the scroll position and a countdown that runs over one
// of them. Pointers to the list's old cells must not be used after this call.
void CLiveEffectWnd::BuildList(EffectCategory category, bool scrollToEnd) {
  CControlCover* cover = GetLiveEffectPlayer()->GetCover();
  CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(category);
  DuiLib::CContainerUI* layout = GetListLayout(category);
  if (!cover || !list || !layout) return;
  // Read before RemoveAll, since the position belongs to the old content.
  const int remembered = layout->GetCount() > 0 ? layout->GetScrollPos().cy : 0;

  const std::wstring playingPath = cover->GetCategory() == category ? cover->GetPath() : std::wstring();
  // The cover stays locked from before the old buttons are removed until it has been given the new
  // one, so that it does not work with a button that is gone.
  if (!playingPath.empty()) cover->Lock();
  // The pressed cell is forgotten only when it belongs to this list; a press in another list stays
  // valid.
  if (m_pressedCell && layout->GetItemIndex(m_pressedCell) >= 0) m_pressedCell = nullptr;
  layout->RemoveAll();
  CButtonLayoutUI* playing = nullptr;
  for (int i = 0; i < list->GetCount(); ++i) {
    EffectItem item{};
    if (!list->GetItemByIndex(i, item)) continue;
    CButtonLayoutUI* cell = AddListCell(layout, category, item);
    // The playing sound is found again by its path, and the first entry with that path takes over
    // the countdown. If the entry has left the list, the cover gets a null button.
    if (!playing && !playingPath.empty() && playingPath == item.effectPath) playing = cell;
  }
  if (!playingPath.empty()) {
    // The countdown goes on over the new button of the playing sound.
    cover->SetReferenceButton(playing ? playing->GetButton() : nullptr);
    cover->Unlock();
  }

  // A layout without columns counts as one column.
  auto* tiles = dynamic_cast<DuiLib::CTileLayoutUI*>(layout);
  const int columns = tiles && tiles->GetColumns() > 0 ? tiles->GetColumns() : 1;
  // Ten items in four columns give 10 / 4 + 1 = 3 rows, or 174 pixels. Eight items also give 3
  // rows: a full last row leaves one spare row below it.
  const int range = (list->GetCount() / columns + 1) * kCellHeight;
  layout->SetScrollRange(SIZE{0, range});
  if (DuiLib::CScrollBarUI* bar = layout->GetVerticalScrollBar()) bar->SetScrollRange(range);
  layout->SetScrollPos(SIZE{0, scrollToEnd ? range : remembered});
}

// Run after BuildList, because the marks belong to the cells and are lost when those are replaced.
// Without a helper the cells are still placed, but get no picture.
void CLiveEffectWnd::MarkUndownloaded(EffectCategory category) {
  CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(category);
  CEffectTools* helper = GetStoreHelper(category);
  const int index = ListIndex(category);
  if (!list || index < 0) return;
  for (int i = 0; i < list->GetCount(); ++i) {
    EffectItem item{};
    if (!list->GetItemByIndex(i, item) || IsFile(item.effectPath)) continue;
    CEffectTools::PlaceItemCell(&m_PaintManager, kLists[index].listLayout, item.name, -1, category);
    if (helper) helper->SetItemForeImage(item.name, m_noDownloadImage.c_str());
  }
}

// Categories without a list here are ignored. The cells are rebuilt before they are marked and
// before the cover pass starts again, so both work on the new ones.
void CLiveEffectWnd::OnStoreListUpdated(EffectCategory category) {
  if (ListIndex(category) < 0) return;
  BuildList(category, false);
  MarkUndownloaded(category);
  // A new pass over the list: it fetches only the covers still missing.
  if (CEffectTools* helper = GetStoreHelper(category)) {
    helper->StopThumbnailThread();
    helper->StartThumbnailThread();
  }
}

// Runs from the posted delete message, never inside the click, since it replaces the cells. The
// player and the hot-key board are dealt with before the file or the entry goes.
void CLiveEffectWnd::DeleteEffect(const std::wstring& name) {
  CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(m_currentCategory);
  if (!list) {
    PostToMaster(UWM_TIP_WRONG_GROUP, 0);
    return;
  }
  EffectItem item{};
  list->GetItemByName(name, item);
  CControlCover* cover = GetLiveEffectPlayer()->GetCover();
  // An entry without a path is left out, as it would otherwise match a cover that has no path
  // either.
  if (cover && item.effectPath[0] && cover->GetPath() == item.effectPath) GetLiveEffectPlayer()->StopAll();
  if (m_eventHandler) m_eventHandler->OnEffectDeleted(name.c_str());
  // Three cases: with the file already gone nothing is deleted, a file in the program's data
  // folder goes with its package, and a file elsewhere is left alone while its entry is removed.
  if (!IsFile(item.effectPath)) {
    OutputDebugStringA("effect文件不存在\n");
  } else if (InAppDataFolder(item.effectPath)) {
    // A list entry that names a place not its own (the user's recordings) deletes nothing.
    DeleteEffectPackage(item, m_currentCategory);
  } else {
    // An imported sound: the user's own file stays where it is, and the entry, which no store can
    // download again, leaves the list.
    list->RemoveItem(name, false);
  }
  // The rebuild and the marking run in all three cases, so an entry that stays in the list without
  // its file shows the picture for effects not downloaded.
  BuildList(m_currentCategory, false);
  m_pressedCell = nullptr;
  MarkUndownloaded(m_currentCategory);
}

// Adds the chosen files to the current list by reference: only their paths are stored and nothing
// is copied, which is why DeleteEffect leaves such files in place.
void CLiveEffectWnd::ImportUserAudio() {
  std::vector<wchar_t> buffer(kImportBufferChars, L'\0');
  OPENFILENAMEW request{};
  request.lStructSize = sizeof(request);
  request.hwndOwner = m_hWnd;
  // The literal's own terminator after the last \0 makes the double null that ends a filter list.
  request.lpstrFilter = L"Audio Files (*.mp3,*.wma,*.wav)\0*.mp3;*.wma;*.wav\0";
  request.lpstrFile = buffer.data();
  request.nMaxFile = kImportBufferChars;
  request.Flags = OFN_EXPLORER | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  if (!GetOpenFileNameW(&request)) return;

  // With several files the buffer holds "/m", a null, then "a.mp3" and "b.mp3", and the offset is
  // 3: the text ends at the null and needs a slash. With one file it holds "/m/a.mp3", also with
  // offset 3, and the cut gives "/m/".
  std::wstring folder(buffer.data(), std::min<size_t>(request.nFileOffset, wcsnlen(buffer.data(), kImportBufferChars)));
  if (folder.empty() || folder.back() != L'/') folder += L'/';
  CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(m_currentCategory);
  if (!list) {
    PostToMaster(UWM_TIP_WRONG_GROUP, 0);
    return;
  }
  bool added = false;
  // The names follow each other, each ended by a null, and an empty name ends the list. From
  // offset 3, "a.mp3" and its null lead to 9. A single file ends the loop in the same way, because
  // the buffer was filled with zeros.
  for (size_t at = request.nFileOffset; at < buffer.size() && buffer[at];) {
    const std::wstring fileName(&buffer[at]);
    at += fileName.size() + 1;
    const std::wstring path = folder + fileName;
    std::wstring title;
    GetFileTitleFromPath(fileName, title);
    // A path cut to its field would name another file: such a name is refused whole.
    if (path.size() >= MAX_PATH || title.empty()) {
      LOGW("an imported file's path does not fit its field: %ls", path.c_str());
      continue;
    }
    EffectItem item{};
    // The item starts zeroed and at most MAX_PATH - 1 characters are copied, so every field stays
    // terminated.
    wcsncpy(item.name, title.c_str(), MAX_PATH - 1);
    wcsncpy(item.showName, title.c_str(), MAX_PATH - 1);
    wcsncpy(item.effectPath, path.c_str(), MAX_PATH - 1);
    if (list->AddItem(item)) {
      added = true;
    } else {
      PostToMaster(UWM_TIP_NAME_EXISTS_IN_GROUP, 0);
    }
  }
  // One rebuild serves the whole selection, and none is made when every file was refused.
  if (added) BuildList(m_currentCategory, true);
}

// Page 1 holds the animations and page 0 the sounds. The slider only marks the chosen side: its
// thumb moves to the matching end and takes a width that differs between the two.
void CLiveEffectWnd::SelectMainTab(bool animations) {
  if (auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(m_mainTab)) tab->SelectItem(animations ? 1 : 0);
  if (auto* slider = dynamic_cast<DuiLib::CSliderUI*>(m_slider)) {
    slider->SetThumbSize(SIZE{animations ? 80 : 50, 2});
    slider->SetValue(animations ? 100 : 0);
  }
}

void CLiveEffectWnd::OnSelectChanged(DuiLib::TNotifyUI& msg) {
  // The option that a selection unselects reports its change too: only the selected one counts.
  auto* option = static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(L"Option"));
  if (!option || !option->IsSelected()) return;
  const std::wstring name = msg.pSender->GetName().GetData();
  if (name == L"opt_audio_effect") {
    m_currentCategory = m_lastSoundCategory;
    SelectMainTab(false);
    return;
  }
  if (name == L"opt_flash_effect") {
    // Remembered for the way back: leaving Funny for the animations and then choosing the sounds
    // makes Funny current again.
    m_lastSoundCategory = m_currentCategory;
    m_currentCategory = kCategoryAiranimation;
    SelectMainTab(true);
    PostToMaster(UWM_START_GUIDE, GetGuideEventBit(L"START_AIRANIMATION"));
    return;
  }
  // Starts at 1 because row 0, the animations, was handled above. The Mc row has index 3 and so
  // selects page 2 of the audio tab.
  for (int i = 1; i < kListCount; ++i) {
    if (name != kLists[i].option) continue;
    m_currentCategory = kLists[i].category;
    if (auto* tab = dynamic_cast<DuiLib::CTabLayoutUI*>(m_audioTab)) tab->SelectItem(i - 1);
    PostToMaster(UWM_START_GUIDE, GetGuideEventBit(kLists[i].guideEvent));
  }
}

// The drag manager looks at each message first and keeps m_pressedCell up to date for OnBeginDrag.
// What it takes gets no selection or hover handling here, but the base class still sees it.
void CLiveEffectWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (CDragAudioEffectManager::HandleSourceNotify(msg, m_pressedCell,
                                                  [this](DuiLib::CControlUI* c) { return CellOf(c); })) {
    DuiLib::WindowImplBase::Notify(msg);
    return;
  }
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && msg.pSender) {
    OnSelectChanged(msg);
  } else if (msg.sType == DUI_MSGTYPE_MOUSEENTER) {
    if (CButtonLayoutUI* cell = CellOf(msg.pSender)) {
      CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(m_currentCategory);
      EffectItem item{};
      // The close button appears only over an effect whose file exists, so an entry that is not
      // downloaded offers nothing to delete.
      if (list && list->GetItemByName(cell->GetName().GetData(), item) && IsFile(item.effectPath))
        cell->ShowCloseButton(true);
    }
  } else if (msg.sType == DUI_MSGTYPE_MOUSELEAVE) {
    if (CButtonLayoutUI* cell = CellOf(msg.pSender)) cell->ShowCloseButton(false);
  }
  DuiLib::WindowImplBase::Notify(msg);
}

void CLiveEffectWnd::OnClick(DuiLib::TNotifyUI& msg) {
  DuiLib::CControlUI* sender = msg.pSender;
  if (!sender) return;
  if (CButtonLayoutUI* cell = CellOf(sender)) {
    const LPCTSTR type = sender->GetCustomAttribute(L"controltype");
    if (type && std::wstring(type) == L"closebutton") {
      const LPCTSTR keyName = cell->GetCustomAttribute(L"key_name");
      // The name is queued, not the cell, because a rebuild may replace the cell before the
      // message arrives. Each push has one posted message, and each message takes one name from
      // the front.
      m_deletesPending.push_back(keyName ? keyName : L"");
      // Deleted once this click is over: the list is rebuilt with new buttons, and the clicked one
      // must outlive its own notification.
      PostMessageW(m_hWnd, UWM_LIVE_EFFECT_DELETE_CLICKED, 0, 0);
      return;
    }
    const LPCTSTR keyName = cell->GetCustomAttribute(L"key_name");
    if (!keyName || !*keyName) return;
    EffectItem item{};
    if (CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(m_currentCategory))
      list->GetItemByName(keyName, item);
    // A missing file is queued for download in place of playing; the click is not remembered, so
    // the effect has to be clicked again later.
    if (!IsFile(item.effectPath)) {
      if (CEffectTools* helper = GetStoreHelper(m_currentCategory)) helper->QueueDownload(item);
      return;
    }
    const int index = ListIndex(m_currentCategory);
    DuiLib::CControlUI* cover = index < 0 ? nullptr : Control(kLists[index].coverControl);
    GetLiveEffectPlayer()->Play(m_currentCategory, cell, cover);
    return;
  }
  if (sender->GetName() == L"btn_open_store") PostToMaster(UWM_PANEL_EVENT, static_cast<WPARAM>(m_currentCategory));
}

// Relies on the cell that Notify recorded when the drag's mouse press came in.
bool CLiveEffectWnd::OnBeginDrag(DuiLib::CButtonUI* floatButton, RECT* screenRect) {
  return CDragAudioEffectManager::DressFloatButton(floatButton, screenRect, m_pressedCell, m_hWnd);
}

LRESULT CLiveEffectWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  // Only plain key presses are handled here; the base class deals with every other message.
  if (uMsg != kKeyDown) return DuiLib::WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
  const UINT key = static_cast<UINT>(wParam);
  // Enter, Alt and Space are marked as handled without any action, so they go no further.
  if (key == kReturn || key == kMenu || key == kSpace) {
    bHandled = true;
  } else if (key == kEscape) {
    bHandled = true;
    PostToMaster(UWM_HIDE_LIVE_EFFECT_BOARD, 0);
  } else if ((key >= '1' && key <= '9') ||
             (key >= static_cast<UINT>(VK_NUMPAD1) && key <= static_cast<UINT>(VK_NUMPAD9))) {
    bHandled = true;
    // The key code is passed on as it came, so the handler must accept both the digit row and the
    // number pad, whose codes differ.
    if (m_eventHandler) m_eventHandler->OnKey(key, lParam);
  }
  return 0;
}

LRESULT CLiveEffectWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) {
  // Messages stay unhandled unless a case says otherwise; WM_MOVE and WM_DESTROY rely on this, so
  // that the window's usual processing still follows.
  bHandled = FALSE;
  switch (uMsg) {
    case UWM_IMPORT_LIVE_AUDIO:
      ImportUserAudio();
      bHandled = TRUE;
      break;
    case UWM_LIVE_EFFECT_DELETE_CLICKED:
      // One name is taken per message, so two quick clicks lead to two separate deletions in click
      // order.
      if (!m_deletesPending.empty()) {
        const std::wstring name = m_deletesPending.front();
        m_deletesPending.pop_front();
        DeleteEffect(name);
      }
      bHandled = TRUE;
      break;
    case UWM_LIVE_EFFECT_HOTKEY_CHANGED:
      PostToMaster(UWM_PANEL_EVENT, static_cast<WPARAM>(m_currentCategory));
      bHandled = TRUE;
      break;
    case kSysKeyDown:
      // Alt+F4 is swallowed, so it does not close the panel.
      if (wParam == kF4) bHandled = TRUE;
      break;
    case WM_MOVE:
      if (m_eventHandler) m_eventHandler->OnPanelMoved();
      break;
    case WM_DESTROY:
      // The lists' buttons and covers go with the window: no countdown may step over them.
      StopStoreHelpers();
      for (const ListInfo& info : kLists) {
        if (DuiLib::CControlUI* cover = Control(info.coverControl)) GetLiveEffectPlayer()->ReleaseCoverControl(cover);
      }
      // Stops the cover only when its button lies in one of this window's lists; a countdown over
      // a hot-key board button goes on.
      if (CControlCover* cover = GetLiveEffectPlayer()->GetCover(); cover && CellOf(cover->GetReferenceButton()))
        cover->Stop();
      break;
    default:
      break;
  }
  return 0;
}
