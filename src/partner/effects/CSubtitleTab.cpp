/*
 * Drives the subtitle page: a single-line subtitle drawn through a template package and a
 * multi-line one built from the settings alone. Notify sends control events to handlers that first
 * store the change in CSettings, then start, update or stop the text on m_streams, mostly by
 * reading the settings back. Stored base points are for a non-portrait output and are scaled when
 * a text is started. DoInit must have built the controls and pop-ups before the page can show
 * anything, and the colour and template pop-ups report back through the routes added in AddRoutes.
 */
#include "effects/CSubtitleTab.h"

#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/CSettings.h"
#include "core/FlashPackageFile.h"
#include "core/ShellUtilities.h"
#include "core/TextConvert.h"
#include "duilib/CComboUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CEditUI.h"
#include "duilib/CListLabelElementUI.h"
#include "duilib/COptionUI.h"
#include "effects/CDrawingBoardWnd.h"
#include "effects/CSubtitleTemplateWnd.h"
#include "gdiplus/TextCanvas.h"
#include "kit/CMessageRoutes.h"
#include "kit/GuideEvents.h"
#include "kit/PageOptions.h"
#include "log.h"
#include "models/CEffectLoaderXML.h"
#include "models/CEffectsDepository.h"
#include "models/EffectItem.h"
#include "models/EffectPackages.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "utils/ArchiveUnpack.h"
#include "win32/messages.h"
#include "win32/windows.h"

using namespace DuiLib;

// The settings store a row of this table, so moving or removing a row changes the face that saved
// settings stand for. Rows 4 to 7 are the English names of the fonts in rows 0 to 3, in the same
// order: 宋体 is row 1 and SimSun is row 5.
const wchar_t* const kSubtitleFontTable[kSubtitleFontRows] = {L"微软雅黑",        L"宋体",   L"黑体",   L"幼圆",
                                                              L"Microsoft YaHei", L"SimSun", L"SimHei", L"YouYuan"};

// A row outside the table, such as the -1 stored when nothing is chosen, gives the face of row 0.
// The result points to a constant string, so the caller never frees it.
const wchar_t* SubtitleFontFace(int row) {
  return row >= 0 && row < kSubtitleFontRows ? kSubtitleFontTable[row] : kSubtitleFontTable[0];
}

namespace {

// Copies at most N - 1 characters and cuts the rest: with N = 4, "ABCDE" becomes "ABC". The last
// line is needed because wcsncpy writes no terminator when the text fills the count. The text must
// not be null.
template <size_t N>
void CopyText(wchar_t (&buffer)[N], const wchar_t* text) {
  std::wcsncpy(buffer, text, N - 1);
  buffer[N - 1] = L'\0';
}

// The background of palette cell 0 stands for no panel.
int32_t BackgroundOpacity(int32_t cell) { return cell == 0 ? 0 : 50; }

// The prompts are put into the edits as ordinary text, and only a comparison with these strings
// tells them from typed text. A user text equal to the prompt therefore counts as empty.
constexpr wchar_t kSinglePrompt[] = L"请输入文字,最多可输入30字";
constexpr wchar_t kMultiplePrompt[] = L"请在这里添加文字";
constexpr DWORD kPromptColor = 0xFFC0C0C0;
constexpr DWORD kTextColor = 0xFF000001;
// These are the sizes both size lists offer. ReloadSingleLine relies on the ends of this range: a
// stored size above 24 falls back to 14.
constexpr int kFontSizes[] = {14, 16, 18, 20, 22, 24};

// A text equal to its prompt counts as empty.
bool IsEmptyText(const wchar_t* text, const wchar_t* prompt) {
  return text[0] == L'\0' || std::wcscmp(text, prompt) == 0;
}

// Returns a copy of the stored record. A change to it has no effect until the record is passed to
// SetSubtitle.
SubtitleSettings ReadSubtitle() {
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  return record;
}

// Reads the whole record, lets the callback change its fields and writes the whole record back, so
// the other fields keep their stored values. A record read before this call is out of date after
// it, and saving that one would undo the change.
template <typename Change>
void SaveSubtitle(Change change) {
  SubtitleSettings record = ReadSubtitle();
  change(record);
  CSettings::GetInstance()->SetSubtitle(&record);
}

// The table row of a face; -1 for a face outside the table.
int FontRow(const wchar_t* face) {
  // Compares exactly, case included, and returns the first match.
  for (int row = 0; row < kSubtitleFontRows; ++row) {
    if (std::wcscmp(kSubtitleFontTable[row], face) == 0) return row;
  }
  return -1;
}

// Looks for the item name that InitControls gives to the font entries; the size entries get a text
// only, so SelectSize searches them by number instead. Returns -1 for a null combo or a face that
// is not in the list.
int ComboIndexOf(CComboUI* combo, const wchar_t* name) {
  if (!combo) return -1;
  for (int i = 0; i < combo->GetCount(); ++i) {
    if (combo->GetItemAt(i)->GetName() == name) return i;
  }
  return -1;
}

}  // namespace

// A null depository means the process-wide one. No control or pop-up is created here; that waits
// for DoInit.
CSubtitleTab::CSubtitleTab(CPaintManagerUI* manager, CEffectsDepository* depository)
    : m_manager(manager), m_depository(depository ? depository : CEffectsDepository::GetInstance()) {
  m_templates = m_depository->GetLoader(kCategorySubtitle);
}

