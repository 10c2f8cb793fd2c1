#include "CShmVideoChannel.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "gdiplus/PictureConvert.h"
#include "log.h"

namespace {

// A producer is taken as alive for this long after its last write, whatever its process does.
constexpr uint64_t kProducerGraceMs = 500;
// Without a recorded process, silence for longer than this means the producer is gone.
constexpr uint64_t kNoProcessTimeoutMs = 3000;
// Room for the longest name plus its mutex suffix, as the other processes of the system size it.
constexpr size_t kMaxNameChars = 259;
constexpr wchar_t kMutexSuffix[] = L"_MUTEX";

// Header fields that are touched outside the mutex (content flag, tick, producer id) are shared
// with other processes: only lock-free atomic accesses are safe on them.
static_assert(std::atomic_ref<int32_t>::is_always_lock_free);
static_assert(std::atomic_ref<uint64_t>::is_always_lock_free);

template <class T>
std::atomic_ref<T> Shared(T& field) {
  return std::atomic_ref<T>(field);
}

// The scaler context of the calling thread, freed when the thread ends.
struct ScalerCache {
  SwsContext* context = nullptr;
  ~ScalerCache() { sws_freeContext(context); }
};
thread_local ScalerCache t_scaler;

}  // namespace

CShmVideoChannel::CShmVideoChannel() = default;

CShmVideoChannel::~CShmVideoChannel() { Close(); }

int CShmVideoChannel::Open(const wchar_t* name, const wchar_t* defaultPicture, int width, int height) {
  if (!name || width < 1 || height < 1) return 0;
  if (mapping_ || mutex_) return 1;
  if (std::wcslen(name) + std::wcslen(kMutexSuffix) > kMaxNameChars) {
    LOGW("channel name too long (%zu characters)", std::wcslen(name));
    return 0;
  }
  defaultPicture_ = defaultPicture ? defaultPicture : L"";

  const std::wstring mutexName = std::wstring(name) + kMutexSuffix;
  mutex_ = CreateMutexW(nullptr, FALSE, mutexName.c_str());
  if (!mutex_) return 0;

  mapping_ = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
  if (mapping_) {
    // Someone else has it: header and pixels stay as they are.
    view_ = MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  } else if (Lock()) {
    mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                  static_cast<DWORD>(kShmMappingBytes), name);
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    if (mapping_) view_ = MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    // Only the process that really created the mapping initialises it; a racing creator found it
    // existing and leaves it alone.
    if (view_ && !existed && Win32ViewSize(view_) >= kShmMappingBytes) {
      std::memset(view_, 0, kShmMappingBytes);
      ShmFrameHeader* header = Header();
      header->width = width;
      header->height = height;
      header->frameRate = kShmFrameRate;
      Shared(header->contentFlag).store(0);
      Shared(header->tick).store(GetTickCount64());
      Shared(header->producerPid).store(0);
      LoadDefaultPicture(defaultPicture_.c_str());
    }
    Unlock();
  }

  // A mapping of this name made by other software with a smaller size would let every copy read or
  // write past its end.
  if (view_ && Win32ViewSize(view_) < kShmMappingBytes) {
    LOGW("channel mapping is %zu bytes, expected %zu", Win32ViewSize(view_), kShmMappingBytes);
    Close();
    return 0;
  }
  if (!view_) {
    Close();
    return 0;
  }
  return 1;
}

void CShmVideoChannel::Write(const void* frame, unsigned width, unsigned height, int bitsPerPixel) {
  if (!view_) return;
  if (producerPid_ == 0) producerPid_ = GetCurrentProcessId();
  if (!frame || (bitsPerPixel != 24 && bitsPerPixel != 32) || !ShmFrameFits(width, height, bitsPerPixel)) {
    const uint64_t size = (static_cast<uint64_t>(width) << 32) | height;
    if (size != lastRefusedWrite_) {
      lastRefusedWrite_ = size;
      LOGW("frame of %u x %u refused: no pixels, or larger than the channel", width, height);
    }
    return;
  }

  ShmFrameHeader* header = Header();
  // Flag and tick also go in before the locked copy, so a reader waiting behind a long write still
  // finds the producer fresh. Both stores carry the same tick: one write is one tick to a reader
  // that counts writes by their ticks, however long the copy takes.
  const uint64_t tick = GetTickCount64();
  Shared(header->contentFlag).store(1);
  Shared(header->tick).store(tick);
  if (Lock()) {
    Shared(header->width).store(static_cast<int32_t>(width), std::memory_order_relaxed);
    Shared(header->height).store(static_cast<int32_t>(height), std::memory_order_relaxed);
    Shared(header->producerPid).store(producerPid_);
    std::memcpy(Pixels(), frame, ShmFrameStride(width, bitsPerPixel) * height);
    Unlock();
  }
  Shared(header->contentFlag).store(1);
  Shared(header->tick).store(tick);
}

