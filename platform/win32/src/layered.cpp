// Layered windows on the screen. A layered top-level window shows its own picture (what GDI drew on
// it, or its last UpdateLayeredWindow picture) with an alpha: per pixel, or one for the whole window
// (LWA_ALPHA). Under a compositing manager the X11 window, made with the alpha visual, carries the
// premultiplied picture, or the opaque one with _NET_WM_WINDOW_OPACITY, and the manager blends it.
// Without one the server shows a window's colours as they are (the picture over black), so the
// layer blends the picture itself over what lies beneath: what the screen showed there before the
// window covered it (other programs' windows, the desktop), and on top of that this program's own
// windows below it, read back from the server as they are now. The server reports every drawing on
// our windows (GL included), and what lies above it is blended again.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "window_tree.h"
#include "windows_internal.h"
#include "x11_display.h"

namespace {

WindowTree& Tree() { return WindowTree::Instance(); }

RECT Intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}
bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
RECT Offset(const RECT& r, LONG dx, LONG dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

uint32_t Mul(uint32_t value, uint32_t alpha) { return (value * alpha + 127) / 255; }

// A window of ours below the layered one: its X11 window, where it is on the screen and the part of
// it the server shows.
struct Below {
  unsigned long xWindow = 0;
  RECT screen{};
  bool shaped = false;
  std::vector<RECT> shape;  // its own pixels
};

// What one presentation needs, copied under the tree's lock.
struct Presentation {
  unsigned long xWindow = 0;
  bool argb = false;
  bool perPixel = false;  // an UpdateLayeredWindow picture, premultiplied
  uint8_t alpha = 255;    // the window's constant alpha
  RECT area{};            // client pixels
  POINT origin{};         // the client area's screen position
  std::vector<uint32_t> source;
  std::vector<Below> below;  // bottom first
  std::vector<uint32_t> backdrop;
  RECT backdropRect{};
};

// With the tree's lock held: a visible top-level layered window with an X11 window.
bool Shows(WindowState* s) {
  return s && s->xWindow && !s->parent && (s->exStyle & WS_EX_LAYERED) && Tree().Visible(s);
}

// With the tree's lock held: copies what presenting area of s needs; false when there is nothing
// to show there.
bool Collect(WindowState* s, const RECT* area, bool composited, Presentation* p) {
  if (!Shows(s)) return false;
  const bool perPixel = !s->layered.empty();
  const int width = perPixel ? s->layeredWidth : s->surfaceWidth;
  const int height = perPixel ? s->layeredHeight : s->surfaceHeight;
  if ((perPixel ? s->layered.empty() : s->pixels.empty()) || width <= 0 || height <= 0) return false;
  RECT region = Intersect(RECT{0, 0, s->Width(), s->Height()}, RECT{0, 0, width, height});
  if (area) region = Intersect(region, *area);
  if (Empty(region)) return false;
  p->xWindow = s->xWindow;
  p->argb = s->argb;
  p->perPixel = perPixel;
  p->alpha = perPixel ? s->layeredConstant : ((s->layeredFlags & LWA_ALPHA) ? s->alpha : 255);
  p->area = region;
  p->origin = Tree().ClientOrigin(s);
  const int w = region.right - region.left, h = region.bottom - region.top;
  const std::vector<uint32_t>& from = perPixel ? s->layered : s->pixels;
  p->source.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    std::memcpy(p->source.data() + static_cast<size_t>(y) * w,
                from.data() + static_cast<size_t>(region.top + y) * width + region.left, sizeof(uint32_t) * w);
  }
  // A compositing manager blends windows with the alpha visual and windows with an opacity; the
  // layer blends when none runs, or for a per-pixel picture on a window without the alpha visual.
  const bool blendHere = !composited || (perPixel && !s->argb);
  if (!blendHere || (!perPixel && p->alpha == 255)) return true;
  const RECT screen = Offset(region, p->origin.x, p->origin.y);
  if (!s->backdrop.empty()) {
    const RECT part = Intersect(screen, s->backdropRect);
    if (!Empty(part)) {
      const int bw = s->backdropRect.right - s->backdropRect.left;
      p->backdropRect = part;
      p->backdrop.resize(static_cast<size_t>(part.right - part.left) * (part.bottom - part.top));
      for (LONG y = part.top; y < part.bottom; ++y) {
        std::memcpy(
            p->backdrop.data() + static_cast<size_t>(y - part.top) * (part.right - part.left),
            s->backdrop.data() + static_cast<size_t>(y - s->backdropRect.top) * bw + (part.left - s->backdropRect.left),
            sizeof(uint32_t) * (part.right - part.left));
      }
    }
  }
  // The top-level windows are in z-order, top first: those after this one lie below it.
  std::vector<HWND>* top = Tree().Children(nullptr);
  const auto me = std::find(top->begin(), top->end(), s->hwnd);
  if (me == top->end()) return true;
  for (auto it = top->end(); --it != me;) {
    WindowState* w = Tree().Find(*it);
    if (!w || !w->xWindow || !Tree().Visible(w)) continue;
    const RECT onScreen = Tree().ScreenRect(w);
    if (Empty(Intersect(onScreen, screen))) continue;
    p->below.push_back(Below{w->xWindow, onScreen, w->shaped, w->shape});
  }
  return true;
}

