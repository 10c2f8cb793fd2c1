// The publisher proper: FLV over RTMP with an H.264 encoder (a hardware one when it opens, else the
// software one) and the AAC encoder. Pictures and sound come in from the capturer's decode thread;
// the encoding thread encodes them in time order into a sorted packet queue; the sending thread
// opens the output and writes the packets.
//
// Threads: Start, Stop, SetUseHwEncoder and GetEncoderName on the owner's thread; AppendVideoData
// and AppendAudioData on the capturer's decode thread; the encoding and sending threads are the
// streamer's own. A blocked network call is abandoned through FFmpeg's interrupt callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
}

#include "src/CCyclicDataQueue.h"
#include "src/CLock.h"
#include "src/CSortedPacketQueue.h"
#include "src/CWorkerThread.h"

struct SwsContext;

namespace pushcast {

class CPureStreamer {
 public:
  enum State { kStopped = 0, kStarting = 1, kRunning = 2 };

  CPureStreamer();
  CPureStreamer(const CPureStreamer&) = delete;
  CPureStreamer& operator=(const CPureStreamer&) = delete;
  // Stops (joining both threads) and frees the queues and buffers.
  virtual ~CPureStreamer();

  // Does nothing unless stopped. The URL must be an rtmp:// or rtmps:// address.
  void Start(const char* url, int fps, int gopSize, int width, int height, const char* preset, int videoBitrate,
             int audioBitrate);
  // Requests the stop, abandons blocked network calls and joins both threads. When Stop returns
  // no thread of the streamer runs, the state is kStopped and the queues are empty.
  void Stop();
  // The end of a stream on request: the pictures already queued are encoded, the encoders emptied,
  // every packet sent and the trailer written (within a bounded wait), then as Stop.
  void Finish();
  // Whether the output is open and pictures and sound are taken.
  bool IsRunning() const { return m_state.load() == kRunning; }

  void SetUseHwEncoder(bool use) { m_useHwEncoder = use; }
  int GetState() const { return m_state.load(); }
  int GetErrorCode() const { return m_error.load(); }
  std::string GetEncoderName();

  // Decode thread. Ignored unless running.
  void AppendVideoData(const unsigned char* bgr, int width, int height, int stride, int64_t pts, int timeBaseNum,
                       int timeBaseDen);
  void AppendAudioData(const unsigned char** planes, int64_t pts, int nbSamples, int sampleFormat,
                       uint64_t channelLayout, int sampleRate, int timeBaseNum, int timeBaseDen);
  // Decode thread. Whether `pictures` more pictures would be taken now without pushing out one that
  // was taken before: false while not running or while the picture queue is full. The decode
  // thread is the only producer, so a true answer holds until it appends.
  bool HasRoomForPictures(int pictures);

  // Pictures handed to the video encoder and video packets the output took, since the last Start.
  uint64_t EncodedPictures() const { return m_encodedPictures.load(); }
  uint64_t SentVideoPackets() const { return m_sentVideoPackets.load(); }

  // The H.264 encoders tried before the software one, in order.
  static const char* const kHwCandidates[2];

 private:
  static DWORD ThreadSending(void* self);
  static DWORD ThreadEncoding(void* self);
  static int av_format_interrupt_cb(void* self);
  int InitOutputStream();
  bool AddStream(AVStream** stream, AVFormatContext* output, AVCodecContext** context, const AVCodec** codec,
                 AVCodecID codecId);
  std::string ProbeHwEncoder();
  int SendingProc();
  void EncodingProc();
  void FreeOutput();
  bool PushPacket(AVPacket* packet, bool isVideo);
  void EncodeVideo(AVFrame* frame, AVFrame* hwFrame);
  void EncodeAudio(AVFrame* frame);
  // Ends the encoder's input and queues the packets it still held.
  void Flush(AVCodecContext* encoder, AVStream* stream, AVRational from, bool isVideo);
  void ReceivePackets(AVCodecContext* encoder, AVStream* stream, AVRational from, bool isVideo);

  std::atomic<bool> m_stop{false};
  // Finishing: the encoding loop ends once nothing is left to encode, the sending loop once the
  // encoding loop has ended and nothing is left to send.
  std::atomic<bool> m_finish{false};
  std::atomic<bool> m_encodingOver{false};
  std::atomic<int> m_state{kStopped};
  std::atomic<int> m_error{0};
  std::atomic<bool> m_useHwEncoder{false};
  std::mutex m_nameMutex;
  std::string m_encoderName;  // under m_nameMutex

  // Configuration, written by Start before the threads run.
  char m_url[1024] = {0};
  char m_preset[32] = {0};
  int m_fps = 15;
  int m_gopSize = 45;
  int m_width = 640;
  int m_height = 480;
  int m_videoBitrate = 600000;
  int m_audioBitrate = 48000;

  // The output, made and freed by the sending thread; the encoding thread uses the encoders and
  // streams only while the state is kRunning, and the sending thread frees them after it ended.
  AVPixelFormat m_encoderPixelFormat = AV_PIX_FMT_YUV420P;
  AVFormatContext* m_output = nullptr;
  AVStream* m_videoStream = nullptr;
  AVStream* m_audioStream = nullptr;
  const AVCodec* m_videoCodec = nullptr;
  const AVCodec* m_audioCodec = nullptr;
  AVCodecContext* m_videoEncoder = nullptr;
  AVCodecContext* m_audioEncoder = nullptr;
  AVBufferRef* m_hwDevice = nullptr;  // a hardware encoder's device, when one is used

  // Pictures: the queue pointer and the block handed out by Peek are guarded by m_videoQueueMutex,
  // so that the decode thread never replaces the queue or overwrites a picture being converted.
  std::mutex m_videoQueueMutex;
  std::unique_ptr<CCyclicDataQueue> m_videoQueue;
  std::atomic<int> m_videoTbNum{0};
  std::atomic<int> m_videoTbDen{0};
  SwsContext* m_toEncoder = nullptr;  // encoding thread only

  // The encoding thread's end, awaited by the sending thread before it frees the encoders.
  CEndLatch m_encodeEnd;
  // Work for a thread that found none: a picture or sound queued (encoding thread), a packet
  // queued or the encoding loop over (sending thread), and a stop or finish (both).
  CWakeup m_encodeWake;
  CWakeup m_sendWake;

  // Sound, under m_audioLock. The output format is copied here when the output opens, so that the
  // decode thread never reads an encoder the sending thread may be freeing.
  CLock m_audioLock;
  AVSampleFormat m_outSampleFormat = AV_SAMPLE_FMT_NONE;
  int m_outSampleRate = 0;
  AVChannelLayout m_outLayout{};
  AVSampleFormat m_fifoFormat = AV_SAMPLE_FMT_NONE;
  int m_fifoChannels = 0;
  AVAudioFifo* m_audioFifo = nullptr;
  std::unique_ptr<uint8_t[]> m_resampleBuffers[2];
  int64_t m_audioStartTime = INT64_MIN;
  int m_audioTbNum = 0;
  int m_audioTbDen = 0;
  int m_audioSampleRate = 0;

  CSortedPacketQueue m_packets;
  CWorkerThread m_encodingThread;
  CWorkerThread m_sendingThread;
  std::atomic<uint64_t> m_lastSendTime{0};
  std::atomic<uint64_t> m_encodedPictures{0};
  std::atomic<uint64_t> m_sentVideoPackets{0};
};

// True for an address the publisher may open: rtmp:// or rtmps:// with a host.
bool IsPublishUrl(const char* url);

}  // namespace pushcast
