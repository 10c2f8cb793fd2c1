#include "CRecordingFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "log.h"

namespace {

constexpr int kDefaultVideoBitRate = 1500000;
constexpr int kDefaultAudioBitRate = 128000;
// An MP4 is written in fragments of this length (microseconds) and reads up to its last whole one;
// with the packets the muxer holds back to interleave, that is within about a second of its end.
constexpr char kFragmentMicroseconds[] = "500000";

// FLV: a 9-byte file header, then tags, each an 11-byte tag header (type, 24-bit data size, 24-bit
// time stamp in ms and its high byte), its data, and a 32-bit size of the tag just ended.
constexpr int kFlvFileHeader = 9;
constexpr int kFlvTagHeader = 11;
constexpr uint8_t kFlvAudioTag = 8;
constexpr uint8_t kFlvVideoTag = 9;
constexpr uint8_t kFlvScriptTag = 18;
// Tags looked at from the end for the last picture and sound; the muxer interleaves them closely.
constexpr int kFlvTagsFromTheEnd = 256;

uint32_t BigEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
  return value;
}

bool ReadAt(int fd, void* out, size_t size, int64_t offset) {
  return offset >= 0 && pread(fd, out, size, offset) == static_cast<ssize_t>(size);
}

// The end, in ms, of the last picture and sound among the tags that end at `size`: a tag's time
// stamp plus one frame of its stream. -1 when no such tag is found.
double FlvEndMs(int fd, int64_t size, double videoFrameMs, double audioFrameMs, bool withAudio) {
  double end = -1;
  bool sawVideo = false, sawAudio = !withAudio;
  int64_t tagEnd = size;
  for (int i = 0; i < kFlvTagsFromTheEnd && !(sawVideo && sawAudio); ++i) {
    uint8_t sizeBytes[4];
    if (!ReadAt(fd, sizeBytes, sizeof sizeBytes, tagEnd - 4)) break;
    const int64_t tagSize = BigEndian(sizeBytes, 4);
    const int64_t tagStart = tagEnd - 4 - tagSize;
    uint8_t header[kFlvTagHeader];
    if (tagSize < kFlvTagHeader || tagStart < kFlvFileHeader + 4 || !ReadAt(fd, header, sizeof header, tagStart) ||
        BigEndian(header + 1, 3) + kFlvTagHeader != tagSize)
      break;
    const double stamp = static_cast<double>(BigEndian(header + 4, 3) | uint32_t{header[7]} << 24);
    const uint8_t type = header[0] & 0x1F;
    if (type == kFlvVideoTag && !sawVideo) {
      end = std::max(end, stamp + videoFrameMs);
      sawVideo = true;
    } else if (type == kFlvAudioTag && !sawAudio) {
      end = std::max(end, stamp + audioFrameMs);
      sawAudio = true;
    }
    tagEnd = tagStart;
  }
  return end;
}

// Writes `value` over the AMF number of `key` in the FLV's metadata tag (the first tag).
bool SetFlvMetadataNumber(int fd, const char* key, double value) {
  uint8_t header[kFlvTagHeader];
  if (!ReadAt(fd, header, sizeof header, kFlvFileHeader + 4) || header[0] != kFlvScriptTag) return false;
  const int64_t dataStart = kFlvFileHeader + 4 + kFlvTagHeader;
  std::string data(std::min<uint32_t>(BigEndian(header + 1, 3), 4096), '\0');
  if (!ReadAt(fd, data.data(), data.size(), dataStart)) return false;
  // The key as an AMF string (16-bit length, the text) followed by the number's type byte 0.
  std::string pattern(2, '\0');
  pattern[1] = static_cast<char>(std::strlen(key));
  pattern += key;
  pattern += '\0';
  const size_t at = data.find(pattern);
  if (at == std::string::npos || at + pattern.size() + 8 > data.size()) return false;
  uint64_t bits = std::bit_cast<uint64_t>(value);
  uint8_t bytes[8];
  for (int i = 7; i >= 0; --i, bits >>= 8) bytes[i] = static_cast<uint8_t>(bits);
  return pwrite(fd, bytes, sizeof bytes, dataStart + static_cast<int64_t>(at + pattern.size())) ==
         static_cast<ssize_t>(sizeof bytes);
}

}  // namespace

CRecordingFile::~CRecordingFile() { Close(false); }

