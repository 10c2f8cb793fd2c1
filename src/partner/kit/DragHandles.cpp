/*
 * Computes where the eight handles lie and what each one does, starting from the window's own
 * codes. Map gives rectangle i the code at index i, and SideOf turns a code back into that index,
 * so the rectangles, the codes and HandleSide must keep the same order. Edges builds on SideOf,
 * and Cursor builds on Edges.
 */
#include "kit/DragHandles.h"

std::map<int, RECT> DragHandles::Map(const RECT& f) const {
  const int w = f.right - f.left, h = f.bottom - f.top;
  // Stepping back 2 centres a 5-pixel square on the middle pixel: a frame from 0 to 100 gets a
  // handle from 48 to 53, around pixel 50.
  const LONG midX = f.left + w / 2 - 2, midY = f.top + h / 2 - 2;
  const RECT rects[kHandleSides] = {{midX, f.top, midX + kSize, f.top + kSize},               // top
                                    {midX, f.bottom - kSize, midX + kSize, f.bottom},         // bottom
                                    {f.left, midY, f.left + kSize, midY + kSize},             // left
                                    {f.right - kSize, midY, f.right, midY + kSize},           // right
                                    {f.left, f.top, f.left + kSize, f.top + kSize},           // top left
                                    {f.right - kSize, f.top, f.right, f.top + kSize},         // top right
                                    {f.left, f.bottom - kSize, f.left + kSize, f.bottom},     // bottom left
                                    {f.right - kSize, f.bottom - kSize, f.right, f.bottom}};  // bottom right
  std::map<int, RECT> map;
  // The codes must differ, since emplace keeps the first rectangle for a repeated code. The map
  // iterates by code, not by side.
  for (int i = 0; i < kHandleSides; ++i) map.emplace(m_codes[i], rects[i]);
  return map;
}

int DragHandles::SideOf(int code) const {
  for (int i = 0; i < kHandleSides; ++i)
    if (m_codes[i] == code) return i;
  return -1;
}

HandleEdges DragHandles::Edges(int code) const {
  HandleEdges e;
  // The -1 for an unknown code matches no case, so all four edges stay false.
  switch (static_cast<HandleSide>(SideOf(code))) {
    case HandleSide::kTop:
      e.top = true;
      break;
    case HandleSide::kBottom:
      e.bottom = true;
      break;
    case HandleSide::kLeft:
      e.left = true;
      break;
    case HandleSide::kRight:
      e.right = true;
      break;
    case HandleSide::kTopLeft:
      e.top = e.left = true;
      break;
    case HandleSide::kTopRight:
      e.top = e.right = true;
      break;
    case HandleSide::kBottomLeft:
      e.bottom = e.left = true;
      break;
    case HandleSide::kBottomRight:
      e.bottom = e.right = true;
      break;
  }
  return e;
}

const wchar_t* DragHandles::Cursor(int code) const {
  const HandleEdges e = Edges(code);
  const bool vertical = e.top || e.bottom, horizontal = e.left || e.right;
  // The two flags are equal at top left (both true) and bottom right (both false), which share one
  // diagonal. At the other two corners they differ.
  if (vertical && horizontal) return (e.top == e.left) ? IDC_SIZENWSE : IDC_SIZENESW;
  if (vertical) return IDC_SIZENS;
  if (horizontal) return IDC_SIZEWE;
  return IDC_ARROW;
}
