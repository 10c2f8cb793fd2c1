/*
 * Shows a board of numbered keys that play effects by click or typed digit, and owns the effects
 * panel and the volume pop-up beside it. The hot-key list is the lasting state: BuildKeys makes
 * the cells from it, and clearing, swapping or assigning a key changes both the cell and the list
 * entry at its button_index. Controls lead to their cell through their tag, which CellOf checks
 * against the board. During a drag the manager calls OnBeginDrag, GetDropTarget and OnDrop, where
 * m_pressedCell tells a drag begun here from one begun in the panel.
 */
#include "effects/CLiveEffectHotKeyWnd.h"

#include <cstdio>
#include <string>

#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "duilib/CButtonUI.h"
#include "duilib/CContainerUI.h"
#include "effects/CDragAudioEffectManager.h"
#include "effects/CLiveEffectPlayer.h"
#include "effects/CLiveEffectWnd.h"
#include "kit/CButtonLayoutUI.h"
#include "kit/CMessageRoutes.h"
#include "kit/CVolumeSliderWnd.h"
#include "models/CEffectsDepository.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

namespace {
constexpr UINT kKeyDown = 0x0100;
constexpr UINT kReturn = 0x0D, kMenu = 0x12, kEscape = 0x1B, kSpace = 0x20;
constexpr DWORD kKeyTextColour = 0xFF8990D7;
const wchar_t kBlankText[] = L"（空白）";
constexpr int kPanelWidth = 320;
constexpr int kBoardAboveBottom = 300;
}  // namespace

CLiveEffectHotKeyWnd::~CLiveEffectHotKeyWnd() {
  // Comes first, so that no drag calls into the board while its members are going.
  CDragAudioEffectManager::GetInstance()->UnregisterCallBack(this);
  if (m_panel) {
    // The window has to be gone before its object is deleted; IsWindow passes over a handle that
    // is already destroyed.
    if (IsWindow(m_panel->GetHWND())) DestroyWindow(m_panel->GetHWND());
    delete m_panel;
  }
  // The cover may count down over one of the keys: it must not step over them once they are gone.
  GetLiveEffectPlayer()->GetCover()->Stop();
  GetLiveEffectPlayer()->ReleaseCoverControl(m_cover);
  if (m_volumeSlider && IsWindow(m_volumeSlider->GetHWND())) DestroyWindow(m_volumeSlider->GetHWND());
  delete m_volumeSlider;
}

void CLiveEffectHotKeyWnd::SetMasterWnd(HWND masterWnd) {
  m_hOwner = masterWnd;
  GetLiveEffectPlayer()->SetMasterWnd(masterWnd);
  if (m_panel) m_panel->SetMasterWnd(masterWnd);
}

void CLiveEffectHotKeyWnd::SetStreams(ISorvelStreams* streams) {
  m_streams = streams;
  GetLiveEffectPlayer()->SetStreams(streams);
  if (m_panel) m_panel->SetStreams(streams);
}

void CLiveEffectHotKeyWnd::InitEffectLists() {
  BuildKeys();
  if (m_panel) m_panel->InitEffectLists();
}

void CLiveEffectHotKeyWnd::OnStoreListUpdated(EffectCategory category) {
  if (m_panel) m_panel->OnStoreListUpdated(category);
}

// Picture numbers start at 1 and key indexes at 0, so callers pass index + 1. Kind "hot" with
// number 3 gives Skin/img/btn_audio_effect_hot_3.png under the module folder.
std::wstring CLiveEffectHotKeyWnd::KeyPicture(const wchar_t* kind, int number) {
  std::wstring folder;
  GetModuleFolderText(folder);
  if (!folder.empty() && folder.back() != L'/') folder += L'/';
  wchar_t name[64];
  // The skin folder's own spelling: file names here tell case apart.
  swprintf(name, 64, L"Skin/img/btn_audio_effect_%ls_%d.png", kind, number);
  return folder + name;
}

