// The engine library's one audio output: opens the default audio device once and mixes up to
// eight channels of PCM into it. Each channel belongs to one producer, which pushes samples in any
// format, layout and rate; the player converts them to the device format on the producer's thread
// and queues them, and the device callback mixes one block of every channel at its volume.
//
// Threads: GetInstance and ReleaseInstance on the engine's user-interface thread (the first call
// comes before any producer runs). AllocChannel, FreeChannel and SetVolume from the owners of the
// channels; HasSpace and PushSamples from producer threads. Each channel has its own lock, and the
// device callback takes the eight locks one after the other, never two at once.
#pragma once

#include <SDL2/SDL_audio.h>

#include <atomic>
#include <cstdint>

#include "utils/CCriticalSectionLock.h"

struct AVAudioFifo;
struct SwrContext;

class CPcmAudioPlayer {
 public:
  static constexpr int kChannelCount = 8;
  static constexpr int kMaxVolume = 128;  // the audio library's full mixing level

  // Made on first use; no lock.
  static CPcmAudioPlayer* GetInstance();
  // Deletes the player. When it returns, no device callback is running and none will follow.
  static void ReleaseInstance();

  virtual ~CPcmAudioPlayer();
  CPcmAudioPlayer(const CPcmAudioPlayer&) = delete;
  CPcmAudioPlayer& operator=(const CPcmAudioPlayer&) = delete;

  // The first unused channel (0..7) becomes used; -1 when none is free or the device is closed.
  int AllocChannel();
  // Drops the queued samples, marks the channel unused and resets its volume to 128. When it
  // returns, the callback mixes nothing more of this channel.
  void FreeChannel(int channel);
  // The channel is used and its queue has room for one second at the device rate.
  bool HasSpace(int channel);
  // Converts the samples (planes: one pointer per plane; an FFmpeg AVSampleFormat value; a channel
  // mask) to the device format and queues them; a block that does not fit whole is dropped.
  bool PushSamples(int channel, const uint8_t* const* planes, int sampleCount, int sampleFormat, int64_t channelLayout,
                   int sampleRate);
  // 0 to 128; a value outside is held to the nearer end.
  void SetVolume(int channel, int volume);

  bool IsOpened() const { return m_opened.load(); }
  // What the device granted (valid once opened).
  const SDL_AudioSpec& DeviceSpec() const { return m_spec; }

 private:
  struct Channel {
    AVAudioFifo* fifo = nullptr;
    uint8_t* buffer = nullptr;  // one second of device-format audio
    bool used = false;
    int volume = kMaxVolume;
    // The channel's resampler, kept between pushes so that its filter state and fractional
    // position carry over; remade only when the input format changes.
    SwrContext* resampler = nullptr;
    int inFormat = -1;
    int64_t inLayout = 0;
    int inRate = 0;
    CCriticalSectionLock lock;
  };

  CPcmAudioPlayer();
  static void AudioCallback(void* userData, Uint8* stream, int length);
  void Mix(Uint8* stream, int length);
  bool WriteFifo(Channel& c, const uint8_t* const* planes, int samples);
  static void DropResampler(Channel& c);

  std::atomic<bool> m_opened{false};
  bool m_channelsReady = false;
  Channel m_channels[kChannelCount];
  SDL_AudioSpec m_spec{};
  int m_deviceFormat = 0;      // FFmpeg sample format of the device
  int64_t m_deviceLayout = 0;  // default layout of the device's channel count
  int m_bufferSamples = 0;     // capacity of a channel's conversion buffer, in samples

  static std::atomic<CPcmAudioPlayer*> s_instance;
};
