// Device contexts of windows and the blit of a device-independent picture to a window. What GDI
// draws lands in the window's picture (window_tree.h), and on its X11 window when it has one.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "window_tree.h"
#include "windows_internal.h"
#include "x11_display.h"

// The GL layer sits above this library (it links win32), so its entry points are weak references:
// set when the process loaded it, null otherwise. Their declarations match wgl/wgl.h.
HDC WglGetDC(HWND hwnd) __attribute__((weak, visibility("default")));
BOOL WglReleaseDC(HDC dc) __attribute__((weak, visibility("default")));
void WglSetWindowResolver(unsigned long (*resolver)(HWND)) __attribute__((weak, visibility("default")));

namespace {

struct DeviceContext {
  HWND hwnd = nullptr;
  bool gl = false;             // a surface of the GL layer; otherwise a handle of our own
  bool memory = false;         // CreateCompatibleDC: no window
  HGDIOBJ selected = nullptr;  // the bitmap selected into a memory device context
  // Text attributes, as a new device context has them.
  COLORREF textColour = 0x000000;
  COLORREF backColour = 0xFFFFFF;
  int backMode = OPAQUE;
};

// A DIB section: 32-bit rows of width pixels, as the caller sees them through its bits pointer.
struct Bitmap {
  int width = 0;
  int height = 0;
  bool bottomUp = true;
  std::vector<uint32_t> bits;
};
std::unordered_map<HGDIOBJ, Bitmap>& Bitmaps() {
  static auto* bitmaps = new std::unordered_map<HGDIOBJ, Bitmap>;
  return *bitmaps;
}

std::mutex& DcLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::unordered_map<HDC, DeviceContext>& Dcs() {
  static auto* dcs = new std::unordered_map<HDC, DeviceContext>;
  return *dcs;
}

// A handle of our own is the address of a byte we hold, so it can equal no other live handle.
HDC NewOwnDc() { return reinterpret_cast<HDC>(new char(0)); }
void FreeOwnDc(HDC dc) { delete reinterpret_cast<char*>(dc); }

}  // namespace

// ---- what a drawing shows ------------------------------------------------------------------------

namespace {

// With the tree's lock held: the window's surface, at its client size.
void PrepareSurface(WindowState* s) {
  const int w = std::max(0, s->Width()), h = std::max(0, s->Height());
  if (s->pixels.empty()) {
    s->pixels.assign(static_cast<size_t>(w) * h, 0);
    s->surfaceWidth = w;
    s->surfaceHeight = h;
  } else if (s->surfaceWidth != w || s->surfaceHeight != h) {
    WindowTree::ResizeSurface(s);
  }
}

// With the tree's lock held: the rectangles of the pixels that are not the key colour, in bands
// sorted top to bottom, then left to right (rows with the same runs merged into one band).
std::vector<RECT> KeyShape(const WindowState* s) {
  std::vector<RECT> out;
  const int w = s->surfaceWidth, h = s->surfaceHeight;
  std::vector<std::pair<int, int>> previous, runs;
  size_t bandStart = 0;
  for (int y = 0; y < h; ++y) {
    runs.clear();
    const uint32_t* row = s->pixels.data() + static_cast<size_t>(y) * w;
    for (int x = 0; x < w;) {
      if (row[x] == s->colorKey) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && row[x] != s->colorKey) ++x;
      runs.emplace_back(start, x);
    }
    if (y > 0 && runs == previous) {
      for (size_t i = bandStart; i < out.size(); ++i) out[i].bottom = y + 1;
      continue;
    }
    bandStart = out.size();
    for (const auto& r : runs) out.push_back(RECT{r.first, y, r.second, y + 1});
    previous.swap(runs);
  }
  return out;
}

bool SameShape(const std::vector<RECT>& a, const std::vector<RECT>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const RECT& x, const RECT& y) {
    return x.left == y.left && x.top == y.top && x.right == y.right && x.bottom == y.bottom;
  });
}

