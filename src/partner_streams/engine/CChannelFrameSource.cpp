/*
 * Opens the frame channel for 24-bit pictures and reads them at the caller's size.
 */
#include "engine/CChannelFrameSource.h"

#include "ShmFrameHeader.h"

bool CChannelFrameSource::Open(int width, int height) {
  if (!ShmFrameFits(width, height, 24)) return false;
  // Only 1 counts as open; another answer closes the channel again.
  if (channel_.Open(channelName_.c_str(), nullptr, width, height) == 1) return true;
  channel_.Close();
  return false;
}

void CChannelFrameSource::Read(uint8_t* frame, int width, int height) {
  channel_.Read(frame, static_cast<unsigned>(width), static_cast<unsigned>(height), 24);
}

void CChannelFrameSource::Close() { channel_.Close(); }
