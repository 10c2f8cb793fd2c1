#include "src/CCaptureInput.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/pixfmt.h>
}

#include "dshow/CVideoCaptureClient.h"
#include "win32/base.h"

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

CCaptureInput::CCaptureInput() = default;

CCaptureInput::~CCaptureInput() { Close(); }

int CCaptureInput::Open(const CaptureDevice& device, const char* videoSize, int fps, AVIOInterruptCB interrupt) {
  Close();
  if (device.format == CDeviceCatalog::kCameraDeviceFormat) {
    const int result = OpenCameraDevice(device, videoSize, fps);
    if (result < 0) Close();
    return result;
  }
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

int CCaptureInput::OpenCameraDevice(const CaptureDevice& device, const char* videoSize, int fps) {
  int wantWidth = 640, wantHeight = 480;
  if (videoSize) sscanf(videoSize, "%dx%d", &wantWidth, &wantHeight);
  if (fps <= 0) fps = 15;
  m_client = std::make_unique<CVideoCaptureClient>();
  if (FAILED(m_client->Open(Utf8ToWide(device.url)))) return AVERROR(ENODEV);
  std::vector<VideoCaptureFormat> formats;
  if (FAILED(m_client->GetFormats(&formats))) return AVERROR(EIO);
  // The format nearest the asked size, then the asked rate; the devices deliver bottom-up RGB24.
  const VideoCaptureFormat* best = nullptr;
  int64_t bestScore = 0;
  for (const VideoCaptureFormat& f : formats) {
    if (f.bitCount != 24 || f.width < 1 || f.height < 1 || f.minFrameInterval <= 0) continue;
    const int64_t rate = 10000000 / f.minFrameInterval;
    const int64_t score =
        (std::llabs(int64_t(f.width) - wantWidth) + std::llabs(int64_t(f.height) - wantHeight)) * 1000 +
        std::llabs(rate - fps);
    if (!best || score < bestScore) best = &f, bestScore = score;
  }
  if (!best) return AVERROR(EINVAL);
  if (FAILED(m_client->SetFormat(best->index)) || FAILED(m_client->Connect()) || FAILED(m_client->Run()))
    return AVERROR(EIO);
  m_clientWidth = best->width;
  m_clientHeight = best->height;

  // One raw video stream describes the samples to the decoder; nothing is demuxed.
  m_context = avformat_alloc_context();
  if (!m_context) return AVERROR(ENOMEM);
  AVStream* stream = avformat_new_stream(m_context, nullptr);
  if (!stream) return AVERROR(ENOMEM);
  stream->time_base = kTimeBase;
  stream->avg_frame_rate = stream->r_frame_rate = AVRational{static_cast<int>(10000000 / best->minFrameInterval), 1};
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
  stream->codecpar->format = AV_PIX_FMT_BGR24;
  stream->codecpar->width = m_clientWidth;
  stream->codecpar->height = m_clientHeight;
  m_pending = av_packet_alloc();
  return m_pending ? 0 : AVERROR(ENOMEM);
}

int CCaptureInput::ReadCameraDevice(AVPacket* packet) {
  VideoCaptureSample sample;
  if (!m_client->TakeSample(&sample, 0)) return AVERROR(EAGAIN);
  const size_t rowBytes = static_cast<size_t>(m_clientWidth) * 3;
  const size_t stride = (rowBytes + 3) & ~size_t{3};
  if (sample.data.size() < stride * static_cast<size_t>(m_clientHeight - 1) + rowBytes) {
    return AVERROR(EAGAIN);  // a short sample is no picture
  }
  const int result = av_new_packet(packet, static_cast<int>(rowBytes * static_cast<size_t>(m_clientHeight)));
  if (result < 0) return result;
  // Bottom-up rows become top-down ones, as the raw decoder reads them.
  for (int r = 0; r < m_clientHeight; ++r) {
    std::memcpy(packet->data + rowBytes * static_cast<size_t>(r),
                sample.data.data() + stride * static_cast<size_t>(m_clientHeight - 1 - r), rowBytes);
  }
  packet->stream_index = 0;
  packet->flags |= AV_PKT_FLAG_KEY;
  // Arrival on the boot clock: the device's own times are nominal and do not make up lost time, so
  // they would drift from the sound's.
  packet->pts = packet->dts = BootClockUs();
  Restamp(packet);
  return 0;
}

int CCaptureInput::FindStreamInfo() {
  if (!m_context) return AVERROR(EINVAL);
  if (m_client) return 0;  // the stream was described when the device opened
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
  if (m_client) return ReadCameraDevice(packet);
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
  if (m_client) {
    // Closing the client ends the device's streaming thread before the context goes.
    m_client->Close();
    m_client.reset();
    if (m_context) avformat_free_context(m_context);
    m_context = nullptr;
  }
  if (m_context) avformat_close_input(&m_context);
  for (int i = 0; i < kMaxStreams; ++i) m_anchored[i] = false;
  m_generatedAnchored = false;
}

}  // namespace pushcast
