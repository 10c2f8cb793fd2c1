#include "CCaptureInput.h"

#include <time.h>

#include <cstdio>

extern "C" {
#include <libavutil/mathematics.h>
}

namespace pushcast {
namespace {

std::string Replace(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
  return text;
}

}  // namespace

int64_t BootClockUs() {
  timespec ts{};
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

CCaptureInput::~CCaptureInput() { Close(); }

int CCaptureInput::Open(const CaptureDevice& device, const char* videoSize, int fps, AVIOInterruptCB interrupt) {
  Close();
  const AVInputFormat* format = av_find_input_format(device.format.c_str());
  if (!format) return AVERROR_DEMUXER_NOT_FOUND;
  m_context = avformat_alloc_context();
  if (!m_context) return AVERROR(ENOMEM);
  m_context->interrupt_callback = interrupt;
  m_generated = device.generated;
  std::string url = device.url;
  AVDictionary* options = nullptr;
  if (device.generated) {
    // Generated sources take any size and rate; without options they use the generator's own.
    char rate[16];
    snprintf(rate, sizeof(rate), "%d", videoSize && fps > 0 ? fps : 25);
    url = Replace(Replace(url, "{size}", videoSize ? videoSize : "320x240"), "{rate}", rate);
  } else {
    // Devices are read without blocking, so that one input never holds up the other.
    m_context->flags |= AVFMT_FLAG_NONBLOCK;
    if (videoSize && device.isVideo) {
      av_dict_set(&options, "video_size", videoSize, 0);
      av_dict_set_int(&options, "framerate", fps, 0);
    }
  }
  const int result = avformat_open_input(&m_context, url.c_str(), format, &options);
  av_dict_free(&options);
  if (result < 0) {
    m_context = nullptr;  // freed by avformat_open_input
    return result;
  }
  m_pending = av_packet_alloc();
  if (!m_pending) {
    Close();
    return AVERROR(ENOMEM);
  }
  return 0;
}

int CCaptureInput::FindStreamInfo() {
  if (!m_context) return AVERROR(EINVAL);
  return avformat_find_stream_info(m_context, nullptr);
}

void CCaptureInput::Restamp(AVPacket* packet) {
  const int s = packet->stream_index;
  const AVRational tb = m_context->streams[s]->time_base;
  const int64_t own = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
  if (own == AV_NOPTS_VALUE) {
    packet->pts = packet->dts = BootClockUs();
  } else if (m_generated) {
    // Every stream of a generated source runs on the source's one timeline.
    packet->pts = packet->dts = m_generatedAnchorUs + av_rescale_q(own, tb, kTimeBase);
  } else {
    if (!m_anchored[s]) {
      m_anchored[s] = true;
      m_firstTime[s] = own;
      m_anchorUs[s] = BootClockUs();
    }
    packet->pts = packet->dts = m_anchorUs[s] + av_rescale_q(own - m_firstTime[s], tb, kTimeBase);
  }
  if (packet->duration > 0) packet->duration = av_rescale_q(packet->duration, tb, kTimeBase);
}

int CCaptureInput::Read(AVPacket* packet) {
  if (!m_context || !packet) return AVERROR(EINVAL);
  if (!m_hasPending) {
    const int result = av_read_frame(m_context, m_pending);
    if (result < 0) return result;
    if (m_pending->stream_index < 0 || m_pending->stream_index >= kMaxStreams ||
        m_pending->stream_index >= static_cast<int>(m_context->nb_streams)) {
      av_packet_unref(m_pending);
      return AVERROR(EAGAIN);
    }
    m_hasPending = true;
  }
  // A device's packet arrives when it is due. A generated source would run as fast as it can, so
  // its packets wait for their time on the clock.
  if (m_generated) {
    const int64_t own = m_pending->pts != AV_NOPTS_VALUE ? m_pending->pts : m_pending->dts;
    if (own != AV_NOPTS_VALUE) {
      const int64_t ownUs = av_rescale_q(own, m_context->streams[m_pending->stream_index]->time_base, kTimeBase);
      if (!m_generatedAnchored) {
        m_generatedAnchored = true;
        m_generatedAnchorUs = BootClockUs() - ownUs;
      }
      if (BootClockUs() < m_generatedAnchorUs + ownUs) return AVERROR(EAGAIN);
    }
  }
  Restamp(m_pending);
  av_packet_move_ref(packet, m_pending);
  m_hasPending = false;
  return 0;
}

void CCaptureInput::Close() {
  if (m_pending) av_packet_free(&m_pending);
  m_hasPending = false;
  if (m_context) avformat_close_input(&m_context);
  for (int i = 0; i < kMaxStreams; ++i) m_anchored[i] = false;
  m_generatedAnchored = false;
}

}  // namespace pushcast