CSubtitleTab::~CSubtitleTab() {
  // The notifier goes first, so the manager cannot call a page that is being taken apart.
  if (m_notifierAdded && m_manager) m_manager->RemoveNotifier(this);
  // The pop-ups' windows go with their objects.
  for (DuiLib::CWindowWnd* popup :
       {static_cast<DuiLib::CWindowWnd*>(m_templateWnd), static_cast<DuiLib::CWindowWnd*>(m_drawingBoard)}) {
    // The window is destroyed while its object still exists, since the messages of its destruction
    // are handled by that object. The deletes below must stay after this loop.
    if (popup && popup->GetHWND() && IsWindow(popup->GetHWND())) DestroyWindow(popup->GetHWND());
  }
  delete m_templateWnd;
  delete m_drawingBoard;
  ClearTemplatePackage();
}

void CSubtitleTab::DoInit() {
  // If the skin cannot be built, the page stays without controls and pop-ups, which is why later
  // code checks those pointers before using them.
  if (!BuildPageSkin(this, m_manager, L"CamSubtitle.xml", 440, 500, &m_notifierAdded)) return;
  FindControls();
  if (m_singleEdit) m_singleEdit->SetLimitText(kSingleLineChars);
  if (m_storeEffectBtn) m_storeEffectBtn->SetVisible(false);
  InitControls();
}

// The page has no control class of its own; null tells the duilib builder that this callback does
// not create the class.
CControlUI* CSubtitleTab::CreateControl(LPCTSTR) { return nullptr; }

void CSubtitleTab::FindControls() {
  // The single-line and multi-line halves have parallel sets of controls. The handlers compare a
  // non-null sender with these members, so a control that was not found simply never matches.
  m_optSingle = FindControlAs<COptionUI>(m_manager, this, L"optSingleSubtitle");
  m_singleEdit = FindControlAs<CEditUI>(m_manager, this, L"subtitleTextEdit");
  m_fontTypeComb = FindControlAs<CComboUI>(m_manager, this, L"fontTypeComb");
  m_fontSizeComb = FindControlAs<CComboUI>(m_manager, this, L"fontSizeComb");
  m_fontColorBtn = FindControlAs<CControlUI>(m_manager, this, L"fontColorBtn");
  m_fontBkColorBtn = FindControlAs<CControlUI>(m_manager, this, L"fontBkColorBtn");
  m_fontSwatch = FindControlAs<CControlUI>(m_manager, this, L"fontShowLabelUI");
  m_fontBkSwatch = FindControlAs<CControlUI>(m_manager, this, L"fontBkShowLabelUI");
  m_selectTemplateBtn = FindControlAs<CControlUI>(m_manager, this, L"selectTemplateBtn");
  m_subtitleTemplateLabel = FindControlAs<CControlUI>(m_manager, this, L"subtitleTemplateLabel");
  m_rollOpt = FindControlAs<COptionUI>(m_manager, this, L"subtitleRollOpt");
  m_standstillOpt = FindControlAs<COptionUI>(m_manager, this, L"subtitleStandstillOpt");
  m_storeEffectBtn = FindControlAs<CControlUI>(m_manager, this, L"storeEffectBtn");
  m_optMultiple = FindControlAs<COptionUI>(m_manager, this, L"optMultipleSubtitle");
  m_multipleEdit = FindControlAs<CEditUI>(m_manager, this, L"MultipleSubtitleTextEdit");
  m_multipleFontTypeComb = FindControlAs<CComboUI>(m_manager, this, L"MultipleFontTypeComb");
  m_multipleFontSizeComb = FindControlAs<CComboUI>(m_manager, this, L"MultipleFontSizeComb");
  m_multipleFontColorBtn = FindControlAs<CControlUI>(m_manager, this, L"MultipleFontColorBtn");
  m_multipleFontBkColorBtn = FindControlAs<CControlUI>(m_manager, this, L"MultipleFontBkColorBtn");
  m_multipleSwatch = FindControlAs<CControlUI>(m_manager, this, L"MultipleFontShowLabelUI");
  m_multipleBkSwatch = FindControlAs<CControlUI>(m_manager, this, L"MultipleFontBkShowLabelUI");
}

void CSubtitleTab::InitControls() {
  for (CComboUI* combo : {m_fontTypeComb, m_multipleFontTypeComb}) {
    if (combo) combo->RemoveAll();
  }
  for (CComboUI* combo : {m_fontTypeComb, m_multipleFontTypeComb}) {
    if (!combo) continue;
    // A face is offered when the subtitle renderer can draw it, under its own name or through the
    // installed font that stands for it, so what the list offers is what the output shows.
    for (const wchar_t* face : kSubtitleFontTable) {
      if (!IsFontFaceAvailable(face)) continue;
      // The combo owns the items added to it and deletes them with its list, so they are not freed
      // here. The face is set as name as well as text because ComboIndexOf searches by name.
      auto* item = new CListLabelElementUI;
      item->SetText(face);
      item->SetName(face);
      combo->Add(item);
    }
    // The default face is looked for under both of its names. If neither is in the list, no entry
    // is selected here.
    int chosen = ComboIndexOf(combo, L"宋体");
    if (chosen < 0) chosen = ComboIndexOf(combo, L"SimSun");
    if (chosen >= 0) combo->SelectItem(chosen, false, true);
  }
  for (CComboUI* combo : {m_fontSizeComb, m_multipleFontSizeComb}) {
    if (!combo) continue;
    for (int size : kFontSizes) {
      auto* item = new CListLabelElementUI;
      item->SetText(std::to_wstring(size).c_str());
      combo->Add(item);
    }
    combo->SelectItem(0, false, true);
  }
  if (m_fontBkColorBtn) m_fontBkColorBtn->SetBkColor(0xFFFFFE);
  if (m_fontColorBtn) m_fontColorBtn->SetBkColor(1);

  m_templateWnd = new CSubtitleTemplateWnd(m_depository);
  m_templateWnd->Create(nullptr);
  m_templateWnd->CenterWindow();
  m_drawingBoard = new CDrawingBoardWnd;
  m_drawingBoard->Create(nullptr);
  m_drawingBoard->CenterWindow();
  if (m_master) SetMasterWnd(m_master);
  LoadChosenTemplate();
}