// What lies beneath p's area on the screen: the backdrop, then our windows below, bottom first.
std::vector<uint32_t> Beneath(X11Display* x, const Presentation& p) {
  const RECT screen = Offset(p.area, p.origin.x, p.origin.y);
  const int w = screen.right - screen.left, h = screen.bottom - screen.top;
  std::vector<uint32_t> canvas(static_cast<size_t>(w) * h, 0);
  auto copy = [&](const std::vector<uint32_t>& pixels, const RECT& from, const RECT& part) {
    const int fw = from.right - from.left;
    for (LONG y = part.top; y < part.bottom; ++y) {
      std::memcpy(canvas.data() + static_cast<size_t>(y - screen.top) * w + (part.left - screen.left),
                  pixels.data() + static_cast<size_t>(y - from.top) * fw + (part.left - from.left),
                  sizeof(uint32_t) * (part.right - part.left));
    }
  };
  if (!p.backdrop.empty()) copy(p.backdrop, p.backdropRect, p.backdropRect);
  std::vector<uint32_t> pixels;
  for (const Below& b : p.below) {
    RECT read = Offset(Intersect(screen, b.screen), -b.screen.left, -b.screen.top);
    if (!x->ReadPixels(b.xWindow, &read, &pixels)) continue;
    const RECT from = Offset(read, b.screen.left, b.screen.top);
    if (!b.shaped) {
      copy(pixels, from, from);
      continue;
    }
    // Only what the window's shape keeps is on the screen.
    for (const RECT& r : b.shape) {
      const RECT part = Intersect(Offset(r, b.screen.left, b.screen.top), from);
      if (!Empty(part)) copy(pixels, from, part);
    }
  }
  return canvas;
}

void Present(X11Display* x, Presentation& p, bool composited) {
  const int w = p.area.right - p.area.left, h = p.area.bottom - p.area.top;
  const bool blendHere = !composited || (p.perPixel && !p.argb);
  if (p.perPixel && p.alpha != 255) {
    for (uint32_t& px : p.source) {
      px = (Mul(px >> 24, p.alpha) << 24) | (Mul((px >> 16) & 0xFF, p.alpha) << 16) |
           (Mul((px >> 8) & 0xFF, p.alpha) << 8) | Mul(px & 0xFF, p.alpha);
    }
  }
  if (!blendHere) {
    // The manager blends: a premultiplied picture by its alpha, an opaque one by the opacity.
    x->PutPixels(p.xWindow, p.source.data(), w, p.area.left, p.area.top, w, h, p.perPixel);
    return;
  }
  if (p.perPixel || p.alpha != 255) {
    const std::vector<uint32_t> beneath = Beneath(x, p);
    for (size_t i = 0; i < p.source.size(); ++i) {
      const uint32_t s = p.source[i], b = beneath[i];
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
        const uint32_t c = p.perPixel ? std::min<uint32_t>(255, sc + Mul(bc, 255 - (s >> 24)))
                                      : Mul(sc, p.alpha) + Mul(bc, 255 - p.alpha);
        out |= c << shift;
      }
      p.source[i] = out;
    }
  }
  x->PutPixels(p.xWindow, p.source.data(), w, p.area.left, p.area.top, w, h, false);
}

}  // namespace

