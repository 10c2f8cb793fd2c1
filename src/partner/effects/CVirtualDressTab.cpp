/*
 * Dresses the picture in either a suite or a mix of five single parts; putting on one side takes
 * the other off. Each part is a row of kPartRows, and the same index reaches its page, list,
 * loader and downloader in m_parts. A click goes through OnClick to ApplyItem, which loads the
 * package into the part's slot and stores the name, from which RestoreDress later rebuilds the
 * outfit. The cell's own toggle follows the click, so Settle leaves the intended state for
 * OnSelectChanged to enforce. DoInit has to find the lists before InitStores fills them.
 */
#include "effects/CVirtualDressTab.h"

#include <algorithm>
#include <cwchar>
#include <filesystem>
#include <system_error>

#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "core/TextConvert.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/COptionUI.h"
#include "duilib/CTabLayoutUI.h"
#include "kit/COptionLayoutUI.h"
#include "kit/ControlLookup.h"
#include "kit/GuideEvents.h"
#include "kit/PageOptions.h"
#include "models/CEffectEventHandler.h"
#include "models/CEffectLoaderXML.h"
#include "models/CEffectTools.h"
#include "models/CEffectsDepository.h"
#include "models/EffectPackages.h"
#include "models/MyEffectEntry.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "shadeworks/FaceKitCodes.h"
#include "win32/messages.h"

using namespace DuiLib;

namespace {

using SettingsKey = wchar_t (BeautificationSettings::*)[kSettingsTextChars];

// One row per part, so that the six parts share the same code; the row's index is also the index
// into m_parts.
struct Part {
  const wchar_t* key;  // the list name, and the user data of the part's cells
  EffectCategory category;
  const wchar_t* page;  // the page control in "virtualDressTab"; its skin is the name without "tab" + ".xml"
  const wchar_t* skin;
  const wchar_t* option;
  const wchar_t* list;
  // The place LoadEffectItem puts the part in; each row has its own, from 1 to 6, and loading an
  // empty path there takes the part off.
  unsigned slot;
  // Points to the member array that keeps the worn item's name; an empty string in it means the
  // part is not worn.
  SettingsKey settingsKey;
  const wchar_t* landscapeGuide;  // null: no guide
  const wchar_t* portraitGuide;
  bool store;  // a downloader and a delete button
};

// In the order the page walks its parts: suite, headwear, head, face, eye, mouth.
constexpr int kSuite = 0;
constexpr int kMouth = 5;
// kSuite and the numbers in kStoreOrder are indexes into these rows, so a row that moves must be
// changed there too. Mouth has no guide and no store, and kStoreOrder leaves it out accordingly.
const Part kPartRows[CVirtualDressTab::kParts] = {
    {L"Suite", kCategorySuite, L"tabVirtualDressSuite", L"VirtualDressSuite.xml", L"optVirtualDressSuite",
     L"virtualDressSuite", 1, &BeautificationSettings::virtualDress, L"START_SUITE", L"START_SUITE_VER", true},
    {L"Headwear", kCategoryHeadwear, L"tabVirtualDressHeadwear", L"VirtualDressHeadwear.xml",
     L"optVirtualDressHeadwear", L"virtualDressHeadwear", 2, &BeautificationSettings::virtualDressHeadwear,
     L"START_HEADWEAR", L"START_HEADWEAR_VER", true},
    {L"Head", kCategoryHead, L"tabVirtualDressHead", L"VirtualDressHead.xml", L"optVirtualDressHead",
     L"virtualDressHead", 3, &BeautificationSettings::virtualDressHead, L"START_HEAD", L"START_HEAD_VER", true},
    {L"Face", kCategoryFace, L"tabVirtualDressFace", L"VirtualDressFace.xml", L"optVirtualDressFace",
     L"virtualDressFace", 4, &BeautificationSettings::virtualDressFace, L"START_FACE", L"START_FACE_VER", true},
    {L"Eye", kCategoryEye, L"tabVirtualDressEye", L"VirtualDressEye.xml", L"optVirtualDressEye", L"virtualDressEye", 5,
     &BeautificationSettings::virtualDressEye, L"START_EYE", L"START_EYE_VER", true},
    {L"Mouth", kCategoryMouth, L"tabVirtualDressMouth", L"VirtualDressMouth.xml", L"optVirtualDressMouth",
     L"virtualDressMouth", 6, &BeautificationSettings::virtualDressMouth, nullptr, nullptr, false},
};
// The downloaders are made and released in this order.
constexpr int kStoreOrder[] = {0, 2, 1, 3, 4};

int PartOfCategory(EffectCategory category) {
  for (int i = 0; i < CVirtualDressTab::kParts; ++i) {
    if (kPartRows[i].category == category) return i;
  }
  return -1;
}

int PartOfKey(const std::wstring& key) {
  for (int i = 0; i < CVirtualDressTab::kParts; ++i) {
    if (key == kPartRows[i].key) return i;
  }
  return -1;
}

bool FileExists(const wchar_t* path) {
  std::error_code error;
  return path && path[0] && std::filesystem::is_regular_file(WideToUtf8(path), error);
}

// Hands out a copy: changes to it reach the store only through SetBeautification, which writes the
// whole record. A copy held across another method's write would bring old names back.
BeautificationSettings ReadDress() {
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  return record;
}

wchar_t* KeyOf(BeautificationSettings& record, int part) { return record.*(kPartRows[part].settingsKey); }

void StoreName(BeautificationSettings& record, int part, const wchar_t* name) {
  wchar_t* key = KeyOf(record, part);
  std::wcsncpy(key, name ? name : L"", kSettingsTextChars - 1);
  key[kSettingsTextChars - 1] = L'\0';
}

// Without an item the entry names only its category, which ApplyItem uses to take off whatever the
// other side wears.
MyEffectEntry Entry(EffectCategory category, const EffectItem* item) {
  MyEffectEntry entry;
  entry.category = category;
  entry.index = -1;
  if (item) {
    entry.text = item->showName;
    entry.name = item->name;
  }
  return entry;
}

}  // namespace

