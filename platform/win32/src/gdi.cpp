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
  bool gl = false;  // a surface of the GL layer; otherwise a handle of our own
};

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
  if (it == Dcs().end() || it->second.hwnd != hwnd) return 0;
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

int SetDIBitsToDevice(HDC dc, int xDest, int yDest, DWORD width, DWORD height, int xSrc, int ySrc,
                      UINT startScan, UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse) {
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

  std::vector<uint32_t> block;
  RECT dirty{};
  unsigned long xWindow = 0;
  {
    WindowTree& tree = WindowTree::Instance();
    std::lock_guard<std::mutex> lock(tree.Lock());
    WindowState* s = tree.Find(hwnd);
    if (!s) return 0;
    const int clientW = std::max(0, s->Width()), clientH = std::max(0, s->Height());
    if (s->pixels.empty() || s->surfaceWidth != clientW || s->surfaceHeight != clientH) {
      if (s->pixels.empty()) {
        s->pixels.assign(static_cast<size_t>(clientW) * clientH, 0);
        s->surfaceWidth = clientW;
        s->surfaceHeight = clientH;
      } else {
        WindowTree::ResizeSurface(s);
      }
    }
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
      for (int64_t x = left; x < right; ++x) {
        const int64_t column = xSrc + (x - xDest);
        if (column < 0 || column >= pictureWidth) continue;
        const uint8_t* p = line + column * bytesPerPixel;
        out[x] = (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
      }
    }
    dirty = RECT{static_cast<LONG>(left), static_cast<LONG>(top), static_cast<LONG>(right),
                 static_cast<LONG>(bottom)};
    xWindow = s->xWindow;
    if (xWindow) {
      // Copied out, so the X server is fed without the tree's lock held.
      const int w = dirty.right - dirty.left;
      block.resize(static_cast<size_t>(w) * (dirty.bottom - dirty.top));
      for (LONG y = dirty.top; y < dirty.bottom; ++y) {
        std::memcpy(block.data() + static_cast<size_t>(y - dirty.top) * w,
                    s->pixels.data() + static_cast<size_t>(y) * clientW + dirty.left, sizeof(uint32_t) * w);
      }
    }
  }
  if (xWindow) {
    if (X11Display* x = X11Display::Get()) {
      x->PutPixels(xWindow, block.data(), dirty.right - dirty.left, dirty.left, dirty.top, dirty.right - dirty.left,
                   dirty.bottom - dirty.top);
    }
  }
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
