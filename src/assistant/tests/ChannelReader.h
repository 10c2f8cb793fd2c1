// Reads the assistant's frame channel as a camera device would: the header and the pixel rows copied
// under the channel's mutex, with helpers to wait for a frame of some content and to look at its
// pixels by position from the top of the picture.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ShmFrameHeader.h"
#include "edition.h"
#include "win32/base.h"

namespace channel_test {

struct Bgr {
  int b = 0, g = 0, r = 0;
  bool Near(const Bgr& o, int tolerance = 40) const {
    return std::abs(b - o.b) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(r - o.r) <= tolerance;
  }
  bool Black() const { return b == 0 && g == 0 && r == 0; }
};
inline std::ostream& operator<<(std::ostream& os, const Bgr& c) {
  return os << "(r" << c.r << " g" << c.g << " b" << c.b << ")";
}

// The synthetic camera's quarters, as its pattern paints them.
inline const Bgr kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255};

struct Frame {
  ShmFrameHeader header{};
  std::vector<uint8_t> pixels;
  int Width() const { return header.width; }
  int Height() const { return header.height; }
  // (x, y) with y counted from the top of the visible picture.
  Bgr At(int x, int y) const {
    const size_t stride = ShmFrameStride(header.width, 24);
    const uint8_t* p = pixels.data() + size_t(header.height - 1 - y) * stride + size_t(x) * 3;
    return {p[0], p[1], p[2]};
  }
  // (x, row) with row counted in buffer rows (row 0 is the bottom of the picture).
  Bgr AtRow(int x, int row) const { return At(x, header.height - 1 - row); }
  // True when the camera pattern fills the rectangle (buffer rows): its four quarters, sampled away
  // from the moving bar and the edges.
  bool CameraIn(int x, int row, int w, int h) const { return QuartersIn(x, row, w, h, false); }
  // The same for a camera of the mirrored pattern ("~" in LIVECOMPANION_SYNTHETIC_CAMERAS).
  bool MirroredCameraIn(int x, int row, int w, int h) const { return QuartersIn(x, row, w, h, true); }
  bool QuartersIn(int x, int row, int w, int h, bool mirrored) const {
    const int top = header.height - row - h;  // the rectangle's top, counted from the top
    const int left = mirrored ? 3 * w / 4 : w / 4, right = mirrored ? w / 4 : 3 * w / 4;
    return At(x + left, top + h / 5).Near(kRed) && At(x + right, top + h / 5).Near(kGreen) &&
           At(x + left, top + 4 * h / 5).Near(kBlue) && At(x + right, top + 4 * h / 5).Near(kWhite);
  }
  // True when every sampled pixel of the rectangle (buffer rows) is black.
  bool BlackIn(int x, int row, int w, int h) const {
    for (int j = 1; j < 8; ++j)
      for (int i = 1; i < 8; ++i)
        if (!AtRow(x + w * i / 8, row + h * j / 8).Black()) return false;
    return true;
  }
};

class ChannelReader {
 public:
  explicit ChannelReader(const std::wstring& name = L"SHM_ASSISTANT_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER))
      : name_(name) {}
  ~ChannelReader() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (mutex_) CloseHandle(mutex_);
  }
  ChannelReader(const ChannelReader&) = delete;
  ChannelReader& operator=(const ChannelReader&) = delete;

  // Once the channel exists.
  bool Open() {
    if (view_) return true;
    mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name_.c_str());
    if (!mapping_) return false;
    mutex_ = CreateMutexW(nullptr, FALSE, (name_ + L"_MUTEX").c_str());
    view_ = static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    return view_ && mutex_;
  }
  uint64_t Tick() const { return view_ ? __atomic_load_n(&Header()->tick, __ATOMIC_ACQUIRE) : 0; }

  bool Take(Frame* out) {
    if (!Open()) return false;
    const DWORD wait = WaitForSingleObject(mutex_, 5000);
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) return false;
    std::memcpy(&out->header, view_, sizeof(ShmFrameHeader));
    const bool fits = ShmFrameFits(out->header.width, out->header.height);
    if (fits) {
      const size_t bytes = ShmFrameStride(out->header.width, 24) * size_t(out->header.height);
      out->pixels.assign(view_ + sizeof(ShmFrameHeader), view_ + sizeof(ShmFrameHeader) + bytes);
    }
    ReleaseMutex(mutex_);
    return fits;
  }

  // Polls (every few milliseconds, at most a minute) until a live frame that `producer` wrote
  // (0: anyone) satisfies `test`; the last frame read is left in *out either way.
  bool WaitFrame(const std::function<bool(const Frame&)>& test, Frame* out, uint64_t producer = 0) {
    const ULONGLONG start = GetTickCount64();
    while (GetTickCount64() - start < 60000) {
      if (Take(out) && out->header.contentFlag == 1 && (producer == 0 || out->header.producerPid == producer) &&
          test(*out))
        return true;
      Sleep(5);
    }
    return false;
  }

  // The ticks of the next `count` writes (polled every millisecond).
  std::vector<uint64_t> WriteTicks(int count) {
    std::vector<uint64_t> ticks;
    uint64_t last = Tick();
    const ULONGLONG start = GetTickCount64();
    while (static_cast<int>(ticks.size()) < count && GetTickCount64() - start < 60000) {
      const uint64_t now = Tick();
      if (now != last) ticks.push_back(last = now);
      Sleep(1);
    }
    return ticks;
  }

 private:
  const ShmFrameHeader* Header() const { return reinterpret_cast<const ShmFrameHeader*>(view_); }

  std::wstring name_;
  HANDLE mapping_ = nullptr;
  HANDLE mutex_ = nullptr;
  uint8_t* view_ = nullptr;
};

// The shortest span `ticks` may cover when the writer starts its passes at least intervalMs apart:
// a pass's write comes anywhere in its pass, so the span may lose up to one interval.
inline uint64_t PacedSpan(size_t ticks, uint64_t intervalMs) { return ticks < 2 ? 0 : (ticks - 2) * intervalMs; }
inline uint64_t Span(const std::vector<uint64_t>& ticks) { return ticks.size() < 2 ? 0 : ticks.back() - ticks.front(); }

}  // namespace channel_test
