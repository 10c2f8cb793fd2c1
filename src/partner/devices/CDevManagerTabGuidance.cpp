// The device tab's guidance (co-host PK) side: the custom layout's guidance sources, the rows of the
// guidance page, the settings section "guidance" and the 5006 reports to the assistant.
#include <cwchar>
#include <string>
#include <vector>

#include "core/CSettings.h"
#include "core/ShellUtilities.h"
#include "devices/CDevManagerTab.h"
#include "devices/CGuidanceEditInfoWnd.h"
#include "duilib/CButtonUI.h"
#include "duilib/CHorizontalLayoutUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/CTabLayoutUI.h"
#include "kit/ControlLookup.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/QueueMessages.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

// InitGuidancePages gives each of these layout pages its own set of sources: page 0 through
// BuildGuidanceRows, pages 1 to 9 in its own loop.
constexpr unsigned kGuidancePages = 10;
constexpr int kGuidanceRows = GuidanceLayout::kMaxSources;
// Indexed by the zero-based source, so it needs one entry per row. Each place is 100 x 100, and
// each next one lies 110 higher than the one before: tops 830, 720 and 610, which leaves a gap of
// 10.
constexpr RECT kDefaultRects[kGuidanceRows] = {{420, 830, 520, 930}, {420, 720, 520, 820}, {420, 610, 520, 710}};
constexpr int kEditWindowHalf = 200;  // the edit window is 400 x 400

// The two attribute names join the writing side, SetRowCustomAttributes, to the reading side,
// OnGuidanceControlClick and RowOf.
constexpr const wchar_t* kTypeAttr = L"guidancecontroltypepk";
constexpr const wchar_t* kIndexAttr = L"guidancecontrolindexpk";

std::wstring Numbered(const wchar_t* name, int n) { return name + std::to_wstring(n); }

// The row number a control of a guidance row carries; 0 when it carries none.
int RowOf(const CControlUI* control) {
  // Rows are numbered from 1, which leaves 0 free to mean "no row". A caller that indexes the
  // sources with n - 1 has to reject 0 first, as OnGuidanceShowToggle does.
  return static_cast<int>(std::wcstol(control->GetCustomAttribute(kIndexAttr), nullptr, 10));
}

RECT SourceRect(const GuidanceSource& s) { return RECT{s.left, s.top, s.right, s.bottom}; }

// The test belongs to the edit window's class, so a change to it there also changes which stored
// places are handed to the engine here.
bool InsideOutput(const RECT& r, const SIZE& output) { return CGuidanceEditInfoWnd::LiesInsideOutput(r, output); }

// A failed id is reported and no element is made for it: the engine keeps no element 0.
unsigned NewElementId(ISorvelStreams* streams) {
  const unsigned id = streams->GenItemID();
  if (id == 0) OutputDebugStringW(L"***GenItemID返回值非法\n");
  return id;
}

// The type decides which click handler OnGuidanceControlClick picks, and the index comes back
// through RowOf. The index is stored as decimal text, so row 2 carries "2".
void SetRowCustomAttributes(CControlUI* control, const wchar_t* type, int n) {
  control->AddCustomAttribute(kTypeAttr, type);
  control->AddCustomAttribute(kIndexAttr, std::to_wstring(n).c_str());
  control->AddCustomAttribute(L"streamtypepk", L"19");
}

}  // namespace

void CDevManagerTab::CreateGuidanceEditWindow() {
  auto* edit = new CGuidanceEditInfoWnd;
  if (!edit->Create(nullptr)) {
    delete edit;
    return;
  }
  edit->SetOwnerWindow(m_master);
  edit->SetStreams(m_streams);
  ::ShowWindow(edit->GetHWND(), SW_HIDE);
  // Set only once the window exists. After a failed Create the member keeps its null, and
  // OnGuidanceEditClick then does nothing.
  m_guidanceEdit = edit;
}

