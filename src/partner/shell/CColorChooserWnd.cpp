/*
 * Lets the user pick a colour from a generated grid or type it into three number boxes, with a
 * preview beside them. InitWindow looks up the controls and builds the cells, Start shows the
 * window, and Notify turns clicks and typing into a colour until Finish records the answer and
 * hides the window. The window is not destroyed then, so its owner can still read the result.
 * m_color also changes when a cell is clicked, so after a cancel it need not be the starting
 * colour: IsChosen must be asked first.
 */
#include "shell/CColorChooserWnd.h"

#include <cwchar>
#include <string>

#include "duilib/CButtonUI.h"
#include "duilib/CContainerUI.h"
#include "duilib/CHorizontalLayoutUI.h"
#include "kit/SmallWindowHooks.h"
#include "win32/color_dialog.h"
#include "win32/windows.h"

namespace {

const wchar_t* const kBoxNames[3] = {L"redEdit", L"greenEdit", L"blueEdit"};

COLORREF Rgb(int r, int g, int b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}

// The toolkit's colours are 0xAARRGGBB.
DWORD ToolkitColor(COLORREF c) {
  // Red and blue change places and the alpha is set to opaque: pure red, 0x000000FF as a COLORREF,
  // becomes 0xFFFF0000.
  return 0xFF000000u | (static_cast<DWORD>(GetRValue(c)) << 16) | (static_cast<DWORD>(GetGValue(c)) << 8) |
         GetBValue(c);
}

}  // namespace

// The index counts along the rows. Index 10 is column 2 (yellow) in row 1 (30 percent towards
// white): its blue part is 0 + 255 * 30 / 100 = 76, giving 255, 255, 76.
COLORREF CColorChooserWnd::CellColor(int index) {
  // Columns are hues (and grey), rows go from light to dark.
  static const int kHues[kColumns][3] = {{255, 0, 0},   {255, 128, 0}, {255, 255, 0}, {0, 192, 0},
                                         {0, 192, 192}, {0, 0, 255},   {160, 0, 255}, {128, 128, 128}};
  static const int kLevels[kRows] = {60, 30, 0, -25, -50, -75};  // percent towards white (+) or black (-)
  const int* hue = kHues[index % kColumns];
  const int level = kLevels[(index / kColumns) % kRows];
  int c[3];
  for (int i = 0; i < 3; ++i) c[i] = level >= 0 ? hue[i] + (255 - hue[i]) * level / 100 : hue[i] * (100 + level) / 100;
  if (index % kColumns == kColumns - 1) {  // the grey column runs from white to black
    // Six rows in steps of 51 give 255, 204, 153, 102, 51 and 0. The clamp matters only for an
    // index past the grid.
    const int grey = 255 - (index / kColumns) * 51;
    c[0] = c[1] = c[2] = grey < 0 ? 0 : grey;
  }
  return Rgb(c[0], c[1], c[2]);
}

void CColorChooserWnd::InitWindow() {
  // A control missing from the layout stays null, so later uses test the pointer.
  for (int i = 0; i < 3; ++i) m_boxes[i] = Control(kBoxNames[i]);
  m_preview = Control(L"colorPreview");
  auto* grid = Control<DuiLib::CContainerUI>(L"colorGrid");
  if (!grid) return;
  for (int row = 0; row < kRows; ++row) {
    auto* line = new DuiLib::CHorizontalLayoutUI;
    line->SetFixedHeight(26);
    grid->Add(line);
    for (int column = 0; column < kColumns; ++column) {
      const int index = row * kColumns + column;
      auto* cell = new DuiLib::CButtonUI;
      // The name carries the cell's index, which Notify reads back on a click; the two must change
      // together.
      cell->SetName((L"colorCell" + std::to_wstring(index)).c_str());
      cell->SetFixedWidth(26);
      cell->SetBkColor(ToolkitColor(CellColor(index)));
      line->Add(cell);
    }
  }
}

void CColorChooserWnd::Start(COLORREF initial) {
  // Clears an earlier answer before the window appears, so a caller watching IsDone does not take
  // it for the new one.
  m_done = m_chosen = false;
  ShowColor(initial);
  ShowWindow(true);
}

void CColorChooserWnd::ShowColor(COLORREF color) {
  m_color = color;
  const int parts[3] = {GetRValue(color), GetGValue(color), GetBValue(color)};
  for (int i = 0; i < 3; ++i)
    if (m_boxes[i]) m_boxes[i]->SetText(std::to_wstring(parts[i]).c_str());
  if (m_preview) m_preview->SetBkColor(ToolkitColor(color));
}

// Leaves *color untouched when it returns false.
bool CColorChooserWnd::BoxesColor(COLORREF* color) const {
  int parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (!m_boxes[i]) return false;
    const std::wstring text = m_boxes[i]->GetText().c_str();
    wchar_t* end = nullptr;
    const long value = std::wcstol(text.c_str(), &end, 10);
    // *end catches trailing text such as "12a", and the range test also rejects numbers too large
    // for a long, which wcstol clamps.
    if (text.empty() || !end || *end || value < 0 || value > 255) return false;
    parts[i] = static_cast<int>(value);
  }
  *color = Rgb(parts[0], parts[1], parts[2]);
  return true;
}

void CColorChooserWnd::Finish(bool chosen) {
  m_chosen = chosen;
  m_done = true;
  ShowWindow(false);
}

void CColorChooserWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (!msg.pSender) return;
  const DuiLib::CDuiString name = msg.pSender->GetName();
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0) {
    if (name == L"okBtn") {
      COLORREF color = 0;
      // Boxes that hold no colour keep the window open.
      if (BoxesColor(&color)) {
        m_color = color;
        Finish(true);
      }
    } else if (name == L"cancelBtn" || name == L"closeBtn") {
      Finish(false);
    } else if (name.find(L"colorCell") == 0) {
      // 9 is the length of "colorCell", so "colorCell10" gives 10.
      ShowColor(CellColor(static_cast<int>(std::wcstol(name.c_str() + 9, nullptr, 10))));
    }
  } else if (msg.sType.CompareNoCase(DUI_MSGTYPE_TEXTCHANGED) == 0) {
    COLORREF color = 0;
    // Typing moves only the preview; m_color takes the typed value when OK is clicked.
    if (BoxesColor(&color) && m_preview) m_preview->SetBkColor(ToolkitColor(color));
  }
}

LRESULT CColorChooserWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  // A cancel key ends the window just as the cancel button does.
  if (TakeCancelKeys(uMsg, wParam, bHandled)) Finish(false);
  return 0;
}
