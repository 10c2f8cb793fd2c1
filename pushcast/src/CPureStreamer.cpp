// Output set-up, encoder choice, start and stop of the publisher. The media path (inputs, encoding
// and sending loops) is in CPureStreamerMedia.cpp.
#include "src/CPureStreamer.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "log.h"
#include "pushcast/CPushcast.h"
#include "utils/CodecLock.h"
#include "utils/utils.h"

namespace pushcast {
namespace {

constexpr DWORD kThreadWaitMs = 10000;
constexpr DWORD kFinishWaitMs = 3000;
// Protocols a publishing address may use, down to the transport.
constexpr const char* kProtocolWhitelist = "rtmp,rtmps,tcp,tls";

// Gives a VAAPI encoder context its frame pool (NV12 surfaces). False when the machine has no
// VAAPI device.
bool AttachVaapiFrames(AVCodecContext* context, AVBufferRef** device, int width, int height) {
  // A device the caller already holds is reused. A new one is stored through the pointer and stays
  // the caller's to unref, even when a later step here fails.
  if (!*device && av_hwdevice_ctx_create(device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0) < 0) {
    *device = nullptr;
    return false;
  }
  AVBufferRef* frames = av_hwframe_ctx_alloc(*device);
  if (!frames) return false;
  auto* framesContext = reinterpret_cast<AVHWFramesContext*>(frames->data);
  framesContext->format = AV_PIX_FMT_VAAPI;
  framesContext->sw_format = AV_PIX_FMT_NV12;
  framesContext->width = width;
  framesContext->height = height;
  framesContext->initial_pool_size = 20;
  if (av_hwframe_ctx_init(frames) < 0) {
    av_buffer_unref(&frames);
    return false;
  }
  // The context takes over the one reference to the pool, so frames is not unreferenced here;
  // freeing the context releases it.
  av_buffer_unref(&context->hw_frames_ctx);
  context->hw_frames_ctx = frames;
  context->pix_fmt = AV_PIX_FMT_VAAPI;
  return true;
}

bool IsVaapi(const char* name) { return name && strcmp(name, "h264_vaapi") == 0; }

}  // namespace

// The hardware encoders tried, in order; the software H.264 encoder takes over when none opens.
const char* const CPureStreamer::kHwCandidates[2] = {"h264_nvenc", "h264_vaapi"};

bool IsPublishUrl(const char* url) {
  if (!url) return false;
  size_t prefix = 0;
  if (strncasecmp(url, "rtmp://", 7) == 0) {
    prefix = 7;
  } else if (strncasecmp(url, "rtmps://", 8) == 0) {
    prefix = 8;
  } else {
    return false;
  }
  const char first = url[prefix];
  if (first == '\0' || first == '/' || first == '?' || first == '#') return false;
  for (const char* c = url; *c; ++c) {
    if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7F) return false;
  }
  return true;
}

CPureStreamer::CPureStreamer() {
  av_channel_layout_default(&m_outLayout, 2);
  LOGT("Pure streamer constructed");
}

CPureStreamer::~CPureStreamer() {
  Stop();
  {
    std::lock_guard<std::mutex> guard(m_videoQueueMutex);
    m_videoQueue.reset();
  }
  {
    CAutoLock lock(m_audioLock);
    if (m_audioFifo) av_audio_fifo_free(m_audioFifo);
    m_audioFifo = nullptr;
    m_resampleBuffers[0].reset();
    m_resampleBuffers[1].reset();
    av_channel_layout_uninit(&m_outLayout);
  }
  sws_freeContext(m_toEncoder);
  LOGT("Pure streamer destructed");
}

std::string CPureStreamer::GetEncoderName() {
  std::lock_guard<std::mutex> guard(m_nameMutex);
  return m_encoderName;
}

