// Window classes, creation and destruction, geometry, visibility, z-order and painting, over the
// window table (messages) and the window tree (state), mirrored to X11 windows when a display is
// open.
#include "win32/windows.h"

#include <algorithm>
#include <cwctype>
#include <memory>

#include "thread_queue.h"
#include "window_table.h"
#include "window_tree.h"
#include "windows_internal.h"
#include "x11_display.h"

namespace {

constexpr DWORD ERROR_TLW_WITH_WSCHILD = 1406;

struct WindowClass {
  std::wstring key;  // lower case
  UINT style = 0;
  WNDPROC proc = nullptr;
};

std::mutex& ClassLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::vector<WindowClass>& Classes() {
  static auto* classes = new std::vector<WindowClass>;
  return *classes;
}

std::wstring ClassKey(const wchar_t* name) {
  std::wstring key = name ? name : L"";
  for (wchar_t& c : key) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return key;
}

bool FindClass(const wchar_t* name, WindowClass* out) {
  const std::wstring key = ClassKey(name);
  std::lock_guard<std::mutex> lock(ClassLock());
  for (const WindowClass& c : Classes()) {
    if (c.key == key) {
      *out = c;
      return true;
    }
  }
  return false;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

WindowTree& Tree() { return WindowTree::Instance(); }

// Shown on its own (ancestors aside): what the X11 window's map state follows.
bool Shown(const WindowState* s) { return (s->style & WS_VISIBLE) && !(s->style & WS_MINIMIZE); }

// With the tree's lock held: X11 stacking of the window's siblings after a z-order change.
void RestackLocked(WindowState* s) {
  if (!s->xWindow) return;
  std::vector<HWND>* siblings = Tree().Siblings(s);
  X11Display* x = X11Display::Get();
  if (!siblings || !x) return;
  std::vector<unsigned long> order;
  for (HWND h : *siblings) {
    if (WindowState* sibling = Tree().Find(h)) order.push_back(sibling->xWindow);
  }
  // Raised above every other client's windows when it (or a window it owns, which comes along) is
  // now the top one.
  const bool onTop = !siblings->empty() && (siblings->front() == s->hwnd || Tree().OwnedBy(siblings->front(), s->hwnd));
  x->Restack(order, onTop);
}

// With the tree's lock held: maps or unmaps the X11 window as the window is now shown or not; a
// layered window first keeps what the screen shows where it comes.
void MapLocked(WindowState* s) {
  if (!s->xWindow) return;
  const bool shown = Shown(s);
  if (!s->parent) KeepBackdropLocked(s, shown ? Tree().ScreenRect(s) : RECT{}, false, RECT{});
  X11Display::Get()->Map(s->xWindow, shown);
}

// With the tree's lock held: a top-level window that became layered gets an X11 window with the
// alpha visual in place of its own (an X11 window keeps the visual it was made with), holding its
// children, its shape, its place in the stacking and its mapping.
void UseAlphaVisualLocked(WindowState* s) {
  X11Display* x = X11Display::Get();
  if (!x || !s->xWindow || s->parent || s->argb) return;
  const unsigned long fresh = x->CreateWindow(s->hwnd, 0, s->rect, s->title, s->className, true, true);
  if (!fresh) return;
  if (!x->IsArgb(fresh)) {
    x->DestroyWindow(fresh);  // the server has no such visual: the window stays as it is
    return;
  }
  const unsigned long old = s->xWindow;
  for (HWND child : s->children) {
    if (WindowState* c = Tree().Find(child); c && c->xWindow) x->Reparent(c->xWindow, fresh, c->rect.left, c->rect.top);
  }
  if (s->shaped) x->Shape(fresh, s->shape, false);
  if (s->layeredFlags & LWA_ALPHA) x->SetOpacity(fresh, s->alpha);
  s->xWindow = fresh;
  s->argb = true;
  // Gone before the restack: a compositing manager that never saw the short-lived old window (it was
  // destroyed before the manager asked about it) would take a restack naming it as the sibling
  // below for "at the bottom". The new window is routed already, so the event thread never stops in
  // between.
  x->DestroyWindow(old);
  RestackLocked(s);
  if (Shown(s)) x->Map(fresh, true);
  // Done in the server when the style change returns, as the window's new id may be used at once.
  x->Sync();
}

void ClearUpdate(WindowState* s) {
  s->invalid = false;
  s->erase = false;
  s->update = RECT{};
}

void RemovePaint(HWND hwnd, DWORD ownerThread) {
  if (auto queue = ThreadQueue::Find(ownerThread)) queue->RemovePaint(hwnd);
}

// Runs on the owner thread after WM_DESTROY (or when the owner thread ends, the HWND already
// dead): destroys the windows that depend on this one, then its X11 window and its state.
void OnWindowDestroy(HWND hwnd, void*) {
  DropCaptureOf(hwnd);
  std::vector<HWND> dependents;
  DWORD owner = 0;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return;
    owner = s->ownerThread;
    dependents = s->children;
    for (HWND owned : Tree().Owned(hwnd)) dependents.push_back(owned);
  }
  // Children and owned windows go with it, after it got WM_DESTROY, as on Windows.
  const DWORD self = GetCurrentThreadId();
  for (HWND dependent : dependents) {
    if (IsWindow(dependent) && GetWindowThreadProcessId(dependent, nullptr) == self) DestroyWindow(dependent);
  }
  std::unique_ptr<WindowState> state;
  std::vector<unsigned long> lostWithIt;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return;
    // What is still below belongs to other threads: the server destroys its X11 windows with
    // ours, so it goes on headless, hidden, as a top-level window.
    std::vector<WindowState*> below;
    Tree().Descendants(s, &below);
    for (WindowState* w : below) {
      if (w->xWindow) lostWithIt.push_back(w->xWindow);
      w->xWindow = 0;
    }
    const std::vector<HWND> orphans = s->children;
    s->children.clear();
    for (HWND orphan : orphans) {
      if (WindowState* o = Tree().Find(orphan)) {
        o->parent = nullptr;
        o->style &= ~WS_VISIBLE;
        Tree().Link(o, nullptr, true);
      }
    }
    for (HWND owned : Tree().Owned(hwnd)) Tree().Find(owned)->owner = nullptr;
    state = Tree().Remove(hwnd);
  }
  RemovePaint(hwnd, owner);
  if (state->xWindow || !lostWithIt.empty()) {
    if (X11Display* x = X11Display::Get()) {
      for (unsigned long lost : lostWithIt) x->Forget(lost);
      x->DestroyWindow(state->xWindow);
    }
  }
}

