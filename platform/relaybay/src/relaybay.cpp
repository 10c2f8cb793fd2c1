#include "relaybay/relaybay.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "log.h"
#include "win32/base.h"

namespace {

// A connected publisher that moves no byte for this long is dropped (it may have stopped sending
// without closing); the handshake of a new connection must also finish within it.
constexpr uint64_t kStallMs = 3000;
// A picture older than this is no longer handed out, so a stalled stream reads as "no frame".
constexpr uint64_t kFreshFrameMs = 500;
// Sound queued beyond this is dropped rather than delayed further.
constexpr int kMaxQueuedAudioSeconds = 2;
constexpr int kMaxSampleRate = 192000;
constexpr int kMaxAudioSamples = kRelaybayMaxAudioBytes / 4;
constexpr int kListenAttempts = 3;
// The scaler's vector code may store a few bytes past the last row it writes.
constexpr size_t kScalerSlack = 256;

int64_t FrameStride(int width) { return (static_cast<int64_t>(width) * 24 + 31) / 32 * 4; }

bool FrameFits(int width, int height) {
  return width > 0 && height > 0 && FrameStride(width) * height <= kRelaybayMaxFrameBytes;
}

struct Server {
  std::mutex runLock;
  bool running = false;  // guarded by runLock: one run at a time
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> streamSerial{0};  // serial of the newest accepted publisher
  std::atomic<uint64_t> dropSerial{0};    // a publisher of this serial is dropped
  std::atomic<int> cacheMs{1000};
  std::atomic<int> servedCacheMs{-1};  // the current publisher's; -1 while none is connected

  std::mutex dataLock;  // guards everything below
  std::vector<uint8_t> frame;
  int frameWidth = 0;
  int frameHeight = 0;
  uint64_t frameTick = 0;  // 0: no picture
  AVAudioFifo* fifo = nullptr;
  int audioRate = 0;

  ~Server() { ClearStream(); }

  void ClearStream() {
    std::lock_guard<std::mutex> guard(dataLock);
    servedCacheMs.store(-1);
    frameTick = 0;
    frameWidth = frameHeight = 0;
    if (fifo) av_audio_fifo_free(fifo);
    fifo = nullptr;
    audioRate = 0;
  }
};

Server& TheServer() {
  static Server server;
  return server;
}

// True when nothing listens on addr any more: a socket that reuses addresses binds beside
// connected sockets of the port but never beside a listening one.
bool ListenerGone(const sockaddr_in& addr) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return bound;
}

// A port of `address` that nothing uses now; 0 when none can be had.
int FreePort(in_addr address) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr = address;
  socklen_t length = sizeof(addr);
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// The machine cannot be made to refuse a bind, so tests ask for the failure by this variable.
constexpr char kFailListenVariable[] = "LIVECOMPANION_RTMP_FAIL_LISTEN";

bool ListenRefusedForTest() {
  const char* value = std::getenv(kFailListenVariable);
  return value && value[0] && std::strcmp(value, "0") != 0;
}

// The address a phone on the local network reaches: the first IPv4 interface that is up and not
// loopback; loopback when there is none.
in_addr LocalNetworkAddress() {
  in_addr result{};
  result.s_addr = htonl(INADDR_LOOPBACK);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    result = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr;
    break;
  }
  freeifaddrs(list);
  return result;
}

// One listen-accept-read cycle; lives on the server thread, read by the interrupt callback (which
// FFmpeg calls on the same thread while a blocking call waits).
struct Connection {
  sockaddr_in addr{};
  int* portOut = nullptr;
  bool listening = false;  // the socket was seen listening
  bool accepted = false;   // a publisher connected
  uint64_t serial = 0;
  uint64_t lastProgress = 0;
  int64_t lastBytes = -1;
  AVFormatContext* format = nullptr;
};

