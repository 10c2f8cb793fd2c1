/*
 * Carries mixed sound from the thread that calls Push to the one that calls Take, converting each
 * block to planar float at kRate before it enters a bounded queue. One process-wide instance
 * serves one user at a time: Attach creates the queue, Detach frees it, and outside that span Push
 * does nothing and Take returns 0. A single lock guards queue and converter.
 */
#include "CMixFeed.h"

#include <vector>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include "recorder/Recorder.h"

namespace {
// Five seconds: the writer takes the queue several times a second, so only a stalled writer fills it.
constexpr int kQueueSamples = 5 * CMixFeed::kRate;
}  // namespace

CMixFeed& CMixFeed::Instance() {
  static CMixFeed feed;
  return feed;
}

bool CMixFeed::Attach() {
  std::lock_guard<std::mutex> guard(lock_);
  if (attached_.load()) return false;
  fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, kQueueSamples);
  if (!fifo_) return false;
  attached_.store(true);
  return true;
}

// What is still queued is lost, so the last Take must come before this.
void CMixFeed::Detach() {
  std::lock_guard<std::mutex> guard(lock_);
  attached_.store(false);
  if (fifo_) av_audio_fifo_free(fifo_);
  fifo_ = nullptr;
  DropConverter();
}

// The caller holds lock_. An inFormat_ of -1 equals no format Push accepts.
void CMixFeed::DropConverter() {
  swr_free(&converter_);
  inFormat_ = -1;
  inChannels_ = 0;
  inRate_ = 0;
}

void CMixFeed::Push(const void* samples, int sampleCount, int sampleFormat, int channels, int sampleRate) {
  // Read without the lock, so an idle feed costs the audio thread no wait; the check under the
  // lock decides, since Detach may run in between.
  if (!attached_.load(std::memory_order_relaxed)) return;
  if (!samples || sampleCount <= 0 || channels < 1 || channels > 8 || sampleRate <= 0) return;
  if (av_sample_fmt_is_planar(static_cast<AVSampleFormat>(sampleFormat)) || sampleFormat < 0 ||
      sampleFormat >= AV_SAMPLE_FMT_NB)
    return;
  std::lock_guard<std::mutex> guard(lock_);
  if (!attached_.load() || !fifo_) return;
  // Kept between blocks because a resampler carries samples over from one block to the next; a
  // changed input format starts afresh.
  if (!converter_ || inFormat_ != sampleFormat || inChannels_ != channels || inRate_ != sampleRate) {
    DropConverter();
    AVChannelLayout in{};
    AVChannelLayout out{};
    av_channel_layout_default(&in, channels);
    av_channel_layout_default(&out, kChannels);
    const int made = swr_alloc_set_opts2(&converter_, &out, AV_SAMPLE_FMT_FLTP, kRate, &in,
                                         static_cast<AVSampleFormat>(sampleFormat), sampleRate, 0, nullptr);
    av_channel_layout_uninit(&in);
    av_channel_layout_uninit(&out);
    if (made < 0 || !converter_ || swr_init(converter_) < 0) {
      DropConverter();
      return;
    }
    inFormat_ = sampleFormat;
    inChannels_ = channels;
    inRate_ = sampleRate;
  }
  // An upper bound that counts samples the converter still holds, so converted may be smaller.
  const int room = swr_get_out_samples(converter_, sampleCount);
  if (room <= 0) return;
  std::vector<float> left(static_cast<size_t>(room)), right(static_cast<size_t>(room));
  uint8_t* out[2] = {reinterpret_cast<uint8_t*>(left.data()), reinterpret_cast<uint8_t*>(right.data())};
  const uint8_t* in[1] = {static_cast<const uint8_t*>(samples)};
  const int converted = swr_convert(converter_, out, room, in, sampleCount);
  // A writer that stopped taking loses the newest sound rather than blocking the audio device.
  if (converted > 0 && av_audio_fifo_space(fifo_) >= converted)
    av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out), converted);
}

int CMixFeed::Take(float* const planes[2], int count) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!fifo_ || count <= 0) return 0;
  void* out[2] = {planes[0], planes[1]};
  const int got = av_audio_fifo_read(fifo_, out, count);
  return got > 0 ? got : 0;
}

int CMixFeed::Queued() {
  std::lock_guard<std::mutex> guard(lock_);
  return fifo_ ? av_audio_fifo_size(fifo_) : 0;
}

void RecorderFeedMix(const void* samples, int sampleCount, int sampleFormat, int channels, int sampleRate) {
  CMixFeed::Instance().Push(samples, sampleCount, sampleFormat, channels, sampleRate);
}