// What a drawing on a window asks of the X server, gathered under the tree's lock and done after it.
struct Drawn {
  HWND hwnd = nullptr;
  unsigned long xWindow = 0;
  RECT dirty{};                 // client pixels
  bool layered = false;         // shown through PresentLayered
  std::vector<uint32_t> block;  // otherwise the dirty pixels, put as they are
  bool reshape = false;         // a colour-keyed window cut anew
  std::vector<RECT> shape;
};

// With the tree's lock held, after dirty (inside the surface) of s was drawn.
void GatherLocked(WindowState* s, const RECT& dirty, Drawn* out) {
  out->hwnd = s->hwnd;
  out->xWindow = s->xWindow;
  out->dirty = dirty;
  if (!s->xWindow) return;
  out->layered = (s->exStyle & WS_EX_LAYERED) && !s->parent;
  if (!out->layered) {
    // Copied out, so the X server is fed without the tree's lock held.
    const int w = dirty.right - dirty.left;
    out->block.resize(static_cast<size_t>(w) * (dirty.bottom - dirty.top));
    for (LONG y = dirty.top; y < dirty.bottom; ++y) {
      std::memcpy(out->block.data() + static_cast<size_t>(y - dirty.top) * w,
                  s->pixels.data() + static_cast<size_t>(y) * s->surfaceWidth + dirty.left, sizeof(uint32_t) * w);
    }
  }
  if (s->colorKeyed) {
    out->shape = KeyShape(s);
    out->reshape = !s->shaped || !SameShape(out->shape, s->shape);
    if (out->reshape) {
      s->shape = out->shape;
      s->shaped = true;
    }
  }
}

void Show(const Drawn& d) {
  X11Display* x = d.xWindow ? X11Display::Get() : nullptr;
  if (!x) return;
  // Cut first, so the key colour never shows.
  if (d.reshape) x->Shape(d.xWindow, d.shape, false);
  if (d.layered) {
    PresentLayered(d.hwnd, &d.dirty);
  } else {
    const int w = d.dirty.right - d.dirty.left;
    x->PutPixels(d.xWindow, d.block.data(), w, d.dirty.left, d.dirty.top, w, d.dirty.bottom - d.dirty.top);
  }
}

}  // namespace

void EnsureGlResolver() {
  if (WglSetWindowResolver) WglSetWindowResolver(&Win32GetXWindow);
}

HDC GetDC(HWND hwnd) {
  unsigned long xWindow = 0;
  {
    WindowTree& tree = WindowTree::Instance();
    std::lock_guard<std::mutex> lock(tree.Lock());
    WindowState* s = hwnd ? tree.Find(hwnd) : nullptr;
    if (!s) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    xWindow = s->xWindow;
  }
  HDC dc = nullptr;
  bool gl = false;
  if (xWindow && WglGetDC) {
    // Outside the tree's lock: the GL layer asks Win32GetXWindow for the window.
    EnsureGlResolver();
    dc = WglGetDC(hwnd);
    gl = dc != nullptr;
  }
  if (!dc) dc = NewOwnDc();
  std::lock_guard<std::mutex> lock(DcLock());
  Dcs()[dc] = DeviceContext{hwnd, gl};
  return dc;
}

int ReleaseDC(HWND hwnd, HDC dc) {
  std::lock_guard<std::mutex> lock(DcLock());
  auto it = Dcs().find(dc);
  if (it == Dcs().end() || it->second.hwnd != hwnd || it->second.memory) return 0;
  if (it->second.gl) {
    if (!WglReleaseDC || !WglReleaseDC(dc)) return 0;
  } else {
    FreeOwnDc(dc);
  }
  Dcs().erase(it);
  return 1;
}

HWND WindowFromDC(HDC dc) {
  std::lock_guard<std::mutex> lock(DcLock());
  auto it = Dcs().find(dc);
  return it == Dcs().end() ? nullptr : it->second.hwnd;
}