// Returns before the output is open: ThreadSending connects in the background, and the state goes
// from kStarting to kRunning, or back to kStopped with the reason in GetErrorCode. A call while
// not stopped, or with a null url or preset, changes nothing.
void CPureStreamer::Start(const char* url, int fps, int gopSize, int width, int height, const char* preset,
                          int videoBitrate, int audioBitrate) {
  if (m_state.load() != kStopped) return;
  if (!url || !preset) {
    LOGE("Invalid url or preset (Null pointer);");
    return;
  }
  // Set before the threads exist, because EncodingProc gives up at once when it finds kStopped.
  m_state = kStarting;
  m_error = ErrorNone;
  // The address carries the stream key: the log gets it masked.
  LOGI(
      "Start streaming. url:%s, fps:%d, gop size:%d, width:%d, height:%d, preset:%s, video bitrate:%d, "
      "audio bitrate:%d",
      utils::mask_url(url).c_str(), fps, gopSize, width, height, preset, videoBitrate, audioBitrate);
  snprintf(m_url, sizeof(m_url), "%s", url);
  snprintf(m_preset, sizeof(m_preset), "%s", preset);
  m_fps = fps;
  m_gopSize = gopSize;
  m_width = width;
  m_height = height;
  m_videoBitrate = videoBitrate;
  m_audioBitrate = audioBitrate;
  // Threads of an earlier run: an overrun is logged, and the thread is still waited for.
  m_sendingThread.JoinWarning(kThreadWaitMs, "Sending thread doesn't end normally");
  m_encodingThread.JoinWarning(kThreadWaitMs, "Encoding thread doesn't end normally ");
  // A run that ended by itself leaves m_stop set, since ThreadSending raises it on the way out.
  // The flags are cleared only after both old threads are joined, so neither can see its stop
  // withdrawn.
  m_stop = false;
  m_finish = false;
  m_encodingOver = false;
  m_encodedPictures = 0;
  m_sentVideoPackets = 0;
  // Armed before either thread starts, so that a sending thread that fails at once still waits for
  // the encoding thread.
  m_encodeEnd.Arm();
  if (!m_sendingThread.Start(&CPureStreamer::ThreadSending, this)) {
    LOGE("Couldn't start the sending thread");
    m_encodeEnd.Release();
    m_error = ErrorOutputContext;
    m_state = kStopped;
    return;
  }
  if (!m_encodingThread.Start(&CPureStreamer::ThreadEncoding, this)) {
    LOGE("Couldn't start the encoding thread");
    // With no encoding thread to release it, the latch would hold ThreadSending forever before
    // FreeOutput.
    m_encodeEnd.Release();
  }
}

// Winds down in a chain: m_finish lets EncodingProc drain its queues and flush the encoders,
// m_encodingOver then lets SendingProc leave once the packet queue is empty, and that loop writes
// the trailer. The closing Stop joins the threads and clears what is left.
void CPureStreamer::Finish() {
  // An output still opening has sent nothing and has nothing to send.
  if (m_state.load() != kRunning) {
    Stop();
    return;
  }
  m_finish = true;
  m_encodeWake.Notify();
  m_sendWake.Notify();
  // Bounded: a network that takes nothing meanwhile loses the rest with the stop.
  m_encodingThread.WaitFor(kFinishWaitMs);
  m_sendingThread.WaitFor(kFinishWaitMs);
  Stop();
  m_finish = false;
}

void CPureStreamer::Stop() {
  // The stop flag also makes the interrupt callback abandon a blocked network call.
  m_stop = true;
  m_encodeWake.Notify();
  m_sendWake.Notify();
  m_encodingThread.JoinWarning(kThreadWaitMs, "Encoding thread doesn't end normally ");
  m_sendingThread.JoinWarning(kThreadWaitMs, "Sending thread doesn't end normally ");
  m_state = kStopped;
  m_stop = false;
  {
    std::lock_guard<std::mutex> guard(m_videoQueueMutex);
    if (m_videoQueue) m_videoQueue->Clear();
  }
  // A zero time base keeps EncodingProc from its video pass until AppendVideoData sets a new one.
  m_videoTbNum = 0;
  m_videoTbDen = 0;
  {
    CAutoLock lock(m_audioLock);
    if (m_audioFifo) av_audio_fifo_reset(m_audioFifo);
    // INT64_MIN means no sound has come yet: it blocks the audio pass, and as no picture time is
    // below it, pictures wait for sound too, except while finishing.
    m_audioStartTime = INT64_MIN;
    m_audioTbNum = 0;
    m_audioTbDen = 0;
    m_audioSampleRate = 0;
  }
  m_packets.Clear();
}