// The digit row and the keypad give the same index from 0: '1' and VK_NUMPAD1 give 0, '9' and
// VK_NUMPAD9 give 8. The digit 0 and other keys give -1.
int CLiveEffectHotKeyWnd::KeyIndex(UINT virtualKey) {
  if (virtualKey >= '1' && virtualKey <= '9') return static_cast<int>(virtualKey - '1');
  if (virtualKey >= static_cast<UINT>(VK_NUMPAD1) && virtualKey <= static_cast<UINT>(VK_NUMPAD9))
    return static_cast<int>(virtualKey - VK_NUMPAD1);
  return -1;
}

void CLiveEffectHotKeyWnd::InitWindow() {
  CLiveEffectWnd::AddScrollBarStyle(m_PaintManager);
  m_selectionOpen = Control(L"btn_selection_open");
  m_selectionClose = Control(L"btn_selection_close");
  m_keys = Control<DuiLib::CContainerUI>(L"titleLayoutCommonAudioLiveEffect");
  m_cover = Control(L"audioCommonEffectCover");
  m_audioClose = Control(L"btnLiveAudioClose");
  m_audioOpen = Control(L"btnLiveAudioOpen");

  // The panel registers its drag callback first, in its own InitWindow.
  m_panel = new CLiveEffectWnd;
  // The owner and the handler are set before Create, so they are in place when the panel's
  // InitWindow runs.
  m_panel->SetMasterWnd(m_hOwner);
  m_panel->SetEventHandler(this);
  if (m_panel->Create(m_hWnd)) {
    m_panel->ShowWindow(false);
    m_panel->SetBoardWnd(m_hWnd);
  } else {
    // A panel that could not be created leaves null, and the board goes on without it. This is why
    // the other methods check m_panel before using it.
    delete m_panel;
    m_panel = nullptr;
  }

  m_volumeSlider = new CVolumeSliderWnd;
  m_volumeSlider->SetEventHandler(this);
  m_volumeSlider->Create(m_hWnd);
  m_volumeSlider->ShowWindow(false);
  // Registered after the panel, so in each step of a drag the panel is asked first and the board
  // gets what the panel turned down.
  CDragAudioEffectManager::GetInstance()->RegisterCallBack(this);

  MediaVolumeSettings volumes{};
  CSettings::GetInstance()->GetMediaVolumes(&volumes);
  const bool muted = !volumes.isEnableLiveEffectVolume;
  // Reporting the muted level (0) must leave the stored volume as it is, whatever the skin shows
  // first.
  m_applyingSettings = true;
  m_volumeSlider->SetValue(volumes.liveEffectVolume);
  m_volumeSlider->SetMuted(muted);
  m_applyingSettings = false;
  // The open button shows while muted and the close button while not. OnVolumeChanged later reads
  // the muted state from this visibility.
  if (m_audioOpen) m_audioOpen->SetVisible(muted);
  if (m_audioClose) m_audioClose->SetVisible(!muted);

  BuildKeys();
}

