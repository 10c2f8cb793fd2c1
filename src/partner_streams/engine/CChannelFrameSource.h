// The recorder's pictures: the engine's composed output, read from its frame channel as a camera
// device reads it, so the recorder needs nothing of the engine.
// Threads: as IRecorderFrameSource says (Open and Close on the recorder's controlling thread, Read on
// its reader thread).
#pragma once

#include <string>

#include "CShmVideoChannel.h"
#include "recorder/Recorder.h"

class CChannelFrameSource final : public IRecorderFrameSource {
 public:
  explicit CChannelFrameSource(std::wstring channelName) : channelName_(std::move(channelName)) {}
  // False when the picture does not fit the channel or the channel cannot be opened.
  bool Open(int width, int height) override;
  // Waits while the channel's producer holds its lock.
  void Read(uint8_t* frame, int width, int height) override;
  void Close() override;

 private:
  std::wstring channelName_;
  CShmVideoChannel channel_;
};
