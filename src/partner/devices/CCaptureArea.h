// The desktop region being chosen: a window with a purple frame, eight resize handles and a size
// label, which the user draws by dragging and then moves and resizes. It reports the region to its
// owner with UWM_CAPTURE_AREA_SELECTED (sent, wParam 1, lParam a screen RECT valid during the call).
//
// Threads: the user-interface thread only.
#pragma once

#include <map>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CCaptureTip;

class CCaptureArea : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"Capture.xml", L"CCaptureArea", skinned_style::kDialog, 0};
  // States: drawing the first rectangle, idle, hovering handle n (kHover + n), dragging it (kDrag + n).
  static constexpr int kIdle = 0, kDrawing = 16, kHover = 0x10000, kDrag = 0x100000;
  enum Handle { kTop = 0x10001, kBottom, kLeft, kRight, kTopLeft, kTopRight, kBottomLeft, kBottomRight, kLabel };
  static constexpr int kMinWidth = 210, kMinHeight = 182, kFirstMinHeight = 160;

  CCaptureArea();
  ~CCaptureArea() override;

  void SetTipWnd(CCaptureTip* tip) { m_tip = tip; }
  // From now on moves of the window are reported.
  void SetConfirmed() { m_confirmed = true; }
  // Moves are no longer reported.
  void ClearConfirmed() { m_confirmed = false; }
  bool IsConfirmed() const { return m_confirmed; }
  void Hide();
  // Called by the veil at its press: the first rectangle is drawn from `press`; a click without a
  // move snaps to `snap` (screen pixels).
  void BeginDrawing(POINT press, const RECT& snap);
  int GetState() const { return m_state; }
  // The handle rectangles of frame F (client pixels), by handle id.
  static std::map<int, RECT> HandleMap(const RECT& frame);
  // The window rectangle a drag of `handle` gives, the pointer at `client` (relative to window r).
  static RECT DragHandle(int handle, RECT r, POINT client);
  // Size limits: at least minWidth x minHeight, right and bottom within the virtual screen.
  static RECT Limit(RECT r, int minWidth, int minHeight);

 protected:
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Paint();
  void OnMouseMoveAt();
  void OnPress();
  void OnRelease();
  void Place(const RECT& r);
  void Report(int left, int top, int right, int bottom);

  CCaptureTip* m_tip = nullptr;
  HDC m_dc = nullptr;
  HBRUSH m_white, m_purple;
  int m_state = kIdle;
  bool m_confirmed = false;
  bool m_released = false;
  RECT m_snap{0, 0, 0, 0};
  POINT m_press{0, 0};
  std::map<int, RECT> m_handles;
};