void PresentLayered(HWND hwnd, const RECT* area) {
  X11Display* x = X11Display::Get();
  if (!x) return;
  {
    // Most windows are not layered: no question to the server for them.
    std::lock_guard<std::mutex> lock(Tree().Lock());
    if (!Shows(Tree().Find(hwnd))) return;
  }
  const bool composited = x->Composited();
  Presentation p;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    if (!Collect(Tree().Find(hwnd), area, composited, &p)) return;
  }
  Present(x, p, composited);
}

void PresentLayeredAbove(HWND hwnd, const RECT& area) {
  std::vector<std::pair<HWND, RECT>> above;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    while (s && s->parent) s = Tree().Find(s->parent);
    if (!s) return;
    for (HWND h : *Tree().Children(nullptr)) {
      if (h == s->hwnd) break;
      WindowState* l = Tree().Find(h);
      if (!Shows(l)) continue;
      const RECT onScreen = Tree().ScreenRect(l);
      const RECT part = Offset(Intersect(area, onScreen), -onScreen.left, -onScreen.top);
      if (!Empty(part)) above.emplace_back(h, part);
    }
  }
  // The lowest first: a window above blends over what the one below shows.
  for (auto it = above.rbegin(); it != above.rend(); ++it) PresentLayered(it->first, &it->second);
}

void LayeredWindowChanged(HWND hwnd, const RECT& area) {
  PresentLayered(hwnd, nullptr);
  PresentLayeredAbove(hwnd, area);
}

void KeepBackdropLocked(WindowState* s, const RECT& now, bool wasShown, const RECT& was) {
  X11Display* x = X11Display::Get();
  if (!x || !s->xWindow || s->parent || !(s->exStyle & WS_EX_LAYERED)) return;
  if (Empty(now) || x->Composited()) {
    s->backdrop.clear();
    return;
  }
  RECT area = now;
  std::vector<uint32_t> pixels;
  if (!x->ReadPixels(0, &area, &pixels)) {
    s->backdrop.clear();
    return;
  }
  if (wasShown) {
    // Where the window already lies the screen shows the window itself: what was beneath it there
    // is what the backdrop kept.
    const RECT self = Intersect(area, was);
    const int aw = area.right - area.left, bw = s->backdropRect.right - s->backdropRect.left;
    for (LONG y = self.top; y < self.bottom; ++y) {
      for (LONG xx = self.left; xx < self.right; ++xx) {
        const bool kept = !s->backdrop.empty() && xx >= s->backdropRect.left && xx < s->backdropRect.right &&
                          y >= s->backdropRect.top && y < s->backdropRect.bottom;
        pixels[static_cast<size_t>(y - area.top) * aw + (xx - area.left)] =
            kept ? s->backdrop[static_cast<size_t>(y - s->backdropRect.top) * bw + (xx - s->backdropRect.left)] : 0;
      }
    }
  }
  s->backdrop.swap(pixels);
  s->backdropRect = area;
}

void LayeredCompositorChanged() {
  std::vector<HWND> layered;
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    for (HWND h : *Tree().Children(nullptr)) {
      WindowState* s = Tree().Find(h);
      if (!Shows(s)) continue;
      // What the screen shows now under a window that was composited is no backdrop of it.
      s->backdrop.clear();
      layered.push_back(h);
    }
  }
  for (auto it = layered.rbegin(); it != layered.rend(); ++it) PresentLayered(*it, nullptr);
}

void LayeredWindowDrawn(HWND hwnd, const RECT& area) {
  RECT screen{};
  {
    std::lock_guard<std::mutex> lock(Tree().Lock());
    WindowState* s = Tree().Find(hwnd);
    if (!s) return;
    const POINT o = Tree().ClientOrigin(s);
    screen = Offset(Intersect(area, RECT{0, 0, s->Width(), s->Height()}), o.x, o.y);
  }
  if (!Empty(screen)) PresentLayeredAbove(hwnd, screen);
}