// Works before and after DoInit. Before it there are no pop-ups and only the handle is kept;
// InitControls then calls this again so that the new windows get their owner.
void CSubtitleTab::SetMasterWnd(HWND master) {
  m_master = master;
  if (m_templateWnd) m_templateWnd->SetOwnerWindow(master);
  if (m_drawingBoard) m_drawingBoard->SetOwnerWindow(master);
}

// ---- notifications ----------------------------------------------------------------------------

void CSubtitleTab::Notify(TNotifyUI& msg) {
  // A notification that arrives while the page is hidden is dropped, including one raised by the
  // page's own SelectItem calls.
  if (!IsVisible()) return;
  if (msg.sType == DUI_MSGTYPE_SELECTCHANGED)
    OnSelectChanged(msg);
  else if (msg.sType == DUI_MSGTYPE_SETFOCUS)
    OnSetFocus(msg);
  else if (msg.sType == DUI_MSGTYPE_KILLFOCUS)
    OnKillFocus(msg);
  else if (msg.sType == DUI_MSGTYPE_TEXTCHANGED)
    OnTextChanged(msg);
  else if (msg.sType == DUI_MSGTYPE_ITEMSELECT || msg.sType == DUI_MSGTYPE_VALUECHANGED)
    OnItemSelect(msg);
  else if (msg.sType == DUI_MSGTYPE_CLICK)
    OnClick(msg);
}

void CSubtitleTab::OnSelectChanged(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  if (sender == m_rollOpt || sender == m_standstillOpt) {
    // The option that lost the selection reports too; the chosen one decides.
    if (!static_cast<COptionUI*>(sender)->IsSelected()) return;
    SaveSubtitle([&](SubtitleSettings& r) { r.isRolling = sender == m_rollOpt ? 1 : 0; });
    ApplySingleLineSubtitle();
  } else if (sender == m_optMultiple) {
    // The stored flag is flipped at each event, whatever state the option shows. Code that only
    // wants to display the stored state must therefore select the option without raising the
    // event, or it would switch the subtitle over.
    SubtitleSettings record = ReadSubtitle();
    if (record.isMultipleSubtitle != 0) {
      record.isMultipleSubtitle = 0;
      if (m_streams) m_streams->LimitFlairtexts(L"Multi-line Subtitle", 0);
    } else {
      record.isMultipleSubtitle = 1;
    }
    CSettings::GetInstance()->SetSubtitle(&record);
    ApplyMultiLineSubtitle();
  } else if (sender == m_optSingle) {
    // The flag is saved before the switch, because SwitchSingleLineSubtitle reads it back from the
    // settings to learn which way to go.
    SaveSubtitle([](SubtitleSettings& r) { r.enableOpenSubtitle = !r.enableOpenSubtitle; });
    SwitchSingleLineSubtitle();
  }
}

void CSubtitleTab::SwitchSingleLineSubtitle() {
  if (!m_streams || IsPortraitGameLayoutMode(m_streams->GetLayoutMode())) return;
  if (ReadSubtitle().enableOpenSubtitle) {
    // Must be set before ApplySingleLineSubtitle, which starts nothing while this flag is false.
    m_singleLineOn = true;
    if (EditText(m_singleEdit, kSinglePrompt).empty()) ShowPrompt(m_singleEdit, kSinglePrompt);
    if (m_singleEdit) m_singleEdit->SetLimitText(kSingleLineChars);
    ApplySingleLineSubtitle();
  } else {
    m_streams->LimitFlairtexts(L"Subtitle", 0);
    if (EditText(m_singleEdit, kSinglePrompt).empty()) ShowPrompt(m_singleEdit, kSinglePrompt);
    m_singleLineOn = false;
  }
}

void CSubtitleTab::OnTextChanged(TNotifyUI& msg) {
  if (msg.pSender && msg.pSender == m_singleEdit) {
    // Whether the old text was empty has to be read before the new one is stored. An empty text
    // means nothing is running, so the first character needs a full start, while later ones only
    // change the running text. Typing "a" into an empty edit calls ApplySingleLineSubtitle, then
    // "ab" calls UpdateSingleLineText. Deleting everything also takes the update path, which stops
    // the subtitle.
    SubtitleSettings record = ReadSubtitle();
    const bool wasEmpty = IsEmptyText(record.edittext, kSinglePrompt);
    CopyText(record.edittext, EditText(m_singleEdit, kSinglePrompt).c_str());
    CSettings::GetInstance()->SetSubtitle(&record);
    if (wasEmpty)
      ApplySingleLineSubtitle();
    else
      UpdateSingleLineText();
  } else if (msg.pSender && msg.pSender == m_multipleEdit) {
    // Follows the same rule as the single-line edit: from empty to text starts, any other change
    // updates. EditText turns the prompt into an empty string, so the prompt itself is never
    // stored as subtitle text.
    SubtitleSettings record = ReadSubtitle();
    const bool wasEmpty = IsEmptyText(record.edittextMultiple, kMultiplePrompt);
    CopyText(record.edittextMultiple, EditText(m_multipleEdit, kMultiplePrompt).c_str());
    CSettings::GetInstance()->SetSubtitle(&record);
    if (wasEmpty)
      ApplyMultiLineSubtitle();
    else
      UpdateMultiLineText();
  }
}

