// A named shared-memory frame channel: one 24-bit bottom-up picture behind a ShmFrameHeader,
// guarded by the named mutex "<name>_MUTEX". Whoever opens a name first creates the channel and
// fills it with its default picture; readers put the default picture back when the producer is gone.
//
// Threads: one object is used by one thread at a time (any thread). Any number of objects, in any
// number of processes, may open the same name at once.
#pragma once

#include <cstdint>
#include <string>

#include "ShmFrameHeader.h"
#include "win32/base.h"

class CShmVideoChannel {
 public:
  CShmVideoChannel();
  // Calls Close.
  ~CShmVideoChannel();
  CShmVideoChannel(const CShmVideoChannel&) = delete;
  CShmVideoChannel& operator=(const CShmVideoChannel&) = delete;

  // 1 when the channel is usable, 0 on failure (null or over-long name, width or height below 1,
  // mutex or mapping unavailable). A newly created channel gets width x height, replaced by the
  // default picture's own size when the picture loads. 1 without doing anything when already open.
  int Open(const wchar_t* name, const wchar_t* defaultPicture, int width, int height);

  // Producer side: `frame` holds height rows at the padded stride of `bitsPerPixel` (24; 32 for a
  // channel of blue, green, red, alpha pixels such as the game program's), bottom row first. A frame
  // below 1 x 1, larger than the pixel area, or null is refused (logged) and the channel keeps its
  // picture. Only on an open channel.
  void Write(const void* frame, unsigned width, unsigned height, int bitsPerPixel = 24);

  // Reader side: fills `dst` with the channel's picture at width x height (copied when the sizes
  // match, else a centred crop scaled bicubic). The depth is that of the channel's content: 24, or 32
  // for a channel its producer writes with 32 bits. Leaves `dst` as it is when the request is below 1 x 1,
  // the depth is not 24 or 32, the channel holds no valid picture, or the crop has no row or column
  // (logged once). Always returns 1. Only on an open channel.
  int Read(void* dst, unsigned width, unsigned height, int bitsPerPixel);

  // Unmaps the view and closes both handles. When it returns this object touches the channel no
  // more; the channel itself lives on while another holder has it open. Harmless when closed.
  void Close();

 private:
  // With the mutex held, or on a mapping nobody else sees yet.
  void LoadDefaultPicture(const wchar_t* path);
  bool ProducerGone() const;
  // False when nothing was written: an empty crop, or no scaler for the sizes.
  static bool ScaleFrame(void* dst, int dstWidth, int dstHeight, const void* src, int srcWidth, int srcHeight,
                         int srcBits, int dstBits);
  bool Lock();
  void Unlock();
  ShmFrameHeader* Header() const { return static_cast<ShmFrameHeader*>(view_); }
  uint8_t* Pixels() const { return static_cast<uint8_t*>(view_) + sizeof(ShmFrameHeader); }

  HANDLE mapping_ = nullptr;
  HANDLE mutex_ = nullptr;
  void* view_ = nullptr;
  std::wstring defaultPicture_;
  uint32_t producerPid_ = 0;       // this process's id, taken on the first Write
  bool loggedBadHeader_ = false;   // an invalid header is logged once per object
  bool loggedEmptyCrop_ = false;   // so is a read that had nothing to copy
  uint64_t lastRefusedWrite_ = 0;  // width << 32 | height of the last refused Write, to log once per size
};
