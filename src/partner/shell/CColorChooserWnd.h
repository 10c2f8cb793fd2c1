// The program's own colour chooser, shown for the windows layer's colour dialog when the program
// runs for a user: a grid of colours and red, green and blue boxes (0 to 255). It answers once
// (chosen or cancelled) and is then done. UI thread only.
#pragma once

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CColorChooserWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"ColorChooserWnd.xml", L"CColorChooserWnd", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  CColorChooserWnd() : CSkinnedWindow(kKind) {}
  static constexpr int kColumns = 8, kRows = 6;

  // Fills the window (after Create) with the colour it starts from (red in the low byte) and shows it.
  void Start(COLORREF initial);
  bool IsDone() const { return m_done; }
  bool IsChosen() const { return m_chosen; }
  COLORREF GetColor() const { return m_color; }
  // The colour of a grid cell, red in the low byte.
  static COLORREF CellColor(int index);

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 private:
  void ShowColor(COLORREF color);
  // The colour the three boxes give; false while one holds no number from 0 to 255.
  bool BoxesColor(COLORREF* color) const;
  void Finish(bool chosen);

  COLORREF m_color = 0;
  bool m_done = false;
  bool m_chosen = false;
  DuiLib::CControlUI* m_boxes[3] = {};
  DuiLib::CControlUI* m_preview = nullptr;
};
