#include "recorder/Recorder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CMixFeed.h"
#include "CRecordingFile.h"
#include "log.h"
#include "win32/base.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAudioBlock = 1024;
// Sound may lag the pictures by this much before silence fills in for a mix that does not come
// (no audio device, or a player that is not running).
constexpr int64_t kAudioSlackSamples = CRecordingFile::kAudioRate / 2;

}  // namespace

struct Recorder::Impl {
  std::unique_ptr<IRecorderFrameSource> source;
  std::function<void(uint32_t)> onWriteFailure;

  std::mutex controlLock;  // Start and Stop
  bool running = false;
  uint32_t recordings = 0;  // Starts that succeeded; the writer reads the running one's number
  // Set by the writer when the file refused a write and the recording ended by itself; its threads
  // are joined by the next Stop or Start.
  std::atomic<bool> ended{false};
  std::atomic<int64_t> framesWritten{0};  // of the running recording, handed to the file

  CRecordingFile file;
  int width = 0;
  int height = 0;
  int fps = 0;
  bool withAudio = false;
  size_t frameBytes = 0;

  // The newest picture the reader took from the source.
  std::mutex pictureLock;
  std::vector<uint8_t> picture;

  // The recording spans from Start to Stop by the clock, however late the writer is: Start sets
  // the beginning before the threads run, Stop the end before it sets stopWriter.
  Clock::time_point startedAt;
  Clock::time_point stoppedAt;
  std::atomic<bool> stopReader{false};
  std::atomic<bool> stopWriter{false};
  std::mutex wakeLock;
  std::condition_variable wake;
  bool havePicture = false;  // under wakeLock: the reader took its first picture
  std::thread reader;
  std::thread writer;

  void ReadLoop();
  void WriteLoop();
  bool WriteAudioUpTo(int64_t target, bool final);
  void Sleep(std::chrono::milliseconds interval, const std::atomic<bool>& stop);
  void StopLocked();
};

void Recorder::Impl::Sleep(std::chrono::milliseconds interval, const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> guard(wakeLock);
  wake.wait_for(guard, interval, [&] { return stop.load(); });
}

void Recorder::Impl::ReadLoop() {
  std::vector<uint8_t> frame(frameBytes, 0);
  // Twice per recorded frame, so each frame shows a picture at most half a frame old.
  const auto interval = std::chrono::milliseconds(std::max(1, 500 / fps));
  bool first = true;
  while (!stopReader.load()) {
    // May wait on the source's producer; the writer goes on meanwhile.
    source->Read(frame.data(), width, height);
    {
      std::lock_guard<std::mutex> guard(pictureLock);
      picture.swap(frame);
    }
    if (first) {
      first = false;
      {
        std::lock_guard<std::mutex> guard(wakeLock);
        havePicture = true;
      }
      wake.notify_all();
    }
    frame = picture;  // the reader writes the next picture into a copy; Read leaves it as it is on failure
    Sleep(interval, stopReader);
  }
}

bool Recorder::Impl::WriteAudioUpTo(int64_t target, bool final) {
  std::vector<float> left(kAudioBlock), right(kAudioBlock);
  float* planes[2] = {left.data(), right.data()};
  CMixFeed& feed = CMixFeed::Instance();
  for (;;) {
    const int64_t written = file.AudioSamplesWritten();
    const int64_t want = std::min<int64_t>(kAudioBlock, target - written);
    if (want <= 0) break;
    const int got = feed.Take(planes, static_cast<int>(want));
    if (got > 0) {
      if (!file.WriteAudio(left.data(), right.data(), got)) return false;
      continue;
    }
    // No mix queued: fill the gap with silence once it exceeds the slack, or whole at the end.
    const int64_t gap = target - written;
    if (!final && gap <= kAudioSlackSamples) break;
    const int64_t silent = std::min<int64_t>(kAudioBlock, final ? gap : gap - kAudioSlackSamples);
    if (silent <= 0) break;
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    if (!file.WriteAudio(left.data(), right.data(), static_cast<int>(silent))) return false;
  }
  return true;
}