// Geometry change shared by MoveWindow and SetWindowPos.
BOOL Place(HWND hwnd, int x, int y, int width, int height, bool repaint) {
  width = std::max(0, width);
  height = std::max(0, height);
  bool moved = false, sized = false;
  RECT was{}, now{};  // on the screen
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    const RECT old = s->rect;
    was = Tree().ScreenRect(s);
    s->rect = RECT{x, y, x + width, y + height};
    now = Tree().ScreenRect(s);
    moved = old.left != x || old.top != y;
    sized = old.right - old.left != width || old.bottom - old.top != height;
    if (sized) WindowTree::ResizeSurface(s);
    if (s->xWindow && (moved || sized)) {
      if (!s->parent && Tree().Visible(s)) KeepBackdropLocked(s, now, true, was);
      X11Display::Get()->MoveResize(s->xWindow, s->rect);
    }
  }
  if (moved || sized) {
    // What the window left changes beneath the layered windows above it too.
    LayeredWindowChanged(hwnd, now);
    PresentLayeredAbove(hwnd, was);
  }
  if (moved) SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (sized) SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  if (repaint) InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}

}  // namespace

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
  if (!wc || !wc->lpfnWndProc || !wc->lpszClassName || !*wc->lpszClassName)
    return static_cast<ATOM>(Fail(ERROR_INVALID_PARAMETER));
  WindowClass c;
  c.key = ClassKey(wc->lpszClassName);
  c.style = wc->style;
  c.proc = wc->lpfnWndProc;
  std::lock_guard<std::mutex> lock(ClassLock());
  for (const WindowClass& existing : Classes()) {
    if (existing.key == c.key) return static_cast<ATOM>(Fail(ERROR_CLASS_ALREADY_EXISTS));
  }
  Classes().push_back(c);
  // Atoms of registered classes start at 0xC000, as Windows hands them out.
  return static_cast<ATOM>(0xC000 + Classes().size() - 1);
}

