// Internal: the state of every on-screen window (windows.h) and their tree and z-order. The window
// table (window_table.h) routes messages; this keeps what a window is. One lock guards all of it,
// because parents, children and siblings are read together; it is never held while a procedure
// runs, and X calls made under it never wait for anything that takes it (the X event thread takes
// it only between X calls).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/windows.h"

struct WindowState {
  HWND hwnd = nullptr;
  DWORD ownerThread = 0;
  UINT classStyle = 0;
  std::wstring className;
  std::wstring title;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;       // WS_CHILD windows
  HWND owner = nullptr;        // other windows
  RECT rect{};                 // parent's client pixels (children) or screen pixels
  std::vector<HWND> children;  // z-order, top first

  // Update area: its bounding rectangle, client pixels.
  bool invalid = false;
  bool erase = false;
  RECT update{};

  // What GDI drew: 0x00RRGGBB, top row first, the client size (empty until the first drawing).
  std::vector<uint32_t> pixels;
  int surfaceWidth = 0;
  int surfaceHeight = 0;

  unsigned long xWindow = 0;  // 0: headless

  // SetLayeredWindowAttributes with LWA_COLORKEY: pixels of colorKey (0x00RRGGBB) are see- and
  // click-through.
  bool colorKeyed = false;
  uint32_t colorKey = 0;
  BYTE alpha = 255;
  DWORD layeredFlags = 0;
  // The last picture UpdateLayeredWindow showed: 0xAARRGGBB premultiplied, top row first; while
  // there is one, it is what the window shows, at layeredConstant (the blend's constant alpha).
  std::vector<uint32_t> layered;
  int layeredWidth = 0;
  int layeredHeight = 0;
  BYTE layeredConstant = 255;
  std::vector<RECT> shape;  // what the X11 window was last cut to
  bool shaped = false;

  // The X11 window has the alpha visual (top-level layered windows).
  bool argb = false;
  // A layered window shown while no compositing manager runs: what the screen showed where it lies
  // before it covered that (screen pixels, 0x00RRGGBB; black where it covered itself).
  std::vector<uint32_t> backdrop;
  RECT backdropRect{};

  int Width() const { return rect.right - rect.left; }
  int Height() const { return rect.bottom - rect.top; }
};

class WindowTree {
 public:
  static WindowTree& Instance();

  std::mutex& Lock() { return mutex_; }

  // With Lock() held.
  WindowState* Find(HWND hwnd);
  // The window whose X11 window is xWindow; null when none of ours is.
  WindowState* FindX(unsigned long xWindow);
  void Add(std::unique_ptr<WindowState> state);
  // Unlinks the window from its parent's children or the top-level list and hands its state back.
  std::unique_ptr<WindowState> Remove(HWND hwnd);
  // The z-order list the window is in (its parent's children, or the top-level windows).
  std::vector<HWND>* Siblings(WindowState* state);
  // The children of parent in z-order, or the top-level windows for a null parent; null for a
  // parent that is not a window.
  std::vector<HWND>* Children(HWND parent);
  // Puts hwnd into its sibling list: at the top of its band (topmost windows first), or right
  // below `after` when given (kept inside the band; right above it when it is hwnd's owner). The
  // windows hwnd owns in the same band come along, right above it. A window is in the topmost band
  // by its own flag or its owner's.
  void Link(WindowState* state, HWND after, bool atBottom);
  // Screen position of the window's client origin.
  POINT ClientOrigin(WindowState* state);
  // The window's rectangle on the screen.
  RECT ScreenRect(WindowState* state);
  // Shown, with every ancestor shown and none minimised.
  bool Visible(WindowState* state);
  // Every descendant of state (children first, depth first).
  void Descendants(WindowState* state, std::vector<WindowState*>* out);
  // Whether owner owns hwnd, directly or through windows owned in turn.
  bool OwnedBy(HWND hwnd, HWND owner);
  // The windows whose owner is hwnd.
  std::vector<HWND> Owned(HWND hwnd);
  // Keeps what GDI drew where it still fits, after a size change.
  static void ResizeSurface(WindowState* state);

 private:
  WindowTree() = default;
  bool Topmost(HWND hwnd);

  std::mutex mutex_;
  std::unordered_map<HWND, std::unique_ptr<WindowState>> windows_;
  std::vector<HWND> topLevel_;  // z-order, top first
};