namespace {

// Picture pixels (blue, green, red bytes) to the surface's 0x00RRGGBB words.
void CopyBgrRow(const uint8_t* p, uint32_t* out, int64_t count) {
  for (int64_t i = 0; i < count; ++i, p += 3)
    out[i] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

void CopyBgrxRow(const uint8_t* p, uint32_t* out, int64_t count) {
  for (int64_t i = 0; i < count; ++i, p += 4)
    out[i] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
}

}  // namespace

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse) {
  if (!bits || !info || colorUse != DIB_RGB_COLORS) return 0;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB ||
      (header.biBitCount != 24 && header.biBitCount != 32) || header.biWidth <= 0 || header.biHeight == 0) {
    return 0;
  }
  const HWND hwnd = WindowFromDC(dc);
  if (!hwnd) return 0;
  const int64_t pictureWidth = header.biWidth;
  const int64_t pictureHeight = std::abs(static_cast<int64_t>(header.biHeight));
  const bool bottomUp = header.biHeight > 0;
  const int bytesPerPixel = header.biBitCount / 8;
  const int64_t stride = (pictureWidth * header.biBitCount + 31) / 32 * 4;
  const auto* rows = static_cast<const uint8_t*>(bits);

  Drawn drawn;
  {
    WindowTree& tree = WindowTree::Instance();
    std::lock_guard<std::mutex> lock(tree.Lock());
    WindowState* s = tree.Find(hwnd);
    if (!s) return 0;
    PrepareSurface(s);
    const int clientW = s->surfaceWidth, clientH = s->surfaceHeight;
    // The destination rectangle, cut to the client area.
    const int64_t left = std::max<int64_t>(xDest, 0), top = std::max<int64_t>(yDest, 0);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(xDest) + width, clientW);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(yDest) + height, clientH);
    if (left >= right || top >= bottom) return static_cast<int>(lines);
    for (int64_t y = top; y < bottom; ++y) {
      // The picture row shown on this line, counted from the bottom of a bottom-up picture.
      const int64_t down = y - yDest;
      const int64_t row = bottomUp ? ySrc + (static_cast<int64_t>(height) - 1 - down) : ySrc + down;
      if (row < 0 || row >= pictureHeight || row < startScan || row >= static_cast<int64_t>(startScan) + lines)
        continue;
      const uint8_t* line = rows + (row - startScan) * stride;
      uint32_t* out = s->pixels.data() + y * clientW;
      // The columns whose picture pixel exists: x shows picture column xSrc + (x - xDest).
      const int64_t from = std::max<int64_t>(left, static_cast<int64_t>(xDest) - xSrc);
      const int64_t to = std::min<int64_t>(right, static_cast<int64_t>(xDest) - xSrc + pictureWidth);
      if (from >= to) continue;
      const uint8_t* p = line + (xSrc + (from - xDest)) * bytesPerPixel;
      if (bytesPerPixel == 3)
        CopyBgrRow(p, out + from, to - from);
      else
        CopyBgrxRow(p, out + from, to - from);
    }
    GatherLocked(
        s, RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right), static_cast<LONG>(bottom)},
        &drawn);
  }
  Show(drawn);
  return static_cast<int>(lines);
}

bool Win32GetWindowPixels(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height) {
  WindowTree& tree = WindowTree::Instance();
  std::lock_guard<std::mutex> lock(tree.Lock());
  WindowState* s = tree.Find(hwnd);
  if (!s || !pixels) return false;
  const int w = std::max(0, s->Width()), h = std::max(0, s->Height());
  if (s->pixels.empty() || s->surfaceWidth != w || s->surfaceHeight != h) {
    pixels->assign(static_cast<size_t>(w) * h, 0);
  } else {
    *pixels = s->pixels;
  }
  if (width) *width = w;
  if (height) *height = h;
  return true;
}

// ---- brushes, fills, frames and colour keys ----------------------------------------------------