int Interrupt(void* opaque) {
  auto* c = static_cast<Connection*>(opaque);
  Server& s = TheServer();
  if (s.stop.load()) return 1;
  const uint64_t now = GetTickCount64();
  if (!c->accepted) {
    const bool gone = ListenerGone(c->addr);
    if (!c->listening) {
      if (!gone) {
        c->listening = true;
        std::atomic_ref<int>(*c->portOut).store(ntohs(c->addr.sin_port));
      }
      return 0;
    }
    if (gone) {
      c->accepted = true;
      c->serial = s.streamSerial.fetch_add(1) + 1;
      c->lastProgress = now;
    }
    return 0;
  }
  if (s.dropSerial.load() == c->serial) return 1;
  if (c->format && c->format->pb && c->format->pb->bytes_read != c->lastBytes) {
    c->lastBytes = c->format->pb->bytes_read;
    c->lastProgress = now;
  }
  return now - c->lastProgress > kStallMs ? 1 : 0;
}

struct Decoders {
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  int videoIndex = -1;
  int audioIndex = -1;
  SwsContext* scaler = nullptr;
  SwrContext* resampler = nullptr;
  AVChannelLayout resamplerLayout{};
  int resamplerFormat = -1;
  int resamplerRate = 0;
  std::vector<uint8_t> picture;
  const Connection* connection = nullptr;  // the publisher's; its serial is 0 until its acceptance is seen

  // Whether StopCurrentStream dropped this publisher; it marks the drop before clearing the data
  // under the data lock, so a check under that lock never lets a late picture or sound through.
  bool Dropped() const {
    return connection && connection->serial != 0 && TheServer().dropSerial.load() == connection->serial;
  }

  ~Decoders() {
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    sws_freeContext(scaler);
    swr_free(&resampler);
    av_channel_layout_uninit(&resamplerLayout);
  }
};

AVCodecContext* OpenDecoder(AVStream* stream, bool video) {
  const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  AVDictionary* options = nullptr;
  if (video) av_dict_set_int(&options, "max_pixels", kRelaybayMaxFrameBytes / 3, 0);
  av_dict_set(&options, "threads", "1", 0);
  const bool ok =
      avcodec_parameters_to_context(context, stream->codecpar) >= 0 && avcodec_open2(context, codec, &options) >= 0;
  av_dict_free(&options);
  if (!ok) avcodec_free_context(&context);
  return context;
}

// False when the publisher must be dropped (a picture that does not fit).
bool TakeVideo(Decoders& d, const AVFrame* f) {
  if (!FrameFits(f->width, f->height)) {
    LOGW("rtmp publisher dropped: picture %dx%d is too large", f->width, f->height);
    return false;
  }
  d.scaler = sws_getCachedContext(d.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                  f->height, AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!d.scaler) return true;  // a format the scaler cannot read: no picture, publisher kept
  const int stride = static_cast<int>(FrameStride(f->width));
  d.picture.resize(static_cast<size_t>(stride) * f->height + kScalerSlack);
  uint8_t* planes[4] = {d.picture.data(), nullptr, nullptr, nullptr};
  int strides[4] = {stride, 0, 0, 0};
  if (sws_scale(d.scaler, f->data, f->linesize, 0, f->height, planes, strides) != f->height) return true;
  Server& s = TheServer();
  std::lock_guard<std::mutex> guard(s.dataLock);
  // A picture decoded while the publisher was being dropped must not outlive the drop.
  if (d.Dropped()) return false;
  s.frame.swap(d.picture);
  s.frameWidth = f->width;
  s.frameHeight = f->height;
  s.frameTick = GetTickCount64();
  return true;
}

