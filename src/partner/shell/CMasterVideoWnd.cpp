/*
 * Frames what the user points at in the preview and turns drags into new element positions. Three
 * selection boxes share the work: one for hovering, one for the selected stream element and one
 * for effect elements, and their handlers carry the element's id or key. Mouse messages look up an
 * element through m_streams, after converting preview pixels to canvas or layout units, and place
 * a box over it. Positions of dragged boxes are converted back and written to m_streams by
 * MoveElementToBox and MoveEffectElement. Without m_streams the hit tests find nothing.
 */
#include "shell/CMasterVideoWnd.h"

#include <cwchar>
#include <vector>

#include "core/ShellUtilities.h"
#include "flairtext/IFlairtextManager.h"
#include "kit/CMessageRoutes.h"
#include "kit/CWndUI.h"
#include "kit/DragHandles.h"
#include "kit/PopupKeys.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/EStreamType.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"

namespace {

// The engine knows each overlay kind by its element name.
const wchar_t* ElementName(int kind) {
  switch (kind) {
    case kCategoryWidgets:
      return L"Widget";
    case kCategorySubtitle:
      return L"Subtitle";
    case kCategoryMultiLineSubtitle:
      return L"Multi-line Subtitle";
    default:
      return L"";
  }
}

}  // namespace

CMasterVideoWnd::CMasterVideoWnd(HWND owner)
    : CSkinnedWindow(kKind, owner), m_fixedHandler(owner), m_tempHandler(owner), m_effectHandler(owner) {}

CMasterVideoWnd::~CMasterVideoWnd() {
  // A box window still alive would call into its deleted object.
  for (auto* box : {&m_tempBox, &m_fixedBox, &m_effectBox}) {
    if (*box && IsWindow((*box)->GetHWND())) DestroyWindow((*box)->GetHWND());
    box->reset();
  }
}

void CMasterVideoWnd::SetCanvasSize(int width, int height) {
  // Sizes of zero or less are ignored and the last good one is kept, because the canvas width is a
  // base for the scaling below.
  if (width > 0 && height > 0) m_canvas = SIZE{width, height};
}

DuiLib::CControlUI* CMasterVideoWnd::CreateControl(LPCTSTR pstrClass) {
  // Both spellings make the same control. Null for other names leaves their creation to the
  // library.
  if (DuiLib::EqualsNoCase(pstrClass, L"SelBox") || DuiLib::EqualsNoCase(pstrClass, L"SelectedBox")) return new CWndUI;
  return nullptr;
}

void CMasterVideoWnd::InitWindow() {
  struct Setup {
    std::unique_ptr<CSelectionalBox>* box;
    CSelBoxEventHandler* handler;
  };
  // Each box gets its bounds window and handler before its own window is created, and starts
  // hidden. A box object that already exists is reused.
  for (const Setup& s : {Setup{&m_tempBox, &m_tempHandler}, Setup{&m_fixedBox, &m_fixedHandler},
                         Setup{&m_effectBox, &m_effectHandler}}) {
    if (!*s.box) *s.box = std::make_unique<CSelectionalBox>();
    CSelectionalBox* box = s.box->get();
    box->SetBoundsWindow(m_hWnd);
    box->SetEventHandler(s.handler);
    box->Create(m_hWnd);
    if (box == m_effectBox.get()) box->SetHandleMode(2);
    ::ShowWindow(box->GetHWND(), SW_HIDE);
  }
}

LRESULT CMasterVideoWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // These keys are stopped before the base class can act on them.
  if (IsSwallowedPopupKey(uMsg, wParam)) return 0;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

// ---- conversions --------------------------------------------------------------------------------

int CMasterVideoWnd::PreviewWidth() const {
  // Measured at each call, so the conversions follow a resized preview without any stored scale.
  RECT r{};
  GetWindowRect(m_hWnd, &r);
  return r.right - r.left;
}

// Effect elements are placed in a fixed layout space whose width depends on the orientation: a
// 1080x1920 canvas gives 540, a 1920x1080 one gives 640, and a square one counts as portrait.
int CMasterVideoWnd::LayoutWidth() const { return m_canvas.cx <= m_canvas.cy ? 540 : 640; }

