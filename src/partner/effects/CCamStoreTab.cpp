/*
 * Builds cells for the items of an effect list, keeps downloaded and undownloaded ones apart and
 * routes mouse messages to the derived page. DoInit loads the skin and registers for
 * notifications, then InitStore fills the list and starts the two worker threads of the tools
 * object. Cells are tied to items by name, and controls to cells by a pointer in their tag, which
 * is checked against the list before it is used. Deletion takes two steps: a click on the delete
 * button marks a candidate, and DeleteChosenItem acts on it later.
 */
#include "effects/CCamStoreTab.h"

#include <algorithm>
#include <climits>
#include <cwchar>

#include "core/ShellUtilities.h"
#include "duilib/CDialogBuilder.h"
#include "effects/EffectPageTools.h"
#include "kit/COptionLayoutUI.h"
#include "models/CEffectEventHandler.h"
#include "models/CEffectLoaderXML.h"
#include "models/CEffectTools.h"
#include "models/CEffectsDepository.h"
#include "models/EffectPackages.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

using namespace DuiLib;

CCamStoreTab::CCamStoreTab(CPaintManagerUI* manager, const Look& look) : m_manager(manager), m_look(look) {}

CCamStoreTab::~CCamStoreTab() {
  StopTools();
  if (m_manager && m_notifierAdded) m_manager->RemoveNotifier(this);
}

// Both threads are stopped before the object they belong to is deleted. The pointer is cleared, so
// InitStore and the destructor can each call this, also when nothing was started.
void CCamStoreTab::StopTools() {
  if (!m_tools) return;
  m_tools->StopThumbnailThread();
  m_tools->StopDownloadThread();
  delete m_tools;
  m_tools = nullptr;
}

void CCamStoreTab::DoInit() {
  CDialogBuilder builder;
  CControlUI* root = builder.Create(m_look.skin, nullptr, this, m_manager);
  if (!root) {
    RemoveAll();
    return;
  }
  root->SetFixedHeight(380);
  root->SetFixedWidth(440);
  Add(root);
  // The flag keeps a second DoInit from registering twice and tells the destructor whether there
  // is anything to remove.
  if (m_manager && !m_notifierAdded) m_notifierAdded = m_manager->AddNotifier(this);
  m_list = FindControlAs<CContainerUI>(m_manager, this, m_look.listControl);
  InitStore();
}

void CCamStoreTab::InitStore() {
  std::wstring folder;
  GetModuleFolderText(folder);
  m_defaultCover = folder + L"Skin/img/store_effect_bk.png";
  m_noDownloadMark = folder + L"Skin/img/store_no_download.png";
  m_loader = CEffectsDepository::GetInstance()->GetLoader(m_look.category);
  // Cells made anew: a deletion candidate of the old ones is gone with them.
  m_candidate = nullptr;
  BuildCells();
  StopTools();
  wchar_t localList[MAX_PATH] = {};
  CEffectLoaderXML::GetListFilePath(m_look.category, localList);
  const std::wstring remote = std::wstring(L"/qnv2/lensfeed/EffectList/") + m_look.listName + L".json";
  // The tools take the master window's handle here, so SetMasterWnd has to come before InitStore
  // to reach them.
  m_tools = new CEffectTools(m_master, m_manager, m_look.listControl, m_look.listName, remote.c_str(), localList,
                             m_look.category);
  // Uses both the cells and the new tools, so it can run neither before BuildCells nor before the
  // tools are made.
  MarkUndownloadedItems();
  m_tools->StartThumbnailThread();
  m_tools->StartDownloadThread();
}

void CCamStoreTab::BuildCells() {
  if (!m_list || !m_loader) return;
  m_list->RemoveAll();
  EffectItem item{};
  for (int i = 0; i < m_loader->GetCount(); ++i) {
    if (m_loader->GetItemByIndex(i, item)) AddCell(item);
  }
}

void CCamStoreTab::AddCell(const EffectItem& item) {
  auto* cell = new COptionLayoutUI(m_look.cellWidth, m_look.cellHeight);
  cell->BuildElement();
  cell->SetElementHeight(m_look.optionHeight);
  cell->SetUserData(m_look.userData);
  cell->SetName(item.name);
  // Without coverFallback the thumbnail path is set even when no such file exists yet.
  const bool thumbnail = !m_look.coverFallback || EffectFileExists(item.thumbnailPath);
  cell->SetElementBkImage(thumbnail ? item.thumbnailPath : m_defaultCover.c_str());
  cell->SetElementBkColor(0xFF393939);
  cell->SetText(item.showName);
  cell->SetElementTextColor(0xFF626160);
  m_list->Add(cell);
}

