// The eight square handles of a rectangle the pointer moves and resizes (the selection windows):
// where they sit, which edges each one moves and the cursor each one shows. Each window keeps its
// own codes for the handles and names them once, in HandleSide order.
//
// Threads: any thread.
#pragma once

#include <array>
#include <map>

#include "win32/windows.h"

enum class HandleSide { kTop, kBottom, kLeft, kRight, kTopLeft, kTopRight, kBottomLeft, kBottomRight };
constexpr int kHandleSides = 8;

struct HandleEdges {
  bool top = false, bottom = false, left = false, right = false;
};

// The point lies inside r (the right and bottom edges excluded).
inline bool InsideRect(const RECT& r, POINT p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Where the pointer was on the screen when the X server reported the pointer message being handled.
// A window that moves under the pointer takes its points from here: the pointer may have moved on
// by the time a busy thread handles the message, and a client point is relative to where the window
// stood then.
inline POINT MessageScreenPoint() {
  const DWORD pos = GetMessagePos();
  return POINT{GET_X_LPARAM(static_cast<LPARAM>(pos)), GET_Y_LPARAM(static_cast<LPARAM>(pos))};
}

class DragHandles {
 public:
  static constexpr int kSize = 5;

  explicit constexpr DragHandles(const std::array<int, kHandleSides>& codes) : m_codes(codes) {}

  // The handles of frame by code: squares at the corners and at the middles of the edges.
  std::map<int, RECT> Map(const RECT& frame) const;
  // The edges the handle of that code moves; none for a code that is no handle.
  HandleEdges Edges(int code) const;
  // The cursor over the handle of that code; the arrow for a code that is no handle.
  const wchar_t* Cursor(int code) const;

 private:
  int SideOf(int code) const;

  std::array<int, kHandleSides> m_codes;
};