void TakeAudio(Decoders& d, const AVFrame* f) {
  if (f->sample_rate < 1 || f->sample_rate > kMaxSampleRate || f->nb_samples < 1) return;
  AVChannelLayout layout{};
  if (f->ch_layout.nb_channels < 1) return;
  if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&layout, f->ch_layout.nb_channels);
  else if (av_channel_layout_copy(&layout, &f->ch_layout) < 0)
    return;
  if (!d.resampler || d.resamplerFormat != f->format || d.resamplerRate != f->sample_rate ||
      av_channel_layout_compare(&layout, &d.resamplerLayout) != 0) {
    swr_free(&d.resampler);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_S16, f->sample_rate, &layout,
                            static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
        swr_init(d.resampler) < 0) {
      swr_free(&d.resampler);
      av_channel_layout_uninit(&layout);
      return;
    }
    av_channel_layout_uninit(&d.resamplerLayout);
    av_channel_layout_copy(&d.resamplerLayout, &layout);
    d.resamplerFormat = f->format;
    d.resamplerRate = f->sample_rate;
  }
  av_channel_layout_uninit(&layout);
  const int capacity = swr_get_out_samples(d.resampler, f->nb_samples);
  if (capacity < 1) return;
  std::vector<uint8_t> out(static_cast<size_t>(capacity) * 4);
  uint8_t* outPlanes[1] = {out.data()};
  const int got =
      swr_convert(d.resampler, outPlanes, capacity, const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
  if (got < 1) return;
  Server& s = TheServer();
  std::lock_guard<std::mutex> guard(s.dataLock);
  if (d.Dropped()) return;
  if (!s.fifo || s.audioRate != f->sample_rate) {
    if (s.fifo) av_audio_fifo_free(s.fifo);
    s.fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, 2, f->sample_rate);
    s.audioRate = f->sample_rate;
  }
  if (!s.fifo) return;
  if (av_audio_fifo_size(s.fifo) + got > f->sample_rate * kMaxQueuedAudioSeconds) return;
  void* planes[1] = {out.data()};
  av_audio_fifo_write(s.fifo, planes, got);
}

// False when the publisher must be dropped.
bool Decode(Decoders& d, AVCodecContext* context, const AVPacket* packet, AVFrame* frame, bool video) {
  if (avcodec_send_packet(context, packet) < 0) return true;  // a damaged packet: skip it
  while (avcodec_receive_frame(context, frame) >= 0) {
    const bool keep = video ? TakeVideo(d, frame) : (TakeAudio(d, frame), true);
    av_frame_unref(frame);
    if (!keep) return false;
  }
  return true;
}

// Reads one publisher until it ends, stalls, is dropped or the server stops.
void ReadPublisher(Connection& c) {
  AVFormatContext* format = c.format;
  if (avformat_find_stream_info(format, nullptr) < 0) return;
  Decoders d;
  d.connection = &c;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    AVStream* stream = format->streams[i];
    const AVCodecParameters* p = stream->codecpar;
    if (p->codec_type == AVMEDIA_TYPE_VIDEO && d.videoIndex < 0) {
      if (p->width > 0 && p->height > 0 && !FrameFits(p->width, p->height)) {
        LOGW("rtmp publisher dropped: picture %dx%d is too large", p->width, p->height);
        return;
      }
      d.video = OpenDecoder(stream, true);
      if (d.video) d.videoIndex = static_cast<int>(i);
    } else if (p->codec_type == AVMEDIA_TYPE_AUDIO && d.audioIndex < 0) {
      d.audio = OpenDecoder(stream, false);
      if (d.audio) d.audioIndex = static_cast<int>(i);
    }
  }
  if (d.videoIndex < 0 && d.audioIndex < 0) return;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  bool keep = packet && frame;
  while (keep && av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == d.videoIndex)
      keep = Decode(d, d.video, packet, frame, true);
    else if (packet->stream_index == d.audioIndex)
      keep = Decode(d, d.audio, packet, frame, false);
    av_packet_unref(packet);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
}

// Listens on c.addr, takes one publisher and reads it to its end.
void ServeOnePublisher(Connection& c, const std::string& host) {
  Server& s = TheServer();
  c.format = avformat_alloc_context();
  if (!c.format) return;
  c.format->interrupt_callback.callback = &Interrupt;
  c.format->interrupt_callback.opaque = &c;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "listen", "1", 0);
  // Only the RTMP protocol over plain TCP: the URL is ours, but nothing it leads to may open more.
  av_dict_set(&options, "protocol_whitelist", "rtmp,tcp", 0);
  const std::string url = "rtmp://" + host + ":" + std::to_string(ntohs(c.addr.sin_port)) + "/live";
  const int opened = avformat_open_input(&c.format, url.c_str(), av_find_input_format("flv"), &options);
  av_dict_free(&options);
  if (opened < 0) {
    // avformat_open_input frees the context on failure.
    if (c.accepted && !s.stop.load()) LOGW("rtmp publisher dropped: handshake failed (%d)", opened);
    return;
  }
  // The cache time is taken once the publisher has connected, not when the socket began to listen:
  // a change made while the server waits applies to the phone that comes next. It only governs the
  // probing that follows.
  const int cacheMs = s.cacheMs.load();
  if (cacheMs == 0) c.format->flags |= AVFMT_FLAG_NOBUFFER;
  c.format->max_analyze_duration = (cacheMs > 0 ? cacheMs : 500) * 1000LL;
  s.servedCacheMs.store(cacheMs);
  ReadPublisher(c);
  avformat_close_input(&c.format);
}

}  // namespace

