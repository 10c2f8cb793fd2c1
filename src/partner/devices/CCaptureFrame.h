// The translucent veil over every monitor while a desktop region is chosen: it highlights the window
// or monitor under the pointer, and a press hands over to the area window, which then draws the
// region from there (a click snaps to the highlight).
//
// Threads: the user-interface thread only.
#pragma once

#include <vector>

#include "devices/CWindowTree.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CCaptureArea;
class CCaptureTip;

class CCaptureFrame : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"Capture.xml", L"CCaptureFrame", skinned_style::kDialog, 0};
  // Keeps neither argument (the toolkit's windows carry their own paint managers).
  CCaptureFrame(DuiLib::CPaintManagerUI* manager, HWND mainWnd);
  ~CCaptureFrame() override;

  void SetAreaWnd(CCaptureArea* area) { m_area = area; }
  void SetTipWnd(CCaptureTip* tip) { m_tip = tip; }
  // Lists the monitors and windows anew and shows the veil over all monitors with the pointer's
  // capture.
  void StartSelection();
  const RECT& GetBounds() const { return m_bounds; }
  const RECT& GetHighlight() const { return m_highlight; }
  const CWindowTree& GetTree() const { return m_tree; }

 protected:
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();
  void OnMouseMoveAt();
  void OnPress();

  CCaptureArea* m_area = nullptr;
  CCaptureTip* m_tip = nullptr;
  RECT m_bounds{0, 0, 0, 0};
  std::vector<RECT> m_monitors;
  CWindowTree m_tree;
  HDC m_dc = nullptr;
  HBRUSH m_white, m_blue, m_purple;
  RECT m_highlight{0, 0, 0, 0};
};