void CSubtitleTab::OnSetFocus(TNotifyUI& msg) {
  if (!msg.pSender) return;
  // The prompt is removed when its edit gets the focus, so the user types into an empty field; a
  // text typed earlier stays.
  for (auto [edit, prompt] : {std::pair{m_singleEdit, kSinglePrompt}, std::pair{m_multipleEdit, kMultiplePrompt}}) {
    if (!edit || msg.pSender != edit) continue;
    edit->SetTextColor(kTextColor);
    if (edit->GetText() == prompt) edit->SetText(L"");
  }
}

// The sender is ignored and both edits are brought into order: an empty one gets its prompt back
// in the prompt colour, and typed text keeps the text colour.
void CSubtitleTab::OnKillFocus(TNotifyUI&) {
  for (auto [edit, prompt] : {std::pair{m_singleEdit, kSinglePrompt}, std::pair{m_multipleEdit, kMultiplePrompt}}) {
    if (!edit) continue;
    if (edit->GetText() == prompt) {
      edit->SetTextColor(kPromptColor);
    } else {
      edit->SetTextColor(kTextColor);
      if (edit->GetText().empty()) ShowPrompt(edit, prompt);
    }
  }
  if (m_multipleEdit) m_multipleEdit->Invalidate();
}

void CSubtitleTab::OnItemSelect(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  if (sender == m_fontTypeComb || sender == m_multipleFontTypeComb) {
    auto* combo = static_cast<CComboUI*>(sender);
    const int position = combo->GetCurSel();
    // The table row of the chosen face is stored, not its place in the list of installed faces.
    int row = position;
    // List position and table row differ as soon as a face is missing. If the list holds only 宋体
    // and Microsoft YaHei, choosing the second one has position 1 but stores row 4. With no
    // selection, the -1 is stored as it is and later read as row 0.
    if (position >= 0) {
      const std::wstring face = combo->GetItemAt(position)->GetText().c_str();
      row = FontRow(face.c_str());
      (sender == m_fontTypeComb ? m_singleFace : m_multipleFace) = face;
    }
    // The setting is saved first because the plain template takes its face from the settings. The
    // single-line subtitle is started anew with its template, while the multi-line one is updated
    // in place and takes its face from m_multipleFace, set just above.
    if (sender == m_fontTypeComb) {
      SaveSubtitle([&](SubtitleSettings& r) { r.subtitleFontFormat = row; });
      ApplySingleLineSubtitle();
    } else {
      SaveSubtitle([&](SubtitleSettings& r) { r.subtitleMultipleFontFormat = row; });
      UpdateMultiLineText();
    }
  } else if (sender == m_fontSizeComb || sender == m_multipleFontSizeComb) {
    auto* combo = static_cast<CComboUI*>(sender);
    const int position = combo->GetCurSel();
    if (position < 0) return;
    // The size is the number in the entry's text, not its position: the third entry gives 18.
    const int size = static_cast<int>(std::wcstol(combo->GetItemAt(position)->GetText().c_str(), nullptr, 10));
    if (sender == m_fontSizeComb) {
      m_singleSize = size;
      SaveSubtitle([&](SubtitleSettings& r) { r.subtitleFontSize = size; });
      ApplySingleLineSubtitle();
    } else {
      m_multipleSize = size;
      SaveSubtitle([&](SubtitleSettings& r) { r.subtitleMultipleFontSize = size; });
      UpdateMultiLineText();
    }
  }
}

void CSubtitleTab::OnClick(TNotifyUI& msg) {
  CControlUI* sender = msg.pSender;
  if (!sender) return;
  // The place in this array is the target number used by the whole colour path: 0 single-line
  // text, 1 single-line background, 2 multi-line text, 3 multi-line background. ShowColorBoard,
  // RefreshSwatch and OnColorChanged depend on the same order.
  const CControlUI* colorButtons[] = {m_fontColorBtn, m_fontBkColorBtn, m_multipleFontColorBtn,
                                      m_multipleFontBkColorBtn};
  for (int target = 0; target < 4; ++target) {
    if (colorButtons[target] && sender == colorButtons[target]) ShowColorBoard(target);
  }
  if (m_selectTemplateBtn && sender == m_selectTemplateBtn) ShowTemplateWindow();
  if (m_multipleEdit && sender == m_multipleEdit) m_multipleEdit->Invalidate();
}

// ---- pop-ups -----------------------------------------------------------------------------------

void CSubtitleTab::ShowColorBoard(int target) {
  if (!m_drawingBoard || !m_drawingBoard->GetHWND()) return;
  RECT r{};
  if (m_master) GetWindowRect(m_master, &r);
  // The board is placed relative to the main window's top right corner: text colours and
  // background colours differ in x, the two subtitles in y. With the right edge at 1000 and the
  // top at 100, target 3 gives (860, 528).
  const int x = r.right - ((target == 0 || target == 2) ? 78 : 140);
  const int y = r.top + ((target == 0 || target == 1) ? 154 : 428);
  // A step behind the main window, unless that place lies over it (it does, in part): then in front,
  // or the main window would hide most of the colours.
  PlaceBehindUnlessOver(m_master, m_drawingBoard->GetHWND(), x, y, SWP_NOACTIVATE);
  m_drawingBoard->SetTarget(target);
  m_drawingBoard->ShowWindow(true);
  m_drawingBoard->SetTitle((target == 0 || target == 2) ? L"字体颜色" : L"背景颜色");
}

void CSubtitleTab::HideDrawingBoard() {
  if (m_drawingBoard && m_drawingBoard->GetHWND()) m_drawingBoard->ShowWindow(false);
}

void CSubtitleTab::ShowTemplateWindow() {
  if (m_templateWnd && m_templateWnd->GetHWND() && m_master) {
    RECT r{};
    GetWindowRect(m_master, &r);
    SetWindowPos(m_templateWnd->GetHWND(), HWND_TOPMOST, r.right - 94, r.top + 285, 0, 0, SWP_NOSIZE);
    m_templateWnd->ShowWindow(true);
  }
  // The guide event is posted even when the template window could not be shown; it needs only the
  // main window. Posting lets this click finish before the message is handled.
  if (m_master) PostMessageW(m_master, UWM_START_GUIDE, GetGuideEventBit(L"START_SUBTITLE_TEMPLATE"), 0);
}