CVirtualDressTab::CVirtualDressTab(CPaintManagerUI* manager, CEffectsDepository* depository)
    : m_manager(manager), m_depository(depository) {}

CVirtualDressTab::~CVirtualDressTab() {
  // The downloaders work on this page's cells through the manager, so their threads end before
  // anything else is torn down.
  for (int part : kStoreOrder) ReleaseDownloader(part);
  if (m_notifierAdded && m_manager) m_manager->RemoveNotifier(this);
}

void CVirtualDressTab::DoInit() {
  RemoveAll();  // whatever an earlier build left
  if (!BuildPageSkin(this, m_manager, L"VirtualDress.xml", 440, 380, &m_notifierAdded)) return;
  // The tab looks only inside itself: other pages of the window reuse control names.
  m_myVirtualDressTab = FindControlAs<CContainerUI>(m_manager, this, L"myVirtualDressTab");
  m_virtualDressTab = FindControlAs<CTabLayoutUI>(m_manager, this, L"virtualDressTab");
  for (int i = 0; i < kParts; ++i) m_parts[i].list = FindControlAs<CContainerUI>(m_manager, this, kPartRows[i].list);
  InitStores();
}

// Matches the class name without regard to case and builds the part's page from its own skin. The
// page is remembered for SelectItem and for the visibility test in OnClick; a null result tells
// the builder that the class is not made here.
CControlUI* CVirtualDressTab::CreateControl(LPCTSTR pstrClass) {
  if (!pstrClass) return nullptr;
  for (int i = 0; i < kParts; ++i) {
    if (CDuiString(pstrClass).CompareNoCase(kPartRows[i].page) != 0) continue;
    CDialogBuilder builder;
    CControlUI* page = builder.Create(kPartRows[i].skin, nullptr, this, m_manager);
    if (!page) return nullptr;
    page->SetFixedHeight(380);
    page->SetFixedWidth(440);
    m_parts[i].page = page;
    return page;
  }
  return nullptr;
}

