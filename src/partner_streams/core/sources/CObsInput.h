// The source of type 20: the picture an outside OBS plug-in writes into a shared-memory frame
// channel. The channel is made on the first Open and kept until destruction; header values written
// by the plug-in are checked by the channel before any pixel is read.
//
// Threads: Open, Close and SetSize on the user-interface thread through the registry; GetFrame and
// RenderTexture on the output thread (RenderTexture with its GL context current). The opened flag and
// the size are single values written by one thread and read by the other.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/base/CFrameBuffer.h"
#include "texelcore/IPBO.h"
#include "win32/base.h"

class CShmVideoChannel;

class CObsInput {
 public:
  CObsInput() = default;
  // Closes and deletes the channel.
  virtual ~CObsInput();
  CObsInput(const CObsInput&) = delete;
  CObsInput& operator=(const CObsInput&) = delete;

  bool Open();
  // When it returns, the mapping's handles are closed; the channel object stays for a later Open.
  bool Close();
  bool IsOpened() const { return m_opened.load(); }
  // Size of the picture delivered from the next frame request on; an open channel keeps its size.
  void SetSize(const RECT* rect);

  // CPU path: the channel's picture at the rectangle's size, written from the start of the frame's
  // pixels, bounded by the frame. E_FAIL when not opened.
  HRESULT GetFrame(CFrameBuffer* composed, const RECT* rect);
  // GPU path: uploads the channel's picture at the input's size into *texture.
  HRESULT RenderTexture(unsigned* texture, IPBO* uploadBuffer, SIZE* size);
  static bool WriteFrameCallback(void* user, void* buffer, int w, int h, int bitsPerPixel);

 private:
  CShmVideoChannel* m_channel = nullptr;
  std::atomic<bool> m_opened{false};
  std::atomic<int32_t> m_width{640};
  std::atomic<int32_t> m_height{480};
};
