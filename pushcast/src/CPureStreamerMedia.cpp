// The publisher's media path: picture and sound inputs (decode thread), the encoding loop and the
// sending loop, and FFmpeg's I/O interrupt.
#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "log.h"
#include "pushcast/CPushcast.h"
#include "src/CPureStreamer.h"
#include "utils/utils.h"

namespace pushcast {
namespace {

// The longest a thread that found nothing to do waits for a notice before it looks again.
constexpr DWORD kIdleWaitMs = 100;
constexpr uint64_t kBlockedSendMs = 10000;
constexpr long kNoPacketsMs = 10000;
constexpr int kResampleSamples = 1048576;
constexpr size_t kResampleBufferBytes = 4194304;

}  // namespace

void CPureStreamer::AppendVideoData(const unsigned char* bgr, int width, int height, int stride, int64_t pts,
                                    int timeBaseNum, int timeBaseDen) {
  if (m_state.load() != kRunning) return;
  std::lock_guard<std::mutex> guard(m_videoQueueMutex);
  const int blockSize = PaddedStride24(m_width) * m_height;
  if (!m_videoQueue || m_videoQueue->BlockSize() < blockSize) {
    m_videoQueue = std::make_unique<CCyclicDataQueue>(blockSize, m_fps);
  }
  if (!bgr) return;
  m_videoQueue->AppendImage(bgr, width, height, stride, pts);
  m_videoTbNum = timeBaseNum;
  m_videoTbDen = timeBaseDen;
  m_encodeWake.Notify();
}

bool CPureStreamer::HasRoomForPictures(int pictures) {
  if (m_state.load() != kRunning) return false;
  std::lock_guard<std::mutex> guard(m_videoQueueMutex);
  // No queue yet: the first picture makes one.
  if (!m_videoQueue) return true;
  return m_videoQueue->Count() + pictures <= m_videoQueue->Capacity();
}

void CPureStreamer::AppendAudioData(const unsigned char** planes, int64_t pts, int nbSamples, int sampleFormat,
                                    uint64_t channelLayout, int sampleRate, int timeBaseNum, int timeBaseDen) {
  if (m_state.load() != kRunning || !planes || nbSamples <= 0 || sampleRate <= 0) return;
  CAutoLock lock(m_audioLock);
  if (m_outSampleFormat == AV_SAMPLE_FMT_NONE || m_outSampleRate <= 0 || m_outLayout.nb_channels <= 0) return;
  if (m_audioFifo && (m_fifoFormat != m_outSampleFormat || m_fifoChannels != m_outLayout.nb_channels)) {
    av_audio_fifo_free(m_audioFifo);
    m_audioFifo = nullptr;
  }
  if (!m_audioFifo) {
    m_audioFifo = av_audio_fifo_alloc(m_outSampleFormat, m_outLayout.nb_channels, 30 * m_outSampleRate);
    if (m_audioFifo) av_audio_fifo_reset(m_audioFifo);
    m_fifoFormat = m_outSampleFormat;
    m_fifoChannels = m_outLayout.nb_channels;
  }
  if (!m_audioFifo) return;

  AVChannelLayout inLayout{};
  if (av_channel_layout_from_mask(&inLayout, channelLayout) < 0) av_channel_layout_default(&inLayout, 2);
  const bool same = sampleRate == m_outSampleRate && sampleFormat == m_outSampleFormat &&
                    av_channel_layout_compare(&inLayout, &m_outLayout) == 0;
  void* data[2] = {const_cast<unsigned char*>(planes[0]), nullptr};
  int count = 0;
  if (same) {
    for (int c = 1; c < std::min(2, m_outLayout.nb_channels) && av_sample_fmt_is_planar(m_outSampleFormat); ++c) {
      data[c] = const_cast<unsigned char*>(planes[c]);
    }
    count = nbSamples;
  } else {
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &m_outLayout, m_outSampleFormat, m_outSampleRate, &inLayout,
                            static_cast<AVSampleFormat>(sampleFormat), sampleRate, 0, nullptr) >= 0 &&
        swr_init(resampler) >= 0) {
      for (auto& buffer : m_resampleBuffers) {
        if (!buffer) buffer.reset(new (std::nothrow) uint8_t[kResampleBufferBytes]());
      }
      // Two output planes at most (stereo); each buffer holds 1048576 samples of 4 bytes.
      if (m_resampleBuffers[0] && m_resampleBuffers[1] && m_outLayout.nb_channels <= 2 &&
          av_get_bytes_per_sample(m_outSampleFormat) * (av_sample_fmt_is_planar(m_outSampleFormat) ? 1 : 2) <= 4) {
        uint8_t* out[2] = {m_resampleBuffers[0].get(), m_resampleBuffers[1].get()};
        const int converted = swr_convert(resampler, out, kResampleSamples, planes, nbSamples);
        if (converted > 0) {
          data[0] = out[0];
          data[1] = out[1];
          count = converted;
        }
      }
    }
    swr_free(&resampler);
  }
  av_channel_layout_uninit(&inLayout);
  if (count <= 0) return;
  m_audioTbNum = timeBaseNum;
  m_audioTbDen = timeBaseDen;
  // The samples in the queue are at the output rate once resampled: their times count at that rate.
  m_audioSampleRate = m_outSampleRate;
  const int space = av_audio_fifo_space(m_audioFifo);
  if (space < count) av_audio_fifo_drain(m_audioFifo, count - space);
  if (timeBaseNum > 0 && timeBaseDen > 0) {
    m_audioStartTime = pts - static_cast<int64_t>(av_audio_fifo_size(m_audioFifo)) * timeBaseDen /
                                 (static_cast<int64_t>(timeBaseNum) * m_audioSampleRate);
  }
  av_audio_fifo_write(m_audioFifo, data, count);
  m_encodeWake.Notify();
}