void CVirtualDressTab::Notify(TNotifyUI& msg) {
  if (!IsVisible()) return;
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_SELECTCHANGED) == 0)
    OnSelectChanged(msg);
  else if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0)
    OnClick(msg);
  else if (msg.sType.CompareNoCase(DUI_MSGTYPE_MOUSEENTER) == 0)
    OnMouseEnter(msg);
  else if (msg.sType.CompareNoCase(DUI_MSGTYPE_MOUSELEAVE) == 0)
    OnMouseLeave(msg);
}

// The sender's tag holds the address of its cell. The cast checks nothing, so a control whose
// notifications get here must keep its tag either zero or such an address.
COptionLayoutUI* CVirtualDressTab::CellOf(const TNotifyUI& msg) {
  return msg.pSender ? reinterpret_cast<COptionLayoutUI*>(msg.pSender->GetTag()) : nullptr;
}

// An unworn part's empty name finds nothing, so callers can pass a stored key as it is. The
// dynamic_cast drops a control of the same name that is not a cell.
COptionLayoutUI* CVirtualDressTab::FindCell(int part, const wchar_t* name) const {
  if (part < 0 || !m_manager || !m_parts[part].list || !name || !name[0]) return nullptr;
  return dynamic_cast<COptionLayoutUI*>(m_manager->FindSubControlByName(m_parts[part].list, name));
}

CContainerUI* CVirtualDressTab::GetPartList(EffectCategory category) const {
  const int part = PartOfCategory(category);
  return part < 0 ? nullptr : m_parts[part].list;
}

CEffectTools* CVirtualDressTab::GetDownloader(EffectCategory category) const {
  const int part = PartOfCategory(category);
  return part < 0 ? nullptr : m_parts[part].downloader;
}

// Remembers how the clicked cell must look once the option's own toggle has run. OnSelectChanged
// uses it once; a new click, a restore or a store reload drops it, the last because the cell it
// points to is about to be removed.
void CVirtualDressTab::Settle(COptionLayoutUI* cell, bool selected) {
  m_settleCell = cell;
  m_settleSelected = selected;
}

void CVirtualDressTab::OnSelectChanged(TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (m_settleCell && CellOf(msg) == m_settleCell) {
    // The option's own toggle, which follows the click: the cell shows the click's outcome.
    COptionLayoutUI* cell = m_settleCell;
    // Cleared first, so that a change reported by the Selected call below is not taken for the
    // settled toggle again.
    m_settleCell = nullptr;
    if (cell->IsSelected() != m_settleSelected) cell->Selected(m_settleSelected, false);
    return;
  }
  const std::wstring name = msg.pSender->GetName().GetData();
  // Selecting a part's option unselects the one before it, which reports a change too: only the
  // option that became selected shows its page.
  auto* option = static_cast<DuiLib::COptionUI*>(msg.pSender->GetInterface(L"Option"));
  if (!option || !option->IsSelected()) return;
  for (int i = 0; i < kParts; ++i) {
    if (name != kPartRows[i].option) continue;
    if (m_virtualDressTab && m_parts[i].page) m_virtualDressTab->SelectItem(m_parts[i].page);
    if (m_myVirtualDressTab) m_myVirtualDressTab->SetFixedHeight(380);
    if (!kPartRows[i].landscapeGuide) return;
    SIZE output{};
    if (m_streams) m_streams->GetOutputSize(&output);
    // A 1080 x 1920 output takes the portrait guide and 1920 x 1080 the landscape one; a square
    // output, or 0 x 0 without streams, also takes the landscape one.
    const wchar_t* guide = output.cx < output.cy ? kPartRows[i].portraitGuide : kPartRows[i].landscapeGuide;
    if (m_master) PostMessageW(m_master, UWM_START_GUIDE, GetGuideEventBit(guide), 0);
    return;
  }
}

