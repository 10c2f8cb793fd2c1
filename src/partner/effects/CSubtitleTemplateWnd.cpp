/*
 * Shows the templates as selectable cells and turns a pick into either a stored name or a queued
 * download. InitWindow has to find the list control before InitStore fills it; without the list no
 * cells are made. The item's name ties the steps together: it is the cell's name, the key into the
 * Subtitle list and the value kept in the settings record. A pick that is on disk is stored as
 * soon as it is made, so the confirm button only hides the window.
 */
#include "effects/CSubtitleTemplateWnd.h"

#include <sys/stat.h>

#include <cwchar>

#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "duilib/CContainerUI.h"
#include "kit/COptionLayoutUI.h"
#include "models/CEffectLoaderXML.h"
#include "models/CEffectTools.h"
#include "models/CEffectsDepository.h"
#include "protocol/WindowMessages.h"
#include "win32/messages.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kListControl[] = L"titleLayoutSubtitleTemplate";
constexpr wchar_t kCellGroup[] = L"subtitleTemplateGroup";
constexpr wchar_t kCellUserData[] = L"optSubtitleTemplate";

// Counts only regular files, so a folder at the path, a null path and an empty one all read as not
// downloaded.
bool FileExists(const wchar_t* path) {
  std::string utf8 = WideToUtf8(path ? path : L"");
  struct stat st {};
  return !utf8.empty() && stat(utf8.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads the whole record first, because SetSubtitle writes all of it back and the other subtitle
// settings must survive. A name is cut to 259 characters; wcsncpy adds no terminator when it fills
// the range, so the last element is set by hand.
void StoreTemplate(const std::wstring& name) {
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  std::wcsncpy(record.selectedTemplate, name.c_str(), 259);
  record.selectedTemplate[259] = L'\0';
  CSettings::GetInstance()->SetSubtitle(&record);
}

}  // namespace

CSubtitleTemplateWnd::CSubtitleTemplateWnd(CEffectsDepository* depository)
    : CSkinnedWindow(kKind), m_depository(depository ? depository : CEffectsDepository::GetInstance()) {
  std::wstring folder;
  GetModuleFolderText(folder);
  m_normalImage = folder + L"Skin/img/btn_noraml_new_bk.png";
  m_hotImage = folder + L"Skin/img/btn_hot_new_bk.png";
  m_selectedImage = folder + L"Skin/img/btn_selected_new_bk.png";
}

// The threads work on m_tools, so both are stopped before it is deleted; a window whose InitStore
// never ran has none.
CSubtitleTemplateWnd::~CSubtitleTemplateWnd() {
  if (!m_tools) return;
  m_tools->StopThumbnailThread();
  m_tools->StopDownloadThread();
  delete m_tools;
}

void CSubtitleTemplateWnd::InitWindow() {
  m_list = Control<CContainerUI>(kListControl);
  m_closeBtn = Control(L"closeBtn");
  m_confirmBtn = Control(L"btnSetConfirm");
}

void CSubtitleTemplateWnd::InitStore() {
  std::wstring folder;
  GetModuleFolderText(folder);
  m_noDownloadMark = folder + L"Skin/img/store_no_download.png";
  m_templates = m_depository->GetLoader(kCategorySubtitle);
  FillList();
  if (m_tools) {
    m_tools->StopThumbnailThread();
    m_tools->StopDownloadThread();
    delete m_tools;
    m_tools = nullptr;
  }
  wchar_t localList[MAX_PATH] = {};
  CEffectLoaderXML::GetListFilePath(kCategorySubtitle, localList);
  m_tools = new CEffectTools(m_hOwner, &m_PaintManager, kListControl, L"Subtitle",
                             L"/qnv2/lensfeed/EffectList/Subtitle.json", localList, kCategorySubtitle);
  // Needs the cells from FillList and the new m_tools, and runs before the new threads start.
  MarkUndownloaded();
  m_tools->StartThumbnailThread();
  m_tools->StartDownloadThread();
  SelectSavedTemplate();
}

void CSubtitleTemplateWnd::FillList() {
  if (!m_list || !m_templates) return;
  m_list->RemoveAll();
  EffectItem item{};
  for (int i = 0; i < m_templates->GetCount(); ++i) {
    if (m_templates->GetItemByIndex(i, item)) AddTemplateCell(&item);
  }
}

void CSubtitleTemplateWnd::AddTemplateCell(const EffectItem* item) {
  if (!m_list || !item) return;
  auto* cell = new COptionLayoutUI(185, 40);
  cell->BuildElement();
  cell->SetElementHeight(30);
  cell->SetGroup(kCellGroup);
  cell->SetUserData(kCellUserData);
  cell->SetName(item->name);
  cell->SetNormalImage(m_normalImage.c_str());
  cell->SetHotImage(m_hotImage.c_str());
  cell->SetSelectedImage(m_selectedImage.c_str());
  cell->SetForeImage(item->thumbnailPath);
  cell->SetElementTextColor(0xFF888888);
  m_list->Add(cell);
}

void CSubtitleTemplateWnd::MarkUndownloaded() {
  if (!m_templates || !m_tools) return;
  EffectItem item{};
  for (int i = 0; i < m_templates->GetCount(); ++i) {
    if (!m_templates->GetItemByIndex(i, item) || FileExists(item.effectPath)) continue;
    // Position -1 sends the cell to the end, so the downloaded templates stay in front and both
    // groups keep the order of the list.
    CEffectTools::PlaceItemCell(&m_PaintManager, kListControl, item.name, -1, kCategorySubtitle);
    m_tools->SetItemForeImage(item.name, m_noDownloadMark.c_str());
  }
}

void CSubtitleTemplateWnd::SelectCell(const std::wstring& name) {
  CControlUI* found = m_list ? m_PaintManager.FindSubControlByName(m_list, name.c_str()) : nullptr;
  if (auto* cell = dynamic_cast<COptionLayoutUI*>(found)) cell->Selected(true, false);
}

void CSubtitleTemplateWnd::SelectSavedTemplate() {
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  SelectCell(record.selectedTemplate);
  m_selectedName = record.selectedTemplate;
}

void CSubtitleTemplateWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK)
    OnClick(msg);
  else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED)
    OnSelectChanged(msg);
}