HWND CreateWindowExW(DWORD exStyle, const wchar_t* className, const wchar_t* windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  WindowClass cls;
  if (!FindClass(className, &cls)) {
    SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  auto queue = ThreadQueue::Current();
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  if (x == CW_USEDEFAULT) x = 0;
  if (y == CW_USEDEFAULT) y = 0;
  if (width == CW_USEDEFAULT || width < 0) width = 0;
  if (height == CW_USEDEFAULT || height < 0) height = 0;

  auto state = std::make_unique<WindowState>();
  state->ownerThread = queue->ThreadId();
  state->classStyle = cls.style;
  state->className = className;
  state->title = windowName ? windowName : L"";
  // Shown only once created, as Windows does with WS_VISIBLE.
  state->style = style & ~WS_VISIBLE;
  state->exStyle = (style & WS_CHILD) ? (exStyle & ~WS_EX_TOPMOST) : exStyle;
  state->rect = RECT{x, y, x + width, y + height};

  WindowRecord record;
  record.ownerThread = state->ownerThread;
  record.proc = cls.proc;
  record.impl = state.get();
  record.onDestroy = &OnWindowDestroy;
  unsigned long parentWindow = 0;
  bool headlessParent = false;
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* p = parent ? Tree().Find(parent) : nullptr;
    if (parent && !p) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if ((style & WS_CHILD) && !p) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    if (style & WS_CHILD) {
      state->parent = parent;
      parentWindow = p->xWindow;
      headlessParent = p->xWindow == 0;
    } else {
      state->owner = parent;
    }
    hwnd = WindowTable::Instance().Add(record);
    state->hwnd = hwnd;
    Tree().Add(std::move(state));
  }

  // A child of a headless window stays headless too.
  X11Display* x11 = headlessParent ? nullptr : X11Display::Get();
  if (x11) {
    RECT rect{x, y, x + width, y + height};
    // A layered top-level window shows through itself: it gets the alpha visual from the start.
    const bool layered = !(style & WS_CHILD) && (exStyle & WS_EX_LAYERED);
    const unsigned long xWindow = x11->CreateWindow(hwnd, parentWindow, rect, windowName ? windowName : L"", className,
                                                    !(style & WS_CHILD), layered);
    {
      std::lock_guard<std::mutex> lock(Tree().Lock());
      if (WindowState* s = Tree().Find(hwnd)) {
        s->xWindow = xWindow;
        s->argb = layered && x11->IsArgb(xWindow);
        RestackLocked(s);
      }
    }
    EnsureGlResolver();
  }

  CREATESTRUCTW create{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  WindowTable& table = WindowTable::Instance();
  if (!table.Call(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&create))) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  if (table.Call(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  table.Call(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
  table.Call(hwnd, WM_MOVE, 0, MAKELPARAM(x, y));
  if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
  return IsWindow(hwnd) ? hwnd : nullptr;
}

LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint{};
      BeginPaint(hwnd, &paint);
      EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_SYSCOMMAND:
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessageW(hwnd, WM_CLOSE, 0, 0);
          break;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          break;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          break;
        default:
          break;
      }
      return 0;
    default:
      return 0;
  }
}