namespace {

struct Brush {
  uint32_t rgb = 0;  // 0x00RRGGBB
};

std::unordered_map<HGDIOBJ, Brush>& Brushes() {
  static auto* brushes = new std::unordered_map<HGDIOBJ, Brush>;
  return *brushes;
}

bool BrushColour(HBRUSH brush, uint32_t* rgb) {
  std::lock_guard<std::mutex> lock(DcLock());
  auto it = Brushes().find(reinterpret_cast<HGDIOBJ>(brush));
  if (it == Brushes().end()) return false;
  *rgb = it->second.rgb;
  return true;
}

uint32_t ToPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// Draws rects in one colour on the device context's window, then shows the result.
int Paint(HDC dc, const std::vector<RECT>& rects, uint32_t rgb) {
  const HWND hwnd = WindowFromDC(dc);
  if (!hwnd) return 0;
  Drawn drawn;
  {
    WindowTree& tree = WindowTree::Instance();
    std::lock_guard<std::mutex> lock(tree.Lock());
    WindowState* s = tree.Find(hwnd);
    if (!s) return 0;
    PrepareSurface(s);
    const int w = s->surfaceWidth, h = s->surfaceHeight;
    RECT dirty{w, h, 0, 0};
    for (const RECT& r : rects) {
      const int left = std::max<int>(r.left, 0), top = std::max<int>(r.top, 0);
      const int right = std::min<int>(r.right, w), bottom = std::min<int>(r.bottom, h);
      if (left >= right || top >= bottom) continue;
      for (int y = top; y < bottom; ++y)
        std::fill_n(s->pixels.data() + static_cast<size_t>(y) * w + left, right - left, rgb);
      dirty = RECT{std::min<LONG>(dirty.left, left), std::min<LONG>(dirty.top, top), std::max<LONG>(dirty.right, right),
                   std::max<LONG>(dirty.bottom, bottom)};
    }
    if (dirty.left >= dirty.right || dirty.top >= dirty.bottom) return 1;
    GatherLocked(s, dirty, &drawn);
  }
  Show(drawn);
  return 1;
}

}  // namespace

HBRUSH CreateSolidBrush(COLORREF colour) {
  auto* handle = reinterpret_cast<HGDIOBJ>(new char(0));
  std::lock_guard<std::mutex> lock(DcLock());
  Brushes()[handle] = Brush{ToPixel(colour)};
  return reinterpret_cast<HBRUSH>(handle);
}

BOOL DeleteObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(DcLock());
  if (Bitmaps().count(object)) {
    // A bitmap still selected into a device context is not deleted, as GDI refuses it.
    for (const auto& [dc, entry] : Dcs()) {
      if (entry.selected == object) return FALSE;
    }
    Bitmaps().erase(object);
  } else if (Brushes().erase(object) == 0) {
    return FALSE;
  }
  delete reinterpret_cast<char*>(object);
  return TRUE;
}

HDC CreateCompatibleDC(HDC dc) {
  std::lock_guard<std::mutex> lock(DcLock());
  if (dc && !Dcs().count(dc)) return nullptr;
  HDC memory = NewOwnDc();
  DeviceContext entry;
  entry.memory = true;
  Dcs()[memory] = entry;
  return memory;
}

BOOL DeleteDC(HDC dc) {
  std::lock_guard<std::mutex> lock(DcLock());
  auto it = Dcs().find(dc);
  if (it == Dcs().end() || !it->second.memory) return FALSE;
  Dcs().erase(it);
  FreeOwnDc(dc);
  return TRUE;
}

namespace {

// Sets one text attribute of a live device context; returns the previous value, or `failed`.
template <typename T>
T SwapAttribute(HDC dc, T DeviceContext::*field, T value, T failed) {
  std::lock_guard<std::mutex> lock(DcLock());
  auto it = Dcs().find(dc);
  if (it == Dcs().end()) return failed;
  T previous = it->second.*field;
  it->second.*field = value;
  return previous;
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF colour) {
  return SwapAttribute(dc, &DeviceContext::textColour, colour & 0xFFFFFF, CLR_INVALID);
}

COLORREF SetBkColor(HDC dc, COLORREF colour) {
  return SwapAttribute(dc, &DeviceContext::backColour, colour & 0xFFFFFF, CLR_INVALID);
}

int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return SwapAttribute(dc, &DeviceContext::backMode, mode, 0);
}

bool Win32GetTextAttributes(HDC dc, COLORREF* text, COLORREF* back, int* mode) {
  std::lock_guard<std::mutex> lock(DcLock());
  auto it = Dcs().find(dc);
  if (it == Dcs().end()) return false;
  if (text) *text = it->second.textColour;
  if (back) *back = it->second.backColour;
  if (mode) *mode = it->second.backMode;
  return true;
}

