// The windows and monitors under the region-selection veil, for snapping a click to what lies under
// the pointer.
//
// Threads: the user-interface thread of the veil.
#pragma once

#include <optional>
#include <vector>

#include "win32/base.h"

struct WindowNode {
  RECT rect{};          // screen pixels
  HWND hwnd = nullptr;  // null for a monitor
  std::vector<WindowNode> children;
};

class CWindowTree {
 public:
  // Lists the shown top-level windows of the desktop (except `skip`, the veil's own windows) with
  // their shown child windows, then the monitors; the top level smallest area first. Layered
  // windows of alpha 0 are left out with what they hold.
  void Refresh(const std::vector<RECT>& monitors, const std::vector<HWND>& skip);
  // The rectangle of the first top-level node under the point, or of its deepest child there (the
  // topmost at each level); none when no node holds it.
  std::optional<RECT> HitTest(POINT point) const;
  const std::vector<WindowNode>& Nodes() const { return m_nodes; }

 private:
  std::vector<WindowNode> m_nodes;
};