void CSubtitleTemplateWnd::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.pSender == m_closeBtn) {
    // A pick that was not stored (a template still to download) is undone.
    SubtitleSettings record{};
    CSettings::GetInstance()->GetSubtitle(&record);
    m_selectedName = record.selectedTemplate;
    SelectCell(m_selectedName);
    ShowWindow(false);
  } else if (msg.pSender == m_confirmBtn) {
    ShowWindow(false);
  }
}

// A cell that becomes unselected reports a change as well, hence the IsSelected test. The name is
// kept before the file check: for a template still to download, GetSelectedName already gives the
// new pick while the record keeps the old one.
void CSubtitleTemplateWnd::OnSelectChanged(TNotifyUI& msg) {
  auto* cell = msg.pSender ? reinterpret_cast<COptionLayoutUI*>(msg.pSender->GetTag()) : nullptr;
  if (!cell || !m_templates || cell->GetUserData() != kCellUserData || !cell->IsSelected()) return;
  m_selectedName = cell->GetName().c_str();
  EffectItem item{};
  m_templates->GetItemByName(m_selectedName, item);
  if (!FileExists(item.effectPath)) {
    if (m_tools) m_tools->QueueDownload(item);
    return;
  }
  // Stored before the message is posted, so the owner finds the new name when it reads the record.
  StoreTemplate(m_selectedName);
  if (m_hOwner) {
    EnableWindow(m_hOwner, TRUE);
    PostMessageW(m_hOwner, UWM_SUBTITLE_TEMPLATE_CHOSEN, 0, 0);
  }
}