void CVirtualDressTab::OnClick(TNotifyUI& msg) {
  COptionLayoutUI* cell = CellOf(msg);
  m_settleCell = nullptr;
  if (!cell) return;
  const wchar_t* type = msg.pSender->GetCustomAttribute(L"controltype");
  if (type && std::wcscmp(type, L"closebutton") == 0) {
    AskDelete(cell);
    return;
  }
  for (int i = 0; i < kParts; ++i) {
    if (m_parts[i].page && m_parts[i].page->IsVisible()) {
      ApplyItem(msg, i);
      return;
    }
  }
}

// Puts on the clicked item and then clears the opposite side. When a handler is set and the cell
// was already selected, the item is taken off instead. An item without its package is only queued
// for download: the method returns before the picture, the record or the other side change.
void CVirtualDressTab::ApplyItem(TNotifyUI& msg, int part) {
  const Part& row = kPartRows[part];
  BeautificationSettings record = ReadDress();
  COptionLayoutUI* cell = CellOf(msg);
  CEffectLoaderXML* effects = m_parts[part].effects;
  if (msg.pSender && effects && cell && std::wstring(cell->GetUserData().GetData()) == row.key) {
    // Read before any Selected call: the click arrives ahead of the option's toggle, so this is
    // still the state from before the click.
    const bool wasSelected = cell->IsSelected();
    EffectItem item{};
    effects->GetItemByName(cell->GetName().GetData(), item);
    if (!FileExists(item.effectPath)) {
      if (m_parts[part].downloader) m_parts[part].downloader->QueueDownload(item);
      cell->Selected(false, true);
      Settle(cell, false);
      return;
    }
    const MyEffectEntry entry = Entry(row.category, &item);
    if (KeyOf(record, part)[0] && !wasSelected && m_streams) {
      if (COptionLayoutUI* previous = FindCell(part, KeyOf(record, part))) previous->Selected(false, true);
    }
    if (m_handler) {
      if (wasSelected) {
        // The special-effects window takes the part off through ClearPart.
        m_handler->OnRemoveMyEffect(&entry);
        Settle(cell, false);
        return;
      }
      const int added = m_handler->OnAddMyEffect(&entry);
      // 1 means the item is already in the strip, so nothing is loaded or stored again.
      if (added == 1) return;
      if (added == 2) cell->Selected(false, true);
      Settle(cell, added != 2);
    } else {
      Settle(cell, true);
    }
    if (m_streams) m_streams->LoadEffectItem(item.effectPath, ITEM_KIND_PROP, row.slot);
    StoreName(record, part, cell->GetName().GetData());
    // Must come before the ClearPart calls below. They read the store afresh, and writing this
    // older copy after them would bring the cleared names back.
    CSettings::GetInstance()->SetBeautification(&record);
  }
  // The other side of the outfit comes off.
  if (part == kSuite) {
    // With a headwear worn, picking a suite loads slot 1, then empties slot 2 and the stored
    // headwear name, and the loop after this one removes the headwear from the strip. ClearPart
    // loads nothing for parts that are not worn.
    for (EffectCategory c : {kCategoryHeadwear, kCategoryHead, kCategoryFace, kCategoryEye, kCategoryMouth}) {
      ClearPart(c, false);
    }
    if (m_handler) {
      for (EffectCategory c : {kCategoryHead, kCategoryHeadwear, kCategoryFace, kCategoryEye, kCategoryMouth}) {
        const MyEffectEntry entry = Entry(c, nullptr);
        m_handler->OnRemoveMyEffect(&entry);
      }
    }
  } else {
    // A single part displaces only the suite, so parts of different kinds can be worn together.
    ClearPart(kCategorySuite, false);
    if (m_handler) {
      const MyEffectEntry entry = Entry(kCategorySuite, nullptr);
      m_handler->OnRemoveMyEffect(&entry);
    }
  }
}

// Takes a part off the picture, the record and, unless keepSelection is set, its cell. The strip
// entry is left to the caller, since a removal made in the strip comes through here as well.
void CVirtualDressTab::ClearPart(EffectCategory category, bool keepSelection) {
  BeautificationSettings record = ReadDress();
  const int part = PartOfCategory(category);
  if (part >= 0 && KeyOf(record, part)[0]) {
    COptionLayoutUI* cell = FindCell(part, KeyOf(record, part));
    if (cell && !keepSelection) cell->Selected(false, false);
    if (m_streams) m_streams->LoadEffectItem(L"", ITEM_KIND_PROP, kPartRows[part].slot);
    KeyOf(record, part)[0] = L'\0';
  }
  CSettings::GetInstance()->SetBeautification(&record);
}

