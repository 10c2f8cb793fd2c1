/*
 * Plays the audio stream of a local media file on two threads: one reads packets into a short
 * queue, the other decodes them and pushes the samples to a channel of the shared PCM player. Both
 * wait while that channel has no space, so the player's consumption sets the pace. m_lock guards
 * the queue and keeps the decoder from being closed while a packet is decoded. m_errorCount is
 * shared too: failed reads and refused packets raise it, a decoded frame resets it, and reaching
 * the limit ends both main loops. Opening stops earlier playback first, and stopping joins both
 * threads before the queue is deleted.
 */
#include "core/audio/CAudioDecoder.h"

#include <algorithm>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/mathematics.h>
}

#include "core/audio/CPacketQueue.h"
#include "core/audio/CPcmAudioPlayer.h"
#include "core/audio/MediaFileInput.h"
#include "utils/CodecLock.h"
#include "win32/base.h"

namespace {

// End of file is noticed this way too: each read past the end counts as a failure. With the 2 ms
// sleep before each read, 11 of them take at least 22 ms.
constexpr int kMaxErrors = 11;  // failures since the last decoded frame that end playback
constexpr DWORD kPollMs = 2;
constexpr int kQueuePackets = 4;

// Gives the channel mask for the player. Without a native mask the default layout for the channel
// count stands in, e.g. 2 channels give front left and right, mask 0x3; 0 means that no such
// default exists.
int64_t LayoutOf(const AVCodecContext* context) {
  const AVChannelLayout& layout = context->ch_layout;
  if (layout.order == AV_CHANNEL_ORDER_NATIVE && layout.u.mask != 0) return static_cast<int64_t>(layout.u.mask);
  AVChannelLayout fallback{};
  av_channel_layout_default(&fallback, layout.nb_channels);
  const int64_t mask = fallback.order == AV_CHANNEL_ORDER_NATIVE ? static_cast<int64_t>(fallback.u.mask) : 0;
  av_channel_layout_uninit(&fallback);
  return mask;
}

}  // namespace

CAudioDecoder::~CAudioDecoder() { Stop(); }

bool CAudioDecoder::Open(const char* utf8Path) {
  Stop();
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  const int channel = player->AllocChannel();
  if (channel < 0) {
    OutputDebugStringW(L"*** get TrackIndex fail \n");
    return false;
  }
  m_channel.store(channel);
  m_path = utf8Path ? utf8Path : "";
  // SetVolume without a channel only stores the value, so it is applied here to the newly
  // allocated one.
  player->SetVolume(channel, m_volume.load());

  if (!m_demuxThread.joinable()) {
    m_demuxStop.store(false);
    m_inputEnded.store(false);
    m_duration.store(0);
    m_position.store(0);
    if (!OpenInput()) {
      // A file that cannot be played is a failure, and its channel goes back at once.
      player->FreeChannel(channel);
      m_channel.store(-1);
      return false;
    }
    // Set before the threads start, because the decode thread stores kStopped when it ends and
    // that must not be overwritten.
    m_state.store(kPlaying);
    if (!m_decodeThread.joinable()) {
      m_decodeStop.store(false);
      m_decodeThread = std::thread(&CAudioDecoder::DecodeThread, this);
    }
    m_demuxThread = std::thread(&CAudioDecoder::DemuxThread, this);
  }
  OutputDebugStringW(L"*** start playing *** \n");
  return true;
}

// Can be called repeatedly: joined threads are no longer joinable, and the exchange below hands
// the channel back only once.
void CAudioDecoder::Stop() {
  m_decodeStop.store(true);
  if (m_decodeThread.joinable()) {
    m_state.store(kStopped);
    m_decodeThread.join();
  }
  if (m_demuxThread.joinable()) {
    m_state.store(kStopped);
    m_demuxStop.store(true);
    m_demuxThread.join();
  }
  m_paused.store(false);
  {
    CLockGuard guard(&m_lock);
    ReleaseQueuedPackets();
    delete m_packetQueue;
    m_packetQueue = nullptr;
    CloseInput();  // only when the threads never ran; the demux thread closes its own input
  }
  const int channel = m_channel.exchange(-1);
  if (channel >= 0) CPcmAudioPlayer::GetInstance()->FreeChannel(channel);
  OutputDebugStringW(L"*** stop playing *** \n");
}

void CAudioDecoder::Pause() {
  m_paused.store(true);
  m_state.store(kPaused);
}

void CAudioDecoder::Resume() {
  m_paused.store(false);
  m_state.store(kPlaying);
}

// Only leaves a request; the demux thread carries it out once playback is not paused and the
// channel has space. The target is stored before the flag, so a thread that sees the flag finds
// the target in place.
void CAudioDecoder::Seek(int64_t targetUs) {
  m_seekTarget.store(targetUs);
  m_seekRequested.store(true);
}

void CAudioDecoder::SetVolume(int volume) {
  m_volume.store(volume);
  const int channel = m_channel.load();
  if (channel >= 0) CPcmAudioPlayer::GetInstance()->SetVolume(channel, volume);
}

