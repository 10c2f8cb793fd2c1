// One recording file: an H.264 video stream (libx264) and, when asked, an AAC stream, muxed by
// libavformat into the container the file name's extension names (FLV when none does).
//
// Every packet the muxer writes goes to the file at once, and an MP4 is written in fragments of
// half a second, so a process that dies mid-way leaves a file readable up to about a second
// before. A write the file refuses (size limit, full disk) ends it: what reached the file stays,
// cut after its last whole packet, and an FLV's header gets the duration of what stayed.
//
// Threads: one thread at a time (Open on the starting thread, the rest on the writer thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

class CRecordingFile {
 public:
  struct Params {
    std::string path;   // UTF-8
    std::string title;  // UTF-8 metadata
    int width = 0;      // of the pictures handed in; the video is the nearest even size below
    int height = 0;
    int fps = 15;
    int videoBitRate = 0;
    int keyFrameInterval = 0;
    bool withAudio = false;
    int audioBitRate = 0;
  };
  static constexpr int kAudioRate = 44100;
  // Bytes of one row of the pictures handed in: 24-bit, padded to a multiple of 4.
  static constexpr size_t Stride(int width) { return (static_cast<size_t>(width) * 3 + 3) / 4 * 4; }

  CRecordingFile() = default;
  // Frees everything; a file that was opened and not finished is closed as it stands.
  ~CRecordingFile();
  CRecordingFile(const CRecordingFile&) = delete;
  CRecordingFile& operator=(const CRecordingFile&) = delete;

  // Creates the file and writes its header. False (file removed) on any failure.
  bool Open(const Params& params);
  // One video frame of 24-bit bottom-up rows at the padded stride, shown at frame `index`.
  bool WriteVideo(const uint8_t* bgrBottomUp, int64_t index);
  // Audio samples (planar float stereo) appended after those written so far; fewer than one
  // encoder frame stay buffered until more come or Finish.
  bool WriteAudio(const float* left, const float* right, int count);
  int64_t AudioSamplesWritten() const { return audioSamples_; }
  // Drains the encoders, writes the trailer and closes the file. False when the file refused a
  // write, now or before: it is closed as it stood after its last whole packet.
  bool Finish();

 private:
  bool OpenVideo(const Params& params);
  bool OpenAudio(const Params& params);
  bool EncodeAudioFrame(bool padToFull);
  bool Drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame);
  // Hands what the muxer wrote to the file; false (and failed_) when the file refuses it.
  bool Flush();
  // Closes a file that refused a write, keeping what it held after its last whole packet.
  void CloseFailed();
  void Close(bool removeFile);

  std::string path_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* videoStream_ = nullptr;
  AVStream* audioStream_ = nullptr;
  AVFrame* videoFrame_ = nullptr;
  AVFrame* audioFrame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int audioFill_ = 0;         // samples waiting in audioFrame_
  int64_t audioSamples_ = 0;  // samples handed to the encoder so far (its next pts)
  int64_t written_ = 0;       // bytes in the file after its last whole packet
  bool headerWritten_ = false;
  bool failed_ = false;
};