void CDevManagerTab::ApplyDefaultRect(int source) {
  GuidanceSource& s = m_guidance.sources[source];
  // A place counts as unset only when all four edges are zero or negative: {0, 0, 100, 100} is
  // kept because right and bottom are positive. Only m_guidance changes here; the caller has to
  // write it to the settings.
  if (s.left <= 0 && s.top <= 0 && s.right <= 0 && s.bottom <= 0) {
    const RECT& d = kDefaultRects[source];
    s.left = d.left;
    s.top = d.top;
    s.right = d.right;
    s.bottom = d.bottom;
  }
}

// Index 0 stands for the whole output, and 1 to 3 for the guidance sources in row order. The
// record carries a position and a size instead of edges, so {420, 830, 520, 930} is sent as x 420,
// y 830, w 100, h 100.
void CDevManagerTab::SendGuidanceRecord(int index, bool visible, const RECT& rect) {
  if (!m_streams) return;
  GuidanceRectRecord record;  // the unused bytes of `visible` leave as zeros
  record.index = index;
  record.visible[0] = visible ? 1 : 0;
  record.x = rect.left;
  record.y = rect.top;
  record.w = rect.right - rect.left;
  record.h = rect.bottom - rect.top;
  m_streams->SendQueueMessage(ASSISTANT_QUEUE_NAME, MSG_PARTNER_GUIDANCE_LAYOUT, 0, &record, sizeof(record));
}

void CDevManagerTab::SetGuidanceMode(bool on) {
  auto* setPage = FindControlAs<COptionUI>(m_manager, this, L"optDevSet");
  auto* videoPage = FindControlAs<CControlUI>(m_manager, this, L"optDevVideo");
  auto* picturePage = FindControlAs<CControlUI>(m_manager, this, L"optDevPic");
  auto* tab = FindControlAs<CTabLayoutUI>(m_manager, this, L"devMgrTab");
  // Every control used without a check further down is tested before anything changes, so a
  // missing one leaves both the layout mode and the panel as they were.
  if (!m_streams || !setPage || !videoPage || !picturePage || !tab) return;
  if (on) {
    // Entering twice must do nothing: a second pass would create new elements on every page and
    // add a second set of rows with the same names.
    if (m_streams->GetLayoutMode() == LAYOUT_CUSTOM) return;
    m_streams->SetLayoutMode(LAYOUT_CUSTOM);
    for (unsigned type : {StreamTypeCamera, StreamTypePicture, StreamTypeDesktopRegion, StreamTypeRtmp})
      m_streams->ReleaseStream(type);
    // The guidance layout starts unmirrored. The stored flips follow the options here rather than
    // through their notifications, which a hidden tab never receives.
    if (m_mirrorFlipBtn) m_mirrorFlipBtn->Selected(false, false);
    // ToggleFlip turns the stored value over instead of clearing it, so it may run only when the
    // option was on. Calling it for an option that is already off would switch that flip on.
    if (m_verticalFlipOpt && m_verticalFlipOpt->IsSelected()) {
      m_verticalFlipOpt->Selected(false, false);
      ToggleFlip(&FlipSettings::verticallyFlip);
    }
    if (m_mirrorOpt && m_mirrorOpt->IsSelected()) {
      m_mirrorOpt->Selected(false, false);
      ToggleFlip(&FlipSettings::horizontalFlip);
    }
    if (m_partnerTab) m_partnerTab->SetVisible(false);
    if (m_guidanceTab) m_guidanceTab->SetVisible(true);
    if (m_guidancePkTab) m_guidancePkTab->SetVisible(true);
    // The cast gives the braced list one element type, which the range loop needs: setPage is a
    // COptionUI pointer, the other two are CControlUI pointers.
    for (CControlUI* page : {static_cast<CControlUI*>(setPage), videoPage, picturePage}) page->SetVisible(false);
    tab->SelectItem(0);
    // The order matters: InitGuidancePages makes the rows and fills m_guidanceElementIds, and
    // SyncGuidancePage then looks both up to apply the stored show states.
    InitGuidancePages();
    SyncGuidancePage();
    Post(UWM_LOAD_BEAUTY_PRESET);
    return;
  }
  if (m_partnerTab) m_partnerTab->SetVisible(true);
  if (m_guidanceTab) m_guidanceTab->SetVisible(false);
  if (m_guidancePkTab) m_guidancePkTab->SetVisible(false);
  for (CControlUI* page : {static_cast<CControlUI*>(setPage), videoPage, picturePage}) page->SetVisible(true);
  setPage->Selected(true, false);
  setPage->SetTextPadding(RECT{-6, 0, 0, 0});
  // This removes the controls alone; m_guidanceElementIds keeps its ids until the next
  // BuildGuidanceRows clears it.
  ClearGuidanceRows();
  // A split or picture-in-picture mode that is already set survives leaving guidance mode; any
  // other mode, the custom one included, becomes the full layout.
  if (!IsSplitOrPipLayoutMode(m_streams->GetLayoutMode())) m_streams->SetLayoutMode(LAYOUT_FULL);
}

