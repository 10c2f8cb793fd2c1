#include "window_tree.h"

#include <algorithm>

WindowTree& WindowTree::Instance() {
  // Never destroyed: windows may still be looked up while the process exits.
  static WindowTree* tree = new WindowTree;
  return *tree;
}

WindowState* WindowTree::Find(HWND hwnd) {
  auto it = windows_.find(hwnd);
  return it == windows_.end() ? nullptr : it->second.get();
}

WindowState* WindowTree::FindX(unsigned long xWindow) {
  if (!xWindow) return nullptr;
  for (const auto& entry : windows_)
    if (entry.second->xWindow == xWindow) return entry.second.get();
  return nullptr;
}

void WindowTree::Add(std::unique_ptr<WindowState> state) {
  WindowState* raw = state.get();
  windows_[raw->hwnd] = std::move(state);
  if (raw->parent) {
    if (WindowState* parent = Find(raw->parent)) parent->children.push_back(raw->hwnd);
  } else {
    topLevel_.push_back(raw->hwnd);
  }
  Link(raw, nullptr, false);
}

std::unique_ptr<WindowState> WindowTree::Remove(HWND hwnd) {
  auto it = windows_.find(hwnd);
  if (it == windows_.end()) return nullptr;
  if (std::vector<HWND>* siblings = Siblings(it->second.get())) std::erase(*siblings, hwnd);
  std::unique_ptr<WindowState> state = std::move(it->second);
  windows_.erase(it);
  return state;
}

std::vector<HWND>* WindowTree::Siblings(WindowState* state) {
  if (!state->parent) return &topLevel_;
  WindowState* parent = Find(state->parent);
  return parent ? &parent->children : nullptr;
}

std::vector<HWND>* WindowTree::Children(HWND parent) {
  if (!parent) return &topLevel_;
  WindowState* state = Find(parent);
  return state ? &state->children : nullptr;
}

bool WindowTree::Topmost(HWND hwnd) {
  // An owned window lies above its owner, so it belongs to its owner's band too. The chain ends at
  // the first window that is not there (a cycle cannot be made: an owner is given at creation).
  for (WindowState* state = Find(hwnd); state && !state->parent; state = Find(state->owner)) {
    if (state->exStyle & WS_EX_TOPMOST) return true;
  }
  return false;
}

bool WindowTree::OwnedBy(HWND hwnd, HWND owner) {
  for (WindowState* state = Find(hwnd); state && state->owner; state = Find(state->owner)) {
    if (state->owner == owner) return true;
  }
  return false;
}

void WindowTree::Link(WindowState* state, HWND after, bool atBottom) {
  std::vector<HWND>* siblings = Siblings(state);
  if (!siblings) return;
  // The windows it owns (directly or through others) in its band go with it and stay right above
  // it, in their order; one topmost by its own flag stays in the topmost band.
  std::vector<HWND> escort;
  if (!state->parent) {
    const bool band = Topmost(state->hwnd);
    for (HWND h : *siblings)
      if (h != state->hwnd && OwnedBy(h, state->hwnd) && Topmost(h) == band) escort.push_back(h);
  }
  // "After" one of its own owned windows: where that window lies now.
  if (std::find(escort.begin(), escort.end(), after) != escort.end()) after = nullptr;
  std::erase(*siblings, state->hwnd);
  for (HWND h : escort) std::erase(*siblings, h);
  // The topmost band is the run of topmost windows at the top of the top-level list.
  size_t bandEnd = 0;
  while (bandEnd < siblings->size() && Topmost((*siblings)[bandEnd])) ++bandEnd;
  const bool topmost = Topmost(state->hwnd);
  size_t at = topmost ? 0 : bandEnd;
  if (atBottom) at = topmost ? bandEnd : siblings->size();
  if (after) {
    auto it = std::find(siblings->begin(), siblings->end(), after);
    if (it != siblings->end()) {
      // Never below its own owner: "after the owner" is right above it.
      at = static_cast<size_t>(it - siblings->begin()) + (after == state->owner ? 0 : 1);
      at = topmost ? std::min(at, bandEnd) : std::max(at, bandEnd);
    }
  }
  siblings->insert(siblings->begin() + static_cast<std::ptrdiff_t>(at), state->hwnd);
  siblings->insert(siblings->begin() + static_cast<std::ptrdiff_t>(at), escort.begin(), escort.end());
}

POINT WindowTree::ClientOrigin(WindowState* state) {
  POINT origin{0, 0};
  for (WindowState* w = state; w; w = w->parent ? Find(w->parent) : nullptr) {
    origin.x += w->rect.left;
    origin.y += w->rect.top;
  }
  return origin;
}

RECT WindowTree::ScreenRect(WindowState* state) {
  const POINT origin = ClientOrigin(state);
  return RECT{origin.x, origin.y, origin.x + state->Width(), origin.y + state->Height()};
}

bool WindowTree::Visible(WindowState* state) {
  for (WindowState* w = state; w; w = w->parent ? Find(w->parent) : nullptr) {
    if (!(w->style & WS_VISIBLE) || (w->style & WS_MINIMIZE)) return false;
  }
  return true;
}

void WindowTree::Descendants(WindowState* state, std::vector<WindowState*>* out) {
  for (HWND child : state->children) {
    if (WindowState* c = Find(child)) {
      out->push_back(c);
      Descendants(c, out);
    }
  }
}

std::vector<HWND> WindowTree::Owned(HWND hwnd) {
  std::vector<HWND> owned;
  for (const auto& entry : windows_) {
    if (entry.second->owner == hwnd) owned.push_back(entry.first);
  }
  return owned;
}

void WindowTree::ResizeSurface(WindowState* state) {
  if (state->pixels.empty()) return;  // nothing drawn yet: made at the first drawing
  const int w = std::max(0, state->Width());
  const int h = std::max(0, state->Height());
  if (w == state->surfaceWidth && h == state->surfaceHeight) return;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  const int keepW = std::min(w, state->surfaceWidth), keepH = std::min(h, state->surfaceHeight);
  for (int y = 0; y < keepH; ++y) {
    std::copy_n(state->pixels.begin() + static_cast<std::ptrdiff_t>(y) * state->surfaceWidth, keepW,
                pixels.begin() + static_cast<std::ptrdiff_t>(y) * w);
  }
  state->pixels.swap(pixels);
  state->surfaceWidth = w;
  state->surfaceHeight = h;
}