int StartRtmpServer(char* text, int* port, int /*reserved*/, bool /*flag*/, bool usb) {
  if (!text || !port) return -1;
  Server& s = TheServer();
  {
    std::lock_guard<std::mutex> guard(s.runLock);
    if (s.running) return -1;
    s.running = true;
  }
  s.stop.store(false);
  if (ListenRefusedForTest()) {
    LOGE("rtmp server could not listen: refused by %s", kFailListenVariable);
    std::lock_guard<std::mutex> guard(s.runLock);
    s.running = false;
    return -1;
  }
  in_addr address{};
  if (usb)
    address.s_addr = htonl(INADDR_LOOPBACK);
  else
    address = LocalNetworkAddress();
  char host[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &address, host, sizeof(host));
  std::snprintf(text, 260, "%s", host);

  int result = 0;
  int listenPort = 0;
  int failures = 0;
  while (!s.stop.load()) {
    if (listenPort == 0) listenPort = FreePort(address);
    if (listenPort == 0) {
      result = -1;
      break;
    }
    Connection c;
    c.addr.sin_family = AF_INET;
    c.addr.sin_addr = address;
    c.addr.sin_port = htons(static_cast<uint16_t>(listenPort));
    c.portOut = port;
    ServeOnePublisher(c, host);
    s.ClearStream();
    if (!c.listening && !s.stop.load()) {
      // The socket never listened (the port was taken meanwhile): try another port.
      if (++failures >= kListenAttempts) {
        LOGE("rtmp server could not listen on %s", host);
        result = -1;
        break;
      }
      listenPort = 0;
      Sleep(20);
      continue;
    }
    failures = 0;
  }
  s.ClearStream();
  std::lock_guard<std::mutex> guard(s.runLock);
  s.running = false;
  return result;
}

void StopRtmpServer() { TheServer().stop.store(true); }

void StopCurrentStream() {
  Server& s = TheServer();
  s.dropSerial.store(s.streamSerial.load());
  s.ClearStream();
}

bool GetVideoFrameData(uint8_t* dst, int* width, int* height) {
  if (!dst || !width || !height) return false;
  Server& s = TheServer();
  std::lock_guard<std::mutex> guard(s.dataLock);
  if (s.frameTick == 0 || GetTickCount64() - s.frameTick > kFreshFrameMs) return false;
  std::memcpy(dst, s.frame.data(), static_cast<size_t>(FrameStride(s.frameWidth) * s.frameHeight));
  *width = s.frameWidth;
  *height = s.frameHeight;
  return true;
}

bool GetAudioFrameData(uint8_t** data, int samples, int* sampleFormat, uint64_t* channelLayout, int* sampleRate) {
  if (!data || !data[0] || samples < 1 || samples > kMaxAudioSamples || !sampleFormat || !channelLayout || !sampleRate)
    return false;
  Server& s = TheServer();
  std::lock_guard<std::mutex> guard(s.dataLock);
  if (!s.fifo || av_audio_fifo_size(s.fifo) < samples) return false;
  void* planes[1] = {data[0]};
  if (av_audio_fifo_read(s.fifo, planes, samples) != samples) return false;
  *sampleFormat = AV_SAMPLE_FMT_S16;
  *channelLayout = AV_CH_LAYOUT_STEREO;
  *sampleRate = s.audioRate;
  return true;
}

void SetCacheTime(int milliseconds) {
  TheServer().cacheMs.store(milliseconds < 0 ? 0 : (milliseconds > 10000 ? 10000 : milliseconds));
}

int GetCacheTime() { return TheServer().cacheMs.load(); }

int GetServedCacheTime() { return TheServer().servedCacheMs.load(); }