bool CPureStreamer::PushPacket(AVPacket* packet, bool isVideo) {
  while (!m_packets.Push(packet, isVideo)) {
    if (m_stop) return false;
    Sleep(1);
  }
  m_sendWake.Notify();
  return true;
}

void CPureStreamer::ReceivePackets(AVCodecContext* encoder, AVStream* stream, AVRational from, bool isVideo) {
  AVPacket* packet = av_packet_alloc();
  if (!packet) return;
  while (avcodec_receive_packet(encoder, packet) >= 0) {
    packet->stream_index = stream->index;
    av_packet_rescale_ts(packet, from, stream->time_base);
    if (!PushPacket(packet, isVideo)) av_packet_unref(packet);
  }
  av_packet_free(&packet);
}

void CPureStreamer::EncodeVideo(AVFrame* frame, AVFrame* hwFrame) {
  AVFrame* input = frame;
  if (m_videoEncoder->hw_frames_ctx) {
    // A hardware encoder takes its own surfaces: upload the converted picture into one.
    av_frame_unref(hwFrame);
    if (av_hwframe_get_buffer(m_videoEncoder->hw_frames_ctx, hwFrame, 0) < 0 ||
        av_hwframe_transfer_data(hwFrame, frame, 0) < 0) {
      return;
    }
    hwFrame->pts = frame->pts;
    input = hwFrame;
  }
  if (avcodec_send_frame(m_videoEncoder, input) >= 0) {
    ++m_encodedPictures;
    ReceivePackets(m_videoEncoder, m_videoStream, AVRational{m_videoTbNum.load(), m_videoTbDen.load()}, true);
  }
}

void CPureStreamer::Flush(AVCodecContext* encoder, AVStream* stream, AVRational from, bool isVideo) {
  if (!encoder || !stream || from.num <= 0 || from.den <= 0) return;
  if (avcodec_send_frame(encoder, nullptr) >= 0) ReceivePackets(encoder, stream, from, isVideo);
}

void CPureStreamer::EncodeAudio(AVFrame* frame) {
  if (avcodec_send_frame(m_audioEncoder, frame) >= 0) {
    ReceivePackets(m_audioEncoder, m_audioStream, AVRational{frame->time_base.num, frame->time_base.den}, false);
  }
}