// In microseconds, FFmpeg's unit for a container's duration, whereas GetPosition gives
// milliseconds. The compare-exchange replaces a negative value only if no thread has stored a new
// one meanwhile.
int64_t CAudioDecoder::GetDuration() {
  int64_t expected = m_duration.load();
  if (expected < 0) m_duration.compare_exchange_strong(expected, 0);
  return std::max<int64_t>(m_duration.load(), 0);
}

int64_t CAudioDecoder::GetPosition() {
  int64_t expected = m_position.load();
  if (expected < 0) m_position.compare_exchange_strong(expected, 0);
  return std::max<int64_t>(m_position.load(), 0);
}

// Runs on the caller's thread before either worker exists. Each failure goes through the lambda,
// which closes whatever was opened so far.
bool CAudioDecoder::OpenInput() {
  if (m_formatContext) CloseInput();
  auto fail = [this](const wchar_t* message) {
    OutputDebugStringW(message);
    CloseInput();
    return false;
  };

  if (OpenLocalMediaFile(&m_formatContext, m_path) != 0) return fail(L"*** avformat_open_input error 1001 \n");
  if (avformat_find_stream_info(m_formatContext, nullptr) < 0)
    return fail(L"*** avformat_find_stream_info error 1002 \n");
  // An unknown duration is AV_NOPTS_VALUE, which is negative, and is stored as 0.
  m_duration.store(m_formatContext->duration < 0 ? 0 : m_formatContext->duration);

  const int index = av_find_best_stream(m_formatContext, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (index < 0) return fail(L"*** av_find_best_stream error 1003 \n");
  m_streamIndex = index;

  m_decoderContext = avcodec_alloc_context3(nullptr);
  if (!m_decoderContext) return fail(L"*** *** Could not allocate AVCodecContext\n");
  AVStream* stream = m_formatContext->streams[index];
  if (stream) avcodec_parameters_to_context(m_decoderContext, stream->codecpar);
  m_decoder = avcodec_find_decoder(m_decoderContext->codec_id);
  if (!m_decoder) return fail(L"*** *** Codec not found.\n");
  if (utils::OpenCodecLocked(m_decoderContext, m_decoder, nullptr) < 0) return fail(L"*** avcodec_open2 error 1005 \n");
  m_stream = stream;
  if (!m_stream) return fail(L"*** m_audioStream error \n");
  m_frame = av_frame_alloc();
  if (!m_frame) return fail(L"*** av_frame_alloc error \n");

  CLockGuard guard(&m_lock);
  ReleaseQueuedPackets();
  delete m_packetQueue;
  m_packetQueue = new CPacketQueue(kQueuePackets);
  return true;
}

// The FFmpeg calls accept null and reset their pointers to null, so closing a half-opened or
// already closed input does no harm. While the threads run, the caller must hold m_lock, since the
// decode thread tests these pointers under it.
void CAudioDecoder::CloseInput() {
  avcodec_free_context(&m_decoderContext);
  avformat_close_input(&m_formatContext);
  av_frame_free(&m_frame);
  m_decoder = nullptr;
  m_stream = nullptr;
  m_errorCount.store(0);
  m_streamIndex = -1;
}

// The caller holds m_lock. The data reference must be dropped before PopFront, as the queue's
// entry is what still points to it.
void CAudioDecoder::ReleaseQueuedPackets() {
  if (!m_packetQueue) return;
  AVPacket* packet = nullptr;
  for (m_packetQueue->Front(&packet); packet; m_packetQueue->Front(&packet)) {
    av_packet_unref(packet);
    m_packetQueue->PopFront();
  }
  m_packetQueue->Clear();
}

bool CAudioDecoder::ChannelHasSpace() const {
  const int channel = m_channel.load();
  return channel >= 0 && CPcmAudioPlayer::GetInstance()->HasSpace(channel);
}

// False means that allocation or reading failed, end of file included. A packet of another stream
// is dropped and still gives true, so it does not count as an error.
bool CAudioDecoder::ReadOnePacket() {
  AVPacket* packet = av_packet_alloc();
  if (!packet) return false;
  if (av_read_frame(m_formatContext, packet) < 0) {
    av_packet_free(&packet);
    return false;
  }
  if (packet->stream_index == m_streamIndex) {
    CLockGuard guard(&m_lock);
    if (m_packetQueue && m_packetQueue->PushBack(packet)) {
      // av_packet_free would also release the data that the queued entry still needs; only the
      // struct is freed here.
      av_free(packet);  // the data reference now belongs to the queue
      return true;
    }
  }
  av_packet_free(&packet);
  return true;
}

// Works in three stages: normal reading until the error limit, a last attempt to read on, then a
// wait for the queue to empty before the input is closed. A stop request cuts each stage short.
void CAudioDecoder::DemuxThread() {
  bool stopped = false;
  while (m_errorCount.load() < kMaxErrors) {
    if (m_demuxStop.load()) {
      stopped = true;
      break;
    }
    Sleep(kPollMs);
    if (m_paused.load() || !ChannelHasSpace()) continue;
    if (m_seekRequested.load()) {
      // Stream index -1 makes the target count in microseconds, and the backward flag picks a seek
      // point at or before it. Packets queued before the jump are then discarded.
      av_seek_frame(m_formatContext, -1, m_seekTarget.load(), AVSEEK_FLAG_BACKWARD);
      m_seekRequested.store(false);
      CLockGuard guard(&m_lock);
      ReleaseQueuedPackets();
    }
    bool full = true;
    {
      CLockGuard guard(&m_lock);
      full = !m_packetQueue || m_packetQueue->IsFull();
    }
    // The lock is released before reading, which may be slow. Only this thread adds packets, so
    // the room just seen is still there.
    if (!full && !ReadOnePacket()) m_errorCount.fetch_add(1);
  }
  if (!stopped) {
    m_inputEnded.store(true);
    m_position.store(m_duration.load() / 1000);
    // Whatever is left of the file after repeated failures, while someone may still decode it.
    while (!m_demuxStop.load()) {
      Sleep(kPollMs);
      bool full = true;
      {
        CLockGuard guard(&m_lock);
        full = !m_packetQueue || m_packetQueue->IsFull();
      }
      if (full || !ChannelHasSpace()) continue;
      if (!ReadOnePacket()) break;
    }
  }
  // The decoder context and frame belong to the input, so they must outlast the queued packets. If
  // the decode thread ends early, it empties the queue itself and this wait still finishes.
  for (;;) {
    {
      CLockGuard guard(&m_lock);
      if (!m_packetQueue || m_packetQueue->IsEmpty()) break;
    }
    if (m_demuxStop.load()) break;
    Sleep(kPollMs);
  }
  // The decode thread uses the input only under the lock, with a packet in hand.
  CLockGuard guard(&m_lock);
  CloseInput();
}

void CAudioDecoder::DecodeThread() {
  CPcmAudioPlayer* player = CPcmAudioPlayer::GetInstance();
  bool ended = false;
  while (m_errorCount.load() < kMaxErrors) {
    if (m_decodeStop.load()) break;
    Sleep(kPollMs);
    if (m_paused.load()) continue;
    // A full channel must not hide the end: once input has ended and the queue is empty, nothing
    // more will be pushed.
    if (!ChannelHasSpace()) {
      if (m_inputEnded.load()) {
        CLockGuard guard(&m_lock);
        if (!m_packetQueue || m_packetQueue->IsEmpty()) {
          ended = true;
          break;
        }
      }
      continue;
    }

    // Held while the packet is decoded, so a seek or the end of input cannot release it meanwhile.
    CLockGuard guard(&m_lock);
    AVPacket* packet = nullptr;
    if (m_packetQueue) m_packetQueue->Front(&packet);
    if (!packet && m_inputEnded.load()) {
      ended = true;
      break;
    }
    if (!packet || !m_decoderContext || !m_frame) continue;

    if (avcodec_send_packet(m_decoderContext, packet) != 0) {
      m_errorCount.fetch_add(1);
      OutputDebugStringW(L"*** avcodec_send_packet error  \n");
    } else {
      // One packet can yield several frames or none. Receiving until it fails leaves the decoder
      // ready for the next packet, and that failure is not counted as an error.
      while (!m_decodeStop.load()) {
        av_frame_unref(m_frame);
        if (avcodec_receive_frame(m_decoderContext, m_frame) < 0) break;
        m_errorCount.store(0);
        player->PushSamples(m_channel.load(), m_frame->extended_data, m_frame->nb_samples, m_frame->format,
                            LayoutOf(m_decoderContext), m_frame->sample_rate);
        int64_t pts = m_frame->pts;
        if (pts == AV_NOPTS_VALUE) pts = m_frame->best_effort_timestamp;
        int64_t position = 0;
        // Converts stream ticks to milliseconds: pts 48000 with time base 1/48000 gives 48000 *
        // 1000 / 48000 = 1000.
        if (pts != AV_NOPTS_VALUE && m_stream && m_stream->time_base.den > 0)
          position = av_rescale(pts, static_cast<int64_t>(m_stream->time_base.num) * 1000, m_stream->time_base.den);
        m_position.store(position < 0 ? 0 : position);
      }
    }
    // The packet leaves the queue even when the decoder refused it, so a damaged one is not
    // retried.
    av_packet_unref(packet);
    m_packetQueue->PopFront();
  }
  // After a natural end or too many errors the position shows the full length, e.g. 3000000 us
  // becomes 3000 ms; after a stop request it normally stays at the last frame.
  if (ended || m_errorCount.load() >= kMaxErrors) m_position.store(m_duration.load() / 1000);
  CLockGuard guard(&m_lock);
  ReleaseQueuedPackets();
  m_state.store(kStopped);
}