DWORD CPureStreamer::ThreadSending(void* self) {
  auto* streamer = static_cast<CPureStreamer*>(self);
  if (!streamer) return 0;
  NameCurrentThread("pc-send");
  int error = streamer->InitOutputStream();
  LOGT("Output stream initialized");
  // SendingProc sets kRunning, the signal EncodingProc polls for before it touches the encoders.
  if (error == ErrorNone) error = streamer->SendingProc();
  // The stop request ends the encoding thread, which uses the encoders until it leaves its loop.
  streamer->m_stop = true;
  streamer->m_encodeWake.Notify();
  streamer->m_encodeEnd.Wait();
  streamer->FreeOutput();
  LOGT("Output stream finalized");
  // The error is stored before the state, so whoever sees kStopped set here finds the reason
  // already in place.
  streamer->m_error = error;
  streamer->m_state = kStopped;
  return 0;
}

DWORD CPureStreamer::ThreadEncoding(void* self) {
  auto* streamer = static_cast<CPureStreamer*>(self);
  if (!streamer) return 0;
  NameCurrentThread("pc-encode");
  streamer->EncodingProc();
  streamer->m_encodingOver = true;
  streamer->m_sendWake.Notify();
  // Comes last: from here on the sending thread may free the encoders.
  streamer->m_encodeEnd.Release();
  return 0;
}

// Tests each candidate by really opening it on a small throwaway context, since an encoder can be
// built into FFmpeg on a machine whose hardware cannot run it. Gives the first name that opens, or
// an empty string; AddStream then makes its own context.
std::string CPureStreamer::ProbeHwEncoder() {
  std::string choice;
  for (size_t i = 0; i < sizeof(kHwCandidates) / sizeof(kHwCandidates[0]) && choice.empty(); ++i) {
    const char* name = kHwCandidates[i];
    if (!name || !*name) continue;
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec) continue;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context) continue;
    context->width = 640;
    context->height = 480;
    context->time_base = AVRational{1, 15};
    context->gop_size = 45;
    context->keyint_min = 15;
    // Index 0 is h264_nvenc, so this depends on the order of kHwCandidates. For h264_vaapi the
    // NV12 set here is replaced by AttachVaapiFrames.
    context->pix_fmt = i == 0 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    context->codec_type = AVMEDIA_TYPE_VIDEO;
    AVBufferRef* device = nullptr;
    const bool ready = !IsVaapi(name) || AttachVaapiFrames(context, &device, 640, 480);
    if (ready && utils::OpenCodecLocked(context, codec, nullptr) >= 0) choice = name;
    avcodec_free_context(&context);
    av_buffer_unref(&device);
  }
  return choice;
}

