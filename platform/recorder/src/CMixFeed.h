// Carries the audio player's mix to the one recording of the process that takes sound: converted
// on the player's thread to the encoder's format and queued until the writer takes it.
//
// Threads: Push on the audio device's thread; Attach, Detach and Take on the recording's threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

struct AVAudioFifo;
struct SwrContext;

class CMixFeed {
 public:
  static constexpr int kRate = 44100;
  static constexpr int kChannels = 2;

  static CMixFeed& Instance();

  // The caller becomes the one consumer; false when another is attached.
  bool Attach();
  // Drops the queue; when it returns, Push queues nothing more.
  void Detach();
  void Push(const void* samples, int sampleCount, int sampleFormat, int channels, int sampleRate);
  // Reads up to `count` planar float stereo samples into planes[0..1]; returns how many.
  int Take(float* const planes[2], int count);
  int Queued();

 private:
  CMixFeed() = default;
  void DropConverter();

  std::atomic<bool> attached_{false};
  std::mutex lock_;
  AVAudioFifo* fifo_ = nullptr;
  SwrContext* converter_ = nullptr;
  int inFormat_ = -1;
  int inChannels_ = 0;
  int inRate_ = 0;
};