void CSubtitleTab::RefreshSwatch(int target) {
  // The colour comes from the settings, so it must have been stored before this call.
  const SubtitleSettings record = ReadSubtitle();
  switch (target) {
    case 0:
      if (m_fontSwatch) m_fontSwatch->SetBkColor(record.fontColor);
      break;
    case 1:
      if (m_fontBkSwatch) m_fontBkSwatch->SetBkColor(record.fontbackgroundcolor);
      break;
    case 2:
      if (m_multipleSwatch) m_multipleSwatch->SetBkColor(record.fontColorMultiple);
      break;
    case 3:
      if (m_multipleBkSwatch) m_multipleBkSwatch->SetBkColor(record.fontbackgroundcolorMultiple);
      break;
    default:
      break;
  }
}

void CSubtitleTab::OnColorChanged(int target) {
  // Only the target number arrives here, not the colour, so the colour must already be in the
  // settings when the message is handled. Numbers outside 0 to 3 are ignored.
  if (target < 0 || target > 3) return;
  RefreshSwatch(target);
  if (target <= 1)
    ApplySingleLineSubtitle();
  else
    UpdateMultiLineText();
}

void CSubtitleTab::ReloadTemplates() {
  if (m_templateWnd) m_templateWnd->InitStore();
  // The loader is fetched again before LoadChosenTemplate, which uses it to look up the chosen
  // name.
  m_templates = m_depository->GetLoader(kCategorySubtitle);
  LoadChosenTemplate();
}

// ---- the single-line subtitle -------------------------------------------------------------------

void CSubtitleTab::Factors(float* fx, float* fy) const {
  // Stored positions are for a non-portrait output. Portrait multiplies x by 27/32 and y by 2, so
  // (64, 100) becomes (54, 200). A square output counts as non-portrait. OnEffectMoved has the
  // inverse factors written out, so a change here must be made there too.
  const bool portrait = m_outputWidth < m_outputHeight;
  *fx = portrait ? 0.84375f : 1.0f;
  *fy = portrait ? 2.0f : 1.0f;
}

void CSubtitleTab::ApplySingleLineSubtitle() {
  if (!m_streams) return;
  // The package is read again before each start because the loop below writes scaled positions
  // into it. Without a fresh read, a portrait y of 100 would become 200 the first time and 400 the
  // next.
  LoadChosenTemplate();
  const SubtitleSettings record = ReadSubtitle();
  // The empty text is handled before the on/off check, so a running subtitle is stopped in either
  // state.
  if (IsEmptyText(record.edittext, kSinglePrompt)) {
    m_streams->StopFlairtext(kSingleLineKey);
    return;
  }
  if (!m_singleLineOn) return;
  float fx = 1.0f, fy = 1.0f;
  Factors(&fx, &fy);
  m_streams->LimitFlairtexts(L"Subtitle", 0);
  auto scaled = [&](POINT p) { return POINT{static_cast<LONG>(p.x * fx + 0.5f), static_cast<LONG>(p.y * fy + 0.5f)}; };
  for (uint32_t i = 0; i < m_package.count && i < FlashPackage::kMaxEntries; ++i) {
    FlashPackageConfig& entry = m_package.entries[i];
    POINT p{0, 0}, q{0, 0};
    if (entry.flash) {
      // The picture's start point is scaled and its rectangle is shifted by the same distance, so
      // the rectangle keeps its size. In portrait a start of (64, 100) moves to (54, 200), a shift
      // of (-10, 100).
      MovingInfo& moving = entry.flash->moving_info;
      p = moving.start_pos;
      q = scaled(p);
      moving.moving_rect = OffsetRectBy(moving.moving_rect, q.x - p.x, q.y - p.y);
      moving.start_pos = q;
    }
    if (!entry.subtitle) continue;
    MovingInfo& moving = entry.subtitle->moving_info;
    if (!entry.flash) {
      p = moving.start_pos;
      q = scaled(p);
    }
    // With a picture in the entry, the text moves by the picture's shift rather than by its own
    // scaling, so it keeps its place on the picture: with a shift of (-10, 100), a text at (80,
    // 110) goes to (70, 210). Without a picture, p and q come from the text's own start point.
    moving.moving_rect = OffsetRectBy(moving.moving_rect, q.x - p.x, q.y - p.y);
    moving.start_pos = MakePoint(moving.start_pos.x + q.x - p.x, moving.start_pos.y + q.y - p.y);
    // A still subtitle gets speed 0 and the template's static play count. A rolling one keeps the
    // template's speed, starts at the right edge of its rectangle and uses the dynamic count. The
    // rectangle must already be shifted here, because its right edge is read.
    if (record.isRolling == 0) {
      moving.speed_in_pixels_per_sec = 0;
      entry.playTimes = entry.staticTimes;
    } else {
      moving.start_pos.x = moving.moving_rect.right;
      entry.playTimes = entry.dynamicTimes;
    }
    CopyText(entry.subtitle->text, record.edittext);
  }
  m_streams->StartFlairtext(kSingleLineKey, L"Subtitle", m_package.entries, m_package.count,
                            static_cast<int>(record.basePointX * fx), static_cast<int>(record.basePointY * fy), true,
                            2000);
}