void Recorder::Impl::WriteLoop() {
  std::vector<uint8_t> frame(frameBytes, 0);
  {
    // Frames are due from Start on; a writer that runs before the reader waits for its first
    // picture rather than record empty ones.
    std::unique_lock<std::mutex> guard(wakeLock);
    wake.wait(guard, [&] { return havePicture || stopWriter.load(); });
  }
  int64_t written = 0;
  bool failed = false;  // the file refused a write: the recording ends here
  while (!failed) {
    const bool last = stopWriter.load();
    // A writer that fell behind catches up to the stop, not past it.
    const Clock::time_point now = last ? std::min(Clock::now(), stoppedAt) : Clock::now();
    const int64_t elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - startedAt).count();
    // Frames due so far, the one at time 0 included: the file's length follows the clock even when
    // a frame took long to encode.
    const int64_t due = elapsedMs * fps / 1000 + 1;
    if (written < due) {
      {
        std::lock_guard<std::mutex> guard(pictureLock);
        std::memcpy(frame.data(), picture.data(), frameBytes);
      }
      // Sound follows each frame, so a writer catching up hands the muxer both streams together
      // and the muxer holds nothing back to interleave them.
      while (written < due && !failed) {
        failed = !file.WriteVideo(frame.data(), written) ||
                 (withAudio && !WriteAudioUpTo((written + 1) * CRecordingFile::kAudioRate / fps, false));
        if (!failed) framesWritten.store(++written);
      }
    }
    if (withAudio && !failed && last) failed = !WriteAudioUpTo(written * CRecordingFile::kAudioRate / fps, true);
    if (last) break;
    const int64_t nextMs = written * 1000 / fps;
    Sleep(std::chrono::milliseconds(std::max<int64_t>(1, nextMs - elapsedMs)), stopWriter);
  }
  if (withAudio) CMixFeed::Instance().Detach();
  if (!file.Finish()) LOGW("the recording did not end cleanly");
  if (!failed) return;
  // Ended by the file, not by Stop: the reader goes too, and the owner hears of it.
  ended.store(true);
  stopReader.store(true);
  { std::lock_guard<std::mutex> guard(wakeLock); }
  wake.notify_all();
  if (onWriteFailure) onWriteFailure(recordings);
}

void Recorder::Impl::StopLocked() {
  if (!running) return;
  stoppedAt = Clock::now();
  stopWriter.store(true);
  { std::lock_guard<std::mutex> guard(wakeLock); }
  wake.notify_all();
  writer.join();  // the file is complete from here on
  stopReader.store(true);
  { std::lock_guard<std::mutex> guard(wakeLock); }
  wake.notify_all();
  reader.join();
  source->Close();
  running = false;
  ended.store(false);
}

Recorder::Recorder(std::unique_ptr<IRecorderFrameSource> pictures, std::function<void(uint32_t)> onWriteFailure)
    : impl_(std::make_unique<Impl>()) {
  impl_->source = std::move(pictures);
  impl_->onWriteFailure = std::move(onWriteFailure);
}

Recorder::~Recorder() { Stop(); }

bool Recorder::Start(const wchar_t* title, int width, int height, int fps, int videoBitRate, int keyFrameInterval,
                     const wchar_t* audioDevice, int audioBitRate, const wchar_t* filePath) {
  Impl& d = *impl_;
  std::lock_guard<std::mutex> guard(d.controlLock);
  if (d.running && !d.ended.load()) return false;
  d.StopLocked();  // a recording that its file ended
  if (!d.source || !filePath || !*filePath || width < 2 || height < 2 || fps < 1 || fps > 120) return false;
  CRecordingFile::Params params;
  params.path = WideToUtf8(filePath);
  params.title = title ? WideToUtf8(title) : std::string();
  params.width = width;
  params.height = height;
  params.fps = fps;
  params.videoBitRate = videoBitRate;
  params.keyFrameInterval = keyFrameInterval;
  params.withAudio = audioDevice && *audioDevice;
  params.audioBitRate = audioBitRate;

  if (params.withAudio && !CMixFeed::Instance().Attach()) return false;
  if (!d.source->Open(width, height)) {
    if (params.withAudio) CMixFeed::Instance().Detach();
    return false;
  }
  if (!d.file.Open(params)) {
    if (params.withAudio) CMixFeed::Instance().Detach();
    d.source->Close();
    return false;
  }
  d.width = width;
  d.height = height;
  d.fps = fps;
  d.withAudio = params.withAudio;
  d.frameBytes = CRecordingFile::Stride(width) * static_cast<size_t>(height);
  d.picture.assign(d.frameBytes, 0);
  d.havePicture = false;
  d.startedAt = Clock::now();
  d.stopReader.store(false);
  d.stopWriter.store(false);
  d.framesWritten.store(0);
  ++d.recordings;  // before the writer runs, and after the last recording's writer was joined
  d.reader = std::thread(&Impl::ReadLoop, &d);
  d.writer = std::thread(&Impl::WriteLoop, &d);
  d.running = true;
  return true;
}

void Recorder::Stop() {
  std::lock_guard<std::mutex> guard(impl_->controlLock);
  impl_->StopLocked();
}

double Recorder::RecordedSeconds() const {
  std::lock_guard<std::mutex> guard(impl_->controlLock);
  return impl_->running ? static_cast<double>(impl_->framesWritten.load()) / impl_->fps : 0.0;
}

bool Recorder::IsRecording() const {
  std::lock_guard<std::mutex> guard(impl_->controlLock);
  return impl_->running && !impl_->ended.load();
}
