#include "src/CCapturer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "log.h"
#include "pushcast/CPushcast.h"
#include "src/CCyclicDataQueue.h"
#include "utils/CodecLock.h"
#include "utils/utils.h"

namespace pushcast {
namespace {

constexpr DWORD kThreadWaitMs = 10000;
constexpr int kMaxReadFailures = 30;
constexpr DWORD kIdleSleepMs = 5;
constexpr DWORD kFinishWaitMs = 2000;
// The longest a decode thread with an empty ring waits for a notice before it looks again.
constexpr DWORD kDecodeWaitMs = 100;

// The camera's frame rate; sources that do not report an average rate (generated ones) report their
// base rate. {0, 1} when unknown.
AVRational CameraRate(const AVStream* stream) {
  if (!stream) return AVRational{0, 1};
  AVRational rate = stream->avg_frame_rate;
  if (rate.num <= 0 || rate.den <= 0) rate = stream->r_frame_rate;
  return rate;
}

}  // namespace

CCapturer::CCapturer() { LOGT("Capturer constructed"); }

CCapturer::~CCapturer() {
  Stop();
  {
    CAutoLock lock(m_bufferLock);
    FreeBuffers();
  }
  LOGT("Capturer destructed");
}

void CCapturer::SetBlendCallback(BlendCallback cb, void* ctx) {
  m_blend = cb;
  m_blendCtx = ctx;
}

void CCapturer::SetVideoCallback(VideoCallback cb, void* ctx) {
  m_video = cb;
  m_videoCtx = ctx;
}

void CCapturer::SetAudioCallback(AudioCallback cb, void* ctx) {
  m_audio = cb;
  m_audioCtx = ctx;
}

void CCapturer::SetRoomCallback(RoomCallback cb, void* ctx) {
  m_room = cb;
  m_roomCtx = ctx;
}

void CCapturer::SetReadyCallback(ReadyCallback cb, void* ctx) {
  m_ready = cb;
  m_readyCtx = ctx;
}

CCapturer::Counts CCapturer::GetCounts() const {
  Counts c;
  c.captured = m_captured.load();
  c.dropped = m_dropped.load();
  c.decoded = m_decoded.load();
  c.converted = m_converted.load();
  return c;
}

void CCapturer::Start(const char* videoDevice, const char* audioDevice, int fps, int width, int height) {
  if (m_state.load() != kStopped) return;
  if (!videoDevice || !audioDevice) {
    LOGE("Invalid video or audio device name (Null pointer); ");
    return;
  }
  m_state = kStarting;
  m_error = ErrorNone;
  m_captured = 0;
  m_dropped = 0;
  m_decoded = 0;
  m_converted = 0;
  std::string videoAnsi, audioAnsi;
  utils::utf8_to_ansi(videoDevice, videoAnsi);
  utils::utf8_to_ansi(audioDevice, audioAnsi);
  LOGI("Start capturing.video dev:%s, audio dev:%s, fps:%d, width:%d, height:%d", videoAnsi.c_str(), audioAnsi.c_str(),
       fps, width, height);
  snprintf(m_videoDevice, sizeof(m_videoDevice), "%s", videoDevice);
  snprintf(m_audioDevice, sizeof(m_audioDevice), "%s", audioDevice);
  m_fps = fps;
  m_width = width;
  m_height = height;
  // Threads of an earlier run: an overrun is logged, and the thread is still waited for.
  m_captureThread.JoinWarning(kThreadWaitMs, "Capturing thread doesn't end normally ");
  m_decodeThread.JoinWarning(kThreadWaitMs, "Capturing thread doesn't end normally");
  m_decodeStop = false;
  m_decodeEnd.Arm();
  if (!m_captureThread.Start(&CCapturer::ThreadCapturing, this)) {
    LOGE("Couldn't start the capturing thread");
    m_decodeEnd.Release();
    m_error = ErrorOpenInput;
    m_state = kStopped;
    return;
  }
  if (!m_decodeThread.Start(&CCapturer::ThreadDecoding, this)) {
    LOGE("Couldn't start the decoding thread");
    m_decodeEnd.Release();
  }
}

void CCapturer::Stop() {
  m_stop = true;
  m_decodeWake.Notify();
  m_captureThread.JoinWarning(kThreadWaitMs, "Capturing thread doesn't end normally ");
  m_decodeThread.JoinWarning(kThreadWaitMs, "decoding thread doesn't end normally ");
  m_state = kStopped;
  m_stop = false;
  m_packets.Clear();
}

void CCapturer::Finish() {
  // A capture still opening its devices has read nothing to hand on.
  if (m_state.load() != kCapturing) {
    Stop();
    return;
  }
  m_finish = true;
  m_decodeWake.Notify();
  // Bounded: what is left after the wait goes with the stop.
  m_captureThread.WaitFor(kFinishWaitMs);
  m_decodeThread.WaitFor(kFinishWaitMs);
  Stop();
  m_finish = false;
}

int CCapturer::InterruptCallback(void* self) { return self && static_cast<CCapturer*>(self)->m_stop.load() ? 1 : 0; }

DWORD CCapturer::ThreadCapturing(void* self) {
  auto* capturer = static_cast<CCapturer*>(self);
  if (!capturer) return 0;
  NameCurrentThread("pc-capture");
  int error = capturer->InitInputStream();
  LOGT("Input stream initialized");
  if (error == ErrorNone) error = capturer->CapturingProc();
  // The decode thread uses the decoders and streams: it leaves its loop before they go.
  capturer->m_decodeStop = true;
  capturer->m_decodeWake.Notify();
  capturer->m_decodeEnd.Wait();
  capturer->CloseInput();
  LOGT("Input stream finalized");
  capturer->m_error = error;
  capturer->m_state = kStopped;
  return 0;
}

DWORD CCapturer::ThreadDecoding(void* self) {
  auto* capturer = static_cast<CCapturer*>(self);
  if (!capturer) return 0;
  NameCurrentThread("pc-decode");
  capturer->DecodingProc();
  capturer->m_decodeEnd.Release();
  return 0;
}

int CCapturer::OpenInputs(const CaptureDevice& video, const CaptureDevice& audio, const char* size) {
  const AVIOInterruptCB interrupt = {&CCapturer::InterruptCallback, this};
  int result = m_videoInput.Open(video, size, m_fps, interrupt);
  if (result >= 0) result = m_audioInput.Open(audio, size, m_fps, interrupt);
  if (result < 0) {
    m_videoInput.Close();
    m_audioInput.Close();
  }
  return result;
}

int CCapturer::InitInputStream() {
  char size[32];
  snprintf(size, sizeof(size), "%dx%d", m_width, m_height);
  // Only names from the device lists are opened; nothing of the name reaches an input description.
  CaptureDevice video, audio;
  const bool videoListed = CDeviceCatalog::Find(m_videoDevice, true, &video);
  const bool audioListed = CDeviceCatalog::Find(m_audioDevice, false, &audio);
  if (!videoListed || !audioListed) {
    LOGE("Device not in the device list: %s", !videoListed ? "video" : "audio");
    LOGE("Couldn't open input stream");
    return ErrorOpenInput;
  }
  if (OpenInputs(video, audio, size) >= 0) {
    LOGI("Open input stream successfully. video_size:%s framerate:%d rtbufsize:%d", size, m_fps, 8000000);
  } else if (!m_stop && OpenInputs(video, audio, "640x480") >= 0) {
    LOGW("Open input stream successfully. video_size:%s; ", "640x480");
  } else if (!m_stop && OpenInputs(video, audio, nullptr) >= 0) {
    LOGW("Open input stream successfully with no options");
  } else {
    LOGE("Couldn't open input stream");
    return ErrorOpenInput;
  }

  if (m_videoInput.FindStreamInfo() < 0 || m_audioInput.FindStreamInfo() < 0) {
    LOGE("Couldn't find stream info");
    return ErrorStreamInfo;
  }
  LOGI("Found stream info");

  AVFormatContext* videoContext = m_videoInput.Context();
  for (unsigned i = 0; i < videoContext->nb_streams; ++i) {
    if (videoContext->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      m_videoStream = videoContext->streams[i];
      m_videoIndex = static_cast<int>(i);
    }
  }
  AVFormatContext* audioContext = m_audioInput.Context();
  for (unsigned i = 0; i < audioContext->nb_streams; ++i) {
    if (audioContext->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
      m_audioStream = audioContext->streams[i];
      m_audioIndex = static_cast<int>(i);
    }
  }
  if (!m_videoStream) {
    LOGE("Couldn't find video stream");
    return ErrorNoVideoStream;
  }
  LOGI("Found video stream");
  if (!m_audioStream) {
    LOGE("Couldn't find audio stream");
    return ErrorNoAudioStream;
  }
  LOGI("Found audio stream");

  const AVCodec* videoCodec = avcodec_find_decoder(m_videoStream->codecpar->codec_id);
  if (!videoCodec) {
    LOGE("Couldn't find video codec");
    return ErrorVideoDecoder;
  }
  LOGI("Found video codec");
  m_videoDecoder = avcodec_alloc_context3(videoCodec);
  if (!m_videoDecoder) {
    LOGE("failed alloc video codec context");
    return ErrorVideoDecoder;
  }
  avcodec_parameters_to_context(m_videoDecoder, m_videoStream->codecpar);
  m_videoDecoder->pkt_timebase = CCaptureInput::kTimeBase;
  if (utils::OpenCodecLocked(m_videoDecoder, videoCodec, nullptr) < 0) {
    LOGE("Couldn't open video codec");
    return ErrorVideoDecoder;
  }
  LOGI("Opened video codec");

  const AVCodec* audioCodec = avcodec_find_decoder(m_audioStream->codecpar->codec_id);
  if (!audioCodec) {
    LOGE("Couldn't find audio codec");
    return ErrorAudioDecoder;
  }
  LOGI("Found audio codec");
  m_audioDecoder = avcodec_alloc_context3(audioCodec);
  if (!m_audioDecoder) {
    LOGE("Couldn't open audio codec");
    return ErrorAudioDecoder;
  }
  avcodec_parameters_to_context(m_audioDecoder, m_audioStream->codecpar);
  m_audioDecoder->pkt_timebase = CCaptureInput::kTimeBase;
  // Wishes only: decoders that cannot honour them ignore them, and the publisher resamples anyway.
  av_opt_set(m_audioDecoder, "downmix", "stereo", AV_OPT_SEARCH_CHILDREN);
  m_audioDecoder->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
  m_audioDecoder->frame_size = 1024;
  if (utils::OpenCodecLocked(m_audioDecoder, audioCodec, nullptr) < 0) {
    LOGE("Couldn't open audio codec");
    return ErrorAudioDecoder;
  }
  LOGI("Opened audio codec");

  if (m_videoDecoder->width <= 0 || m_videoDecoder->height <= 0) return ErrorVideoSize;
  CAutoLock lock(m_bufferLock);
  SizeBuffer(&m_cameraBuffer, &m_cameraBufferSize,
             static_cast<size_t>(PaddedStride24(m_videoDecoder->width)) * static_cast<size_t>(m_videoDecoder->height));
  return ErrorNone;
}

int CCapturer::CapturingProc() {
  m_packets.Clear();
  LOGT("Start capturing loop");
  m_state = kCapturing;
  AVPacket* packet = av_packet_alloc();
  int failures[2] = {0, 0};
  // Per input: since when its reads have found nothing, and when one last found nothing; -1 while
  // it delivers. A stall is measured between reads of the same input, so a capture thread that was
  // held up (a busy machine, a slow read of the other input) finds the packets that came meanwhile
  // instead of counting the time as silence.
  int64_t silentSince[2] = {-1, -1};
  int64_t silentLast[2] = {-1, -1};
  int64_t newest[2] = {INT64_MIN, INT64_MIN};  // time of the last packet taken from each input
  int code = ErrorNone;
  bool done = !packet;
  // Takes the next packet of input i into the ring; false when it had none ready.
  auto take = [&](int i) {
    CCaptureInput& input = i == 0 ? m_videoInput : m_audioInput;
    const int result = input.Read(packet);
    if (result < 0) {
      const int64_t now = ClockMs();
      if (silentSince[i] < 0) silentSince[i] = now;
      silentLast[i] = now;
      if (result != AVERROR(EAGAIN) && ++failures[i] > kMaxReadFailures) {
        LOGW("Break due to continuous failure of reading frame");
        code = ErrorReadFrame;
        done = true;
      }
      return false;
    }
    failures[i] = 0;
    const bool isVideo = i == 0 && packet->stream_index == m_videoIndex;
    const bool isAudio = i == 1 && packet->stream_index == m_audioIndex;
    if (!isVideo && !isAudio) {
      av_packet_unref(packet);
      return true;
    }
    silentSince[i] = silentLast[i] = -1;
    newest[i] = packet->pts;
    if (isVideo) ++m_captured;
    // A full ring drops the newest packet: decoding has fallen behind.
    if (m_packets.PutPacket(packet, isVideo)) {
      m_decodeWake.Notify();
    } else {
      av_packet_unref(packet);
      if (isVideo) ++m_dropped;
    }
    return true;
  };
  while (!done && !m_stop && !m_finish) {
    // One packet of each input, then more of the one that is behind in time until it has caught up
    // or has nothing ready, as one device delivering both would interleave them. One of each alone
    // would let the stream with more packets a second (the sound) fall behind whenever reading the
    // other takes long (a busy machine), and the publisher, which interleaves by time, would then
    // wait for it.
    bool got = take(0);
    if (!done && !m_stop && take(1)) got = true;
    // At most what the ring holds: more would only be dropped.
    for (int n = 0; n < CCyclicPacketQueue::kCapacity && !done && !m_stop; ++n) {
      const int behind = newest[1] < newest[0] ? 1 : 0;
      if (newest[behind] >= newest[1 - behind] || !take(behind)) break;
    }
    if (done) break;
    // One stream silent for longer than the limit: the device has stalled. The code names the
    // stream that went missing, the picture first when both did.
    const int stall = m_stallTimeoutMs.load();
    if (silentSince[0] >= 0 && silentLast[0] - silentSince[0] > stall) {
      LOGE("long time no video frame, make sure 'camera' is ok");
      code = ErrorNoVideoPackets;
      break;
    }
    if (silentSince[1] >= 0 && silentLast[1] - silentSince[1] > stall) {
      LOGE("long time no audio frame, make sure audio adapter is ok");
      code = ErrorNoAudioPackets;
      break;
    }
    if (!got) Sleep(kIdleSleepMs);
  }
  av_packet_free(&packet);
  LOGT("End capturing loop");
  return code;
}

void CCapturer::DecodingProc() {
  {
    CAutoLock lock(m_bufferLock);
    SizeBuffer(&m_outputBuffer, &m_outputBufferSize,
               static_cast<size_t>(PaddedStride24(m_width)) * static_cast<size_t>(std::max(m_height, 0)));
  }
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  LOGT("Start decoding loop");
  bool startKnown = false;
  int64_t startUs = 0;
  bool layoutKnown = false;
  uint64_t layout = 0;
  bool failed = !frame || !packet;
  // Pictures that need no other picture to be decoded can be dropped before decoding. Known at the
  // first picture: the capture thread opens the decoder after this thread started.
  bool codecKnown = false;
  bool intraOnly = false;
  while (!failed && !m_stop) {
    // At the end of a stream on request the packets already read are still decoded.
    const bool ending = m_decodeStop || m_state.load() == kStopped;
    if (ending && !m_finish) break;
    // A receiver still opening its output would drop what it is handed: the packets wait in the
    // ring (as many as it holds), so the stream keeps its beginning.
    if (!ending && m_ready && !m_ready(m_readyCtx)) {
      Sleep(kIdleSleepMs);
      continue;
    }
    bool isVideo = false;
    if (!m_packets.GetPacket(packet, &isVideo)) {
      if (ending) break;
      // Woken by the next packet rather than waking on a clock to look for it.
      m_decodeWake.Wait(kDecodeWaitMs);
      continue;
    }
    if (!startKnown && packet->pts != 0 && packet->pts != AV_NOPTS_VALUE) {
      startKnown = true;
      startUs = packet->pts;
    }
    // A picture the receiver has no room for would be decoded and converted only to be lost:
    // an intra-coded one is dropped as it is, another is decoded (later pictures refer to it) but
    // not converted.
    if (isVideo && !codecKnown && m_videoDecoder) {
      codecKnown = true;
      const AVCodecDescriptor* descriptor = avcodec_descriptor_get(m_videoDecoder->codec_id);
      intraOnly = descriptor && ((descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0 ||
                                 descriptor->id == AV_CODEC_ID_WRAPPED_AVFRAME);
    }
    bool deliver = true;
    if (isVideo && !ReceiverHasRoom()) {
      if (intraOnly) {
        av_packet_unref(packet);
        continue;
      }
      deliver = false;
    }
    AVCodecContext* decoder = isVideo ? m_videoDecoder : m_audioDecoder;
    int result = decoder ? avcodec_send_packet(decoder, packet) : AVERROR(EINVAL);
    if (result < 0) {
      av_packet_unref(packet);
      if (isVideo) {
        LOGE("ffmpeg error:%s", utils::av_error_text(result).c_str());
        break;  // a decoder that refuses a picture ends decoding
      }
      continue;  // a refused sound packet is only dropped
    }
    while (true) {
      result = avcodec_receive_frame(decoder, frame);
      if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) break;
      if (result < 0) {
        LOGE("ffmpeg error:%s", utils::av_error_text(result).c_str());
        failed = true;
        break;
      }
      if (isVideo) {
        ++m_decoded;
        if (deliver) DeliverVideo(frame, startKnown ? startUs : 0);
      } else {
        DeliverAudio(frame, startKnown ? startUs : 0, &layoutKnown, &layout);
      }
      av_frame_unref(frame);
    }
    av_packet_unref(packet);
  }
  LOGT("End decoding loop");
  av_packet_free(&packet);
  av_frame_free(&frame);
}

void CCapturer::DeliverVideo(AVFrame* frame, int64_t startUs) {
  const AVRational tb = CCaptureInput::kTimeBase;
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  if (pts != AV_NOPTS_VALUE) pts -= startUs;
  CAutoLock lock(m_bufferLock);
  unsigned char* data = nullptr;
  int stride = 0;
  if (frame->width == m_width && frame->height == m_height && frame->format == AV_PIX_FMT_BGR24 &&
      av_frame_make_writable(frame) >= 0) {
    data = frame->data[0];
    stride = frame->linesize[0];
  } else {
    // A picture that cannot be converted leaves the previous picture in the buffer.
    ConvertToOutput(frame);
    data = m_outputBuffer.get();
    stride = PaddedStride24(m_width);
  }
  if (!data) return;
  ++m_converted;
  if (m_blend) m_blend(m_blendCtx, data, m_width, m_height, stride);
  if (m_video) m_video(m_videoCtx, data, m_width, m_height, stride, pts, tb.num, tb.den);
  // A camera much slower than the output rate: each picture goes out twice, the second half a
  // camera frame later.
  if (m_video && PicturesPerFrame() == 2) {
    const AVRational rate = CameraRate(m_videoStream);
    const double cameraInterval = static_cast<double>(rate.den) / rate.num;
    const auto half = static_cast<int64_t>(cameraInterval / 2 * tb.den / tb.num);
    m_video(m_videoCtx, data, m_width, m_height, stride, pts + half, tb.num, tb.den);
  }
}

int CCapturer::PicturesPerFrame() const {
  const AVRational rate = CameraRate(m_videoStream);
  if (m_fps <= 0 || rate.num <= 0 || rate.den <= 0) return 1;
  return 1.0 / m_fps * 1.8 < static_cast<double>(rate.den) / rate.num ? 2 : 1;
}

bool CCapturer::ReceiverHasRoom() const { return !m_room || m_room(m_roomCtx, PicturesPerFrame()); }

void CCapturer::DeliverAudio(AVFrame* frame, int64_t startUs, bool* layoutKnown, uint64_t* layout) {
  if (!*layoutKnown) {
    const AVChannelLayout& own = m_audioDecoder->ch_layout;
    if (own.order == AV_CHANNEL_ORDER_NATIVE && own.nb_channels > 0 && own.u.mask != 0) {
      *layout = own.u.mask;
    } else {
      AVChannelLayout guessed;
      av_channel_layout_default(&guessed, own.nb_channels > 0 ? own.nb_channels : 2);
      *layout = guessed.order == AV_CHANNEL_ORDER_NATIVE ? guessed.u.mask : AV_CH_LAYOUT_STEREO;
      av_channel_layout_uninit(&guessed);
    }
    *layoutKnown = true;
  }
  const AVRational tb = CCaptureInput::kTimeBase;
  int64_t pts = frame->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = frame->pts;
  if (pts != AV_NOPTS_VALUE) {
    // The sound is stamped 0.35 s later than it was captured.
    pts += static_cast<int64_t>(static_cast<double>(0.35f) * tb.den / tb.num);
    pts -= startUs;
  }
  if (m_audio) {
    m_audio(m_audioCtx, const_cast<const unsigned char**>(frame->extended_data), pts, tb.num, tb.den, frame->nb_samples,
            m_audioDecoder->sample_fmt, *layout, m_audioDecoder->sample_rate);
  }
}

void CCapturer::ComputeCrop(int cameraWidth, int cameraHeight, int outputWidth, int outputHeight, int* cropWidth,
                            int* cropHeight) {
  int cw = 0, ch = 0;
  if (cameraWidth > 0 && cameraHeight > 0 && outputWidth > 0 && outputHeight > 0) {
    const int64_t rs = static_cast<int64_t>(cameraHeight) * 100 / cameraWidth;
    const int64_t rd = static_cast<int64_t>(outputHeight) * 100 / outputWidth;
    if (rs > rd && rs > 0) {
      int64_t kept = static_cast<int64_t>(cameraHeight) * rd / rs / 8 * 8;
      kept = std::clamp<int64_t>(kept, 0, cameraHeight);
      ch = static_cast<int>((cameraHeight - kept) / 8 * 8);
    } else if (rs < rd && rd > 0) {
      int64_t kept = static_cast<int64_t>(cameraWidth) * rs / rd / 8 * 8;
      kept = std::clamp<int64_t>(kept, 0, cameraWidth);
      cw = static_cast<int>((cameraWidth - kept) / 8 * 8);
    }
  }
  if (cropWidth) *cropWidth = cw;
  if (cropHeight) *cropHeight = ch;
}

bool CCapturer::ConvertToOutput(const AVFrame* frame) {
  if (!frame || frame->width <= 0 || frame->height <= 0 || m_width <= 0 || m_height <= 0) return false;
  const int w = frame->width;
  const int h = frame->height;
  const int cameraStride = PaddedStride24(w);
  const bool sameSize = w == m_width && h == m_height;
  // At the output size the camera picture is the output picture: it is converted straight into the
  // output buffer rather than converted and then copied.
  if (!sameSize) {
    SizeBuffer(&m_cameraBuffer, &m_cameraBufferSize, static_cast<size_t>(cameraStride) * static_cast<size_t>(h));
  }
  if ((!sameSize && !m_cameraBuffer) || !m_outputBuffer) return false;
  m_toBgr = sws_getCachedContext(m_toBgr, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGR24,
                                 SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  if (!m_toBgr) return false;
  uint8_t* cameraPlanes[4] = {sameSize ? m_outputBuffer.get() : m_cameraBuffer.get(), nullptr, nullptr, nullptr};
  int cameraStrides[4] = {cameraStride, 0, 0, 0};
  sws_scale(m_toBgr, frame->data, frame->linesize, 0, h, cameraPlanes, cameraStrides);
  if (sameSize) return true;
  const int outputStride = PaddedStride24(m_width);
  int cropWidth = 0, cropHeight = 0;
  ComputeCrop(w, h, m_width, m_height, &cropWidth, &cropHeight);
  const int srcW = w - cropWidth;
  const int srcH = h - cropHeight;
  if (srcW <= 0 || srcH <= 0) return false;
  m_scaler = sws_getCachedContext(m_scaler, srcW, srcH, AV_PIX_FMT_BGR24, m_width, m_height, AV_PIX_FMT_BGR24,
                                  SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!m_scaler) return false;
  const uint8_t* src[4] = {m_cameraBuffer.get() +
                               static_cast<size_t>(cropHeight / 2) * static_cast<size_t>(cameraStride) +
                               static_cast<size_t>(cropWidth / 2) * 3,
                           nullptr, nullptr, nullptr};
  const int srcStrides[4] = {cameraStride, 0, 0, 0};
  uint8_t* dst[4] = {m_outputBuffer.get(), nullptr, nullptr, nullptr};
  const int dstStrides[4] = {outputStride, 0, 0, 0};
  sws_scale(m_scaler, src, srcStrides, 0, srcH, dst, dstStrides);
  return true;
}

void CCapturer::SizeBuffer(std::unique_ptr<unsigned char[]>* buffer, size_t* size, size_t wanted) {
  if (*buffer && *size >= wanted) return;
  buffer->reset(new (std::nothrow) unsigned char[wanted]());
  *size = *buffer ? wanted : 0;
}

void CCapturer::FreeBuffers() {
  m_cameraBuffer.reset();
  m_cameraBufferSize = 0;
  m_outputBuffer.reset();
  m_outputBufferSize = 0;
  sws_freeContext(m_toBgr);
  m_toBgr = nullptr;
  sws_freeContext(m_scaler);
  m_scaler = nullptr;
}

void CCapturer::CloseInput() {
  avcodec_free_context(&m_videoDecoder);
  avcodec_free_context(&m_audioDecoder);
  m_videoInput.Close();
  m_audioInput.Close();
  m_videoStream = nullptr;
  m_audioStream = nullptr;
  m_videoIndex = -1;
  m_audioIndex = -1;
}

}  // namespace pushcast