// Changes the text and style of the running subtitle without starting it again, so the package is
// not reloaded and no position is scaled.
void CSubtitleTab::UpdateSingleLineText() {
  const SubtitleSettings record = ReadSubtitle();
  if (!record.enableOpenSubtitle) return;
  if (IsEmptyText(record.edittext, kSinglePrompt)) {
    if (m_streams) m_streams->StopFlairtext(kSingleLineKey);
  }
  if (record.selectedTemplate[0] == L'\0' || std::wcscmp(record.selectedTemplate, kPlainTemplate) == 0) {
    ApplyPlainTemplateStyle();
  }
  auto text = std::make_unique<SubtitleInfo>();
  BackgroundInfo background;
  // One text and one background are sent for the key, so with several entries the last subtitle
  // and the last background found are the ones used.
  for (uint32_t i = 0; i < m_package.count && i < FlashPackage::kMaxEntries; ++i) {
    const FlashPackageConfig& entry = m_package.entries[i];
    if (entry.subtitle) {
      // The structure is copied byte by byte, so SubtitleInfo must not gain members that own
      // memory, such as a std::wstring.
      std::memcpy(static_cast<void*>(text.get()), entry.subtitle, sizeof(SubtitleInfo));
      CopyText(text->text, record.edittext);
    }
    if (entry.bkground) background = *entry.bkground;
  }
  if (!m_streams) return;
  m_streams->SetFlairtextText(kSingleLineKey, text.get());
  m_streams->SetFlairtextTextStyle(kSingleLineKey, &background);
}

// ---- the multi-line subtitle --------------------------------------------------------------------

void CSubtitleTab::BuildMultiLineEntry(const SubtitleSettings& record, FlashPackageConfig* entry) const {
  // Builds the entry without a template. Colours and text come from the record, but face and size
  // come from m_multipleFace and m_multipleSize, so those members must be up to date before the
  // call.
  float fx = 1.0f, fy = 1.0f;
  Factors(&fx, &fy);
  // The subtitle and the background are handed to the entry, and the caller must release them with
  // FreeFlashPackageConfig.
  auto* subtitle = new SubtitleInfo();
  FontInfo& font = subtitle->font_info;
  CopyText(font.face, m_multipleFace.c_str());
  font.face_size = m_multipleSize;
  font.font_color.color = font.font_color.color2 = record.fontColorMultiple;
  font.font_color.opacity = font.font_color.opacity2 = 50;
  const POINT margin{static_cast<LONG>(30 * fx), static_cast<LONG>(20 * fy)};
  MovingInfo& moving = subtitle->moving_info;
  // The margins are scaled with the area: non-portrait gives the rectangle (30, 20, 510, 960),
  // portrait gives (25, 40, 430, 1920), with fractions cut off.
  moving.moving_rect = RECT{margin.x, margin.y, static_cast<LONG>(540 * fx - margin.x), static_cast<LONG>(960 * fy)};
  moving.start_pos = margin;
  CopyText(subtitle->text, record.edittextMultiple);
  auto* background = new BackgroundInfo();
  background->color = record.fontbackgroundcolorMultiple;
  background->opacity = BackgroundOpacity(record.multipleFontBkType);
  entry->subtitle = subtitle;
  entry->bkground = background;
}

// Takes the text from the edit and stores it before anything else, so the settings match what the
// page shows even if the subtitle is switched off and nothing is started.
void CSubtitleTab::ApplyMultiLineSubtitle() {
  SubtitleSettings record = ReadSubtitle();
  CopyText(record.edittextMultiple, EditText(m_multipleEdit, kMultiplePrompt).c_str());
  CSettings::GetInstance()->SetSubtitle(&record);
  if (record.edittextMultiple[0] == L'\0') {
    if (m_streams) m_streams->StopFlairtext(kMultiLineKey);
    return;
  }
  if (!m_streams || record.isMultipleSubtitle != 1) return;
  m_streams->LimitFlairtexts(L"Multi-line Subtitle", 0);
  float fx = 1.0f, fy = 1.0f;
  Factors(&fx, &fy);
  FlashPackageConfig entry;
  BuildMultiLineEntry(record, &entry);
  m_streams->StartFlairtext(kMultiLineKey, L"Multi-line Subtitle", &entry, 1,
                            static_cast<int>(record.multipleBasePointX * fx),
                            static_cast<int>(record.multipleBasePointY * fy), true, 0);
  // The entry is released as soon as the call returns, so its pointers must not be used after this
  // line.
  FreeFlashPackageConfig(&entry);
}

void CSubtitleTab::UpdateMultiLineText() {
  const SubtitleSettings record = ReadSubtitle();
  // While the multi-line subtitle is switched off, a changed font, colour or text is only stored;
  // the next start picks it up.
  if (record.isMultipleSubtitle != 1) return;
  if (record.edittextMultiple[0] == L'\0' && m_streams) m_streams->StopFlairtext(kMultiLineKey);
  if (!m_streams) return;
  FlashPackageConfig entry;
  BuildMultiLineEntry(record, &entry);
  m_streams->SetFlairtextText(kMultiLineKey, entry.subtitle);
  m_streams->SetFlairtextTextStyle(kMultiLineKey, entry.bkground);
  FreeFlashPackageConfig(&entry);
}

// ---- positions, settings and the output size ----------------------------------------------------