// AddGuidanceRow appends without emptying its container, so the rows have to go on leaving, or the
// next entry would double them.
void CDevManagerTab::ClearGuidanceRows() {
  for (const wchar_t* name : {L"titleLayoutGuidance", L"titleLayoutGuidancePK"}) {
    auto* rows = FindControlAs<CContainerUI>(m_manager, this, name);
    if (!rows) return;
    rows->RemoveAll();
  }
}

void CDevManagerTab::InitGuidancePages() {
  if (!m_streams) return;
  m_currentGuidancePage = 0;
  // The engine calls that follow work on the selected page, so the page is chosen before any
  // element is made for it.
  m_streams->SelectLayoutPage(0);
  BuildGuidanceRows();
  for (unsigned page = 1; page < kGuidancePages; ++page) {
    m_streams->SelectLayoutPage(page);
    CSettings::GetInstance()->GetGuidance(&m_guidance);
    for (int i = 0; i < kGuidanceRows; ++i) {
      const unsigned id = NewElementId(m_streams);
      ApplyDefaultRect(i);
      if (id != 0) {
        const RECT rect = SourceRect(m_guidance.sources[i]);
        m_streams->SetFillRect(id, &rect);
        // Sources on pages 1 to 9 start hidden. On page 0 BuildGuidanceRows shows the ones it
        // places, and SyncGuidanceRows then sets them to the stored state.
        m_streams->SetRectFlag(id, false);
      }
      CSettings::GetInstance()->SetGuidance(&m_guidance);
    }
    // SyncGuidanceRows gives up when the stored count is below 1. Writing the full count here lets
    // it work on the first run, when the settings may hold no sources yet.
    m_guidance.count = kGuidanceRows;
    CSettings::GetInstance()->SetGuidance(&m_guidance);
  }
  // Back to page 0, whose element ids the rows carry.
  m_streams->SelectLayoutPage(static_cast<unsigned>(m_currentGuidancePage));
}

void CDevManagerTab::BuildGuidanceRows() {
  if (!m_streams) return;
  CSettings::GetInstance()->GetGuidance(&m_guidance);
  SIZE output{};
  m_streams->GetOutputSize(&output);
  // The rows are made anew: the ids name this page's new elements.
  m_guidanceElementIds.clear();
  for (int n = 1; n <= kGuidanceRows; ++n) {
    const unsigned id = NewElementId(m_streams);
    const GuidanceElement element{id, StreamTypeBackground, Numbered(L"PK", n)};
    ApplyDefaultRect(n - 1);
    // A failed id is stored as 0 too, so that entry n - 1 still belongs to row n. Readers of the
    // list have to test for 0.
    m_guidanceElementIds.push_back(id);
    AddGuidanceRow(element, n);
    const RECT rect = SourceRect(m_guidance.sources[n - 1]);
    // A place outside the output is neither given to the engine nor written to the settings in
    // this pass, but its row is still built and keeps its tag.
    if (id != 0 && InsideOutput(rect, output)) {
      m_streams->SetFillRect(id, &rect);
      m_streams->SetRectFlag(id, true);
      CSettings::GetInstance()->SetGuidance(&m_guidance);
    }
  }
  m_guidance.count = kGuidanceRows;
}