void CCamStoreTab::AddUpdatedItems() {
  if (!m_list || !m_loader || !m_tools) return;
  EffectItem item{};
  for (int i = 0; i < m_loader->GetCount(); ++i) {
    if (!m_loader->GetItemByIndex(i, item) || FindCell(item.name)) continue;
    AddCell(item);
    if (EffectFileExists(item.effectPath)) {
      // AddCell put the new cell at the end, where undownloaded cells belong; a downloaded one has
      // to move up among its kind.
      CEffectTools::PlaceItemCell(m_manager, m_look.listControl, item.name, m_tools->GetDownloadedInsertPos(item), 0);
    } else {
      m_tools->SetItemForeImage(item.name, m_noDownloadMark.c_str());
    }
  }
  // A new pass over the list: it fetches only the covers still missing.
  m_tools->StopThumbnailThread();
  m_tools->StartThumbnailThread();
}

void CCamStoreTab::MarkUndownloadedItems() {
  if (!m_loader || !m_tools || !m_manager) return;
  EffectItem item{};
  for (int i = 0; i < m_loader->GetCount(); ++i) {
    if (!m_loader->GetItemByIndex(i, item) || EffectFileExists(item.effectPath)) continue;
    // Moving each undownloaded cell to the end in list order keeps both groups in order: A, B, C,
    // D with B and D missing becomes A, C, B, D.
    CEffectTools::PlaceItemCell(m_manager, m_look.listControl, item.name, -1, 0);
    m_tools->SetItemForeImage(item.name, m_noDownloadMark.c_str());
  }
}

COptionLayoutUI* CCamStoreTab::FindCell(const std::wstring& name) const {
  if (!m_list || !m_manager || name.empty()) return nullptr;
  return dynamic_cast<COptionLayoutUI*>(m_manager->FindSubControlByName(m_list, name.c_str()));
}

void CCamStoreTab::Notify(TNotifyUI& msg) {
  if (!IsVisible()) return;
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0)
    OnClick(msg);
  else if (msg.sType.CompareNoCase(DUI_MSGTYPE_MOUSEENTER) == 0)
    OnMouseEnter(msg);
  else if (msg.sType.CompareNoCase(DUI_MSGTYPE_MOUSELEAVE) == 0)
    OnMouseLeave(msg);
}

void CCamStoreTab::OnClick(TNotifyUI& msg) {
  if (!msg.pSender || !msg.pSender->GetTag()) return;
  auto* cell = reinterpret_cast<COptionLayoutUI*>(msg.pSender->GetTag());
  // Only cells of this page's list: other pages' cells carry tags too.
  if (!m_list || m_list->GetItemIndex(cell) < 0) return;
  const wchar_t* type = msg.pSender->GetCustomAttribute(L"controltype");
  if (type && std::wcscmp(type, L"closebutton") == 0) {
    m_candidate = cell;
    // Posted, not sent: the click returns before the question is asked, and the cell waits in
    // m_candidate until DeleteChosenItem.
    if (m_master) PostMessageW(m_master, UWM_ASK_DELETE_EFFECT, static_cast<WPARAM>(m_look.category), 0);
    return;
  }
  OnSelChanged(msg);
}

COptionLayoutUI* CCamStoreTab::ClickedCell(TNotifyUI& msg) const {
  if (!msg.pSender || !msg.pSender->GetTag() || !m_list) return nullptr;
  auto* cell = reinterpret_cast<COptionLayoutUI*>(msg.pSender->GetTag());
  // The list is searched by pointer first, so the user data is read only from a cell known to be
  // in this list.
  if (m_list->GetItemIndex(cell) < 0 || cell->GetUserData() != m_look.userData) return nullptr;
  return cell;
}

void CCamStoreTab::OnMouseEnter(TNotifyUI& msg) {
  if (!msg.pSender || !msg.pSender->GetTag() || !m_loader || !m_list) return;
  auto* cell = reinterpret_cast<COptionLayoutUI*>(msg.pSender->GetTag());
  if (m_list->GetItemIndex(cell) < 0) return;
  EffectItem item{};
  m_loader->GetItemByName(cell->GetName(), item);
  if (EffectFileExists(item.effectPath)) cell->ShowCloseButton(true);
}