// Stream elements live in canvas units. Only widths are passed to the scaling helpers, so the
// preview has to keep the canvas's proportions for heights to agree.
RECT CMasterVideoWnd::PreviewToCanvasRect(const RECT& r) const {
  RECT out{};
  ScaleRect(&out, &r, PreviewWidth(), m_canvas.cx);
  return out;
}
POINT CMasterVideoWnd::PreviewToCanvasPoint(POINT p) const { return ScalePoint(&p, PreviewWidth(), m_canvas.cx); }
RECT CMasterVideoWnd::CanvasToPreviewRect(const RECT& r) const {
  RECT out{};
  ScaleRect(&out, &r, m_canvas.cx, PreviewWidth());
  return out;
}
// Effect elements use layout units, not canvas units; mixing the two conversions would put a box
// in the wrong place.
POINT CMasterVideoWnd::PreviewToLayoutPoint(POINT p) const { return ScalePoint(&p, PreviewWidth(), LayoutWidth()); }
RECT CMasterVideoWnd::LayoutToPreviewRect(const RECT& r) const {
  RECT out{};
  ScaleRect(&out, &r, LayoutWidth(), PreviewWidth());
  return out;
}

RECT CMasterVideoWnd::PreviewToScreen(RECT r) const {
  ClientRectToScreen(m_hWnd, &r);
  return r;
}

// ---- hit tests ----------------------------------------------------------------------------------

int CMasterVideoWnd::LayoutMode() const { return m_streams ? m_streams->GetLayoutMode() : LAYOUT_FULL; }

unsigned CMasterVideoWnd::ElementAt(POINT canvasPoint) const {
  if (!m_streams) return 0;
  std::vector<LayoutItem> items;
  m_streams->GetAllRects(&items);
  // The first match in the order of GetAllRects wins. Zero is the answer for "nothing here", and
  // the callers treat it so.
  for (const LayoutItem& item : items) {
    if (item.type == StreamTypeBackground && item.flag == 1 && InsideRect(item.rect, canvasPoint)) return item.itemId;
  }
  return 0;
}

bool CMasterVideoWnd::HitTestEffectElement(POINT previewPoint, int* kind, wchar_t key[kKeyCapacity],
                                           RECT* previewRect) const {
  if (!m_streams) return false;
  const POINT p = PreviewToLayoutPoint(previewPoint);
  for (int k : kMovableElementKinds) {
    RECT layout{};
    // Cleared before each try, so a key left by a kind that missed cannot be taken for a hit. The
    // kind and rectangle are written only on a hit, while the key buffer is changed either way.
    key[0] = L'\0';
    if (!m_streams->HitTestFlairtext(ElementName(k), p.x, p.y, key, &layout)) continue;
    key[kKeyCapacity - 1] = L'\0';
    *kind = k;
    *previewRect = LayoutToPreviewRect(layout);
    return true;
  }
  return false;
}

// ---- boxes ----------------------------------------------------------------------------------------

void CMasterVideoWnd::SetModeForType(CSelectionalBox* box, unsigned elementId) {
  // Uses m_streams unchecked; callers test it first.
  const int type = m_streams->GetRectType(elementId);
  // Desktop regions and windows keep their proportions: corner handles only.
  box->SetHandleMode(type == StreamTypeDesktopRegion || type == StreamTypeWindow ? 1 : 0);
}

void CMasterVideoWnd::ShowHoverBox(unsigned elementId) {
  if (!m_streams || !m_tempBox) return;
  SetModeForType(m_tempBox.get(), elementId);
  // The mouse keeps moving over the same element, so a hover box already standing there is left
  // alone instead of being hidden and placed again. The handle mode above is refreshed even then.
  if (m_tempHandler.GetElementId() == elementId && IsWindowVisible(m_tempBox->GetHWND())) return;
  RECT r{};
  // Asked before the handler is changed, so an element without a rectangle leaves the hover box
  // and its id as they were.
  if (!m_streams->GetStreamRect(elementId, &r)) return;
  m_tempHandler.SetElementId(elementId);
  const RECT screen = PreviewToScreen(CanvasToPreviewRect(r));
  m_tempBox->ShowBox(SW_HIDE);
  m_tempBox->MoveBox(screen);
}