// Adds a stream and prepares, but does not open, its encoder. The out pointers are set as soon as
// the objects exist, so after a later failure FreeOutput can still free them; the stream itself
// belongs to the output context.
bool CPureStreamer::AddStream(AVStream** stream, AVFormatContext* output, AVCodecContext** context,
                              const AVCodec** codec, AVCodecID codecId) {
  // A working copy: the h264_nvenc branch below swaps in its own preset, while VAAPI and the
  // software encoder keep the caller's.
  std::string preset = m_preset;
  std::string choice;
  const AVCodec* encoder = nullptr;
  if (codecId == AV_CODEC_ID_H264) {
    if (m_useHwEncoder) choice = ProbeHwEncoder();
    if (!choice.empty()) {
      LOGI("guessed hw video codec '%s'", choice.c_str());
      encoder = avcodec_find_encoder_by_name(choice.c_str());
      if (!encoder) {
        LOGE("I have guessed hw video codec, but I didn't found it,why???");
        choice.clear();
      }
    } else {
      LOGI("use cpu codec %s", avcodec_get_name(codecId));
    }
    if (choice == "h264_qsv") {
      m_encoderPixelFormat = AV_PIX_FMT_NV12;
      preset = "fast";
    } else if (choice == "h264_nvenc") {
      m_encoderPixelFormat = AV_PIX_FMT_YUV420P;
      preset = "medium";
    } else if (IsVaapi(choice.c_str())) {
      m_encoderPixelFormat = AV_PIX_FMT_NV12;  // uploaded into the encoder's surfaces
    } else {
      m_encoderPixelFormat = AV_PIX_FMT_YUV420P;
    }
  }
  if (!encoder) encoder = avcodec_find_encoder(codecId);
  if (!encoder) return false;
  AVStream* st = avformat_new_stream(output, nullptr);
  if (!st) return false;
  st->id = static_cast<int>(output->nb_streams) - 1;
  AVCodecContext* ctx = avcodec_alloc_context3(encoder);
  if (!ctx) return false;
  *stream = st;
  *context = ctx;
  *codec = encoder;

  if (encoder->type == AVMEDIA_TYPE_AUDIO) {
    ctx->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    ctx->bit_rate = m_audioBitrate;
    ctx->sample_rate = 44100;
    // The list ends with 0. 44100 wins when listed, else the first entry: 48000, 32000, 0 gives
    // 48000.
    if (encoder->supported_samplerates) {
      ctx->sample_rate = encoder->supported_samplerates[0];
      for (const int* r = encoder->supported_samplerates; *r; ++r) {
        if (*r == 44100) ctx->sample_rate = 44100;
      }
    }
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    av_channel_layout_copy(&ctx->ch_layout, &stereo);
    if (encoder->ch_layouts && encoder->ch_layouts[0].nb_channels > 0) {
      av_channel_layout_copy(&ctx->ch_layout, &encoder->ch_layouts[0]);
      for (const AVChannelLayout* l = encoder->ch_layouts; l->nb_channels > 0; ++l) {
        if (av_channel_layout_compare(l, &stereo) == 0) av_channel_layout_copy(&ctx->ch_layout, &stereo);
      }
    }
    ctx->time_base = AVRational{1, ctx->sample_rate};
    st->time_base = ctx->time_base;
  } else if (encoder->type == AVMEDIA_TYPE_VIDEO) {
    ctx->codec_id = codecId;
    ctx->width = m_width;
    ctx->height = m_height;
    // Only a request: the muxer may replace the stream's time base when the header is written, so
    // ReceivePackets rescales to the value it finds then.
    st->time_base = AVRational{1, m_fps > 0 ? m_fps : 15};
    st->avg_frame_rate = AVRational{m_fps > 0 ? m_fps : 15, 1};
    ctx->time_base = st->time_base;
    ctx->framerate = st->avg_frame_rate;
    ctx->gop_size = m_gopSize;
    ctx->keyint_min = m_fps;
    ctx->pix_fmt = m_encoderPixelFormat;
    if (IsVaapi(encoder->name) && !AttachVaapiFrames(ctx, &m_hwDevice, m_width, m_height)) return false;
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "preset", preset.c_str(), 0);
    ctx->bit_rate = m_videoBitrate;
    // Equal minimum, target and maximum ask for a constant rate, and the buffer holds one second
    // of it: 600000 bits at 600000 bits a second.
    ctx->rc_min_rate = m_videoBitrate;
    ctx->rc_max_rate = m_videoBitrate;
    ctx->rc_buffer_size = m_videoBitrate;
    ctx->bit_rate_tolerance = m_videoBitrate;
    // Without B-frames packets leave in display order, which SendingProc relies on when it sets
    // dts to pts.
    ctx->max_b_frames = 0;
  }
  // Must be set before the encoder opens: it moves the codec headers into extradata, where the
  // container header takes them from.
  if (output->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  return true;
}