unsigned long Win32GetXWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Tree().Lock());
  WindowState* s = Tree().Find(hwnd);
  return s ? s->xWindow : 0;
}

void Win32SyncXServer() {
  if (X11Display* x = X11Display::Get()) x->Sync();
}

BOOL Win32SetWindowShape(HWND hwnd, const RECT* rects, int count) {
  if (count < 0 || (count > 0 && !rects)) return Fail(ERROR_INVALID_PARAMETER);
  unsigned long xWindow = 0;
  {
    // Kept, so that what the window shows can be told from what is cut away.
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    s->shaped = rects != nullptr;
    s->shape.assign(rects, rects + count);
    xWindow = s->xWindow;
  }
  if (X11Display* x = xWindow ? X11Display::Get() : nullptr)
    x->Shape(xWindow, std::vector<RECT>(rects, rects + count), rects == nullptr);
  return TRUE;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
  WindowRecord record;
  if (!WindowTable::Instance().Get(hwnd, &record)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(record.proc);
    case GWLP_USERDATA:
      return reinterpret_cast<LONG_PTR>(record.userData);
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      std::lock_guard<std::mutex> lock(Tree().Lock());
      WindowState* s = Tree().Find(hwnd);
      if (!s) return 0;
      return static_cast<LONG_PTR>(index == GWL_STYLE ? s->style : s->exStyle);
    }
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  WindowTable& table = WindowTable::Instance();
  WindowRecord record;
  if (!table.Get(hwnd, &record)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  switch (index) {
    case GWLP_WNDPROC:
      table.SetProc(hwnd, reinterpret_cast<WNDPROC>(value));
      return reinterpret_cast<LONG_PTR>(record.proc);
    case GWLP_USERDATA:
      table.SetUserData(hwnd, reinterpret_cast<void*>(value));
      return reinterpret_cast<LONG_PTR>(record.userData);
    case GWL_STYLE:
    case GWL_EXSTYLE: {
      std::lock_guard<std::mutex> lock(Tree().Lock());
      WindowState* s = Tree().Find(hwnd);
      if (!s) return 0;
      DWORD& field = index == GWL_STYLE ? s->style : s->exStyle;
      const DWORD old = field;
      field = static_cast<DWORD>(value);
      if (index == GWL_STYLE && Shown(s) != ((old & WS_VISIBLE) && !(old & WS_MINIMIZE))) MapLocked(s);
      if (index == GWL_EXSTYLE && (field & WS_EX_LAYERED) && !(old & WS_EX_LAYERED)) UseAlphaVisualLocked(s);
      return static_cast<LONG_PTR>(old);
    }
    default:
      return Fail(ERROR_INVALID_PARAMETER);
  }
}

BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  if (!rect) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(Tree().Lock());
  WindowState* s = Tree().Find(hwnd);
  if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  *rect = Tree().ScreenRect(s);
  return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  if (!rect) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(Tree().Lock());
  WindowState* s = Tree().Find(hwnd);
  if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  *rect = RECT{0, 0, s->Width(), s->Height()};
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (!point) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(Tree().Lock());
  WindowState* s = Tree().Find(hwnd);
  if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  const POINT origin = Tree().ClientOrigin(s);
  point->x += origin.x;
  point->y += origin.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!point) return Fail(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(Tree().Lock());
  WindowState* s = Tree().Find(hwnd);
  if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  const POINT origin = Tree().ClientOrigin(s);
  point->x -= origin.x;
  point->y -= origin.y;
  return TRUE;
}