bool CRecordingFile::Open(const Params& params) {
  path_ = params.path;
  width_ = params.width;
  height_ = params.height;
  // A recorder records many files: each starts its sound at 0 and with nothing of the last one's.
  audioFill_ = 0;
  audioSamples_ = 0;
  failed_ = false;
  avformat_alloc_output_context2(&format_, nullptr, nullptr, params.path.c_str());
  if (!format_) avformat_alloc_output_context2(&format_, nullptr, "flv", params.path.c_str());
  if (!format_) return false;
  if (!params.title.empty()) av_dict_set(&format_->metadata, "title", params.title.c_str(), 0);
  packet_ = av_packet_alloc();
  if (!packet_ || !OpenVideo(params) || (params.withAudio && !OpenAudio(params))) {
    Close(false);
    return false;
  }
  if (avio_open(&format_->pb, params.path.c_str(), AVIO_FLAG_WRITE) < 0) {
    LOGW("cannot create the recording file");
    Close(false);
    return false;
  }
  AVDictionary* muxing = nullptr;
  // Only a muxer with options of its own has them first in its private data.
  if (format_->oformat->priv_class && format_->priv_data &&
      av_opt_find(format_->priv_data, "frag_duration", nullptr, 0, 0)) {
    // A moov without samples up front, then self-contained fragments: readable however it ends.
    av_dict_set(&muxing, "movflags", "+empty_moov+default_base_moof", 0);
    av_dict_set(&muxing, "frag_duration", kFragmentMicroseconds, 0);
  }
  const int header = avformat_write_header(format_, &muxing);
  av_dict_free(&muxing);
  if (header < 0 || !Flush()) {
    LOGE("cannot write the recording's header");
    Close(true);
    return false;
  }
  headerWritten_ = true;
  return true;
}

bool CRecordingFile::OpenVideo(const Params& params) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) codec = avcodec_find_encoder(AV_CODEC_ID_H264);
  if (!codec) {
    LOGE("no H.264 encoder");
    return false;
  }
  video_ = avcodec_alloc_context3(codec);
  if (!video_) return false;
  // 4:2:0 needs even sides; the picture is scaled onto them.
  video_->width = params.width & ~1;
  video_->height = params.height & ~1;
  video_->pix_fmt = AV_PIX_FMT_YUV420P;
  video_->time_base = AVRational{1, params.fps};
  video_->framerate = AVRational{params.fps, 1};
  video_->bit_rate = params.videoBitRate > 0 ? params.videoBitRate : kDefaultVideoBitRate;
  video_->gop_size = params.keyFrameInterval > 0 ? params.keyFrameInterval : 2 * params.fps;
  video_->max_b_frames = 0;
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  // A live recording: no look-ahead, so every frame leaves the encoder at once and Stop is quick.
  av_dict_set(&options, "preset", "veryfast", 0);
  av_dict_set(&options, "tune", "zerolatency", 0);
  av_dict_set(&options, "x264-params", "log=0", 0);  // errors only: no statistics on every stop
  const int opened = avcodec_open2(video_, codec, &options);
  av_dict_free(&options);
  if (opened < 0) {
    LOGE("cannot open the H.264 encoder");
    return false;
  }
  videoStream_ = avformat_new_stream(format_, nullptr);
  if (!videoStream_ || avcodec_parameters_from_context(videoStream_->codecpar, video_) < 0) return false;
  videoStream_->time_base = video_->time_base;
  videoStream_->avg_frame_rate = video_->framerate;
  videoStream_->r_frame_rate = video_->framerate;

  videoFrame_ = av_frame_alloc();
  if (!videoFrame_) return false;
  videoFrame_->format = video_->pix_fmt;
  videoFrame_->width = video_->width;
  videoFrame_->height = video_->height;
  if (av_frame_get_buffer(videoFrame_, 0) < 0) return false;
  scaler_ = sws_getContext(params.width, params.height, AV_PIX_FMT_BGR24, video_->width, video_->height,
                           AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
  return scaler_ != nullptr;
}

bool CRecordingFile::OpenAudio(const Params& params) {
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!codec) {
    LOGE("no AAC encoder");
    return false;
  }
  audio_ = avcodec_alloc_context3(codec);
  if (!audio_) return false;
  audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio_->sample_rate = kAudioRate;
  av_channel_layout_default(&audio_->ch_layout, 2);
  audio_->bit_rate = params.audioBitRate > 0 ? params.audioBitRate : kDefaultAudioBitRate;
  audio_->time_base = AVRational{1, kAudioRate};
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(audio_, codec, nullptr) < 0) {
    LOGE("cannot open the AAC encoder");
    return false;
  }
  audioStream_ = avformat_new_stream(format_, nullptr);
  if (!audioStream_ || avcodec_parameters_from_context(audioStream_->codecpar, audio_) < 0) return false;
  audioStream_->time_base = audio_->time_base;
  audioFrame_ = av_frame_alloc();
  if (!audioFrame_) return false;
  audioFrame_->format = audio_->sample_fmt;
  audioFrame_->sample_rate = kAudioRate;
  audioFrame_->nb_samples = audio_->frame_size > 0 ? audio_->frame_size : 1024;
  if (av_channel_layout_copy(&audioFrame_->ch_layout, &audio_->ch_layout) < 0) return false;
  return av_frame_get_buffer(audioFrame_, 0) >= 0;
}

bool CRecordingFile::WriteVideo(const uint8_t* bgrBottomUp, int64_t index) {
  if (!headerWritten_ || failed_ || !video_) return false;
  if (av_frame_make_writable(videoFrame_) < 0) return false;
  // Bottom-up rows: start at the last row in memory (the top of the picture) and step backwards.
  const int stride = static_cast<int>(Stride(width_));
  const uint8_t* top[1] = {bgrBottomUp + static_cast<size_t>(stride) * static_cast<size_t>(height_ - 1)};
  const int strides[1] = {-stride};
  sws_scale(scaler_, top, strides, 0, height_, videoFrame_->data, videoFrame_->linesize);
  videoFrame_->pts = index;
  if (!Drain(video_, videoStream_, videoFrame_)) failed_ = true;
  return !failed_;
}