void CMasterVideoWnd::SelectElement(unsigned elementId) {
  if (!m_streams || !m_fixedBox) return;
  // The id is stored even when the element has no rectangle; the box is then hidden but still
  // belongs to that element.
  m_fixedHandler.SetElementId(elementId);
  SetModeForType(m_fixedBox.get(), elementId);
  RECT r{};
  if (m_streams->GetStreamRect(elementId, &r))
    m_fixedBox->MoveBox(PreviewToScreen(CanvasToPreviewRect(r)));
  else
    m_fixedBox->ShowBox(SW_HIDE);
}

void CMasterVideoWnd::FollowElement(unsigned elementId) {
  // A change to an element other than the selected one must not move the box, and a hidden box
  // must stay hidden.
  if (!m_streams || !m_fixedBox || !IsWindowVisible(m_fixedBox->GetHWND()) ||
      m_fixedHandler.GetElementId() != elementId)
    return;
  RECT r{};
  if (m_streams->GetStreamRect(elementId, &r)) m_fixedBox->MoveBox(PreviewToScreen(CanvasToPreviewRect(r)));
}

void CMasterVideoWnd::MoveElementToBox(HWND box, unsigned elementId) {
  if (!m_streams || !box || elementId == 0) return;
  RECT r{};
  if (!GetWindowRect(box, &r)) return;
  // The way back from box to element: screen to client, then client to canvas. Id 0 means no
  // element and is refused above.
  ScreenRectToClient(m_hWnd, &r);
  const RECT canvas = PreviewToCanvasRect(r);
  m_streams->SetRect(elementId, &canvas);
}

void CMasterVideoWnd::MoveEffectElement(const wchar_t* key, const POINT* screenPoint) {
  // A box shown by hovering carries no key and moves nothing.
  if (!m_streams || !key || !*key || !screenPoint) return;
  // The screen point becomes a client point, then a layout point, the unit in which
  // HitTestEffectElement also asks the engine.
  POINT p = *screenPoint;
  ScreenToClient(m_hWnd, &p);
  const POINT layout = PreviewToLayoutPoint(p);
  m_streams->SetFlairtextBasePt(key, layout.x, layout.y);
}

void CMasterVideoWnd::HideEffectBox() {
  if (m_effectBox) m_effectBox->ShowBox(SW_HIDE);
}

void CMasterVideoWnd::HideSelectionBoxes() {
  for (CSelectionalBox* box : {m_effectBox.get(), m_tempBox.get(), m_fixedBox.get()}) {
    if (box) box->ShowBox(SW_HIDE);
  }
  // Hiding alone would leave the handler with the old element; here the selection itself is given
  // up.
  m_fixedHandler.SetElementId(0);
}