void CPureStreamer::EncodingProc() {
  if (m_state.load() == kStopped) {
    LOGW("end encoding thread since due to 'StatusStopped'");
    return;
  }
  while (true) {
    if (m_state.load() == kRunning) {
      LOGW("CPureStreamer: status has changed to 'StatusRunning'");
      break;
    }
    if (m_stop) {
      LOGW("CPureStreamer: end encoding thread since due to manual stop");
      return;
    }
    Sleep(10);
  }

  AVFrame* audioFrame = av_frame_alloc();
  if (!audioFrame) {
    LOGE("failed to alloc audio frame");
  } else {
    audioFrame->nb_samples = m_audioEncoder->frame_size > 0 ? m_audioEncoder->frame_size : 1024;
    av_channel_layout_copy(&audioFrame->ch_layout, &m_audioEncoder->ch_layout);
    audioFrame->format = m_audioEncoder->sample_fmt;
    audioFrame->sample_rate = m_audioEncoder->sample_rate;
    if (av_frame_get_buffer(audioFrame, 0) < 0) {
      LOGE("failed to get buffer for audio frame");
      av_frame_free(&audioFrame);
    }
  }
  AVFrame* videoFrame = av_frame_alloc();
  if (!videoFrame) {
    LOGE("CPureStreamer: failed to alloc video frame");
  } else {
    videoFrame->format = m_encoderPixelFormat;
    videoFrame->width = m_width;
    videoFrame->height = m_height;
    videoFrame->pts = 0;
    if (av_frame_get_buffer(videoFrame, 0) < 0) {
      LOGE("CPureStreamer: failed to alloc and fill buffer for video frame");
      av_frame_free(&videoFrame);
    }
  }
  AVFrame* hwFrame = av_frame_alloc();
  LOGT("Start encoding loop");
  const int expectedSize = PaddedStride24(m_width) * m_height;
  // Finishing, once the sound has nothing more to give: the pictures left go out without waiting
  // for sound that will not come.
  bool picturesOnly = false;
  while (audioFrame && videoFrame && hwFrame && !m_stop) {
    bool worked = false;
    std::unique_lock<std::mutex> queueGuard(m_videoQueueMutex);
    void* picture = nullptr;
    int pictureSize = 0;
    int64_t pictureTime = CCyclicDataQueue::kNoTime;
    const bool videoKnown = m_videoQueue && m_videoTbNum.load() > 0 && m_videoTbDen.load() > 0;
    if (videoKnown) m_videoQueue->Peek(&picture, &pictureSize, nullptr, &pictureTime);
    int64_t audioStart;
    {
      CAutoLock lock(m_audioLock);
      audioStart = m_audioStartTime;
    }
    if (videoKnown && (audioStart > pictureTime || (picturesOnly && picture))) {
      // Video pass: the oldest picture is older than the oldest sound (an empty queue waits here).
      if (picture && pictureSize == expectedSize) {
        av_frame_make_writable(videoFrame);
        m_toEncoder = sws_getCachedContext(m_toEncoder, m_width, m_height, AV_PIX_FMT_BGR24, m_width, m_height,
                                           m_encoderPixelFormat, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (m_toEncoder) {
          const uint8_t* src[4] = {static_cast<const uint8_t*>(picture), nullptr, nullptr, nullptr};
          const int srcStride[4] = {PaddedStride24(m_width), 0, 0, 0};
          sws_scale(m_toEncoder, src, srcStride, 0, m_height, videoFrame->data, videoFrame->linesize);
          videoFrame->pts = pictureTime;
        }
        m_videoQueue->Pop();
        queueGuard.unlock();
        if (m_toEncoder) EncodeVideo(videoFrame, hwFrame);
        worked = true;
      } else if (picture) {
        // Never encodable, and it would hold up every later picture.
        LOGW("Dropped a picture of %d bytes; the output size needs %d", pictureSize, expectedSize);
        m_videoQueue->Pop();
      }
    } else {
      queueGuard.unlock();
      // Audio pass: one frame of sound when the queue holds one.
      bool haveFrame = false;
      {
        CAutoLock lock(m_audioLock);
        const int frameSize = audioFrame->nb_samples;
        if (m_audioFifo && m_audioStartTime != INT64_MIN && m_audioTbNum > 0 && m_audioTbDen > 0 &&
            m_audioSampleRate > 0 && av_audio_fifo_size(m_audioFifo) >= frameSize) {
          av_frame_make_writable(audioFrame);
          if (av_audio_fifo_read(m_audioFifo, reinterpret_cast<void**>(audioFrame->data), frameSize) == frameSize) {
            audioFrame->pts = m_audioStartTime;
            audioFrame->time_base = AVRational{m_audioTbNum, m_audioTbDen};
            haveFrame = true;
          }
          m_audioStartTime +=
              static_cast<int64_t>(frameSize) * m_audioTbDen / (static_cast<int64_t>(m_audioTbNum) * m_audioSampleRate);
        }
      }
      if (haveFrame) EncodeAudio(audioFrame);
      worked = haveFrame;
    }
    // A pass that waits for a picture must not sleep holding the queue: the decode thread could
    // only slip in at the instant between two passes, and on a busy machine it hardly ever does.
    if (queueGuard.owns_lock()) queueGuard.unlock();
    // Only a pass that found nothing to do waits: on a busy machine a 5 ms sleep lasts much longer,
    // and one item a pass would then fall behind the camera and lose pictures. It waits for the
    // next picture or sound rather than waking on a clock to look: a wakeup costs processor time.
    if (!worked) {
      // Finishing: nothing more comes, and what is left is all encoded.
      if (m_finish && !picturesOnly) {
        picturesOnly = true;
        continue;
      }
      if (m_finish) {
        Flush(m_videoEncoder, m_videoStream, AVRational{m_videoTbNum.load(), m_videoTbDen.load()}, true);
        Flush(m_audioEncoder, m_audioStream, audioFrame->time_base, false);
        break;
      }
      m_encodeWake.Wait(kIdleWaitMs);
    }
  }
  LOGT("End encoding loop");
  av_frame_free(&hwFrame);
  av_frame_free(&videoFrame);
  av_frame_free(&audioFrame);
}

int CPureStreamer::SendingProc() {
  m_lastSendTime = GetTickCount64();
  m_state = kRunning;
  LOGT("CPureStreamer: Start sending loop");
  AVPacket* packet = av_packet_alloc();
  int failures = 0;
  long lastVideo = 0;
  long lastAudio = 0;
  int error = ErrorNone;
  while (packet && !m_stop && error == ErrorNone) {
    m_lastSendTime = GetTickCount64();
    bool isVideo = false;
    // Read before the queue: once the encoding loop is over, an empty queue stays empty.
    const bool encodingOver = m_finish && m_encodingOver;
    const bool popped = m_packets.Pop(packet, &isVideo);
    if (popped) {
      packet->dts = packet->pts;
      if (isVideo) {
        lastVideo = ClockMs();
        const int result = av_interleaved_write_frame(m_output, packet);
        if (result >= 0) {
          failures = 0;
          ++m_sentVideoPackets;
        } else {
          ++failures;
          LOGE("ffmpeg error:%s", utils::av_error_text(result).c_str());
        }
      } else {
        lastAudio = ClockMs();
        av_interleaved_write_frame(m_output, packet);
      }
      if (failures > 5 * m_fps) {
        LOGW("Break due to writeFrameFailCount");
        error = ErrorWriteFrame;
        failures = 0;
      }
    } else if (encodingOver) {
      break;  // finishing, and everything encoded went out
    } else {
      const long now = ClockMs();
      if (lastVideo != 0 && now - lastVideo >= kNoPacketsMs) {
        LOGW("Break due to no video packets for long time");
        error = ErrorNoVideoPackets;
      }
      if (lastAudio != 0 && now - lastAudio >= kNoPacketsMs) {
        LOGW("Break due to no audio packets for long time");
        error = ErrorNoAudioPackets;
      }
    }
    av_packet_unref(packet);
    // As in the encoding loop: only a pass without a packet waits, until the next packet.
    if (!popped) m_sendWake.Wait(kIdleWaitMs);
  }
  av_packet_free(&packet);
  av_write_trailer(m_output);
  LOGT("End sending loop");
  return error;
}

int CPureStreamer::av_format_interrupt_cb(void* self) {
  auto* streamer = static_cast<CPureStreamer*>(self);
  if (!streamer) return 0;
  if (streamer->m_state.load() == kRunning && GetTickCount64() - streamer->m_lastSendTime.load() > kBlockedSendMs) {
    // Runs on the blocked sending thread: only the stop is requested here; the sending loop then
    // ends, its thread frees the output and sets the state, and the owner's Stop joins it.
    if (!streamer->m_stop.exchange(true)) {
      LOGW("sending thread is blocked 10 sec, make sure network is fine please!");
    }
    return 1;
  }
  return streamer->m_stop.load() ? 1 : 0;
}

}  // namespace pushcast