bool CRecordingFile::WriteAudio(const float* left, const float* right, int count) {
  if (!headerWritten_ || failed_ || !audio_) return false;
  while (count > 0) {
    if (av_frame_make_writable(audioFrame_) < 0) return false;
    const int take = std::min(count, audioFrame_->nb_samples - audioFill_);
    std::memcpy(reinterpret_cast<float*>(audioFrame_->data[0]) + audioFill_, left, sizeof(float) * take);
    std::memcpy(reinterpret_cast<float*>(audioFrame_->data[1]) + audioFill_, right, sizeof(float) * take);
    audioFill_ += take;
    left += take;
    right += take;
    count -= take;
    if (audioFill_ == audioFrame_->nb_samples && !EncodeAudioFrame(false)) return false;
  }
  return true;
}

bool CRecordingFile::EncodeAudioFrame(bool padToFull) {
  if (padToFull && audioFill_ < audioFrame_->nb_samples) {
    const int rest = audioFrame_->nb_samples - audioFill_;
    std::memset(reinterpret_cast<float*>(audioFrame_->data[0]) + audioFill_, 0, sizeof(float) * rest);
    std::memset(reinterpret_cast<float*>(audioFrame_->data[1]) + audioFill_, 0, sizeof(float) * rest);
  }
  audioFrame_->pts = audioSamples_;
  audioSamples_ += audioFrame_->nb_samples;
  audioFill_ = 0;
  if (!Drain(audio_, audioStream_, audioFrame_)) failed_ = true;
  return !failed_;
}

bool CRecordingFile::Drain(AVCodecContext* codec, AVStream* stream, AVFrame* frame) {
  if (avcodec_send_frame(codec, frame) < 0) return false;
  for (;;) {
    const int got = avcodec_receive_packet(codec, packet_);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return true;
    if (got < 0) return false;
    av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
    packet_->stream_index = stream->index;
    if (av_interleaved_write_frame(format_, packet_) < 0 || !Flush()) return false;
  }
}

bool CRecordingFile::Flush() {
  avio_flush(format_->pb);
  if (format_->pb->error < 0) {
    if (!failed_) {
      char reason[AV_ERROR_MAX_STRING_SIZE] = {};
      av_strerror(format_->pb->error, reason, sizeof reason);
      LOGE("the recording file refused a write (%s): it ends after %lld bytes", reason,
           static_cast<long long>(written_));
    }
    failed_ = true;
    return false;
  }
  written_ = avio_tell(format_->pb);
  return true;
}

bool CRecordingFile::Finish() {
  if (!headerWritten_) return false;
  if (!failed_ && audio_ && audioFill_ > 0) EncodeAudioFrame(true);
  if (!failed_) Drain(video_, videoStream_, nullptr);
  if (!failed_ && audio_) Drain(audio_, audioStream_, nullptr);
  if (!failed_ && (av_write_trailer(format_) < 0 || !Flush())) failed_ = true;
  if (!failed_) {
    Close(false);
    return true;
  }
  CloseFailed();
  return false;
}

void CRecordingFile::CloseFailed() {
  const bool flv = std::strcmp(format_->oformat->name, "flv") == 0;
  const double videoFrameMs = 1000.0 * av_q2d(video_->time_base);
  const double audioFrameMs = audio_ ? 1000.0 * audioFrame_->nb_samples / kAudioRate : 0.0;
  const bool withAudio = audio_ != nullptr;
  // The muxer's buffer holds what the file refused: it goes with the context.
  Close(false);
  const int fd = open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  // Only a file of ours is cut; a device or pipe named as the file is left as it is.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > written_) {
    // A part of the packet that did not fit goes, so the file ends on a whole packet.
    if (ftruncate(fd, written_) != 0) LOGW("cannot cut the recording file after its last whole packet");
  }
  if (flv && S_ISREG(info.st_mode)) {
    const double endMs = FlvEndMs(fd, written_, videoFrameMs, audioFrameMs, withAudio);
    if (endMs < 0 || !SetFlvMetadataNumber(fd, "duration", endMs / 1000.0) ||
        !SetFlvMetadataNumber(fd, "filesize", static_cast<double>(written_)))
      LOGW("cannot write the ended recording's duration");
  }
  close(fd);
}

void CRecordingFile::Close(bool removeFile) {
  if (format_ && format_->pb) avio_closep(&format_->pb);
  // Only a file this recording made: never a device or pipe that was named as the file.
  struct stat info {};
  if (removeFile && !path_.empty() && lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    std::remove(path_.c_str());
  headerWritten_ = false;
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_frame_free(&videoFrame_);
  av_frame_free(&audioFrame_);
  av_packet_free(&packet_);
  avcodec_free_context(&video_);
  avcodec_free_context(&audio_);
  avformat_free_context(format_);
  format_ = nullptr;
  videoStream_ = nullptr;
  audioStream_ = nullptr;
}