void CMasterVideoWnd::RaiseSelectionBox() {
  // Brings the box to the front without moving it or taking the focus from the active window.
  if (m_fixedBox && IsWindowVisible(m_fixedBox->GetHWND()))
    SetWindowPos(m_fixedBox->GetHWND(), HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
}

bool CMasterVideoWnd::IsCursorInside() const {
  POINT p{};
  RECT r{};
  return GetCursorPos(&p) && GetWindowRect(m_hWnd, &r) && InsideRect(r, p);
}

// ---- output size ----------------------------------------------------------------------------------

void CMasterVideoWnd::OnOutputSizeChanged(int width, int height) {
  // The boxes still stand where the old output put them, so they go before the elements are laid
  // out anew.
  HideSelectionBoxes();
  const RECT reference = width <= height ? RECT{0, 0, 540, 960} : RECT{0, 0, 640, 480};
  for (int kind : kMovableElementKinds) LayoutFixedElement(&reference, kind);
}

void CMasterVideoWnd::LayoutFixedElement(const RECT* reference, int kind) {
  const RECT& R = *reference;
  const bool portrait = R.right - R.left < R.bottom - R.top;
  // The factors carry a position from the other orientation's reference into this one: for
  // portrait 640 * 0.84375 = 540 and 480 * 2 = 960, for landscape the reverse. The items' own
  // width and height are not scaled.
  const float sx = portrait ? 0.84375f : 640.f / 540.f;
  const float sy = portrait ? 2.0f : 0.5f;
  if (!m_streams) return;
  // Every element of the kind, however many there are.
  std::vector<SubtitleItem> items(10);
  unsigned count = 0;
  for (;;) {
    count = static_cast<unsigned>(items.size());
    if (!m_streams->GetFlairtextItems(ElementName(kind), items.data(), &count)) count = 0;
    // A completely filled array may have been too short, so the question is repeated with twice
    // the room: 10 items returned for 10 places leads to a second try with 20. A failed call
    // counts as 0 and ends the loop.
    if (count < items.size()) break;
    items.resize(items.size() * 2);
  }
  for (unsigned i = 0; i < count; ++i) {
    const RECT& r = items[i].bounds;
    // Example for portrait: left 512 and width 135 give 512 * 0.84375 = 432 and a right edge of
    // 567, which is 27 past 540. Divided by the factor again this is 32, so the item moves to left
    // 480, and 480 * 0.84375 + 135 is exactly 540.
    const int left = static_cast<int>(static_cast<float>(r.left) * sx);
    const int right = left + (r.right - r.left);
    const int top = static_cast<int>(static_cast<float>(r.top) * sy);
    const int bottom = top + (r.bottom - r.top);
    int dx = right - R.right > 0 ? right - R.right : 0;
    int dy = bottom - R.bottom > 0 ? bottom - R.bottom : 0;
    dx = static_cast<int>(static_cast<float>(dx) / sx);
    dy = static_cast<int>(static_cast<float>(dy) / sy);
    // Items that already fit are not written back and cause no message to the owner.
    if (dx == 0 && dy == 0) continue;
    items[i].key[259] = L'\0';
    m_streams->SetFlairtextBasePt(items[i].key, r.left - dx, r.top - dy);
    std::wcsncpy(m_movedName, items[i].key, 255);
    m_movedName[255] = L'\0';
    PostMessageW(m_hOwner, UWM_EFFECT_MOVED, reinterpret_cast<WPARAM>(m_movedName), 0);
  }
}

// ---- pointer --------------------------------------------------------------------------------------

void CMasterVideoWnd::StartDrag(CSelectionalBox* box, POINT screenPoint) {
  // With the capture held, moves and the button release still arrive when the cursor leaves the
  // preview. The drag point is in screen coordinates because HandlePointerMove passes the screen
  // cursor to DragTo.
  if (GetCapture() != m_hWnd) SetCapture(m_hWnd);
  SetCursor(LoadCursor(nullptr, IDC_SIZEALL));
  box->SetTracking(true);
  box->SetDragPoint(screenPoint);
}

LRESULT CMasterVideoWnd::OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  PostMessageW(m_hOwner, UWM_PREVIEW_CLICKED, 0, 0);
  const int mode = LayoutMode();
  const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  POINT screen = p;
  ClientToScreen(m_hWnd, &screen);
  int kind = 0;
  wchar_t key[kKeyCapacity] = {};
  RECT rect{};
  if (m_effectBox && !IsGameLiveLayoutMode(mode) && HitTestEffectElement(p, &kind, key, &rect)) {
    // The press gives the handler the real key, which a hover leaves empty; MoveEffectElement
    // needs it to move anything. Effect elements are tried before the boxes, so they win where
    // both lie under the cursor.
    m_effectHandler.SetName(key);
    m_effectHandler.SetIndex(kind);
    StartDrag(m_effectBox.get(), screen);
    m_effectBox->MoveBox(PreviewToScreen(rect));
    return WindowImplBase::OnLButtonDown(uMsg, wParam, lParam, bHandled);
  }
  for (CSelectionalBox* box : {m_effectBox.get(), m_tempBox.get(), m_fixedBox.get()}) {
    if (!box) continue;
    // The first box under the cursor takes the drag. Boxes tried before it have been hidden, those
    // after it are not touched.
    if (box->ContainsScreenPoint(screen)) {
      StartDrag(box, screen);
      break;
    }
    box->ShowBox(SW_HIDE);
  }
  return WindowImplBase::OnLButtonDown(uMsg, wParam, lParam, bHandled);
}

LRESULT CMasterVideoWnd::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // One handled move per 10 ms for the whole process.
  static ULONGLONG lastHandled = GetTickCount64();
  const ULONGLONG now = GetTickCount64();
  // The difference must exceed 10, so a move exactly 10 ms after the last handled one is dropped.
  // The base class still gets every move.
  if (now - lastHandled > 10) {
    lastHandled = now;
    HandlePointerMove();
  }
  Sleep(1);
  return WindowImplBase::OnMouseMove(uMsg, wParam, lParam, bHandled);
}

