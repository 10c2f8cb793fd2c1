/*
 * Builds the colour cells at run time and turns a pick, from a cell or from the system colour
 * dialog, into a change of the stored subtitle record. SetTarget has to come first: it decides
 * which cell and colour fields later picks write, and with the initial target of -1 a pick changes
 * neither. Each pick reads the whole record, changes its two fields, writes it back and only then
 * posts to the owner, so the owner finds the new values already stored.
 */
#include "effects/CDrawingBoardWnd.h"

#include <cwchar>
#include <string>

#include "core/CSettings.h"
#include "duilib/CContainerUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CVerticalLayoutUI.h"
#include "protocol/WindowMessages.h"
#include "win32/color_dialog.h"
#include "win32/messages.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

constexpr wchar_t kCellPrefix[] = L"optDrawingBoard";
// Length of kCellPrefix without its terminator. The two must change together, since what follows
// the prefix is read as the cell number.
constexpr size_t kCellPrefixLength = 15;
constexpr wchar_t kCellNormalImage[] = L"img/draw_borad_normal_bk.png";
constexpr wchar_t kCellSelectedImage[] = L"img/draw_borad_selected_bk.png";
constexpr wchar_t kCellUnusedImage[] = L"img/draw_borad_noused_bk.png";

// The record's cell and colour fields of a target; null for a target outside 0 to 3.
struct TargetFields {
  int32_t* cell;
  uint32_t* color;
};
// The pointers lead into the caller's record: they last no longer than it does, and a write
// through them reaches the store only with a later SetSubtitle.
TargetFields FieldsOf(SubtitleSettings& record, int target) {
  switch (target) {
    case CDrawingBoardWnd::kSingleText:
      return {&record.singleFontType, &record.fontColor};
    case CDrawingBoardWnd::kSingleBackground:
      return {&record.singleFontBkType, &record.fontbackgroundcolor};
    case CDrawingBoardWnd::kMultiText:
      return {&record.multipleFontType, &record.fontColorMultiple};
    case CDrawingBoardWnd::kMultiBackground:
      return {&record.multipleFontBkType, &record.fontbackgroundcolorMultiple};
    default:
      return {nullptr, nullptr};
  }
}

std::wstring CellName(int cell) { return kCellPrefix + std::to_wstring(cell); }

}  // namespace

uint32_t MakeArgbColor(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  // Blue ends up in the lowest byte: a 255, r 0x11, g 0x22, b 0x33 give 0xFF112233.
  return static_cast<uint32_t>(b) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(r) << 16 |
         static_cast<uint32_t>(a) << 24;
}

const uint32_t CDrawingBoardWnd::kPalette[kCells] = {
    0xFFFFFFFF, 0xFFC00000, 0xFFFF0000, 0xFFFF6D00, 0xFFFFC000, 0xFFFFFF00,  //
    0xFFFFEF03, 0xFFFFEF03, 0xFFFFB136, 0xFFFFB136, 0xFF9CC3E5, 0xFFBFBFBF,  //
    0xFF92D050, 0xFF00B050, 0xFF00B0F0, 0xFF00B0F0, 0xFF002060, 0xFF7030A0};

void CDrawingBoardWnd::InitWindow() {
  m_title = Control(L"drawingBoardLabel");
  m_moreColors = Control(L"moreColorsBtn");
  if (m_title) m_title->SetTextColor(0xFFFFFFFF);
  InitPalette();
  BuildPalette();
}

void CDrawingBoardWnd::InitPalette() { m_colors.assign(kPalette, kPalette + kCells); }

void CDrawingBoardWnd::BuildPalette() {
  auto* container = Control<CContainerUI>(L"titleLayoutDrawingBoard");
  if (!container) return;
  // Without this a second run would add further cells under the same names.
  container->RemoveAll();
  for (size_t i = 0; i < m_colors.size(); ++i) {
    auto* cell = new CVerticalLayoutUI;
    cell->SetAttribute(L"enabled", L"true");
    cell->SetAttribute(L"width", L"23");
    cell->SetAttribute(L"height", L"23");
    auto* option = new COptionUI;
    option->SetAttribute(L"height", L"20");
    option->SetAttribute(L"width", L"20");
    option->SetAttribute(L"group", L"drawingboardgroup");
    option->SetAttribute(L"normalimage", kCellNormalImage);
    option->SetAttribute(L"selectedimage", kCellSelectedImage);
    // The name carries the index: cell 7 is optDrawingBoard7. SelectCell looks the cell up by it
    // and OnSelectChanged reads the number back.
    option->SetName(CellName(static_cast<int>(i)).c_str());
    option->SetBkColor(m_colors[i]);
    cell->Add(option);
    container->Add(cell);
  }
}