void CSubtitleTab::OnEffectMoved(const wchar_t* key) {
  if (!m_streams || !key) return;
  POINT point{0, 0};
  if (!m_streams->GetFlairtextBasePt(key, &point)) {
    OutputDebugStringW(L"GetFlairtextBasePt subtitle srcPoint 获取失败\n");
    point = POINT{0, 0};
  }
  // Turns the position on the output back into the stored non-portrait form, with the inverse of
  // Factors. In portrait a y of 400 is stored as 200, and the next start doubles it to 400 again.
  const bool portrait = m_outputWidth < m_outputHeight;
  const float ix = portrait ? 32.0f / 27.0f : 1.0f;
  const float iy = portrait ? 0.5f : 1.0f;
  SubtitleSettings record = ReadSubtitle();
  if (std::wcscmp(key, kSingleLineKey) == 0) {
    record.basePointX = static_cast<int32_t>(point.x * ix);
    record.basePointY = static_cast<int32_t>(point.y * iy);
  } else if (std::wcscmp(key, kMultiLineKey) == 0) {
    record.multipleBasePointX = static_cast<int32_t>(point.x * ix);
    record.multipleBasePointY = static_cast<int32_t>(point.y * iy);
  }
  CSettings::GetInstance()->SetSubtitle(&record);
}

void CSubtitleTab::SelectFont(CComboUI* combo, int row, bool notify) {
  // Goes from table row to face to list position. A face that is not offered leaves the current
  // selection alone.
  const int index = ComboIndexOf(combo, SubtitleFontFace(row));
  if (combo && index >= 0) combo->SelectItem(index, false, notify);
}

void CSubtitleTab::SelectSize(CComboUI* combo, int size, bool notify) {
  if (!combo) return;
  for (int i = 0; i < combo->GetCount(); ++i) {
    // A size that is not in the list leaves the selection as it was.
    if (std::wcstol(combo->GetItemAt(i)->GetText().c_str(), nullptr, 10) == size) {
      combo->SelectItem(i, false, notify);
      return;
    }
  }
}

void CSubtitleTab::ShowEditText(CEditUI* edit, const wchar_t* text, const wchar_t* prompt) {
  if (!edit) return;
  if (text[0] == L'\0') {
    ShowPrompt(edit, prompt);
    return;
  }
  edit->SetText(text);
  edit->SetTextColor(kTextColor);
}

// Shows the record in the controls without raising events, so filling the page stores nothing
// back. That is also why size and face are set here directly instead of by OnItemSelect. With
// start set, an enabled subtitle is started as well.
void CSubtitleTab::FillSingleLine(const SubtitleSettings& record, bool start) {
  m_singleSize = record.subtitleFontSize;
  const int row = record.subtitleFontFormat < 0 ? 0 : record.subtitleFontFormat;
  COptionUI* rolling = record.isRolling != 0 ? m_rollOpt : m_standstillOpt;
  if (rolling) rolling->Selected(true, false);
  ShowEditText(m_singleEdit, record.edittext, kSinglePrompt);
  m_singleFace = SubtitleFontFace(row);
  SelectFont(m_fontTypeComb, row, false);
  SelectSize(m_fontSizeComb, record.subtitleFontSize, false);
  if (record.enableOpenSubtitle) {
    m_singleLineOn = true;
    if (m_optSingle) m_optSingle->Selected(true, false);
    if (start) ApplySingleLineSubtitle();
  }
  RefreshSwatch(0);
  RefreshSwatch(1);
}

void CSubtitleTab::FillMultiLine(const SubtitleSettings& record) {
  // Size and face are both set before the selections below, because each selection can lead to
  // UpdateMultiLineText, which reads both members. If the size were set later, the font selection
  // would send the new face with the old size.
  m_multipleSize = record.subtitleMultipleFontSize;
  const int row = record.subtitleMultipleFontFormat < 0 ? 0 : record.subtitleMultipleFontFormat;
  ShowEditText(m_multipleEdit, record.edittextMultiple, kMultiplePrompt);
  m_multipleFace = SubtitleFontFace(row);
  // With the notification: the choice is stored again and a running text takes it.
  SelectFont(m_multipleFontTypeComb, row, true);
  SelectSize(m_multipleFontSizeComb, record.subtitleMultipleFontSize, true);
}

// Fills both halves of the page from the settings without starting either subtitle;
// ReloadSingleLine and LoadMultiLineSettings are the calls that also start them.
void CSubtitleTab::LoadSettings() {
  const SubtitleSettings record = ReadSubtitle();
  FillSingleLine(record, false);
  FillMultiLine(record);
  if (record.isMultipleSubtitle == 1 && m_optMultiple) m_optMultiple->Selected(true, false);
  RefreshSwatch(2);
  RefreshSwatch(3);
}

void CSubtitleTab::LoadMultiLineSettings() {
  const SubtitleSettings record = ReadSubtitle();
  FillMultiLine(record);
  if (record.isMultipleSubtitle == 1) {
    if (m_optMultiple) m_optMultiple->Selected(true, false);
    ApplyMultiLineSubtitle();
  }
  RefreshSwatch(2);
  RefreshSwatch(3);
}

void CSubtitleTab::ReloadSingleLine() {
  SubtitleSettings record = ReadSubtitle();
  // A size above the largest one offered is reset, so 30 becomes 14 while 24 stays. It has to be
  // saved as well as changed in the record, because the start that may follow reads the settings
  // again.
  if (record.subtitleFontSize > 24) {
    record.subtitleFontSize = 14;
    CSettings::GetInstance()->SetSubtitle(&record);
  }
  FillSingleLine(record, true);
}

void CSubtitleTab::OnOutputSizeChanged(int width, int height) {
  // Compares the aspect ratios by cross-multiplication, in 64 bits to avoid overflow and without
  // rounding. From 1280x720 to 1920x1080 both products are 1382400, so the shape is the same and
  // the subtitles keep running. The new size is stored in either case, and a previous size of 0
  // counts as a different shape.
  const bool sameShape = m_outputWidth != 0 && m_outputHeight != 0 &&
                         static_cast<int64_t>(width) * m_outputHeight == static_cast<int64_t>(m_outputWidth) * height;
  m_outputWidth = width;
  m_outputHeight = height;
  if (sameShape) return;
  if (m_streams) m_streams->LimitFlairtexts(L"Subtitle", 0);
  ReloadSingleLine();
  LoadMultiLineSettings();
}