void CDevManagerTab::AddGuidanceRow(const GuidanceElement& element, int n) {
  auto* rows = FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutGuidancePK");
  // Checked before the first control is allocated, because the new controls have no owner until
  // rows->Add at the end.
  if (!rows) return;
  // Every control of the row carries the element id as its tag. The click handlers and
  // SendMsgAssistantLayout read it back from there to address the engine.
  const UINT_PTR tag = element.id;
  const std::wstring number = std::to_wstring(n);

  auto* row = new CHorizontalLayoutUI;
  row->SetName(Numbered(L"GuidanceLayoutPKSource", n).c_str());
  row->ApplyAttributeList(L"enabled=\"true\" width=\"400\" height=\"21\" ");
  // The source's option is 21 high below a padding of 5: the row holds it whole, not cut at 21.
  row->SetFixedHeight(26);
  row->SetPadding(RECT{0, 5, 0, 0});
  row->SetTag(tag);

  auto* source = new COptionUI;
  source->SetName(Numbered(L"GuidanceOptPKSource", n).c_str());
  source->ApplyAttributeList(
      L"height=\"21\" width=\"80\" bkcolor=\"#FFFFFFFF\" textcolor=\"#00808080\" align=\"left\" ");
  source->SetUserData(number.c_str());
  source->SetText(element.name.c_str());
  source->SetTextPadding(RECT{20, 0, 0, 0});
  source->SetPadding(RECT{0, 5, 0, 0});
  source->SetVisible(true);
  source->SetTag(tag);
  SetRowCustomAttributes(source, L"guidanceoptionpk", n);

  auto spacer = [tag](const wchar_t* width) {
    auto* label = new CLabelUI;
    label->ApplyAttributeList((std::wstring(L"enabled=\"true\" width=\"") + width +
                               L"\" height=\"21\" textcolor=\"#FF000000\" align=\"center\" ")
                                  .c_str());
    // Font and colour are set after the attribute list, so this grey replaces the black textcolor
    // given in the list.
    label->SetFont(1);
    label->SetTextColor(0xFF626160);
    label->SetVisible(true);
    label->SetTag(tag);
    return label;
  };

  auto* show = new COptionUI;
  show->SetName(Numbered(L"GuidanceBtnPKBeautify", n).c_str());
  show->ApplyAttributeList(
      L"enabled=\"true\" width=\"14\" height=\"14\" textcolor=\"#FF000000\" bkimage=\"img/checkbox_uncheck.png\" "
      L"normalimage=\"img/checkbox_uncheck.png\" selectedimage=\"img/checkbox_check.png\" align=\"center\" ");
  show->SetUserData(number.c_str());
  show->SetFont(1);
  show->SetTextColor(0xFF626160);
  show->SetPadding(RECT{0, 5, 0, 0});
  show->SetVisible(true);
  show->SetTag(tag);
  SetRowCustomAttributes(show, L"guidanceoptiontoolpk", n);

  auto* edit = new CButtonUI;
  edit->SetName(Numbered(L"GuidanceBtnAddPKSource", n).c_str());
  edit->ApplyAttributeList(
      L"enabled=\"true\" width=\"41\" height=\"21\" bkcolor=\"#FFFFFFFF\" textcolor=\"#FFFFFFFF\" align=\"center\" "
      L"bkimage=\"img/guidance_click_normal.png\" normalimage=\"img/guidance_click_normal.png\" "
      L"disabledimage=\"img/guidance_click_cnacle.png\" ");
  edit->SetUserData(number.c_str());
  edit->SetText(L"编辑");
  edit->SetFont(1);
  edit->SetVisible(true);
  edit->SetTag(tag);
  SetRowCustomAttributes(edit, L"guidancebuttontoolpk", n);

  // The order of the Add calls is the order from left to right. The widths are 80 + 25 + 14 + 50 +
  // 41 = 210, well inside the row's 400.
  row->Add(source);
  row->Add(spacer(L"25"));
  row->Add(show);
  row->Add(spacer(L"50"));
  row->Add(edit);
  rows->Add(row);
}

