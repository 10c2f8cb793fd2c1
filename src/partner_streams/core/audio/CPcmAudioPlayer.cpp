/*
 * Mixes the channels' queued samples into one SDL output device. PushSamples runs on a producer's
 * thread, converts a block to the device format where needed and writes it to the channel's FIFO;
 * Mix runs on the device thread, takes one block from each channel that has enough and hands the
 * sum to the recorder as well. The two meet only under the channel's lock, which also guards the
 * conversion buffer they share. The device format is settled in the constructor, before m_opened
 * lets producers and the callback in.
 */
#include "core/audio/CPcmAudioPlayer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "recorder/Recorder.h"
#include "win32/base.h"

namespace {

constexpr int kWantedRate = 44100;
constexpr int kWantedChannels = 2;
constexpr Uint16 kWantedSamples = 1024;

// Each result is an interleaved format, so device audio always fits in a single plane. An SDL
// format not listed is treated as signed 16-bit.
AVSampleFormat SampleFormatOf(SDL_AudioFormat format) {
  switch (format) {
    case AUDIO_U8:
      return AV_SAMPLE_FMT_U8;
    case AUDIO_S16LSB:
      return AV_SAMPLE_FMT_S16;
    case AUDIO_S32LSB:
      return AV_SAMPLE_FMT_S32;
    case AUDIO_F32LSB:
      return AV_SAMPLE_FMT_FLT;
    default:
      return AV_SAMPLE_FMT_S16;
  }
}

int64_t DefaultLayout(int channels) {
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  // Only a native-order layout carries a channel mask; 0 stands for none, and PushSamples refuses
  // to build a resampler from it.
  const int64_t mask = layout.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<int64_t>(layout.u.mask) : 0;
  av_channel_layout_uninit(&layout);
  return mask;
}

}  // namespace

std::atomic<CPcmAudioPlayer*> CPcmAudioPlayer::s_instance{nullptr};

CPcmAudioPlayer* CPcmAudioPlayer::GetInstance() {
  CPcmAudioPlayer* player = s_instance.load();
  if (!player) {
    player = new CPcmAudioPlayer();
    s_instance.store(player);
  }
  return player;
}

// The pointer is cleared before the delete runs, so a later GetInstance makes a new player.
void CPcmAudioPlayer::ReleaseInstance() { delete s_instance.exchange(nullptr); }

CPcmAudioPlayer::CPcmAudioPlayer() {
  m_spec.freq = kWantedRate;
  m_spec.format = AUDIO_S16LSB;
  m_spec.channels = kWantedChannels;
  m_spec.silence = 0;
  m_spec.samples = kWantedSamples;
  // Bytes in one block: 1024 samples * 2 channels * 2 bytes = 4096.
  m_spec.size = kWantedSamples * kWantedChannels * 2;
  m_spec.callback = &CPcmAudioPlayer::AudioCallback;
  m_spec.userdata = this;

  if (SDL_Init(SDL_INIT_AUDIO) != 0) {
    // Both m_opened and m_channelsReady stay false here, so AllocChannel gives -1 and the
    // destructor skips the channels.
    OutputDebugStringW(L"Could not initialize SDL");
    return;
  }
  // SDL writes the granted values into m_spec, so the request is kept in a copy. Passing a place
  // for the granted values also lets the device differ from the request.
  SDL_AudioSpec wanted = m_spec;
  const bool opened = SDL_OpenAudio(&wanted, &m_spec) == 0;
  // After a failure the request stands in for the granted values, so the sizes below are still
  // computed from usable numbers.
  if (!opened) m_spec = wanted;

  // The channels take the granted format, also when opening failed, so that freeing works alike.
  m_deviceFormat = SampleFormatOf(m_spec.format);
  m_deviceLayout = DefaultLayout(m_spec.channels);
  m_bufferSamples = m_spec.freq;
  // One second without padding (alignment 1): at 44100 Hz, stereo, 16-bit, 44100 * 2 * 2 = 176400
  // bytes.
  const int bufferBytes =
      av_samples_get_buffer_size(nullptr, m_spec.channels, m_spec.freq, static_cast<AVSampleFormat>(m_deviceFormat), 1);
  for (Channel& c : m_channels) {
    // The queue holds two seconds and HasSpace asks for one free, so at 44100 Hz a producer may go
    // on while at most 44100 of the 88200 samples are filled.
    c.fifo = av_audio_fifo_alloc(static_cast<AVSampleFormat>(m_deviceFormat), m_spec.channels, 2 * m_spec.freq);
    if (bufferBytes > 0) c.buffer = static_cast<uint8_t*>(av_mallocz(bufferBytes));
  }
  m_channelsReady = true;

  if (opened) {
    // Set before the device is unpaused, because Mix returns with plain silence, and feeds no
    // recording, while this is false.
    m_opened.store(true);
    SDL_PauseAudio(0);
    OutputDebugStringA("Opened audio device successfully!  \n");
  } else {
    OutputDebugStringA("Failed to open audio device! \n");
  }
}

