// One still picture file as a source of the compositor. A small thread of its own reads the file
// whenever its path or crop changes, converts it to bottom-up rows of 24 or 32 bits and caches it,
// with copies scaled to the widths callers draw it at. Drawing is a cache lookup (CPU) or a texture
// uploaded once per read (GPU).
//
// Threads: the owning CImagePlayerManager calls every operation under its manager lock (the UI
// thread opens, closes and changes paths; the engine's output thread draws, with its GL context
// current for GetTexture and ReleaseTexture). The play thread takes the path lock and the cache
// lock one at a time and never the manager lock.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/base/CFrameBuffer.h"
#include "core/sources/CStreamBase.h"
#include "texelcore/IPBO.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

// Longest path a player keeps, in characters (a buffer of MAX_PATH with its terminator).
constexpr size_t kPicturePathMax = MAX_PATH - 1;

class CImagePlayer : public CStreamBase {
 public:
  // notifyWindow receives UWM_STREAMS_IMAGE_STATE; null posts into the calling thread's own queue.
  explicit CImagePlayer(HWND notifyWindow);
  // Closes the player (see Close).
  ~CImagePlayer() override;

  // Running: only the requested path changes. Stopped: starts showing path (null does nothing),
  // starts the play thread and posts UWM_STREAMS_IMAGE_STATE (1). True unless path is null.
  bool Open(const wchar_t* path);
  // Posts UWM_STREAMS_IMAGE_STATE (0), stops and joins the play thread, forgets the loaded path and
  // the cached pictures. When it returns the play thread has ended and no read runs. Always true.
  bool Close();
  // The picture to show; the play thread wakes and reads it.
  void SetPath(const wchar_t* path);
  // Crop as fractions of width and height; the play thread reads the picture again. A zero or
  // negative size, or a rectangle with nothing left inside the picture, is ignored.
  void SetCropRect(const RECT& rect, int width, int height);

  // GPU path, output thread with its GL context current: makes the texture on first use, uploads
  // the picture after a read (24-bit BGR through pbo), and reports the picture's size. False before
  // the first successful read.
  bool GetTexture(unsigned* texture, IPBO* pbo, SIZE* size);
  // CPU path: draws the picture into rect of destination, fitted by the destination's fit mode.
  // False while no picture is cached.
  bool DrawToRect(CFrameBuffer* destination, const RECT* rect);
  // Copies the loaded path (empty when closed) into out, terminated; at most MAX_PATH characters.
  bool GetPath(wchar_t* out);
  std::wstring GetLoadedPath();
  bool IsRunning() const { return m_running.load(); }
  // Output thread with its GL context current: deletes the texture; the next request makes a new
  // one, filled after the next read.
  void ReleaseTexture();

 private:
  void PlayThreadProc();
  bool ReadPictureFileData(const std::wstring& path);
  void ClearCache();  // caller holds the cache lock
  void PostState(WPARAM state);
  // Tells the play thread that the path, the crop or the running flag changed.
  void WakePlayThread();

  std::wstring m_loadedPath;     // written by the play thread under the path lock; emptied by Close
  std::wstring m_requestedPath;  // guarded by m_pathLock
  CCriticalSectionLock m_pathLock;
  std::thread m_thread;  // touched under the manager lock only
  std::atomic<bool> m_running{false};
  // The play thread sleeps until m_changes moves: it has nothing to do between changes.
  std::mutex m_wakeLock;
  std::condition_variable m_wake;
  uint64_t m_changes = 0;  // guarded by m_wakeLock

  CCriticalSectionLock m_cacheLock;  // guards the fields below up to m_dirty
  int32_t m_width = 0;
  int32_t m_height = 0;
  std::map<int32_t, std::unique_ptr<CFrameBuffer>> m_cache;
  unsigned m_texture = 0;
  bool m_dirty = false;

  float m_appliedCrop[4] = {0, 0, 0, 0};                    // play thread only
  std::atomic<float> m_crop[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // left, top, right, bottom
  HWND m_notifyWindow;
};

// Reads a picture file of 24 or 32 bits per pixel straight into buffer at `bits` (24 or 32),
// rows bottom-up when bottomUp is set. Sets width and height, grows the block as needed and leaves
// the depth field as the caller set it. False for other depths of either kind, and for a file that
// cannot be read; the buffer is then left as it was. Any thread; the caller guards the buffer.
bool LoadImageToFrameBuffer(CFrameBuffer* buffer, const wchar_t* path, int bits, bool bottomUp);