HWND GetParent(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Tree().Lock());
  WindowState* s = Tree().Find(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (s->parent) return s->parent;
  return (s->style & WS_POPUP) ? s->owner : nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Tree().Lock());
  WindowState* s = Tree().Find(hwnd);
  return s && Tree().Visible(s) ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Tree().Lock());
  WindowState* s = Tree().Find(hwnd);
  return s && (s->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL ShowWindow(HWND hwnd, int command) {
  bool wasVisible = false, wasMinimized = false, visible = false, minimized = false;
  int width = 0, height = 0;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    wasVisible = s->style & WS_VISIBLE;
    wasMinimized = s->style & WS_MINIMIZE;
    width = s->Width();
    height = s->Height();
  }
  visible = true;
  minimized = wasMinimized;
  switch (command) {
    case SW_HIDE:
      visible = false;
      break;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
      minimized = true;
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      minimized = false;
      break;
    default:
      break;
  }
  if (visible != wasVisible) SendMessageW(hwnd, WM_SHOWWINDOW, visible ? TRUE : FALSE, 0);
  DWORD hiddenOwner = 0;
  RECT mapped{};  // on the screen, when the window came or went
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return wasVisible ? TRUE : FALSE;  // destroyed by its WM_SHOWWINDOW handler
    const bool wasShown = Shown(s);
    s->style = (s->style & ~(WS_VISIBLE | WS_MINIMIZE)) | (visible ? WS_VISIBLE : 0) | (minimized ? WS_MINIMIZE : 0);
    if (!Shown(s)) {
      ClearUpdate(s);
      hiddenOwner = s->ownerThread;
    }
    if (wasShown != Shown(s)) {
      MapLocked(s);
      mapped = Tree().ScreenRect(s);
    }
  }
  // A layered window shows its picture again (an unmapped window keeps none).
  if (mapped.right > mapped.left) LayeredWindowChanged(hwnd, mapped);
  // A window that cannot be seen is not painted, even when a paint was due before it was hidden; nor
  // does it keep the pointer, which the X server stops giving to a window it no longer shows.
  if (hiddenOwner) {
    RemovePaint(hwnd, hiddenOwner);
    DropCaptureOf(hwnd);
  }
  if (minimized != wasMinimized) {
    SendMessageW(hwnd, WM_SIZE, minimized ? SIZE_MINIMIZED : SIZE_RESTORED, minimized ? 0 : MAKELPARAM(width, height));
  }
  if (visible && !minimized && (!wasVisible || wasMinimized)) InvalidateRect(hwnd, nullptr, TRUE);
  return wasVisible ? TRUE : FALSE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return Place(hwnd, x, y, width, height, repaint != FALSE);
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
  if ((flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
    RECT now;
    {
      std::lock_guard<std::mutex> lock(Tree().Lock());
      WindowState* s = Tree().Find(hwnd);
      if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
      now = s->rect;
    }
    if (flags & SWP_NOMOVE) {
      x = now.left;
      y = now.top;
    }
    if (flags & SWP_NOSIZE) {
      width = now.right - now.left;
      height = now.bottom - now.top;
    }
    if (!Place(hwnd, x, y, width, height, !(flags & SWP_NOREDRAW))) return FALSE;
  }
  RECT restacked{};  // on the screen
  if (!(flags & SWP_NOZORDER)) {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST || insertAfter == HWND_TOP ||
        insertAfter == HWND_BOTTOM) {
      if (!s->parent && insertAfter == HWND_TOPMOST) s->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST || insertAfter == HWND_BOTTOM) s->exStyle &= ~WS_EX_TOPMOST;
      Tree().Link(s, nullptr, insertAfter == HWND_BOTTOM);
    } else {
      WindowState* after = Tree().Find(insertAfter);
      if (!after || after->parent != s->parent || after == s) return Fail(ERROR_INVALID_PARAMETER);
      Tree().Link(s, insertAfter, false);
    }
    RestackLocked(s);
    restacked = Tree().ScreenRect(s);
  }
  if (restacked.right > restacked.left) LayeredWindowChanged(hwnd, restacked);
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  return TRUE;
}