void CVirtualDressTab::RestoreDress() {
  m_settleCell = nullptr;
  for (int i = 0; i < kParts; ++i) RestorePart(i);
}

// Puts the stored item back on without writing the record, as the name is already there. A part
// with an empty key is skipped.
void CVirtualDressTab::RestorePart(int part) {
  CEffectLoaderXML* effects = m_parts[part].effects;
  if (!effects) return;
  BeautificationSettings record = ReadDress();
  const wchar_t* name = KeyOf(record, part);
  if (!name[0]) return;
  EffectItem item{};
  effects->GetItemByName(name, item);
  const MyEffectEntry entry = Entry(kPartRows[part].category, &item);
  auto selectCell = [&] {
    if (COptionLayoutUI* cell = FindCell(part, item.name)) {
      cell->Selected(true, true);
      cell->SetEnabled(true);
    }
  };
  if (part == kSuite) selectCell();
  // Already in the strip: worn since an earlier restore, whose cells a store reload has since rebuilt;
  // the fresh cell is selected, and nothing is sent again.
  if (m_handler && m_handler->OnAddMyEffect(&entry) == 1) {
    if (part != kSuite) selectCell();
    return;
  }
  if (m_streams) m_streams->LoadEffectItem(item.effectPath, ITEM_KIND_PROP, kPartRows[part].slot);
  if (part != kSuite) selectCell();
}

// Shows or hides the whole outfit in the picture only. Record and cells stay as they are, so a
// call with false empties the slots in use and a later one with true loads the same names again.
void CVirtualDressTab::ApplyAllDress(bool on) {
  if (!m_streams || !m_parts[kSuite].effects) return;
  BeautificationSettings record = ReadDress();
  for (int i = 0; i < kParts; ++i) {
    const wchar_t* name = KeyOf(record, i);
    if (!name[0]) continue;
    EffectItem item{};
    // An item no longer listed gives an empty path, which empties the slot.
    if (on && m_parts[i].effects) m_parts[i].effects->GetItemByName(name, item);
    m_streams->LoadEffectItem(on ? item.effectPath : L"", ITEM_KIND_PROP, kPartRows[i].slot);
  }
}

// ---- the store ----------------------------------------------------------------------------------

void CVirtualDressTab::InitStores() {
  std::wstring folder;
  GetModuleFolderText(folder);
  m_noDownloadMark = folder + L"Skin/img/store_no_download.png";
  CEffectsDepository* depository = m_depository ? m_depository : CEffectsDepository::GetInstance();
  for (int i = 0; i < kParts; ++i) m_parts[i].effects = depository->GetLoader(kPartRows[i].category);
  // Both point to cells that FillPartLists is about to remove, so they are dropped first.
  m_candidate = nullptr;
  m_settleCell = nullptr;
  FillPartLists();
  CreateDownloaders();
}

// Adds cells only for items that have none yet, so the existing cells keep their selection. A new
// cell is appended first and then moved among the downloaded ones, or stays at the end with the
// mark if its package is missing.
void CVirtualDressTab::AddUpdatedItems(EffectCategory category) {
  const int part = PartOfCategory(category);
  if (part < 0) return;
  CContainerUI* list = m_parts[part].list;
  CEffectLoaderXML* effects = m_parts[part].effects;
  CEffectTools* downloader = m_parts[part].downloader;
  if (!list || !effects) return;
  for (int n = 0; n < effects->GetCount(); ++n) {
    EffectItem item{};
    if (!effects->GetItemByIndex(n, item) || FindCell(part, item.name)) continue;
    AddItemCell(list, item, kPartRows[part].key);
    if (!downloader) continue;
    if (FileExists(item.effectPath)) {
      CEffectTools::PlaceItemCell(m_manager, kPartRows[part].list, item.name, downloader->GetDownloadedInsertPos(item),
                                  category);
    } else {
      downloader->SetItemForeImage(item.name, m_noDownloadMark.c_str());
    }
  }
  if (downloader) {
    downloader->StopThumbnailThread();
    downloader->StartThumbnailThread();
  }
}