void CDrawingBoardWnd::SelectCell(int cell, bool selected) {
  if (auto* option = Control<COptionUI>(CellName(cell).c_str())) option->Selected(selected, false);
}

void CDrawingBoardWnd::SetTarget(int target) {
  m_target = target;
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  const TargetFields fields = FieldsOf(record, target);
  // -1 stands for no cell: either the target is unknown or its colour came from the dialog.
  const int stored = fields.cell ? *fields.cell : -1;

  if (auto* first = Control<COptionUI>(CellName(0).c_str())) {
    const bool background = target == kSingleBackground || target == kMultiBackground;
    const wchar_t* image = background ? kCellUnusedImage : kCellNormalImage;
    first->SetNormalImage(image);
    first->SetSelectedImage(image);
  }
  if (stored >= 0) {
    SelectCell(stored, true);
    return;
  }
  // With no cell to mark, the cells stored for the four targets are deselected, since one of them
  // may still be marked from an earlier target.
  for (int cell :
       {record.singleFontType, record.singleFontBkType, record.multipleFontType, record.multipleFontBkType}) {
    if (cell >= 0) SelectCell(cell, false);
  }
}

void CDrawingBoardWnd::SetTitle(const wchar_t* text) {
  if (m_title) m_title->SetText(text ? text : L"");
}

void CDrawingBoardWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK)
    OnClick(msg);
  else if (msg.sType == DUI_MSGTYPE_SELECTCHANGED)
    OnSelectChanged(msg);
  else if (msg.sType == DUI_MSGTYPE_KILLFOCUS && !GetPaintManager().GetFocus())
    ShowWindow(false);  // the focus left the pop-up; a press on another of its cells or buttons keeps it
}

void CDrawingBoardWnd::OnClick(TNotifyUI& msg) {
  if (msg.pSender && msg.pSender == m_moreColors) {
    // ChooseColorW returns only once the dialog is closed, so the pop-up is hidden before it
    // opens.
    ShowWindow(false);
    ChooseMoreColors();
  }
}

void CDrawingBoardWnd::OnSelectChanged(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString& name = msg.pSender->GetName();
  // The <= also turns away the bare prefix, which has no number behind it.
  if (name.size() <= kCellPrefixLength || std::wcsncmp(name.c_str(), kCellPrefix, kCellPrefixLength) != 0) return;
  // The cell that lost the selection to the picked one reports too; only the picked one counts.
  auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
  if (option && !option->IsSelected()) return;
  const int cell = static_cast<int>(std::wcstol(name.c_str() + kCellPrefixLength, nullptr, 10));
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  const TargetFields fields = FieldsOf(record, m_target);
  if (fields.cell) {
    *fields.cell = cell;
    *fields.color = msg.pSender->GetBkColor();
  }
  CSettings::GetInstance()->SetSubtitle(&record);
  TellOwner();
}

void CDrawingBoardWnd::ChooseMoreColors() {
  CHOOSECOLORW request{};
  request.lStructSize = sizeof(request);
  request.hwndOwner = m_hOwner;
  request.rgbResult = 0xFFFFFF;
  request.Flags = CC_RGBINIT | CC_FULLOPEN;
  // Zero means cancelled or failed; the record then stays as it was.
  if (!ChooseColorW(&request)) return;
  // A COLORREF holds red in its lowest byte, the stored value holds blue there, so the channels
  // are taken apart and put together again. The dialog gives no alpha; 255 makes the colour
  // opaque.
  const uint32_t color =
      MakeArgbColor(255, GetRValue(request.rgbResult), GetGValue(request.rgbResult), GetBValue(request.rgbResult));
  SubtitleSettings record{};
  CSettings::GetInstance()->GetSubtitle(&record);
  const TargetFields fields = FieldsOf(record, m_target);
  // Read before the field becomes -1, as it is needed afterwards to deselect the old cell.
  const int previous = fields.cell ? *fields.cell : -1;
  if (fields.cell) {
    *fields.cell = -1;
    *fields.color = color;
  }
  CSettings::GetInstance()->SetSubtitle(&record);
  if (previous >= 0) SelectCell(previous, false);
  TellOwner();
}

void CDrawingBoardWnd::TellOwner() {
  if (m_hOwner) PostMessageW(m_hOwner, UWM_COLOR_CHOSEN, static_cast<WPARAM>(m_target), 0);
}
