// A selection box: a borderless colour-keyed pop-up over the preview that frames one element with
// a one-pixel frame and up to eight square handles. The inside is drawn in the key colour, so the
// pointer passes through it to the preview; only the frame and the handles belong to the box. The
// preview drags the box (DragTo); the box resizes itself when a handle is dragged. Everything it
// does goes to its CSelBoxEventHandler. UI thread only.
#pragma once

#include <map>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"
#include "shell/CSelBoxEventHandler.h"

class CSelectionalBox : public CSkinnedWindow {
 public:
  // Pop-up, visible, clip siblings and children, caption, system menu.
  static constexpr SkinnedWindowKind kKind{L"WidgetSelectWnd.xml", L"CSelectionalBox", 0x96C80000, 0};
  // Handle codes: bit kHandleBit marks a handle, kCornerBit a corner.
  static constexpr int kHandleBit = 0x100000, kCornerBit = 0x10;
  static constexpr int kTop = 0x100001, kBottom = 0x100002, kLeft = 0x100003, kRight = 0x100004;
  static constexpr int kTopLeft = 0x100015, kTopRight = 0x100016, kBottomLeft = 0x100017, kBottomRight = 0x100018;
  static constexpr int kMinSize = 10;

  CSelectionalBox();
  ~CSelectionalBox() override;

  void SetEventHandler(CSelBoxEventHandler* handler) { m_handler = handler; }
  void SetBoundsWindow(HWND bounds) { m_bounds = bounds; }
  // 0 all eight handles, 1 the corners only, 2 none; from the next drawing and hit test on.
  void SetHandleMode(int mode) { m_handleMode = mode; }
  int GetHandleMode() const { return m_handleMode; }
  void SetTracking(bool tracking) { m_tracking = tracking; }
  bool IsTracking() const { return m_tracking; }
  void SetDragPoint(POINT screenPoint) { m_dragPoint = screenPoint; }
  bool ContainsScreenPoint(POINT screenPoint) const;
  // One step of a drag by the preview, kept inside the bounds window.
  void DragTo(POINT screenPoint);
  void MoveBox(RECT screenRect);
  void ShowBox(int showCommand);
  void SetHitCode(int code);
  int GetHitCode() const { return m_hitCode; }
  void DrawFrame();

  // The rectangle a handle drag gives: r the box now, clientPoint the pointer relative to the box,
  // screenPoint the same in screen pixels, press the box at the press, bounds the bounds window.
  static RECT ResizeByHandle(int code, RECT r, POINT clientPoint, POINT screenPoint, const RECT& press,
                             const RECT& bounds);
  // The handle rectangles of a client area, by code.
  static std::map<int, RECT> HandleMap(int width, int height);

 protected:
  void InitWindow() override;
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void OnBoxMoved();
  void OnBoxSized();

  CSelBoxEventHandler* m_handler = nullptr;
  HDC m_dc = nullptr;
  HBRUSH m_insideBrush;
  HBRUSH m_frameBrush;
  HWND m_bounds = nullptr;
  int m_hitCode = 0;
  int m_handleMode = 0;
  bool m_tracking = false;
  POINT m_dragPoint{0, 0};
  RECT m_reportedRect{0, 0, 0, 0};
  std::map<int, RECT> m_handles;
  RECT m_pressRect{0, 0, 0, 0};
};