void CMasterVideoWnd::HandlePointerMove() {
  POINT cursor{};
  // Read from the system rather than from the message, so a handled move uses the present position
  // even after others were dropped.
  GetCursorPos(&cursor);
  // A negative value means the button is down. Then only a box being dragged may move, and the
  // hover logic below is skipped.
  if (GetAsyncKeyState(VK_LBUTTON) < 0) {
    for (CSelectionalBox* box : {m_effectBox.get(), m_tempBox.get(), m_fixedBox.get()}) {
      if (box && box->IsTracking()) {
        box->DragTo(cursor);
        break;
      }
    }
    return;
  }
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  // During a capture moves can come from outside the preview, where nothing is to be framed.
  if (!InsideRect(window, cursor)) return;
  POINT preview = cursor;
  ScreenToClient(m_hWnd, &preview);
  const unsigned id = ElementAt(PreviewToCanvasPoint(preview));
  // The hover box is for a stream element that the fixed box is not already framing on screen.
  if (id != 0 && m_fixedBox && (!IsWindowVisible(m_fixedBox->GetHWND()) || m_fixedHandler.GetElementId() != id)) {
    ShowHoverBox(id);
    return;
  }
  if (m_tempBox) m_tempBox->ShowBox(SW_HIDE);
  if (m_fixedBox) m_fixedBox->ShowBox(SW_HIDE);
  const int mode = LayoutMode();
  int kind = 0;
  wchar_t key[kKeyCapacity] = {};
  RECT rect{};
  // Hovering also leaves out LAYOUT_CUSTOM, which the press test in OnLButtonDown does not.
  if (m_effectBox && !IsGameLiveLayoutMode(mode) && mode != LAYOUT_CUSTOM &&
      HitTestEffectElement(preview, &kind, key, &rect)) {
    // Wipes the key of an earlier press, so that a box merely shown by hovering cannot move that
    // element.
    m_effectHandler.SetName(L"");
    m_effectHandler.SetIndex(0);
    m_effectBox->MoveBox(PreviewToScreen(rect));
  } else if (m_effectBox) {
    m_effectBox->ShowBox(SW_HIDE);
  }
}

LRESULT CMasterVideoWnd::OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  if (m_tempBox && m_tempBox->IsTracking()) {
    m_tempBox->SetTracking(false);
    ReleaseCapture();
  }
  if (m_effectBox && m_effectBox->IsTracking()) {
    m_effectBox->SetTracking(false);
    // The effect frame lasts only for the drag, unlike the fixed box, which stays as the mark of
    // the selection.
    m_effectBox->ShowBox(SW_HIDE);
    ReleaseCapture();
  }
  if (m_fixedBox) {
    if (m_fixedBox->IsTracking()) {
      m_fixedBox->SetTracking(false);
      ReleaseCapture();
    }
    POINT cursor{};
    GetCursorPos(&cursor);
    ScreenToClient(m_hWnd, &cursor);
    // This runs with or without a drag, so a plain click selects too, and an element dragged by
    // its hover box passes to the fixed box. Releasing over empty space leaves the selection as it
    // was.
    if (const unsigned id = ElementAt(PreviewToCanvasPoint(cursor))) SelectElement(id);
  }
  return WindowImplBase::OnLButtonUp(uMsg, wParam, lParam, bHandled);
}

void CMasterVideoWnd::AddRoutes(CMessageRoutes& routes) {
  // What the selection boxes and the settings window report comes back to the preview.
  routes.AddMessage(UWM_OUTPUT_SIZE_CHANGED, this,
                    [this](WPARAM w, LPARAM h) { OnOutputSizeChanged(static_cast<int>(w), static_cast<int>(h)); });
  routes.AddMessage(UWM_HIDE_SELECTION_BOXES, this, [this](WPARAM, LPARAM) { HideSelectionBoxes(); });
  routes.AddMessage(UWM_SELBOX_END_TRACK, this,
                    [this](WPARAM id, LPARAM) { SelectElement(static_cast<unsigned>(id)); });
  // The first parameter carries the box's window handle and the second the element id. The new
  // rectangle is not sent; it is read from the box's window.
  routes.AddMessage(UWM_SELBOX_RECT_CHANGED, this, [this](WPARAM box, LPARAM id) {
    MoveElementToBox(reinterpret_cast<HWND>(box), static_cast<unsigned>(id));
  });
  routes.AddMessage(UWM_EFFECT_BOX_RELEASED, this, [this](WPARAM, LPARAM) { HideEffectBox(); });
}