// Runs on the sending thread. An early return leaves whatever was made so far in the members, and
// ThreadSending calls FreeOutput on success and failure alike.
int CPureStreamer::InitOutputStream() {
  if (avformat_alloc_output_context2(&m_output, nullptr, "flv", m_url) < 0 || !m_output) {
    LOGE("Couldn't alloc output context");
    return ErrorOutputContext;
  }
  LOGT("Allocated output context");
  if (!AddStream(&m_videoStream, m_output, &m_videoEncoder, &m_videoCodec, AV_CODEC_ID_H264)) {
    LOGE("Couldn't add video stream");
    return ErrorAddVideoStream;
  }
  LOGT("Added video stream");
  if (!AddStream(&m_audioStream, m_output, &m_audioEncoder, &m_audioCodec, AV_CODEC_ID_AAC)) {
    LOGE("Couldn't add audio stream");
    return ErrorAddAudioStream;
  }
  LOGT("Added audio stream");
  {
    // The decode thread resamples into this format; it never reads the encoder itself.
    CAutoLock lock(m_audioLock);
    m_outSampleFormat = m_audioEncoder->sample_fmt;
    m_outSampleRate = m_audioEncoder->sample_rate;
    av_channel_layout_uninit(&m_outLayout);
    av_channel_layout_copy(&m_outLayout, &m_audioEncoder->ch_layout);
  }

  std::lock_guard<std::mutex> nameGuard(m_nameMutex);
  AVDictionary* options = nullptr;
  av_dict_set_int(&options, "keyint", m_gopSize, 0);
  av_dict_set_int(&options, "min-keyint", m_fps, 0);
  AVDictionary* copy = nullptr;
  av_dict_copy(&copy, options, 0);
  const int videoResult = utils::OpenCodecLocked(m_videoEncoder, m_videoCodec, &copy);
  av_dict_free(&copy);
  av_dict_free(&options);
  if (videoResult < 0) {
    LOGE("Could not open video codec");
    m_encoderName.clear();
    return ErrorVideoEncoder;
  }
  m_encoderName = m_videoEncoder->codec->name;
  LOGT("Opened video codec %s", m_encoderName.c_str());

  const int audioResult = utils::OpenCodecLocked(m_audioEncoder, m_audioCodec, nullptr);
  if (audioResult < 0) {
    LOGE("ffmpeg error:%s", utils::av_error_text(audioResult).c_str());
    LOGE("Could not open audio codec ");
    return ErrorAudioEncoder;
  }
  LOGT("Opened audio codec");

  if (!(m_output->oformat->flags & AVFMT_NOFILE)) {
    // The address comes from a web request: only RTMP publishing is opened, never a file or
    // another protocol FFmpeg knows.
    if (!IsPublishUrl(m_url)) {
      LOGE("Couldn't open url for writing");
      LOGE("ffmpeg error:%s", "only rtmp:// and rtmps:// addresses are published");
      return ErrorOpenUrl;
    }
    AVDictionary* ioOptions = nullptr;
    av_dict_set(&ioOptions, "protocol_whitelist", kProtocolWhitelist, 0);
    const AVIOInterruptCB interrupt = {&CPureStreamer::av_format_interrupt_cb, this};
    // The callback lets m_stop end a connect that hangs. The ten-second limit in it does not apply
    // yet, because the state is still kStarting.
    const int openResult = avio_open2(&m_output->pb, m_url, AVIO_FLAG_WRITE, &interrupt, &ioOptions);
    av_dict_free(&ioOptions);
    if (openResult < 0) {
      LOGE("Couldn't open url for writing");
      LOGE("ffmpeg error:%s", utils::av_error_text(openResult).c_str());
      return ErrorOpenUrl;
    }
    LOGT("Opened url for writing");
  }
  m_output->interrupt_callback = {&CPureStreamer::av_format_interrupt_cb, this};
  // Copied only after the encoders are open, because opening fills in the extradata that the
  // header carries.
  avcodec_parameters_from_context(m_videoStream->codecpar, m_videoEncoder);
  avcodec_parameters_from_context(m_audioStream->codecpar, m_audioEncoder);
  const int headerResult = avformat_write_header(m_output, nullptr);
  // Both 0 and 1 are success; they tell only at which point the streams were initialized.
  if (headerResult != 0 && headerResult != 1) {
    LOGE("Couldn't write header");
    LOGE("ffmpeg error:%s", utils::av_error_text(headerResult).c_str());
    return ErrorWriteHeader;
  }
  LOGI("Wrote header");
  return ErrorNone;
}

// Copes with an output built only in part. Called after the encoding thread's end, as that thread
// uses these encoders and streams.
void CPureStreamer::FreeOutput() {
  avcodec_free_context(&m_videoEncoder);
  avcodec_free_context(&m_audioEncoder);
  if (m_output) {
    // Freeing the format context does not close its I/O, so the connection is closed first.
    if (!(m_output->oformat->flags & AVFMT_NOFILE)) avio_closep(&m_output->pb);
    avformat_free_context(m_output);
    m_output = nullptr;
  }
  m_videoStream = nullptr;
  m_audioStream = nullptr;
  m_videoCodec = nullptr;
  m_audioCodec = nullptr;
  av_buffer_unref(&m_hwDevice);
}

}  // namespace pushcast
