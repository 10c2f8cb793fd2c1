// Stand-ins for what the layout engine gets from libraries that are not part of it: the GPU
// library's outline filter (it records what it is asked to draw) and the two game arrangers
// (simple arrangers that lay out a known number of rectangles). Every object they make is counted,
// so tests can check that the engine releases all of them.
#pragma once

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include <cstring>

#include "core/base/CFrameBuffer.h"
#include "core/layouts/CArranger.h"
#include "core/layouts/IArrangerCollaborators.h"
#include "core/layouts/IArrangerRectFilter.h"
#include "partner_streams/ELayoutMode.h"

namespace arrangers_test {

struct FilterCall {
  enum Kind { kInit, kUninit, kDraw, kDrawToBuffer, kSetRect, kSetColor } kind;
  RECT rect{};
  int width = 0, height = 0, colour = 0;
  unsigned char* pixels = nullptr;
};

class RecordingRectFilter : public IArrangerRectFilter {
 public:
  void Init() override { calls.push_back({FilterCall::kInit}); }
  void Uninit() override { calls.push_back({FilterCall::kUninit}); }
  void Draw() override { calls.push_back({FilterCall::kDraw}); }
  void DrawToBuffer(unsigned char* pixels, const RECT* rect, int width, int height) override {
    FilterCall c{FilterCall::kDrawToBuffer, *rect, width, height};
    c.pixels = pixels;
    calls.push_back(c);
  }
  void SetRect(const RECT* rect, int width, int height) override {
    calls.push_back({FilterCall::kSetRect, *rect, width, height});
  }
  void SetColor(int colorref) override {
    FilterCall c{FilterCall::kSetColor};
    c.colour = colorref;
    calls.push_back(c);
  }
  std::vector<FilterCall> calls;
  ~RecordingRectFilter() override = default;
};

// Mode 8: five rectangles; modes 9 to 11: three. A landscape one lays out nothing for mode 8.
class StandInGameArranger : public CArranger {
 public:
  StandInGameArranger(bool portrait, std::atomic<int>* alive) : portrait(portrait), alive(alive) { ++*alive; }
  ~StandInGameArranger() override { --*alive; }
  void AddRect(RectMap* map, int mode) override {
    if (!IsGameLayoutMode(mode) || map->count(mode)) return;
    ++layouts;
    const LONG W = m_size.width, H = m_size.height;
    std::vector<RECT> rects;
    const int n = mode == LAYOUT_GAME_PORTRAIT ? (portrait ? 5 : 0) : 3;
    for (int i = 0; i < n; ++i) rects.push_back({0, H * i / n, W, H * (i + 1) / n});
    (*map)[mode] = rects;
  }
  RECT* GetContentRect(RECT* out, int mode) override {
    *out = {0, 0, mode * 10, portrait ? 1 : 2};
    return out;
  }
  void SetSubtitleText(const wchar_t* text) override { subtitle = text ? text : L""; }
  bool portrait;
  int layouts = 0;
  std::wstring subtitle;
  std::atomic<int>* alive;
};

class StandInCollaborators : public IArrangerCollaborators {
 public:
  IArrangerRectFilter* CreateDrawRectFilter() override {
    ++filtersMade;
    lastFilter = new RecordingRectFilter;
    return lastFilter;
  }
  void DestroyDrawRectangleFilter(IArrangerRectFilter* filter) override {
    if (!filter) return;
    ++filtersDestroyed;
    delete static_cast<RecordingRectFilter*>(filter);
    if (filter == lastFilter) lastFilter = nullptr;
  }
  CArranger* CreateGameArranger(bool portrait) override {
    if (!makeGameArrangers) return nullptr;
    auto* a = new StandInGameArranger(portrait, &gameArrangersAlive);
    (portrait ? lastPortrait : lastLandscape) = a;
    return a;
  }
  ~StandInCollaborators() override = default;

  bool makeGameArrangers = true;
  int filtersMade = 0, filtersDestroyed = 0;
  RecordingRectFilter* lastFilter = nullptr;
  std::atomic<int> gameArrangersAlive{0};
  StandInGameArranger* lastPortrait = nullptr;
  StandInGameArranger* lastLandscape = nullptr;
};

// A 24-bit CFrameBuffer whose pixel block sits between guard bytes; the buffer never owns it.
struct GuardedFrame {
  static constexpr size_t kGuard = 256;
  static constexpr uint8_t kGuardByte = 0xA5, kUntouched = 0x77;
  GuardedFrame(int w, int h, int bits = 24) {
    const size_t bytes = static_cast<size_t>(FrameStride(w, bits) * h);
    mem.assign(bytes + 2 * kGuard, kGuardByte);
    std::memset(mem.data() + kGuard, kUntouched, bytes);
    frame.pixels = mem.data() + kGuard;
    frame.capacity = static_cast<int32_t>(bytes);
    frame.width = w;
    frame.height = h;
    frame.bitsPerPixel = bits;
  }
  ~GuardedFrame() {
    frame.pixels = nullptr;
    frame.capacity = 0;
  }
  // Pixel (x, y) counted from the top-left.
  const uint8_t* Px(int x, int y) const {
    return frame.pixels + (frame.height - 1 - y) * FrameStride(frame.width, frame.bitsPerPixel) + x * 3;
  }
  bool GuardsIntact() const {
    for (size_t i = 0; i < kGuard; ++i)
      if (mem[i] != kGuardByte || mem[mem.size() - 1 - i] != kGuardByte) return false;
    return true;
  }
  bool PicturesBytesUntouched() const {
    for (size_t i = kGuard; i < mem.size() - kGuard; ++i)
      if (mem[i] != kUntouched) return false;
    return true;
  }
  std::vector<uint8_t> mem;
  CFrameBuffer frame;
};

}  // namespace arrangers_test

// RECT is a global type, so its comparison and printing live at global scope for gtest to find.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