void CVirtualDressTab::FillPartLists() {
  for (int i = 0; i < kParts; ++i) {
    CContainerUI* list = m_parts[i].list;
    CEffectLoaderXML* effects = m_parts[i].effects;
    if (!list || !effects) continue;
    list->RemoveAll();
    for (int n = 0; n < effects->GetCount(); ++n) {
      EffectItem item{};
      effects->GetItemByIndex(n, item);
      AddItemCell(list, item, kPartRows[i].key);
    }
  }
}

void CVirtualDressTab::AddItemCell(CContainerUI* list, const EffectItem& item, const wchar_t* key) {
  if (!list) return;
  auto* cell = new COptionLayoutUI(80, 105);
  cell->BuildElement();
  cell->SetElementHeight(60);
  // The key tells which part the cell belongs to and the name which item it is; clicks, hovering
  // and deletion find the item through these two.
  cell->SetUserData(key);
  cell->SetName(item.name);
  cell->SetElementBkImage(item.thumbnailPath);
  cell->SetElementBkColor(0xFF393939);
  cell->SetText(item.showName);
  cell->SetElementTextColor(0xFF626160);
  list->Add(cell);
}

void CVirtualDressTab::CreateDownloaders() {
  for (int part : kStoreOrder) {
    ReleaseDownloader(part);
    const Part& row = kPartRows[part];
    wchar_t localList[MAX_PATH] = {};
    CEffectLoaderXML::GetListFilePath(row.category, localList);
    const std::wstring remoteList = Utf8ToWide(EffectListServerPath(row.category));
    m_parts[part].downloader =
        new CEffectTools(m_master, m_manager, row.list, row.key, remoteList.c_str(), localList, row.category);
    // Needs the new downloader for the mark, and is done before its threads are started.
    MarkUndownloadedItems(part);
    m_parts[part].downloader->StartThumbnailThread();
    m_parts[part].downloader->StartDownloadThread();
  }
}

// All three workers are stopped before the object they run on is deleted. The reference clears the
// pointer in m_parts, so a repeated release does nothing.
void CVirtualDressTab::ReleaseDownloader(int part) {
  CEffectTools*& downloader = m_parts[part].downloader;
  if (!downloader) return;
  downloader->StopWorker();
  downloader->StopThumbnailThread();
  downloader->StopDownloadThread();
  delete downloader;
  downloader = nullptr;
}

// Sends the cells without a package to the end and marks them: with A and C on disk and B not, A B
// C becomes A C B. DeleteItemFile relies on this order when it places a cell again.
void CVirtualDressTab::MarkUndownloadedItems(int part) {
  CEffectLoaderXML* effects = m_parts[part].effects;
  CEffectTools* downloader = m_parts[part].downloader;
  if (!effects || !downloader || !m_manager) return;
  for (int i = 0; i < effects->GetCount(); ++i) {
    EffectItem item{};
    if (!effects->GetItemByIndex(i, item) || FileExists(item.effectPath)) continue;
    CEffectTools::PlaceItemCell(m_manager, kPartRows[part].list, item.name, -1, kPartRows[part].category);
    downloader->SetItemForeImage(item.name, m_noDownloadMark.c_str());
  }
}

void CVirtualDressTab::OnMouseEnter(TNotifyUI& msg) {
  COptionLayoutUI* cell = CellOf(msg);
  if (!cell) return;
  const int part = PartOfKey(cell->GetUserData().GetData());
  if (part < 0 || !kPartRows[part].store || !m_parts[part].effects) return;
  EffectItem item{};
  m_parts[part].effects->GetItemByName(cell->GetName().GetData(), item);
  if (FileExists(item.effectPath)) cell->ShowCloseButton(true);
}