int CShmVideoChannel::Read(void* dst, unsigned width, unsigned height, int bitsPerPixel) {
  // A target no int stride can describe is as unusable as an empty one.
  if (!view_ || !dst || width < 1 || height < 1 || width > INT_MAX / 4 || height > INT_MAX ||
      (bitsPerPixel != 24 && bitsPerPixel != 32))
    return 1;

  const bool gone = ProducerGone();
  if (!Lock()) return 1;
  ShmFrameHeader* header = Header();
  if (gone && Shared(header->contentFlag).load() == 1) {
    // Once per disappearance: the flag is 0 afterwards until a producer writes again.
    LoadDefaultPicture(defaultPicture_.c_str());
    Shared(header->producerPid).store(0);
  }

  // Other software writes this header too: take the size once and check it before using it.
  const int32_t srcWidth = Shared(header->width).load(std::memory_order_relaxed);
  const int32_t srcHeight = Shared(header->height).load(std::memory_order_relaxed);
  if (!ShmFrameFits(srcWidth, srcHeight, bitsPerPixel)) {
    if (!loggedBadHeader_) {
      loggedBadHeader_ = true;
      LOGW("channel header holds an impossible picture of %d x %d; no live frame", srcWidth, srcHeight);
    }
  } else if (static_cast<unsigned>(srcWidth) == width && static_cast<unsigned>(srcHeight) == height) {
    std::memcpy(dst, Pixels(), ShmFrameStride(width, bitsPerPixel) * height);
  } else if (!ScaleFrame(dst, static_cast<int>(width), static_cast<int>(height), Pixels(), srcWidth, srcHeight,
                         bitsPerPixel, bitsPerPixel) &&
             !loggedEmptyCrop_) {
    loggedEmptyCrop_ = true;
    LOGW("reading the %d x %d picture at %u x %u leaves an empty crop: nothing copied", srcWidth, srcHeight, width,
         height);
  }
  Unlock();
  return 1;
}

void CShmVideoChannel::Close() {
  if (view_) UnmapViewOfFile(view_);
  view_ = nullptr;
  if (mapping_) CloseHandle(mapping_);
  mapping_ = nullptr;
  if (mutex_) CloseHandle(mutex_);
  mutex_ = nullptr;
}

void CShmVideoChannel::LoadDefaultPicture(const wchar_t* path) {
  if (!path || !*path) return;
  // Decoded straight into the channel's row layout.
  std::vector<uint8_t> rows;
  int width = 0;
  int height = 0;
  if (!LoadPictureAsBgr24BottomUp(path, &rows, &width, &height) || width < 1 || height < 1) return;
  if (!ShmFrameFits(width, height)) {
    LOGW("default picture of %d x %d does not fit the channel", width, height);
    return;
  }
  const size_t bytes = ShmFrameStride(width, 24) * height;
  if (rows.size() < bytes) return;

  ShmFrameHeader* header = Header();
  Shared(header->width).store(width, std::memory_order_relaxed);
  Shared(header->height).store(height, std::memory_order_relaxed);
  Shared(header->contentFlag).store(0);
  Shared(header->tick).store(GetTickCount64());
  std::memcpy(Pixels(), rows.data(), bytes);
}

bool CShmVideoChannel::ProducerGone() const {
  ShmFrameHeader* header = Header();
  const uint64_t now = GetTickCount64();
  const uint64_t tick = Shared(header->tick).load();
  if (tick >= now || now - tick <= kProducerGraceMs) return false;

  const uint32_t pid = static_cast<uint32_t>(Shared(header->producerPid).load());
  if (pid != 0) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return true;
    const DWORD result = WaitForSingleObject(process, 0);
    CloseHandle(process);
    return result == WAIT_OBJECT_0;
  }
  return now - tick > kNoProcessTimeoutMs;
}

bool CShmVideoChannel::ScaleFrame(void* dst, int dstWidth, int dstHeight, const void* src, int srcWidth, int srcHeight,
                                  int srcBits, int dstBits) {
  if (dstWidth < 1 || dstHeight < 1 || srcWidth < 1 || srcHeight < 1) return false;

  // Centred crop with the target's aspect ratio; margins rounded down to a multiple of 8.
  const float srcAspect = static_cast<float>(srcWidth) / static_cast<float>(srcHeight);
  const float dstAspect = static_cast<float>(dstWidth) / static_cast<float>(dstHeight);
  int64_t cropWidth = srcWidth;
  int64_t cropHeight = srcHeight;
  if (srcAspect > dstAspect)
    cropWidth = static_cast<int64_t>(srcHeight) * dstWidth / dstHeight;
  else
    cropHeight = static_cast<int64_t>(srcWidth) * dstHeight / dstWidth;
  const int64_t marginX = std::max<int64_t>(0, (srcWidth - cropWidth) / 8 * 8);
  const int64_t marginY = std::max<int64_t>(0, (srcHeight - cropHeight) / 8 * 8);
  const int regionWidth = static_cast<int>(srcWidth - marginX);
  const int regionHeight = static_cast<int>(srcHeight - marginY);
  // A target far wider or taller than the picture (8 x 1 from 1 x 8) leaves a crop without a row or
  // a column: there is nothing to scale.
  if (regionWidth < 1 || regionHeight < 1) return false;

  const bool withAlpha = srcBits == 32 && dstBits == 32;
  const AVPixelFormat format = withAlpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
  const int srcStride = static_cast<int>(ShmFrameStride(srcWidth, srcBits));
  const int dstStride = static_cast<int>(ShmFrameStride(dstWidth, dstBits));
  const uint8_t* region = static_cast<const uint8_t*>(src) + (marginY / 2) * srcStride + (marginX / 2) * (srcBits / 8);
  uint8_t* target = static_cast<uint8_t*>(dst);

  // A reader scales every frame the same way: the context is kept per thread and remade only when
  // the sizes change.
  t_scaler.context = sws_getCachedContext(t_scaler.context, regionWidth, regionHeight, format, dstWidth, dstHeight,
                                          format, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!t_scaler.context) return false;
  return sws_scale(t_scaler.context, &region, &srcStride, 0, regionHeight, &target, &dstStride) > 0;
}

bool CShmVideoChannel::Lock() {
  const DWORD result = WaitForSingleObject(mutex_, INFINITE);
  if (result == WAIT_ABANDONED) {
    // The holder died; the picture it was writing may be torn, but the channel stays usable.
    LOGW("previous holder of the channel lock ended while holding it");
    return true;
  }
  return result == WAIT_OBJECT_0;
}

void CShmVideoChannel::Unlock() { ReleaseMutex(mutex_); }