// Runs from InitWindow and again from InitEffectLists. Each run drops the old cells and makes new
// ones from the list, so pointers to cells or their buttons must not be kept across it.
void CLiveEffectHotKeyWnd::BuildKeys() {
  CEffectsDepository* depository = CEffectsDepository::GetInstance();
  CEffectLoaderXML* list = depository->GetLoader(kCategoryLiveEffectHotKey);
  if (!list || !m_keys) return;
  // The keys go: a countdown over one of them ends with them.
  if (DuiLib::CControlUI* owner = GetLiveEffectPlayer()->GetCoverOwner()) {
    // The owner's tag is its cell. Only a cell found on this board stops the count; a countdown
    // over a button of the panel runs on.
    if (owner->GetTag() && m_keys->GetItemIndex(reinterpret_cast<DuiLib::CControlUI*>(owner->GetTag())) >= 0)
      GetLiveEffectPlayer()->GetCover()->Stop();
  }
  // It would otherwise point to a cell that RemoveAll takes away.
  m_pressedCell = nullptr;
  m_keys->RemoveAll();
  // An empty list is filled with the first entries of the common effects, at most kKeyCount of
  // them, so the board does not start out blank when there are common effects to offer.
  if (list->GetCount() == 0) {
    if (CEffectLoaderXML* common = depository->GetLoader(kCategoryCommon)) {
      for (int i = 0; i < kKeyCount && i < common->GetCount(); ++i) {
        EffectItem item{};
        if (common->GetItemByIndex(i, item)) list->AddItem(item);
      }
    }
  }
  // Every key has its position in the list (an empty entry where none was), so a later change is
  // saved at its own position and stays on its key after a restart.
  const EffectItem empty{};
  for (int i = 0; i < kKeyCount; ++i) {
    EffectItem held{};
    if (!list->GetItemByIndex(i, held)) list->SetItem(i, L"", empty);
  }
  for (int i = 0; i < kKeyCount; ++i) {
    EffectItem item{};
    list->GetItemByIndex(i, item);
    auto* cell = new CButtonLayoutUI(78, 58, L"0,2,10,5");
    // button_index is the key's position in the list and stays with the cell; key_name belongs to
    // the effect and moves with it in a swap.
    cell->AddCustomAttribute(L"button_index", std::to_wstring(i).c_str());
    cell->AddCustomAttribute(L"key_name", item.name);
    cell->CreateButton(m_hWnd, i + 1);
    cell->SetName(item.name);
    // A key has one of three looks: the blank text without a name, the thumbnail with a numbered
    // badge for a zip effect, or the show name as text for other effects.
    if (!item.name[0]) {
      cell->SetText(kBlankText);
    } else if (CLiveEffectPlayer::IsZipFile(item.effectPath)) {
      cell->SetNormalImage(item.thumbnailPath);
      cell->SetHotImage(item.thumbnailPath);
      cell->SetForeImage(KeyPicture(L"normal_air", i + 1).c_str());
      cell->SetText(L"");
      cell->SetToolTip(item.showName);
    } else {
      cell->SetText(item.showName);
    }
    cell->SetElementTextColor(kKeyTextColour);
    cell->SetElementFont(1);
    m_keys->Add(cell);
  }
}

// The cast holds because BuildKeys empties m_keys and then adds nothing but CButtonLayoutUI. An
// index outside the board, or a board without its container, gives null.
CButtonLayoutUI* CLiveEffectHotKeyWnd::GetKey(int index) const {
  if (!m_keys || index < 0 || index >= m_keys->GetCount()) return nullptr;
  return static_cast<CButtonLayoutUI*>(m_keys->GetItemAt(index));
}

void CLiveEffectHotKeyWnd::FireKey(int index) {
  if (CButtonLayoutUI* cell = GetKey(index)) GetLiveEffectPlayer()->Play(kCategoryLiveEffectHotKey, cell, m_cover);
}

// The tag is only compared with the board's cells and not followed, so a control of another
// window, or one whose tag means something else, gives null and does no harm.
CButtonLayoutUI* CLiveEffectHotKeyWnd::CellOf(DuiLib::CControlUI* control) const {
  if (!control || !m_keys || !control->GetTag()) return nullptr;
  auto* cell = reinterpret_cast<DuiLib::CControlUI*>(control->GetTag());
  for (int i = 0; i < m_keys->GetCount(); ++i)
    if (m_keys->GetItemAt(i) == cell) return static_cast<CButtonLayoutUI*>(cell);
  return nullptr;
}

// Blanks the key's look and its list entry and saves the list at once. The entry is overwritten
// with an empty one and not removed, so the keys behind it keep their positions.
void CLiveEffectHotKeyWnd::ClearKey(CButtonLayoutUI* cell) {
  if (!cell) return;
  cell->SetText(kBlankText);
  cell->RemoveCustomAttribute(L"key_name");
  const LPCTSTR indexText = cell->GetCustomAttribute(L"button_index");
  const int index = indexText ? static_cast<int>(wcstol(indexText, nullptr, 10)) : 0;
  cell->SetNormalImage(KeyPicture(L"normal", index + 1).c_str());
  cell->SetHotImage(KeyPicture(L"hot", index + 1).c_str());
  cell->SetForeImage(L"");
  if (CEffectLoaderXML* list = CEffectsDepository::GetInstance()->GetLoader(kCategoryLiveEffectHotKey)) {
    list->SetItem(index, L"", EffectItem{});
    CEffectsDepository::GetInstance()->SaveList(kCategoryLiveEffectHotKey);
  }
}

