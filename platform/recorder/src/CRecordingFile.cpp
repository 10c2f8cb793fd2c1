#include "CRecordingFile.h"

#include <algorithm>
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
  if (avformat_write_header(format_, nullptr) < 0) {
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
    if (av_interleaved_write_frame(format_, packet_) < 0) {
      LOGE("cannot write to the recording file");
      return false;
    }
  }
}

bool CRecordingFile::Finish() {
  if (!headerWritten_) return false;
  bool ok = !failed_;
  if (audio_ && audioFill_ > 0) ok = EncodeAudioFrame(true) && ok;
  if (!failed_) {
    ok = Drain(video_, videoStream_, nullptr) && ok;
    if (audio_) ok = Drain(audio_, audioStream_, nullptr) && ok;
  }
  ok = av_write_trailer(format_) == 0 && ok;
  Close(false);
  return ok;
}

void CRecordingFile::Close(bool removeFile) {
  if (format_ && format_->pb) avio_closep(&format_->pb);
  if (removeFile && !path_.empty()) std::remove(path_.c_str());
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