void CDevManagerTab::SyncGuidancePage() {
  if (!m_streams) return;
  // The ids in m_guidanceElementIds were made on page 0, so that page must be selected before
  // SyncGuidanceRows uses them.
  m_currentGuidancePage = 0;
  m_streams->SelectLayoutPage(0);
  SyncGuidanceRows();
}

void CDevManagerTab::SyncGuidanceRows() {
  if (!m_streams) return;
  CSettings::GetInstance()->GetGuidance(&m_guidance);
  if (m_guidance.count < 1) return;
  SIZE output{};
  m_streams->GetOutputSize(&output);
  // As when the rows were built, a place outside the output gets no element.
  auto place = [&](unsigned id, const GuidanceSource& s) {
    const RECT rect = SourceRect(s);
    if (id == 0 || !InsideOutput(rect, output)) return false;
    m_streams->SetFillRect(id, &rect);
    return true;
  };
  bool anyShown = false;
  for (int n = 1; n <= kGuidanceRows; ++n) {
    // The list can be shorter than the number of rows, for instance before any rows were built; a
    // missing entry counts as id 0, which place() refuses.
    const unsigned id = n <= static_cast<int>(m_guidanceElementIds.size()) ? m_guidanceElementIds[n - 1] : 0;
    auto* show = FindControlAs<COptionUI>(m_manager, this, Numbered(L"GuidanceBtnPKBeautify", n).c_str());
    auto* edit = FindControlAs<CControlUI>(m_manager, this, Numbered(L"GuidanceBtnAddPKSource", n).c_str());
    if (!show || !edit) return;
    const GuidanceSource& s = m_guidance.sources[n - 1];
    const bool placed = place(id, s);
    if (s.show != 0) {
      anyShown = true;
      if (placed) m_streams->SetRectFlag(id, true);
      show->Selected(true, true);
      edit->SetEnabled(true);
    } else {
      if (placed) m_streams->SetRectFlag(id, false);
      edit->SetEnabled(false);
    }
  }
  // The fallback below needs a first entry in the list, so an empty list ends here as well.
  if (anyShown || m_guidanceElementIds.empty()) return;
  // With nothing shown the first source is, without changing what the settings say.
  const unsigned first = m_guidanceElementIds[0];
  if (place(first, m_guidance.sources[0])) m_streams->SetRectFlag(first, true);
  if (auto* show = FindControlAs<COptionUI>(m_manager, this, L"GuidanceBtnPKBeautify1")) show->Selected(true, true);
  if (auto* edit = FindControlAs<CControlUI>(m_manager, this, L"GuidanceBtnAddPKSource1")) edit->SetEnabled(true);
}

// The source's name option has the type "guidanceoptionpk", which matches neither branch, so a
// click on it does nothing here.
void CDevManagerTab::OnGuidanceControlClick(TNotifyUI& msg) {
  const std::wstring type = msg.pSender->GetCustomAttribute(kTypeAttr);
  if (type == L"guidancebuttontoolpk")
    OnGuidanceEditClick(msg);
  else if (type == L"guidanceoptiontoolpk")
    OnGuidanceShowToggle(msg);
}

