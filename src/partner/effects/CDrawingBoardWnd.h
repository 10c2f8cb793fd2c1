// The colour palette pop-up of the subtitle page: 18 colour cells and a button for the colour
// dialog. It writes the chosen colour, and the cell it came from, straight into the settings
// store's subtitle record for one of four targets, then tells its owner (UWM_COLOR_CHOSEN, wParam
// the target), which lets the page refresh and apply it.
//
// Threads: the UI thread.
#pragma once

#include <cstdint>
#include <vector>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

// a, r, g, b (8 bits each) as one ARGB value.
uint32_t MakeArgbColor(uint8_t a, uint8_t r, uint8_t g, uint8_t b);

class CDrawingBoardWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"DrawingBoardWnd.xml", L"CDrawingBoardWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  // The colour being chosen.
  enum Target { kSingleText = 0, kSingleBackground = 1, kMultiText = 2, kMultiBackground = 3 };
  static constexpr int kCells = 18;
  static const uint32_t kPalette[kCells];

  CDrawingBoardWnd() : CSkinnedWindow(kKind) {}
  ~CDrawingBoardWnd() override = default;

  // Shows the target's stored cell as selected (none for a dialog colour); cell 0 of a background
  // target shows the "no background" picture.
  void SetTarget(int target);
  void SetTitle(const wchar_t* text);
  int GetTarget() const { return m_target; }

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;

 private:
  void InitPalette();
  void BuildPalette();
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  // The colour dialog: a chosen colour is stored without a cell.
  void ChooseMoreColors();
  void SelectCell(int cell, bool selected);
  void TellOwner();

  DuiLib::CControlUI* m_title = nullptr;
  DuiLib::CControlUI* m_moreColors = nullptr;
  std::vector<uint32_t> m_colors;
  int m_target = -1;
};
