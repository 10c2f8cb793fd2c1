/*
 * Builds a tree of the visible windows plus the monitors and finds the rectangle under a point.
 * Refresh orders the top level by area, so a small window is tried before a larger one that also
 * holds the point, while children stay in z-order. HitTest then walks down from the first match,
 * level by level.
 */
#include "devices/CWindowTree.h"

#include <algorithm>

#include "win32/screen.h"
#include "win32/windows.h"

namespace {

// Right and bottom edges are outside: with monitors spanning 0 to 1920 and 1920 to 3840, x = 1920
// belongs to the second alone.
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

long long Area(const RECT& r) { return static_cast<long long>(r.right - r.left) * (r.bottom - r.top); }

// A window a click may snap to: shown, and not a layered window nobody can see.
bool Keeps(const Win32WindowInfo& window) { return window.visible && !(window.layered && window.alpha == 0); }

// The node of a kept window with the kept ones among its children, in z-order.
WindowNode NodeOf(const Win32WindowInfo& window) {
  WindowNode node{window.rect, window.hwnd, {}};
  for (const Win32WindowInfo& child : window.children)
    if (Keeps(child)) node.children.push_back(NodeOf(child));
  return node;
}

}  // namespace

void CWindowTree::Refresh(const std::vector<RECT>& monitors, const std::vector<HWND>& skip) {
  m_nodes.clear();
  for (const Win32WindowInfo& window : Win32ListWindowTree()) {
    if (!Keeps(window)) continue;
    const unsigned long xWindow = window.xWindow;
    if (std::any_of(skip.begin(), skip.end(), [&](HWND h) { return h && Win32XWindowOf(h) == xWindow; })) continue;
    m_nodes.push_back(NodeOf(window));
  }
  for (const RECT& monitor : monitors) m_nodes.push_back(WindowNode{monitor, nullptr, {}});
  // Stability matters for equal areas: windows keep their z-order, and a full-screen window
  // precedes the monitor of the same size because monitors were appended last.
  std::stable_sort(m_nodes.begin(), m_nodes.end(),
                   [](const WindowNode& a, const WindowNode& b) { return Area(a.rect) < Area(b.rect); });
}

std::optional<RECT> CWindowTree::HitTest(POINT point) const {
  const std::vector<WindowNode>* level = &m_nodes;
  std::optional<RECT> found;
  while (level) {
    const std::vector<WindowNode>* next = nullptr;
    for (const WindowNode& node : *level) {
      if (!Contains(node.rect, point)) continue;
      found = node.rect;
      next = &node.children;
      break;
    }
    // Only the first match is followed, without going back to its siblings; when no child holds
    // the point, found keeps the parent's rectangle and the walk ends.
    level = next;
  }
  return found;
}