void CDevManagerTab::OnGuidanceEditClick(TNotifyUI& msg) {
  if (!m_guidanceEdit || !m_streams) return;
  const int n = RowOf(msg.pSender);
  m_editedGuidanceIndex = n;
  auto* show = FindControlAs<COptionUI>(m_manager, this, Numbered(L"GuidanceBtnPKBeautify", n).c_str());
  if (!show) return;
  const unsigned id = static_cast<unsigned>(show->GetTag());
  RECT rect{};
  const bool known = m_streams->GetStreamRect(id, &rect);
  // A hidden source cannot be edited. Its number has already gone into m_editedGuidanceIndex by
  // now, so that member can change without the window opening.
  if (!show->IsSelected()) return;
  m_guidanceEdit->SetElementId(id);
  RECT master{};
  if (m_master) GetWindowRect(m_master, &master);
  // Centres the 400 x 400 window on the master window: with edges 100 and 1300 the middle is 700
  // and the left edge 700 - 200 = 500. KeptOnScreen then has the last word on the position.
  const POINT at = KeptOnScreen(m_guidanceEdit->GetHWND(), (master.left + master.right) / 2 - kEditWindowHalf,
                                (master.top + master.bottom) / 2 - kEditWindowHalf);
  SetWindowPos(m_guidanceEdit->GetHWND(), HWND_TOPMOST, at.x, at.y, 0, 0, SWP_NOSIZE);
  ::ShowWindow(m_guidanceEdit->GetHWND(), SW_SHOW);
  // Disabling the master window makes the edit window behave like a modal dialog. Nothing in this
  // method enables it again.
  if (m_master) EnableWindow(m_master, FALSE);
  // The edit window takes width and height instead of right and bottom. When the engine reported
  // no place, the window opens without new values.
  if (known) m_guidanceEdit->SetValues(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void CDevManagerTab::OnGuidanceShowToggle(TNotifyUI& msg) {
  if (!m_streams) return;
  CSettings::GetInstance()->GetGuidance(&m_guidance);
  const int n = RowOf(msg.pSender);
  // The row number indexes sources with n - 1 below, so a control without a valid number must stop
  // here.
  if (n < 1 || n > kGuidanceRows) return;
  m_editedGuidanceIndex = n;
  const unsigned id = static_cast<unsigned>(msg.pSender->GetTag());
  // An element the engine does not know reports an empty place, never an unset one.
  RECT rect{};
  m_streams->GetStreamRect(id, &rect);
  auto* edit = FindControlAs<CControlUI>(m_manager, this, Numbered(L"GuidanceBtnAddPKSource", n).c_str());
  auto* sender = FindControlAs<COptionUI>(m_manager, this, msg.pSender->GetName().GetData());
  if (!edit || !sender) return;
  // The click comes before the check box turns over: its state is the one before the click.
  const bool wasShown = sender->IsSelected();
  if (id != 0) m_streams->SetRectFlag(id, !wasShown);
  // The new state is the opposite of wasShown and goes to four places that have to agree: engine,
  // settings, edit button and assistant. A click on an unchecked box shows the element, stores 1,
  // enables the button and reports it visible.
  m_guidance.sources[n - 1].show = wasShown ? 0 : 1;
  edit->SetEnabled(!wasShown);
  CSettings::GetInstance()->SetGuidance(&m_guidance);
  SendGuidanceRecord(m_editedGuidanceIndex, !wasShown, rect);
}

void CDevManagerTab::SendGuidanceRect(unsigned elementId) {
  if (!m_streams || m_streams->GetRectType(elementId) != StreamTypeBackground) return;
  RECT rect{};
  m_streams->GetRect(&rect, elementId);
  std::vector<LayoutItem> items;
  m_streams->GetAllRects(&items);
  int index = 0;
  for (const LayoutItem& item : items) {
    // Only guidance sources are counted, and before the id is compared, so the first one gets 1.
    // With the items camera, PK1, PK2, a move of PK2 is reported with index 2. This matches the
    // row number as long as the engine lists the sources in row order.
    if (item.type == StreamTypeBackground) ++index;
    if (item.itemId == elementId) {
      SendGuidanceRecord(index, item.flag != 0, rect);
      return;
    }
  }
}

void CDevManagerTab::SendMsgAssistantLayout() {
  if (!m_streams) return;
  SIZE output{};
  m_streams->GetOutputSize(&output);
  // The output goes first, under index 0, and is sent even when no rows exist.
  SendGuidanceRecord(0, true, RECT{0, 0, output.cx, output.cy});
  // Outside guidance mode (at every orientation change, for one) the rows are not built: no fault.
  for (int n = 1; n <= kGuidanceRows; ++n) {
    auto* edit = FindControlIfBuilt<CControlUI>(m_manager, this, Numbered(L"GuidanceBtnAddPKSource", n));
    auto* show = FindControlIfBuilt<COptionUI>(m_manager, this, Numbered(L"GuidanceBtnPKBeautify", n));
    if (!edit || !show) return;
    RECT rect{};
    if (!m_streams->GetStreamRect(static_cast<unsigned>(edit->GetTag()), &rect)) {
      OutputDebugStringW(L"***SendMsgAssistantLayout GetStreamRect失败\n");
      // One source without a place does not hold back the reports of the others.
      continue;
    }
    SendGuidanceRecord(n, show->IsSelected(), rect);
  }
}

void CDevManagerTab::SaveGuidanceSources(unsigned page) {
  // The page stays selected after the call; nothing here returns to the earlier one.
  if (!m_streams || !m_streams->SelectLayoutPage(page)) return;
  CSettings::GetInstance()->GetGuidance(&m_guidance);
  std::vector<LayoutItem> items;
  m_streams->GetAllRects(&items);
  int stored = 0;
  for (const LayoutItem& item : items) {
    if (stored == kGuidanceRows) break;
    if (item.type != StreamTypeBackground) continue;
    // The slots are filled in the engine's order, whatever other items lie between. If the page
    // holds a camera and two guidance sources, slots 0 and 1 are overwritten and slot 2 keeps what
    // the settings held.
    GuidanceSource& s = m_guidance.sources[stored++];
    s.type = StreamTypeBackground;
    s.left = item.rect.left;
    s.top = item.rect.top;
    s.right = item.rect.right;
    s.bottom = item.rect.bottom;
    s.show = item.flag;
  }
  // A page without any items leaves the count as loaded, so the settings are written back
  // unchanged.
  if (!items.empty()) m_guidance.count = kGuidanceRows;
  CSettings::GetInstance()->SetGuidance(&m_guidance);
}

void CDevManagerTab::ReloadGuidanceSources() {
  if (!m_streams) return;
  // Saving has to come before CloseAllStreams, because the places and show states are read from
  // the engine's live items.
  SaveGuidanceSources(0);
  m_streams->SelectLayoutPage(0);
  m_streams->CloseAllStreams();
  m_streams->SetLayoutMode(LAYOUT_FULL);
}

void CDevManagerTab::OnElementShown(unsigned elementId, bool visible) {
  auto* rows = FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutGuidance");
  if (!rows) return;
  // Searches the rows of "titleLayoutGuidance"; AddGuidanceRow fills "titleLayoutGuidancePK",
  // which is not touched here.
  for (int i = 0; i < rows->GetCount(); ++i) {
    CControlUI* row = rows->GetItemAt(i);
    if (!row || row->GetTag() != elementId) continue;
    const std::wstring name = row->GetName().GetData();
    // "GuidanceLayoutSource" is 20 characters long, so what follows is the row's number: a row
    // named "GuidanceLayoutSource3" leads to the option "GuidanceOptSource3". A name of 20
    // characters or fewer gives an empty suffix.
    const std::wstring rest = name.size() > 20 ? name.substr(20) : std::wstring();
    if (auto* option = FindControlAs<COptionUI>(m_manager, this, (L"GuidanceOptSource" + rest).c_str()))
      option->Selected(visible, true);
    return;
  }
}