CPcmAudioPlayer::~CPcmAudioPlayer() {
  if (SDL_WasInit(SDL_INIT_AUDIO)) {
    SDL_PauseAudio(1);
    // Returns once the device thread has ended: no callback runs after this.
    SDL_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  m_opened.store(false);
  if (!m_channelsReady) return;
  for (Channel& c : m_channels) {
    CLockGuard guard(&c.lock);
    if (c.fifo) {
      av_audio_fifo_reset(c.fifo);
      av_audio_fifo_free(c.fifo);
      c.fifo = nullptr;
    }
    av_freep(&c.buffer);
    DropResampler(c);
    c.used = false;
  }
}

int CPcmAudioPlayer::AllocChannel() {
  if (!m_opened.load()) return -1;
  for (int i = 0; i < kChannelCount; ++i) {
    Channel& c = m_channels[i];
    CLockGuard guard(&c.lock);
    if (!c.used) {
      c.used = true;
      return i;
    }
  }
  return -1;
}

void CPcmAudioPlayer::FreeChannel(int channel) {
  if (channel < 0 || channel >= kChannelCount) return;
  Channel& c = m_channels[channel];
  CLockGuard guard(&c.lock);
  // A reset empties the queue but keeps its memory for the channel's next owner.
  if (c.fifo) av_audio_fifo_reset(c.fifo);
  // Dropped so that the next owner's sound does not start with samples still held in the old
  // filter.
  DropResampler(c);
  c.used = false;
  c.volume = kMaxVolume;
}

bool CPcmAudioPlayer::HasSpace(int channel) {
  if (channel < 0 || channel >= kChannelCount || !m_opened.load()) return false;
  Channel& c = m_channels[channel];
  CLockGuard guard(&c.lock);
  return c.used && c.fifo && av_audio_fifo_space(c.fifo) >= m_spec.freq;
}

void CPcmAudioPlayer::SetVolume(int channel, int volume) {
  if (channel < 0 || channel >= kChannelCount) return;
  Channel& c = m_channels[channel];
  CLockGuard guard(&c.lock);
  // The mixer scales by volume / 128 as given: above the scale it would mix louder than the
  // signal, below it inverted.
  c.volume = std::clamp(volume, 0, kMaxVolume);
}

bool CPcmAudioPlayer::PushSamples(int channel, const uint8_t* const* planes, int sampleCount, int sampleFormat,
                                  int64_t channelLayout, int sampleRate) {
  if (channel < 0 || channel >= kChannelCount || !m_opened.load()) return false;
  Channel& c = m_channels[channel];
  CLockGuard guard(&c.lock);
  if (!c.used || !c.fifo || !c.buffer || !planes || sampleCount <= 0) return false;

  // Input already in the device's format, layout and rate skips the resampler and goes to the
  // queue directly.
  if (sampleFormat == m_deviceFormat && channelLayout == m_deviceLayout && sampleRate == m_spec.freq)
    return WriteFifo(c, planes, sampleCount);

  if (!c.resampler || c.inFormat != sampleFormat || c.inLayout != channelLayout || c.inRate != sampleRate) {
    DropResampler(c);
    AVChannelLayout inLayout{};
    AVChannelLayout outLayout{};
    // The layout mask must be known; 0 cannot be turned into a layout, so such a block is refused.
    if (channelLayout == 0 || sampleRate <= 0 ||
        av_channel_layout_from_mask(&inLayout, static_cast<uint64_t>(channelLayout)) < 0 ||
        av_channel_layout_from_mask(&outLayout, static_cast<uint64_t>(m_deviceLayout)) < 0) {
      return false;
    }
    SwrContext* swr = nullptr;
    const int made = swr_alloc_set_opts2(&swr, &outLayout, static_cast<AVSampleFormat>(m_deviceFormat), m_spec.freq,
                                         &inLayout, static_cast<AVSampleFormat>(sampleFormat), sampleRate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    av_channel_layout_uninit(&outLayout);
    if (made < 0 || !swr || swr_init(swr) < 0 || !swr_is_initialized(swr)) {
      swr_free(&swr);
      return false;
    }
    // The input format is recorded only once the resampler works. After a failure the channel has
    // none, so the next push tries again.
    c.resampler = swr;
    c.inFormat = sampleFormat;
    c.inLayout = channelLayout;
    c.inRate = sampleRate;
  }

  uint8_t* out[1] = {c.buffer};
  // The output count follows the rate ratio: 1024 samples at 48000 Hz become about 940 at 44100
  // Hz. It is capped at the buffer's one second.
  const int converted =
      swr_convert(c.resampler, out, m_bufferSamples, const_cast<const uint8_t**>(planes), sampleCount);
  if (converted <= 0) return false;
  return WriteFifo(c, out, converted);
}

bool CPcmAudioPlayer::WriteFifo(Channel& c, const uint8_t* const* planes, int samples) {
  // Checked first because an FFmpeg audio FIFO grows by itself when a write does not fit; this
  // keeps the queue at its two seconds.
  if (av_audio_fifo_space(c.fifo) < samples) return false;
  return av_audio_fifo_write(c.fifo, reinterpret_cast<void**>(const_cast<uint8_t**>(planes)), samples) == samples;
}

void CPcmAudioPlayer::DropResampler(Channel& c) {
  swr_free(&c.resampler);
  c.inFormat = -1;
  c.inLayout = 0;
  c.inRate = 0;
}

void CPcmAudioPlayer::AudioCallback(void* userData, Uint8* stream, int length) {
  static_cast<CPcmAudioPlayer*>(userData)->Mix(stream, length);
}

void CPcmAudioPlayer::Mix(Uint8* stream, int length) {
  // The mixing call adds to what is in the stream, so the block must start cleared.
  SDL_memset(stream, 0, length);
  if (!m_opened.load()) return;
  const int block = m_spec.samples;
  for (Channel& c : m_channels) {
    CLockGuard guard(&c.lock);
    // A channel with less than a whole block sits this round out and keeps its samples: with a
    // block of 1024, 1000 queued samples wait until more arrive.
    if (!c.used || !c.fifo || !c.buffer || av_audio_fifo_size(c.fifo) < block) continue;
    // This is the buffer PushSamples converts into; the lock held here keeps the two uses apart.
    void* target[1] = {c.buffer};
    const int read = av_audio_fifo_read(c.fifo, target, block);
    // The length test ensures that the bytes mixed are exactly those of the block just read.
    if (read == block && length == static_cast<int>(m_spec.size))
      SDL_MixAudio(stream, c.buffer, static_cast<Uint32>(length), c.volume);
  }
  // The recording takes its sound from what the device plays.
  const int frameBytes = m_spec.channels * av_get_bytes_per_sample(static_cast<AVSampleFormat>(m_deviceFormat));
  // Called with no channel lock held, and also when no channel had sound, so the recorder gets
  // silence too. The length is turned into frames: 4096 bytes / 4 bytes per stereo 16-bit frame =
  // 1024.
  if (frameBytes > 0) RecorderFeedMix(stream, length / frameBytes, m_deviceFormat, m_spec.channels, m_spec.freq);
}