void CCamStoreTab::OnMouseLeave(TNotifyUI& msg) {
  if (!msg.pSender || !msg.pSender->GetTag() || !m_list) return;
  auto* cell = reinterpret_cast<COptionLayoutUI*>(msg.pSender->GetTag());
  if (m_list->GetItemIndex(cell) < 0) return;
  cell->ShowCloseButton(false);
  // Clears a tip that a click may have set, such as the scene page's kGameLayoutTip.
  if (m_look.clearTooltipOnLeave && cell->GetUserData() == m_look.userData) cell->SetToolTip(L"");
}

void CCamStoreTab::QueueDownload(const EffectItem& item) {
  if (m_tools) m_tools->QueueDownload(item);
}

MyEffectEntry CCamStoreTab::EntryOf(const EffectItem& item) const {
  return MyEffectEntry{m_look.category, -1, item.showName, item.name};
}

// The FlashInfo is allocated here and passes to the caller, who frees it with
// FreeFlashPackageConfig.
FlashPackageConfig CCamStoreTab::MakeElement(const EffectItem& item, RECT movingRect) {
  FlashPackageConfig config{};
  config.flash = new FlashInfo();
  std::wcsncpy(config.flash->file, item.effectPath, 259);
  config.flash->is_cyclically_playing = true;
  config.flash->moving_info.moving_rect = movingRect;
  return config;
}

void CCamStoreTab::DeleteChosenItem() {
  if (!m_candidate || !m_tools) return;
  std::wstring name;
  EffectItem item{};
  if (m_handler) {
    name = m_candidate->GetName();
    const MyEffectEntry entry{m_look.category, -1, L"", name};
    m_handler->OnRemoveMyEffect(&entry);
    if (m_loader) m_loader->GetItemByName(name, item);
  }
  if (m_list && m_loader) {
    // With auto-destroy off, Remove only detaches the cell, so it can be put back; switching it on
    // again at once keeps later removals from leaking cells.
    m_list->SetAutoDestroy(false);
    m_list->Remove(m_candidate);
    m_list->SetAutoDestroy(true);
    const int n = m_loader->FindIndex(name.c_str());
    bool inserted = false;
    if (m_list->GetCount() > 0) {
      EffectItem last{};
      m_loader->GetItemByName(m_list->GetItemAt(m_list->GetCount() - 1)->GetName(), last);
      // Undownloaded cells stand last, so a downloaded last cell means there are none and the
      // candidate simply goes to the end.
      if (!EffectFileExists(last.effectPath)) {
        const int p = FindReinsertPosition(n);
        if (p >= 0) inserted = m_list->AddAt(m_candidate, p);
      }
    }
    if (!inserted) m_list->Add(m_candidate);
  }
  if (EffectFileExists(item.effectPath)) {
    // Only where the store puts its packages; a list entry naming any other file deletes nothing.
    DeleteEffectPackage(item, m_look.category);
  } else {
    OutputDebugStringA("effect\xE6\x96\x87\xE4\xBB\xB6\xE4\xB8\x8D\xE5\xAD\x98\xE5\x9C\xA8\n");
  }
  m_candidate->SetForeImage(m_noDownloadMark.c_str());
}

// Finds the first undownloaded item after n in the list and returns its cell's position, so the
// candidate lands just before it. With items 2, 5 and 7 undownloaded, n = 4 gives the cell of item
// 5; n = 8 gives -1, and the caller appends.
int CCamStoreTab::FindReinsertPosition(int n) const {
  if (!m_loader || m_loader->GetCount() == 0 || !m_list) return -1;
  int lowest = INT_MAX;
  EffectItem item{};
  for (int i = n + 1; i < m_loader->GetCount(); ++i) {
    if (m_loader->GetItemByIndex(i, item) && !EffectFileExists(item.effectPath)) lowest = std::min(lowest, i);
  }
  if (lowest == INT_MAX) return -1;
  // The loop may leave a later item in the buffer, so the lowest one is read again.
  m_loader->GetItemByIndex(lowest, item);
  COptionLayoutUI* cell = FindCell(item.name);
  return cell ? m_list->GetItemIndex(cell) : -1;
}
