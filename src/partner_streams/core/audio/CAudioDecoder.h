// Plays one local audio file through one channel of the shared PCM player: a demux thread reads
// packets of the best audio stream into a 4-packet queue, a decode thread decodes them and pushes
// the samples into the player channel, which resamples and mixes. A file plays once; at its end the
// decoder stops by itself and keeps its channel until Stop or the next Open.
//
// Threads: Open, Stop, Pause, Resume, Seek, SetVolume and the getters on the caller's thread (the
// engine's user-interface thread, through the music and sound-effect manager); the getters may be
// read from any thread. Diagnostics go to the debugger output.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "utils/CCriticalSectionLock.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVCodec;
struct AVStream;
struct AVFrame;
class CPacketQueue;

class CAudioDecoder {
 public:
  enum State : int32_t { kPlaying = 1, kStopped = 2, kPaused = 3 };

  CAudioDecoder() = default;
  // Stops the decoder (see Stop).
  virtual ~CAudioDecoder();
  CAudioDecoder(const CAudioDecoder&) = delete;
  CAudioDecoder& operator=(const CAudioDecoder&) = delete;

  // Stops what plays, takes a player channel, opens the file and starts both threads. False when no
  // channel is free or the file cannot be played; then no thread runs and no channel is held.
  bool Open(const char* utf8Path);
  // Ends and joins both threads, drops the queued packets and gives the channel back. When it
  // returns, no decoder thread is running and none will follow.
  void Stop();
  void Pause();
  void Resume();
  // Microseconds from the start of the file; performed by the demux thread.
  void Seek(int64_t targetUs);
  // 0..128; applied to the channel while one is held.
  void SetVolume(int volume);
  // Microseconds; 0 when nothing is open.
  int64_t GetDuration();
  // Milliseconds of the last decoded frame; at the end of the file, the duration in milliseconds.
  int64_t GetPosition();
  int32_t GetState() const { return m_state.load(); }

 private:
  bool OpenInput();
  void CloseInput();
  void ReleaseQueuedPackets();  // caller holds m_lock
  void DemuxThread();
  void DecodeThread();
  bool ReadOnePacket();
  bool ChannelHasSpace() const;

  std::thread m_demuxThread;
  std::atomic<bool> m_demuxStop{false};
  std::thread m_decodeThread;
  std::atomic<bool> m_decodeStop{false};
  std::string m_path;
  std::atomic<int64_t> m_duration{0};
  std::atomic<int64_t> m_position{0};
  std::atomic<int64_t> m_seekTarget{0};
  std::atomic<int32_t> m_channel{-1};
  std::atomic<int32_t> m_volume{0};
  std::atomic<bool> m_paused{false};
  std::atomic<bool> m_seekRequested{false};
  std::atomic<int32_t> m_state{kStopped};

  // The open input. Made on the caller's thread before the threads start; used by both threads;
  // closed by the demux thread at its end, under m_lock, once the decode thread no longer needs it.
  AVFormatContext* m_formatContext = nullptr;
  AVCodecContext* m_decoderContext = nullptr;
  const AVCodec* m_decoder = nullptr;
  AVStream* m_stream = nullptr;
  AVFrame* m_frame = nullptr;
  int m_streamIndex = -1;
  std::atomic<int32_t> m_errorCount{0};
  // Set by the demux thread when it has read to the end: the decode thread then ends once the queue
  // is empty, even when a last decoded frame reset the error count after the demux thread left.
  std::atomic<bool> m_inputEnded{false};

  // Guards the queue pointer and the queued packets' data, and is held by the decode thread while
  // it decodes a packet, so a seek or the end of input never releases a packet that is in use.
  CPacketQueue* m_packetQueue = nullptr;
  CCriticalSectionLock m_lock;
};
