// The process's drag of effect buttons between the live effects panel and the hot-key board: a
// press in a source window, a floating copy shown over the pressed button from the first move with
// the button held, moved with the pointer, and a drop at the release once the pointer went 10 pixels
// or more from the press. The windows under the pointer decide what a drop does.
//
// Threads: UI thread only. The floating window is made at the first begun drag and destroyed when
// the last window taking part unregisters.
#pragma once

#include <functional>

#include "duilib/UIDefine.h"
#include "effects/CDraggingObserver.h"

class CButtonLayoutUI;
class CControlCover;
class CDragAudioEffectFloatWnd;

class CDragAudioEffectManager : public CDraggingObserver {
 public:
  // A press that wanders less than this far in both directions is no drag.
  static constexpr int kDragDistance = 10;

  static CDragAudioEffectManager* GetInstance();
  ~CDragAudioEffectManager() override;

  void RegisterCallBack(CDraggingMgrCallBack* callback) { Register(callback); }
  // Takes the window's callback off the list; the floating window goes with the last one.
  void UnregisterCallBack(CDraggingMgrCallBack* callback);
  void SetStartPoint(int x, int y);
  bool IsDragging() const { return m_dragging; }
  bool IsMoved() const { return m_moved; }
  void BeginDrag(DuiLib::CControlUI* source, CControlCover* cover);
  void DragMove(int x, int y);
  // True when a window performed the drop.
  bool EndDrag();
  CDragAudioEffectFloatWnd* GetFloatWnd() const { return m_floatWnd; }

  // The press, move and release handling that the panel and the board share. cellOf gives the
  // window's own cell of a control (null for others). True when msg was one of the three.
  static bool HandleSourceNotify(DuiLib::TNotifyUI& msg, CButtonLayoutUI*& pressedCell,
                                 const std::function<CButtonLayoutUI*(DuiLib::CControlUI*)>& cellOf);
  // Dresses the floating button like the pressed cell's button and gives that button's screen
  // rectangle; false without a pressed cell or with the pointer outside the window.
  static bool DressFloatButton(DuiLib::CButtonUI* floatButton, RECT* rect, CButtonLayoutUI* pressedCell, HWND window);

 private:
  CDragAudioEffectManager() = default;
  void DestroyFloatWnd();

  CDragAudioEffectFloatWnd* m_floatWnd = nullptr;
  POINT m_lastPoint{0, 0};
  POINT m_startPoint{0, 0};
  bool m_moved = false;
  bool m_dragging = false;
  DuiLib::CControlUI* m_source = nullptr;
  DuiLib::CControlUI* m_target = nullptr;
};