void CVirtualDressTab::OnMouseLeave(TNotifyUI& msg) {
  if (COptionLayoutUI* cell = CellOf(msg)) cell->ShowCloseButton(false);
}

// Only remembers the cell and posts the question; the deletion itself is left to DeleteChosenItem.
void CVirtualDressTab::AskDelete(COptionLayoutUI* cell) {
  m_candidate = cell;
  const int part = PartOfKey(cell->GetUserData().GetData());
  if (part >= 0 && m_master) PostMessageW(m_master, UWM_ASK_DELETE_EFFECT, kPartRows[part].category, 0);
}

void CVirtualDressTab::DeleteChosenItem() {
  if (!m_candidate) return;
  const int part = PartOfKey(m_candidate->GetUserData().GetData());
  // The mouth has no delete button, and so no deletion.
  if (part >= 0 && kPartRows[part].store) DeleteItemFile(part);
}

// Deletes the package but keeps the cell, which moves among the items not downloaded and gets the
// download mark, so that a later click can fetch the item again.
void CVirtualDressTab::DeleteItemFile(int part) {
  const Part& row = kPartRows[part];
  const std::wstring name = m_candidate->GetName().GetData();
  MyEffectEntry entry;
  entry.category = row.category;
  entry.name = name;
  // A worn item comes off the picture with its entry, and its cell no longer shows it worn.
  if (m_handler) m_handler->OnRemoveMyEffect(&entry);
  m_candidate->Selected(false, false);
  CEffectLoaderXML* effects = m_parts[part].effects;
  EffectItem item{};
  if (effects) effects->GetItemByName(name, item);
  if (CContainerUI* list = m_parts[part].list) {
    // Keeps Remove from destroying the cell, which is added again below; the setting is put back
    // at once for later removals.
    list->SetAutoDestroy(false);
    list->Remove(m_candidate);
    list->SetAutoDestroy(true);
    const int n = effects ? effects->FindIndex(name.c_str()) : -1;
    int at = -1;
    if (list->GetCount() > 0) {
      EffectItem last{};
      if (effects) effects->GetItemByName(list->GetItemAt(list->GetCount() - 1)->GetName().GetData(), last);
      // Cells without a package stand at the end, so if even the last one has its package there is
      // no such group and the cell is simply appended.
      if (!FileExists(last.effectPath)) at = FindReinsertPosition(n, part);
    }
    if (at >= 0)
      list->AddAt(m_candidate, at);
    else
      list->Add(m_candidate);
  }
  if (FileExists(item.effectPath)) {
    // Only where the store puts its packages; a list entry naming any other file deletes nothing.
    DeleteEffectPackage(item, row.category);
  } else {
    OutputDebugStringW(L"effect文件不存在\n");
  }
  if (m_parts[part].downloader) m_parts[part].downloader->SetItemForeImage(item.name, m_noDownloadMark.c_str());
}

// Finds the cell position of the first item without a package that follows item n in the effect
// list. With A to E, only D and E missing, deleting B (n = 1) leaves the cells A C D E; the
// smallest such index is 3, D, whose cell is at 2, so B goes there: A C B D E. With no such item
// behind n the result is -1 and the caller appends.
int CVirtualDressTab::FindReinsertPosition(int n, int part) const {
  CEffectLoaderXML* effects = m_parts[part].effects;
  if (!effects || effects->GetCount() <= 0) return -1;
  int smallest = -1;
  for (int i = 0; i < effects->GetCount(); ++i) {
    EffectItem item{};
    if (!effects->GetItemByIndex(i, item) || FileExists(item.effectPath)) continue;
    const int at = effects->FindIndex(item.name);
    if (at > n && (smallest < 0 || at < smallest)) smallest = at;
  }
  if (smallest < 0) return -1;
  std::wstring name;
  effects->GetName(smallest, name);
  COptionLayoutUI* cell = FindCell(part, name.c_str());
  return cell && m_parts[part].list ? m_parts[part].list->GetItemIndex(cell) : -1;
}
