/*
 * Turns button presses and mouse moves on effect cells into drags of a floating copy.
 * HandleSourceNotify records the press, begins the drag at the first move with the left button
 * down, passes on the moves and ends it at release. The registered callbacks dress the copy, name
 * the drop target and carry out the drop. One floating window is made at the first drag, hidden
 * between drags and destroyed when the last callback unregisters.
 */
#include "effects/CDragAudioEffectManager.h"

#include <cstdlib>
#include <string>

#include "duilib/CButtonUI.h"
#include "duilib/UIDefine.h"
#include "effects/CControlCover.h"
#include "effects/CDragAudioEffectFloatWnd.h"
#include "effects/CLiveEffectPlayer.h"
#include "kit/CButtonLayoutUI.h"
#include "log.h"
#include "win32/windows.h"

namespace {

// The length test also protects the subtraction: for a name shorter than the tail it would wrap
// round and compare would throw.
bool IsCoverName(const std::wstring& name) {
  const std::wstring head = L"audio", tail = L"EffectCover";
  return name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
         name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

CDragAudioEffectManager* CDragAudioEffectManager::GetInstance() {
  static CDragAudioEffectManager manager;
  return &manager;
}

CDragAudioEffectManager::~CDragAudioEffectManager() { DestroyFloatWnd(); }

void CDragAudioEffectManager::DestroyFloatWnd() {
  if (!m_floatWnd) return;
  // The window is destroyed while its object still exists, so that the object can handle
  // WM_DESTROY and stop its cover.
  if (IsWindow(m_floatWnd->GetHWND())) DestroyWindow(m_floatWnd->GetHWND());
  delete m_floatWnd;
  m_floatWnd = nullptr;
  m_dragging = m_moved = false;
  m_source = m_target = nullptr;
}

void CDragAudioEffectManager::UnregisterCallBack(CDraggingMgrCallBack* callback) {
  Unregister(callback);
  // The dragged button may belong to the window that goes.
  m_dragging = m_moved = false;
  m_source = m_target = nullptr;
  if (m_floatWnd) ShowWindow(m_floatWnd->GetHWND(), SW_HIDE);
  if (!HasCallbacks()) DestroyFloatWnd();
}

// The start point serves the distance test, the last point the window's steps; both begin at the
// press.
void CDragAudioEffectManager::SetStartPoint(int x, int y) { m_startPoint = m_lastPoint = POINT{x, y}; }

void CDragAudioEffectManager::BeginDrag(DuiLib::CControlUI* source, CControlCover* cover) {
  if (!m_floatWnd) {
    auto* window = new CDragAudioEffectFloatWnd;
    if (!window->Create(nullptr)) {
      LOGE("the floating drag window could not be made");
      delete window;
      return;
    }
    ShowWindow(window->GetHWND(), SW_HIDE);
    m_floatWnd = window;
  }
  RECT rect{0, 0, 0, 0};
  // The callback fills rect with the button's place on the screen. If none accepts, no drag is
  // marked as running.
  if (!NotifyBeginDrag(m_floatWnd->GetFloatButton(), &rect)) return;
  m_source = source;
  SetWindowPos(m_floatWnd->GetHWND(), HWND_TOPMOST, rect.left, rect.top, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  if (cover) {
    if (cover->GetReferenceButton()) {
      // The copy's countdown goes on from the steps the original has left, in a rectangle relative
      // to the floating window, hence the corner at 0, 0.
      m_floatWnd->StartCover(RECT{0, 0, rect.right - rect.left, rect.bottom - rect.top}, cover->GetDuration(),
                             cover->GetSteps());
    } else {
      m_floatWnd->StopCover();
    }
  }
  m_dragging = true;
}

void CDragAudioEffectManager::DragMove(int x, int y) {
  if (!m_floatWnd) return;
  m_moved = true;
  // Both distances are measured from the press, so returning close to it cancels the move and a
  // release there drops nothing. m_lastPoint stays as it was, so the next real move makes up the
  // whole distance: pressed at x 100 and first moved at 130, the window shifts by 30, then by 5 at
  // 135.
  if (std::abs(m_startPoint.x - x) < kDragDistance && std::abs(m_startPoint.y - y) < kDragDistance) {
    m_moved = false;
    return;
  }
  RECT now{};
  GetWindowRect(m_floatWnd->GetHWND(), &now);
  SetWindowPos(m_floatWnd->GetHWND(), HWND_TOPMOST, now.left + x - m_lastPoint.x, now.top + y - m_lastPoint.y, 0, 0,
               SWP_NOSIZE | SWP_SHOWWINDOW);
  m_lastPoint = POINT{x, y};
  const POINT point{x, y};
  m_target = QueryDropTarget(&point);
  SetCursor(LoadCursor(nullptr, m_target ? IDC_ARROW : IDC_NO));
}

bool CDragAudioEffectManager::EndDrag() {
  if (!m_floatWnd) return false;
  // Without a real move the callbacks are not asked, so a plain click is never a drop. This must
  // run before m_moved is cleared.
  const bool dropped = m_moved && NotifyDrop(m_source, m_target);
  ShowWindow(m_floatWnd->GetHWND(), SW_HIDE);
  m_dragging = false;
  m_moved = false;
  return dropped;
}

// pressedCell belongs to the caller and carries the press from one message to the next. True means
// the message was one of the three mouse kinds, even if nothing came of it.
bool CDragAudioEffectManager::HandleSourceNotify(DuiLib::TNotifyUI& msg, CButtonLayoutUI*& pressedCell,
                                                 const std::function<CButtonLayoutUI*(DuiLib::CControlUI*)>& cellOf) {
  CDragAudioEffectManager* manager = GetInstance();
  if (msg.sType == DUI_MSGTYPE_BUTTONDOWN) {
    pressedCell = cellOf(msg.pSender);
    // A press on a cover lying over a playing button presses that button's cell.
    if (!pressedCell && msg.pSender && IsCoverName(msg.pSender->GetName().GetData()))
      pressedCell = cellOf(GetLiveEffectPlayer()->GetCoverOwner());
    if (pressedCell) {
      POINT pt{};
      GetCursorPos(&pt);
      manager->SetStartPoint(pt.x, pt.y);
    }
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_MOUSEMOVE) {
    // GetKeyState is negative while the key is down, so this leaves when the left button is up.
    if (GetKeyState(VK_LBUTTON) >= 0 || !pressedCell) return true;
    POINT pt{};
    GetCursorPos(&pt);
    if (!manager->IsDragging()) {
      CControlCover* cover = GetLiveEffectPlayer()->GetCover();
      DuiLib::CControlUI* button = pressedCell->GetButton();
      // The cover is handed over only if it lies on this very button; another button's countdown
      // must not appear on the copy.
      manager->BeginDrag(button, cover && cover->GetReferenceButton() == button ? cover : nullptr);
    }
    manager->DragMove(pt.x, pt.y);
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_BUTTONUP) {
    // After a drop pressedCell is kept and its button released from the pushed look; otherwise it
    // is cleared.
    if (manager->EndDrag()) {
      if (pressedCell && pressedCell->GetButton()) pressedCell->GetButton()->RecoverPushState();
    } else {
      pressedCell = nullptr;
    }
    return true;
  }
  return false;
}

bool CDragAudioEffectManager::DressFloatButton(DuiLib::CButtonUI* floatButton, RECT* rect, CButtonLayoutUI* pressedCell,
                                               HWND window) {
  if (!floatButton || !rect || !pressedCell || !pressedCell->GetButton()) return false;
  POINT cursor{};
  GetCursorPos(&cursor);
  RECT area{};
  // Only the window under the pointer dresses the copy; the right and bottom edges count as
  // outside.
  if (!GetWindowRect(window, &area) || cursor.x < area.left || cursor.x >= area.right || cursor.y < area.top ||
      cursor.y >= area.bottom)
    return false;
  DuiLib::CButtonUI* button = pressedCell->GetButton();
  floatButton->SetText(button->GetText());
  floatButton->SetNormalImage(button->GetNormalImage());
  floatButton->SetHotImage(button->GetHotImage());
  floatButton->SetForeImage(button->GetForeImage());
  floatButton->SetAttribute(L"valign", L"bottom");
  // The button's rectangle is in client coordinates: at (10, 20) with the client area's corner at
  // (300, 200) on the screen, the copy goes to (310, 220) with its size unchanged.
  const RECT pos = button->GetPos();
  POINT corner{pos.left, pos.top};
  ClientToScreen(window, &corner);
  *rect = RECT{corner.x, corner.y, corner.x + (pos.right - pos.left), corner.y + (pos.bottom - pos.top)};
  return true;
}