HWND GetWindow(HWND hwnd, UINT command) {
  std::lock_guard<std::mutex> lock(Tree().Lock());
  WindowState* s = Tree().Find(hwnd);
  if (!s) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (command == GW_OWNER) return s->owner;
  if (command == GW_CHILD) return s->children.empty() ? nullptr : s->children.front();
  std::vector<HWND>* siblings = Tree().Siblings(s);
  if (!siblings || siblings->empty()) return nullptr;
  auto it = std::find(siblings->begin(), siblings->end(), hwnd);
  switch (command) {
    case GW_HWNDFIRST:
      return siblings->front();
    case GW_HWNDLAST:
      return siblings->back();
    case GW_HWNDNEXT:
      return (it == siblings->end() || it + 1 == siblings->end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == siblings->end() || it == siblings->begin()) ? nullptr : *(it - 1);
    default:
      return nullptr;
  }
}

HWND FindWindowExW(HWND parent, HWND childAfter, const wchar_t* className, const wchar_t* windowName) {
  const std::wstring wantedClass = className ? ClassKey(className) : std::wstring();
  std::lock_guard<std::mutex> lock(Tree().Lock());
  std::vector<HWND>* children = Tree().Children(parent);
  if (!children) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  auto it = children->begin();
  if (childAfter) {
    it = std::find(children->begin(), children->end(), childAfter);
    if (it == children->end()) return nullptr;
    ++it;
  }
  for (; it != children->end(); ++it) {
    WindowState* s = Tree().Find(*it);
    if (!s) continue;
    if (className && ClassKey(s->className.c_str()) != wantedClass) continue;
    if (windowName && s->title != windowName) continue;
    return s->hwnd;
  }
  return nullptr;
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

std::vector<HWND> Win32TopLevelWindows() {
  std::lock_guard<std::mutex> lock(Tree().Lock());
  std::vector<HWND>* top = Tree().Children(nullptr);
  return top ? *top : std::vector<HWND>{};
}

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  DWORD owner = 0;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    if (!Tree().Visible(s)) return TRUE;
    RECT area{0, 0, s->Width(), s->Height()};
    if (rect) {
      area.left = std::max(area.left, rect->left);
      area.top = std::max(area.top, rect->top);
      area.right = std::min(area.right, rect->right);
      area.bottom = std::min(area.bottom, rect->bottom);
    }
    if (area.left >= area.right || area.top >= area.bottom) return TRUE;
    if (s->invalid) {
      s->update.left = std::min(s->update.left, area.left);
      s->update.top = std::min(s->update.top, area.top);
      s->update.right = std::max(s->update.right, area.right);
      s->update.bottom = std::max(s->update.bottom, area.bottom);
    } else {
      s->update = area;
    }
    s->invalid = true;
    s->erase = s->erase || erase;
    owner = s->ownerThread;
  }
  if (auto queue = ThreadQueue::Find(owner)) queue->AddPaint(hwnd);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
  DWORD owner = 0;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    // The update area is kept as one rectangle: only a rectangle that covers it validates it.
    if (rect && s->invalid &&
        (rect->left > s->update.left || rect->top > s->update.top || rect->right < s->update.right ||
         rect->bottom < s->update.bottom)) {
      return TRUE;
    }
    ClearUpdate(s);
    owner = s->ownerThread;
  }
  RemovePaint(hwnd, owner);
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  bool invalid = false;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    invalid = s->invalid;
  }
  if (invalid) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
  if (!paint) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  *paint = PAINTSTRUCT{};
  bool erase = false;
  DWORD owner = 0;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    if (s->invalid) paint->rcPaint = s->update;
    erase = s->erase;
    owner = s->ownerThread;
    ClearUpdate(s);
  }
  RemovePaint(hwnd, owner);
  paint->hdc = GetDC(hwnd);
  // fErase tells the painter that the background is still to be erased.
  if (erase) paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
  return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return Fail(ERROR_INVALID_PARAMETER);
  if (paint->hdc) ReleaseDC(hwnd, paint->hdc);
  return TRUE;
}