void CLiveEffectHotKeyWnd::OnEffectDeleted(const wchar_t* effectName) {
  if (!effectName || !m_keys) return;
  // AssignFromPanel stores a dropped effect under its name plus "_common", so deleting "rain"
  // clears the keys named "rain_common". The loop runs to the end because one effect may sit on
  // several keys.
  const std::wstring assigned = std::wstring(effectName) + L"_common";
  for (int i = 0; i < m_keys->GetCount(); ++i) {
    auto* cell = static_cast<CButtonLayoutUI*>(m_keys->GetItemAt(i));
    const LPCTSTR name = cell->GetCustomAttribute(L"key_name");
    if (name && assigned == name) ClearKey(cell);
  }
}

void CLiveEffectHotKeyWnd::OnKey(UINT virtualKey, LPARAM) {
  const int index = KeyIndex(virtualKey);
  if (index >= 0) FireKey(index);
}

void CLiveEffectHotKeyWnd::HideCover() {
  if (m_cover) m_cover->SetVisible(false);
}

void CLiveEffectHotKeyWnd::OnPanelMoved() {
  if (!m_panel) return;
  RECT panel{};
  GetWindowRect(m_panel->GetHWND(), &panel);
  // A panel with its left edge at 100 puts the board at 420. ShowPanel uses the same distance the
  // other way, so when the board's WM_MOVE places the panel in turn, it asks for 100 again and the
  // two windows come to rest.
  SetWindowPos(m_hWnd, HWND_TOPMOST, panel.left + kPanelWidth, panel.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

void CLiveEffectHotKeyWnd::OnVolumeChanged(int value) {
  GetLiveEffectPlayer()->SetVolume(value);
  // While InitWindow applies the settings the buttons do not yet show the stored state, so a value
  // of 0 itself counts as muted. Afterwards the visible open button decides.
  const bool muted = m_applyingSettings ? value == 0 : (m_audioOpen && m_audioOpen->IsVisible());
  // Muting at a stored volume of 60 reports 0, and the 60 stays in the settings. A 0 reported
  // while not muted is stored like other values.
  if (value == 0 && muted) return;
  MediaVolumeSettings volumes{};
  CSettings::GetInstance()->GetMediaVolumes(&volumes);
  volumes.liveEffectVolume = value;
  CSettings::GetInstance()->SetMediaVolumes(&volumes);
}

void CLiveEffectHotKeyWnd::ShowBoard(bool show) {
  if (!show) {
    // Hides the panel but leaves its two selection buttons alone, so the next ShowBoard(true) can
    // tell from them that the panel was open.
    ShowPanel(false);
    if (m_volumeSlider) m_volumeSlider->ShowWindow(false);
    ShowWindow(false);
    return;
  }
  ShowWindow(true);
  RECT r{};
  if (m_videoWnd) GetWindowRect(m_videoWnd, &r);
  const bool panelOpen = m_selectionClose && m_selectionClose->IsVisible();
  // The panel is shown before the board moves: the WM_MOVE that follows then finds it visible and
  // takes it along to the board's new place.
  if (panelOpen) ShowPanel(true);
  // An open panel needs room between the video and the board. With the video's right edge at 800
  // the board goes to 1120 and the panel, 320 further left, starts at 800.
  const int x = panelOpen ? r.right + kPanelWidth : r.right;
  SetWindowPos(m_hWnd, HWND_TOPMOST, x, r.bottom - kBoardAboveBottom, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

void CLiveEffectHotKeyWnd::ShowPanel(bool show) {
  if (!m_panel) return;
  if (!show) {
    m_panel->ShowWindow(false);
    return;
  }
  RECT board{};
  GetWindowRect(m_hWnd, &board);
  // Places and shows in one call, so showing a panel that is already visible just lines it up with
  // the board again.
  SetWindowPos(m_panel->GetHWND(), HWND_TOPMOST, board.left - kPanelWidth, board.top, 0, 0,
               SWP_NOSIZE | SWP_SHOWWINDOW);
}

void CLiveEffectHotKeyWnd::PlaceVolumeSlider() {
  if (!m_volumeSlider) return;
  // Shows the slider at whichever of the two volume buttons is visible at the moment.
  DuiLib::CControlUI* button = m_audioOpen && m_audioOpen->IsVisible() ? m_audioOpen : m_audioClose;
  if (!button) return;
  POINT corner{button->GetPos().left, button->GetPos().top};
  ClientToScreen(m_hWnd, &corner);
  // The slider opens above the button and a little to its left: a button corner at 500, 400 on the
  // screen puts it at 492, 306.
  SetWindowPos(m_volumeSlider->GetHWND(), HWND_TOPMOST, corner.x - 8, corner.y - 94, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
}

void CLiveEffectHotKeyWnd::Notify(DuiLib::TNotifyUI& msg) {
  // m_pressedCell goes in by reference, so the shared handling can keep the pressed cell here for
  // OnBeginDrag and OnDrop. A message it takes skips the hover handling but still reaches the base
  // class.
  if (CDragAudioEffectManager::HandleSourceNotify(msg, m_pressedCell,
                                                  [this](DuiLib::CControlUI* c) { return CellOf(c); })) {
    DuiLib::WindowImplBase::Notify(msg);
    return;
  }
  const bool volumeButton = msg.pSender && (msg.pSender == m_audioOpen || msg.pSender == m_audioClose);
  if (msg.sType == DUI_MSGTYPE_MOUSEENTER) {
    if (volumeButton) {
      PlaceVolumeSlider();
    } else if (CButtonLayoutUI* cell = CellOf(msg.pSender)) {
      const LPCTSTR name = cell->GetCustomAttribute(L"key_name");
      if (name) cell->ShowCloseButton(true);
    }
  } else if (msg.sType == DUI_MSGTYPE_MOUSELEAVE) {
    if (volumeButton && m_volumeSlider) {
      POINT pt{};
      GetCursorPos(&pt);
      // GetPos gives client coordinates, so the cursor has to be converted before the two are
      // compared.
      ScreenToClient(m_hWnd, &pt);
      const RECT b = msg.pSender->GetPos();
      // Leaving upwards goes to the slider above the button.
      const bool upwards = pt.y < b.top && pt.x >= b.left && pt.x < b.right;
      if (!upwards) m_volumeSlider->ShowWindow(false);
    } else if (CButtonLayoutUI* cell = CellOf(msg.pSender)) {
      cell->ShowCloseButton(false);
    }
  }
  DuiLib::WindowImplBase::Notify(msg);
}

void CLiveEffectHotKeyWnd::OnClick(DuiLib::TNotifyUI& msg) {
  DuiLib::CControlUI* sender = msg.pSender;
  if (!sender) return;
  const std::wstring name = sender->GetName().GetData();
  if (name == L"btn_selection_close") {
    ShowPanel(false);
    // The two buttons also record whether the panel is open, which ShowBoard reads, so they have
    // to switch together with it.
    m_selectionClose->SetVisible(false);
    m_selectionOpen->SetVisible(true);
  } else if (name == L"btn_selection_open") {
    ShowPanel(true);
    m_selectionClose->SetVisible(true);
    m_selectionOpen->SetVisible(false);
  } else if (name == L"closebtn") {
    ShowBoard(false);
  } else if (name == L"btnLiveAudioClose" || name == L"btnLiveAudioOpen") {
    // The close button is the one shown while the sound is on, so a click on it mutes and a click
    // on the other unmutes.
    SetMuted(name == L"btnLiveAudioClose");
  } else if (CButtonLayoutUI* cell = CellOf(sender)) {
    // The key's button and the small close button on it both lead to the same cell, so the
    // controltype attribute tells which of them was clicked.
    const LPCTSTR type = sender->GetCustomAttribute(L"controltype");
    if (type && std::wstring(type) == L"closebutton") {
      ClearKey(cell);
    } else {
      GetLiveEffectPlayer()->Play(kCategoryLiveEffectHotKey, cell, m_cover);
    }
  }
}

void CLiveEffectHotKeyWnd::SetMuted(bool muted) {
  // The buttons switch before the slider is told. Its report comes back through OnVolumeChanged,
  // which takes the muted state from m_audioOpen; in the other order the reported 0 would be
  // stored as the volume.
  m_audioClose->SetVisible(!muted);
  m_audioOpen->SetVisible(muted);
  // The pop-up keeps its value while it shows 0, and reports what it shows.
  m_volumeSlider->SetMuted(muted);
  // Read only after the slider has reported, so that a volume stored by OnVolumeChanged is not
  // overwritten with an older copy.
  MediaVolumeSettings volumes{};
  CSettings::GetInstance()->GetMediaVolumes(&volumes);
  volumes.isEnableLiveEffectVolume = !muted;
  CSettings::GetInstance()->SetMediaVolumes(&volumes);
}

LRESULT CLiveEffectHotKeyWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) {
  if (uMsg != kKeyDown) return DuiLib::WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
  OutputDebugStringA("wm_keydown\n");
  const UINT key = static_cast<UINT>(wParam);
  const int index = KeyIndex(key);
  if (index >= 0) {
    FireKey(index);
    bHandled = true;
  } else if (key == kReturn || key == kMenu || key == kEscape || key == kSpace) {
    // Enter, Alt, Escape and Space are marked as handled without doing anything, so they go no
    // further.
    bHandled = true;
  }
  return 0;
}

LRESULT CLiveEffectHotKeyWnd::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  if (uMsg == WM_DESTROY) {
    // The keys and the cover go with the window.
    GetLiveEffectPlayer()->ReleaseCoverControl(m_cover);
  } else if (uMsg == WM_MOVE) {
    // The slider is hidden and not moved along; the next time the pointer enters a volume button,
    // PlaceVolumeSlider positions it afresh.
    if (m_volumeSlider) m_volumeSlider->ShowWindow(false);
    // Passing the present visibility moves a visible panel along with the board and leaves a
    // hidden one hidden.
    if (m_panel) ShowPanel(IsWindowVisible(m_panel->GetHWND()));
  }
  return 0;
}

bool CLiveEffectHotKeyWnd::CursorInside() const {
  POINT cursor{};
  GetCursorPos(&cursor);
  RECT area{};
  // The right and bottom edges lie outside, as usual for a RECT: a window from 0 to 300 contains
  // 299 but not 300.
  return GetWindowRect(m_hWnd, &area) && cursor.x >= area.left && cursor.x < area.right && cursor.y >= area.top &&
         cursor.y < area.bottom;
}

bool CLiveEffectHotKeyWnd::OnBeginDrag(DuiLib::CButtonUI* floatButton, RECT* screenRect) {
  // Without a pressed cell, as when the press was in another window, this gives false and the drag
  // is left to that window.
  return CDragAudioEffectManager::DressFloatButton(floatButton, screenRect, m_pressedCell, m_hWnd);
}

DuiLib::CControlUI* CLiveEffectHotKeyWnd::GetDropTarget(const POINT* screenPoint) {
  if (!screenPoint || !m_keys || !CursorInside()) return nullptr;
  POINT pt = *screenPoint;
  ScreenToClient(m_hWnd, &pt);
  for (int i = 0; i < m_keys->GetCount(); ++i) {
    auto* cell = static_cast<CButtonLayoutUI*>(m_keys->GetItemAt(i));
    DuiLib::CControlUI* button = cell->GetButton();
    if (!cell->IsVisible() || !button) continue;
    // The button's rectangle counts and not the cell's, so the space that a cell leaves around its
    // button takes no drop.
    const RECT r = button->GetPos();
    if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return button;
  }
  return nullptr;
}

bool CLiveEffectHotKeyWnd::OnDrop(DuiLib::CControlUI* source, DuiLib::CControlUI* target) {
  if (!source || !target || !source->GetTag() || !CursorInside()) return false;
  auto* sourceCell = dynamic_cast<CButtonLayoutUI*>(reinterpret_cast<DuiLib::CControlUI*>(source->GetTag()));
  // A source that is not the cell pressed here comes from the panel and is copied onto the key.
  // One that was pressed here changes places with the target.
  if (!m_pressedCell || sourceCell != m_pressedCell) return AssignFromPanel(sourceCell, CellOf(target));
  if (target == m_pressedCell->GetButton()) return false;
  CButtonLayoutUI* targetCell = CellOf(target);
  if (!targetCell) return false;
  SwapKeys(m_pressedCell, targetCell);
  return true;
}

// Exchanges names, looks and list entries, and moves a running countdown along. button_index is
// not exchanged: it names the place on the board, while everything else belongs to the effect.
void CLiveEffectHotKeyWnd::SwapKeys(CButtonLayoutUI* source, CButtonLayoutUI* target) {
  DuiLib::CButtonUI* s = source->GetButton();
  DuiLib::CButtonUI* t = target->GetButton();
  const int sourceIndex = static_cast<int>(wcstol(source->GetCustomAttribute(L"button_index"), nullptr, 10));
  const int targetIndex = static_cast<int>(wcstol(target->GetCustomAttribute(L"button_index"), nullptr, 10));

  // The key names, an absent one included.
  const std::wstring sourceName = source->GetCustomAttribute(L"key_name");
  const std::wstring targetName = target->GetCustomAttribute(L"key_name");
  // A blank key's name is empty or absent alike.
  auto setName = [](CButtonLayoutUI* cell, const std::wstring& name) {
    if (name.empty())
      cell->RemoveCustomAttribute(L"key_name");
    else
      cell->AddCustomAttribute(L"key_name", name.c_str());
  };
  setName(source, targetName);
  setName(target, sourceName);

  // A foreground picture marks an animation, since sounds are given none. These flags and the
  // texts and pictures below are all copied before the first change, which would overwrite what
  // the other key still needs.
  const bool sourceAnimation = !s->GetForeImage().IsEmpty();
  const bool targetAnimation = !t->GetForeImage().IsEmpty();
  const std::wstring sText = s->GetText().GetData(), tText = t->GetText().GetData();
  const std::wstring sTip = s->GetToolTip().GetData(), tTip = t->GetToolTip().GetData();
  const std::wstring sNormal = s->GetNormalImage().GetData(), tNormal = t->GetNormalImage().GetData();
  const std::wstring sHot = s->GetHotImage().GetData(), tHot = t->GetHotImage().GetData();
  // A key takes a sound's look: its text on the key pictures of its own number.
  auto soundLook = [](DuiLib::CButtonUI* key, int index, const std::wstring& text) {
    key->SetText(text.c_str());
    key->SetNormalImage(KeyPicture(L"normal", index + 1).c_str());
    key->SetHotImage(KeyPicture(L"hot", index + 1).c_str());
    key->SetForeImage(L"");
  };
  // ... or an animation's: its thumbnail with the badge of its own number.
  auto animationLook = [](DuiLib::CButtonUI* key, int index, const std::wstring& tip, const std::wstring& normal,
                          const std::wstring& hot) {
    key->SetToolTip(tip.c_str());
    key->SetNormalImage(normal.c_str());
    key->SetHotImage(hot.c_str());
    key->SetText(L"");
    key->SetForeImage(KeyPicture(L"normal_air", index + 1).c_str());
  };
  // Thumbnails and texts move, numbered pictures stay. Swapping an animation on key 2 with a sound
  // on key 5 gives key 5 the thumbnail with badge 5, and key 2 the sound's text on the pictures of
  // number 2.
  if (sourceAnimation && targetAnimation) {
    animationLook(s, sourceIndex, tTip, tNormal, tHot);
    animationLook(t, targetIndex, sTip, sNormal, sHot);
  } else if (targetAnimation) {
    soundLook(t, targetIndex, sText);
    animationLook(s, sourceIndex, tTip, tNormal, tHot);
  } else if (sourceAnimation) {
    soundLook(s, sourceIndex, tText);
    animationLook(t, targetIndex, sTip, sNormal, sHot);
  } else {
    // Neither key is an animation; a blank key counts as a sound here. Their pictures belong to
    // the key's number, so only the texts change places.
    s->SetText(tText.c_str());
    t->SetText(sText.c_str());
  }

  // The list positions follow the keys. Blank keys all hold the empty name, so the exchange goes by
  // position, not by name.
  CEffectsDepository* depository = CEffectsDepository::GetInstance();
  if (CEffectLoaderXML* list = depository->GetLoader(kCategoryLiveEffectHotKey)) {
    // Both entries are copied out before either position is written; otherwise the second SetItem
    // would put back what the first had just stored.
    EffectItem sourceItem{}, targetItem{};
    list->GetItemByIndex(sourceIndex, sourceItem);
    list->GetItemByIndex(targetIndex, targetItem);
    list->SetItem(sourceIndex, targetItem.name, targetItem);
    list->SetItem(targetIndex, sourceItem.name, sourceItem);
    depository->SaveList(kCategoryLiveEffectHotKey);
  }

  // A countdown follows its sound to the other key.
  CControlCover* cover = GetLiveEffectPlayer()->GetCover();
  DuiLib::CControlUI* owner = cover->GetReferenceButton();
  if (owner == s)
    cover->SetReferenceButton(t);
  else if (owner == t)
    cover->SetReferenceButton(s);
}

// Copies an effect of the panel onto a key. The effect's own list is only read, so it stays in the
// panel and can be put on further keys.
bool CLiveEffectHotKeyWnd::AssignFromPanel(CButtonLayoutUI* panelCell, CButtonLayoutUI* key) {
  if (!panelCell || !key || !panelCell->GetButton() || !key->GetButton()) return false;
  const std::wstring effectName = panelCell->GetCustomAttribute(L"key_name");
  const std::wstring newName = effectName + L"_common";
  const std::wstring held = key->GetCustomAttribute(L"key_name");
  if (!held.empty() && held == newName) return true;
  // The panel cell carries its category as a decimal number. It decides the look of the key and
  // the list in which the effect is looked up.
  const EffectCategory category =
      static_cast<EffectCategory>(wcstol(panelCell->GetCustomAttribute(L"EffectCategory"), nullptr, 10));
  const int index = static_cast<int>(wcstol(key->GetCustomAttribute(L"button_index"), nullptr, 10));
  DuiLib::CButtonUI* from = panelCell->GetButton();
  DuiLib::CButtonUI* to = key->GetButton();
  if (category == kCategoryAiranimation) {
    to->SetText(L" ");
    to->SetToolTip(from->GetToolTip());
    to->SetNormalImage(from->GetNormalImage());
    to->SetHotImage(from->GetHotImage());
    to->SetForeImage(KeyPicture(L"normal_air", index + 1).c_str());
  } else {
    // A badge left from an earlier animation has to go: SwapKeys would take the sound for an
    // animation because of it.
    to->SetForeImage(L"");
    to->SetText(from->GetText());
    to->SetNormalImage(KeyPicture(L"normal", index + 1).c_str());
    to->SetHotImage(KeyPicture(L"hot", index + 1).c_str());
  }
  CEffectsDepository* depository = CEffectsDepository::GetInstance();
  CEffectLoaderXML* source = depository->GetLoader(category);
  CEffectLoaderXML* keys = depository->GetLoader(kCategoryLiveEffectHotKey);
  EffectItem entry{};
  if (source && keys && source->GetItemByName(effectName, entry)) {
    // The copy is stored under its key name, so a restart still knows where it came from.
    wcsncpy(entry.name, newName.c_str(), MAX_PATH - 1);
    // wcsncpy writes no terminator when the name fills the space it is given, so the last
    // character is set by hand.
    entry.name[MAX_PATH - 1] = L'\0';
    keys->SetItem(index, newName.c_str(), entry);
  }
  key->AddCustomAttribute(L"key_name", newName.c_str());
  depository->SaveList(kCategoryLiveEffectHotKey);
  return false;
}

void CLiveEffectHotKeyWnd::AddRoutes(CMessageRoutes& routes) {
  // Takes the same path as a click on closebtn: the panel and the slider are hidden too, and the
  // panel's open state is kept for the next showing.
  routes.AddMessage(UWM_HIDE_LIVE_EFFECT_BOARD, this, [this](WPARAM, LPARAM) { ShowBoard(false); });
}