// ---- edits --------------------------------------------------------------------------------------

std::wstring CSubtitleTab::EditText(CEditUI* edit, const wchar_t* prompt) const {
  if (!edit) return {};
  // The prompt is returned as an empty string, so callers never mistake it for typed text.
  std::wstring text = edit->GetText().c_str();
  return text == prompt ? std::wstring() : text;
}

void CSubtitleTab::ShowPrompt(CEditUI* edit, const wchar_t* prompt) {
  if (!edit) return;
  edit->SetText(prompt);
  edit->SetTextColor(kPromptColor);
}

// ---- the template package ---------------------------------------------------------------------

void CSubtitleTab::LoadChosenTemplate() {
  CSettings* settings = CSettings::GetInstance();
  SubtitleSettings record{};
  settings->GetSubtitle(&record);
  // With no template chosen yet, the plain one is chosen and saved, so later readers of the
  // settings find a name.
  if (record.selectedTemplate[0] == L'\0') {
    CopyText(record.selectedTemplate, kPlainTemplate);
    settings->SetSubtitle(&record);
  }
  const std::wstring name = record.selectedTemplate;
  LoadTemplatePackage(name.c_str());
  const bool plain = name == kPlainTemplate;
  // The plain template takes font and colours from the user's settings. Any other template keeps
  // its own, and the single-line font controls are disabled for it. The style must be applied
  // after the load, which brings in the package's own values.
  if (plain) ApplyPlainTemplateStyle();
  EnableFontControls(plain);

  EffectItem item{};
  if (m_templates) m_templates->GetItemByName(name, item);
  if (m_subtitleTemplateLabel) m_subtitleTemplateLabel->SetBkImage(item.thumbnailPath);
}

void CSubtitleTab::LoadTemplatePackage(const wchar_t* name) {
  EffectItem item{};
  if (m_templates && name) m_templates->GetItemByName(name, item);
  std::wstring folder = item.thumbnailPath;
  // The template's folder lies beside its thumbnail and has the template's name: thumbnail
  // "C:\t\a.png" and name "a" give "C:\t\a/".
  const size_t slash = folder.find_last_of(L"/\\");
  folder = (slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1)) + (name ? name : L"") + L"/";
  if (!std::wcsstr(item.effectPath, L".zip")) return;
  // Checked before unpacking, so a refused item writes nothing to disk and m_package keeps what it
  // held.
  if (OwnPackageFolder(item, {kCategorySubtitle}).empty()) {
    LOGW("template '%s' has no folder of its own in the templates' folder: refused",
         WideToUtf8(name ? name : L"").c_str());
    return;
  }
  // The archive must be unpacked before the configuration is read from the folder. As each
  // single-line start loads the template again, this also runs at each start.
  UnzipTemplatePackage(item.effectPath, name);
  LoadFlashPackageFile(folder, &m_package);
}

void CSubtitleTab::UnzipTemplatePackage(const wchar_t* zipPath, const wchar_t* name) {
  if (!zipPath || !name) return;
  std::string archive;
  WideToUtf8(zipPath, archive);
  // A missing or broken archive unpacks nothing: a configuration unpacked before is read all the
  // same. Only the template's own folder is placed; the archive's other entries stay out.
  utils::UnpackZipArchiveBelow(archive, FolderOfPackagePath(zipPath), WideToUtf8(name), utils::kPackageMaxUnpackedBytes,
                               utils::kPackageMaxArchiveEntries, nullptr);
}

void CSubtitleTab::ClearTemplatePackage() { ClearFlashPackage(&m_package); }

void CSubtitleTab::ShowUpdatePrompt(bool hide) { ShowStoreUpdateMark(m_storeEffectBtn, hide); }

void CSubtitleTab::ApplyPlainTemplateStyle() {
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  // Overwrites only font, colours and opacity in the loaded package and leaves the positions
  // alone, so unlike the scaling in ApplySingleLineSubtitle it can be repeated without adding up.
  for (uint32_t i = 0; i < m_package.count && i < FlashPackage::kMaxEntries; ++i) {
    FlashPackageConfig& entry = m_package.entries[i];
    if (entry.subtitle) {
      FontInfo& font = entry.subtitle->font_info;
      CopyText(font.face, SubtitleFontFace(record.subtitleFontFormat));
      font.face_size = record.subtitleFontSize;
      font.font_color.color = font.font_color.color2 = record.fontColor;
    }
    if (entry.bkground) {
      entry.bkground->color = record.fontbackgroundcolor;
      entry.bkground->opacity = BackgroundOpacity(record.singleFontBkType);
    }
  }
}

void CSubtitleTab::EnableFontControls(bool enable) {
  // Only the single-line controls are switched, since the multi-line subtitle uses no template and
  // its font stays free to choose.
  for (CControlUI* control : {static_cast<CControlUI*>(m_fontTypeComb), static_cast<CControlUI*>(m_fontSizeComb),
                              m_fontColorBtn, m_fontBkColorBtn}) {
    if (control) control->SetEnabled(enable);
  }
}

void CSubtitleTab::AddRoutes(CMessageRoutes& routes) {
  // The message parameters are not used: ApplySingleLineSubtitle reads the chosen name from the
  // settings, so it must be stored before the message is handled. Both handlers hold this page's
  // pointer and must not run after it is deleted.
  routes.AddMessage(UWM_SUBTITLE_TEMPLATE_CHOSEN, this, [this](WPARAM, LPARAM) { ApplySingleLineSubtitle(); });
  routes.AddMessage(UWM_COLOR_CHOSEN, this,
                    [this](WPARAM target, LPARAM) { OnColorChanged(static_cast<int>(target)); });
}