bool Win32IsMemoryDC(HDC dc) {
  std::lock_guard<std::mutex> lock(DcLock());
  auto it = Dcs().find(dc);
  return it != Dcs().end() && it->second.memory;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
  if (!info || !bits || usage != DIB_RGB_COLORS) return nullptr;
  const BITMAPINFOHEADER& header = info->bmiHeader;
  if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biCompression != BI_RGB || header.biBitCount != 32 ||
      header.biWidth <= 0 || header.biHeight == 0 || header.biWidth > 32768 || std::abs(header.biHeight) > 32768) {
    return nullptr;
  }
  Bitmap bitmap;
  bitmap.width = header.biWidth;
  bitmap.height = std::abs(header.biHeight);
  bitmap.bottomUp = header.biHeight > 0;
  bitmap.bits.assign(static_cast<size_t>(bitmap.width) * bitmap.height, 0);
  auto* handle = reinterpret_cast<HGDIOBJ>(new char(0));
  std::lock_guard<std::mutex> lock(DcLock());
  Bitmap& kept = Bitmaps()[handle];
  kept = std::move(bitmap);
  *bits = kept.bits.data();
  return reinterpret_cast<HBITMAP>(handle);
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(DcLock());
  auto it = Dcs().find(dc);
  if (it == Dcs().end() || !it->second.memory) return nullptr;
  if (object && !Bitmaps().count(object)) return nullptr;
  HGDIOBJ previous = it->second.selected;
  it->second.selected = object;
  return previous;
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, const POINT* position, const SIZE* size, HDC source, const POINT* sourcePoint,
                         COLORREF, const BLENDFUNCTION* blend, DWORD flags) {
  {
    WindowTree& tree = WindowTree::Instance();
    std::lock_guard<std::mutex> lock(tree.Lock());
    WindowState* s = tree.Find(hwnd);
    if (!s) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!(s->exStyle & WS_EX_LAYERED)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  if (position || size) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    const int x = position ? position->x : r.left, y = position ? position->y : r.top;
    const int w = size ? size->cx : r.right - r.left, h = size ? size->cy : r.bottom - r.top;
    // Only a real change moves the window, so a caller redrawing from its own size messages
    // does not start over.
    if (x != r.left || y != r.top || w != r.right - r.left || h != r.bottom - r.top)
      SetWindowPos(hwnd, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT client{};
  GetClientRect(hwnd, &client);
  const bool perPixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
  std::vector<uint32_t> picture;
  int width = 0, height = 0;
  {
    std::lock_guard<std::mutex> lock(DcLock());
    auto dc = Dcs().find(source);
    if (dc == Dcs().end() || !dc->second.memory) return FALSE;
    auto bm = Bitmaps().find(dc->second.selected);
    if (bm == Bitmaps().end()) return FALSE;
    const Bitmap& b = bm->second;
    width = size ? size->cx : client.right;
    height = size ? size->cy : client.bottom;
    const int sx = sourcePoint ? sourcePoint->x : 0, sy = sourcePoint ? sourcePoint->y : 0;
    if (width <= 0 || height <= 0 || sx < 0 || sy < 0 || sx + width > b.width || sy + height > b.height) return FALSE;
    picture.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      const int row = b.bottomUp ? b.height - 1 - (sy + y) : sy + y;
      const uint32_t* in = b.bits.data() + static_cast<size_t>(row) * b.width + sx;
      uint32_t* out = picture.data() + static_cast<size_t>(y) * width;
      for (int x = 0; x < width; ++x) out[x] = perPixel ? in[x] : (in[x] | 0xFF000000u);
    }
  }
  {
    WindowTree& tree = WindowTree::Instance();
    std::lock_guard<std::mutex> lock(tree.Lock());
    WindowState* s = tree.Find(hwnd);
    if (!s) return FALSE;
    s->layered = picture;
    s->layeredWidth = width;
    s->layeredHeight = height;
    s->layeredConstant = (flags & ULW_ALPHA) && blend ? blend->SourceConstantAlpha : 255;
    // What GDI reads back: the premultiplied colours, which is the picture over black.
    PrepareSurface(s);
    const int w = std::min(width, s->surfaceWidth), h = std::min(height, s->surfaceHeight);
    for (int y = 0; y < h; ++y) {
      const uint32_t* in = picture.data() + static_cast<size_t>(y) * width;
      uint32_t* out = s->pixels.data() + static_cast<size_t>(y) * s->surfaceWidth;
      for (int x = 0; x < w; ++x) out[x] = in[x] & 0x00FFFFFFu;
    }
  }
  PresentLayered(hwnd, nullptr);
  return TRUE;
}

bool Win32GetLayeredBuffer(HWND hwnd, std::vector<uint32_t>* argb, int* width, int* height) {
  WindowTree& tree = WindowTree::Instance();
  std::lock_guard<std::mutex> lock(tree.Lock());
  WindowState* s = tree.Find(hwnd);
  if (!s || !argb || s->layered.empty()) return false;
  *argb = s->layered;
  if (width) *width = s->layeredWidth;
  if (height) *height = s->layeredHeight;
  return true;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  uint32_t rgb = 0;
  if (!rect || !BrushColour(brush, &rgb)) return 0;
  return Paint(dc, {*rect}, rgb);
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  uint32_t rgb = 0;
  if (!rect || !BrushColour(brush, &rgb)) return 0;
  const RECT& r = *rect;
  if (r.right <= r.left || r.bottom <= r.top) return 1;
  return Paint(dc,
               {RECT{r.left, r.top, r.right, r.top + 1}, RECT{r.left, r.bottom - 1, r.right, r.bottom},
                RECT{r.left, r.top, r.left + 1, r.bottom}, RECT{r.right - 1, r.top, r.right, r.bottom}},
               rgb);
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  unsigned long xWindow = 0;
  bool whole = false, cut = false;
  std::vector<RECT> shape;
  {
    WindowTree& tree = WindowTree::Instance();
    std::lock_guard<std::mutex> lock(tree.Lock());
    WindowState* s = tree.Find(hwnd);
    if (!s) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (!(s->exStyle & WS_EX_LAYERED)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    s->colorKeyed = (flags & LWA_COLORKEY) != 0;
    s->colorKey = ToPixel(key);
    s->alpha = alpha;
    s->layeredFlags = flags;
    xWindow = s->xWindow;
    if (s->colorKeyed && !s->pixels.empty()) {
      shape = KeyShape(s);
      s->shape = shape;
      s->shaped = true;
      cut = true;
    } else if (s->shaped && !s->colorKeyed) {
      whole = true;
      s->shape.clear();
      s->shaped = false;
    }
  }
  if (X11Display* x = xWindow ? X11Display::Get() : nullptr) {
    if (whole)
      x->Shape(xWindow, {}, true);
    else if (cut)
      x->Shape(xWindow, shape, false);
    // What a compositing manager draws the window at; without one the layer blends it.
    x->SetOpacity(xWindow, (flags & LWA_ALPHA) ? alpha : 255);
    PresentLayered(hwnd, nullptr);
  }
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  WindowTree& tree = WindowTree::Instance();
  std::lock_guard<std::mutex> lock(tree.Lock());
  WindowState* s = tree.Find(hwnd);
  if (!s || !(s->exStyle & WS_EX_LAYERED)) return FALSE;
  if (key) *key = ToPixel(s->colorKey);  // the swap is its own inverse
  if (alpha) *alpha = s->alpha;
  if (flags) *flags = s->layeredFlags;
  return TRUE;
}

bool Win32HitsWindow(HWND hwnd, POINT client) {
  WindowTree& tree = WindowTree::Instance();
  std::lock_guard<std::mutex> lock(tree.Lock());
  WindowState* s = tree.Find(hwnd);
  if (!s || client.x < 0 || client.y < 0 || client.x >= s->Width() || client.y >= s->Height()) return false;
  if (!s->colorKeyed || s->pixels.empty() || s->surfaceWidth != s->Width() || s->surfaceHeight != s->Height())
    return true;
  return s->pixels[static_cast<size_t>(client.y) * s->surfaceWidth + client.x] != s->colorKey;
}
