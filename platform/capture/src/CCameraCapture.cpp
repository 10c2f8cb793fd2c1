#include "CCameraCapture.h"

#include <chrono>
#include <cstdlib>
#include <vector>

#include "dshow/CVideoCaptureClient.h"
#include "log.h"

namespace {
constexpr DWORD kSampleWaitMs = 50;
}  // namespace

CCameraCapture::CCameraCapture(std::wstring name, bool synthetic, int width, int height, int fps)
    : CCaptureBase(std::move(name)),
      synthetic_(synthetic),
      askedWidth_(width > 0 ? width : 640),
      askedHeight_(height > 0 ? height : 480) {
  fps_ = fps > 0 ? fps : 15;
}

CCameraCapture::~CCameraCapture() { Close(); }

int CCameraCapture::Open() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (opened_) return 0;
  if (worker_.joinable()) return openResult_;
  openResult_ = -1;
  worker_ = std::thread(&CCameraCapture::Worker, this);
  changed_.wait(lock, [this] { return openResult_ != -1; });
  const int result = openResult_;
  if (result != 0) {
    lock.unlock();
    worker_.join();  // the worker has released the device and ended
  }
  return result;
}

bool CCameraCapture::IsOpened() {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_;
}

bool CCameraCapture::Start() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!opened_) return false;
  command_ = Command::Run;
  commandDone_ = false;
  changed_.notify_all();
  changed_.wait(lock, [this] { return commandDone_; });
  return capturing_.load();
}

void CCameraCapture::Stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!opened_) return;
  command_ = Command::Pause;
  commandDone_ = false;
  changed_.notify_all();
  changed_.wait(lock, [this] { return commandDone_; });
}

void CCameraCapture::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!worker_.joinable()) return;
    command_ = Command::Quit;
    changed_.notify_all();
  }
  worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  opened_ = false;
  capturing_ = false;
  commandDone_ = true;
  DropPicture();
}

void CCameraCapture::Worker() {
  // The client is driven by this thread only, from open to release.
  CVideoCaptureClient client;
  const int result = synthetic_ ? 0 : OpenDevice(&client);
  std::unique_lock<std::mutex> lock(mutex_);
  openResult_ = result;
  opened_ = result == 0;
  changed_.notify_all();
  if (result != 0) {
    lock.unlock();
    client.Close();
    return;
  }
  while (true) {
    changed_.wait(lock, [this] { return command_ != Command::None; });
    const Command command = command_;
    command_ = Command::None;
    if (command == Command::Quit) break;
    if (command == Command::Pause) {
      capturing_ = false;
      commandDone_ = true;
      changed_.notify_all();
      continue;
    }
    lock.unlock();
    if (synthetic_)
      RunSynthetic();
    else
      RunDevice(&client);
    lock.lock();
    if (!commandDone_) {  // the run ended before it started (device failure)
      commandDone_ = true;
      changed_.notify_all();
    }
  }
  capturing_ = false;
  lock.unlock();
  client.Close();
}

int CCameraCapture::OpenDevice(CVideoCaptureClient* client) {
  if (FAILED(client->Open(name_))) return 3;
  std::vector<VideoCaptureFormat> formats;
  if (FAILED(client->GetFormats(&formats))) return 4;
  const VideoCaptureFormat* best = nullptr;
  int64_t bestDistance = 0;
  for (const VideoCaptureFormat& f : formats) {
    if (f.bitCount != 24 || f.width < 1 || f.height < 1) continue;  // the devices offer bottom-up RGB24
    const int64_t distance = std::llabs(int64_t(f.width) - askedWidth_) + std::llabs(int64_t(f.height) - askedHeight_);
    if (!best || distance < bestDistance) best = &f, bestDistance = distance;
  }
  if (!best) return 5;
  if (FAILED(client->SetFormat(best->index)) || FAILED(client->Connect())) return 6;
  deviceWidth_ = best->width;
  deviceHeight_ = best->height;
  return 0;
}

void CCameraCapture::RunSynthetic() {
  const int width = askedWidth_, height = askedHeight_;
  const auto interval = std::chrono::milliseconds(1000 / fps_.load());
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
  for (uint32_t n = 0;; ++n) {
    // Moving diagonal bands with a bright bar that walks down the picture, so every frame differs.
    for (int y = 0; y < height; ++y) {
      uint8_t* p = picture.data() + static_cast<size_t>(y) * width * 4;
      const bool bar = static_cast<uint32_t>(y) % 64 == n % 64;
      for (int x = 0; x < width; ++x, p += 4) {
        p[0] = static_cast<uint8_t>(x + n * 4);
        p[1] = static_cast<uint8_t>(y + n * 2);
        p[2] = bar ? 255 : static_cast<uint8_t>((x + y) / 2);
        p[3] = 255;
      }
    }
    StorePicture(picture.data(), width, height, width * 4);
    std::unique_lock<std::mutex> lock(mutex_);
    if (n == 0) {
      capturing_ = true;
      commandDone_ = true;
      changed_.notify_all();
    }
    if (changed_.wait_for(lock, interval, [this] { return command_ != Command::None; })) return;
  }
}

void CCameraCapture::RunDevice(CVideoCaptureClient* client) {
  if (FAILED(client->Run())) {
    LOGW("camera %s does not run", WideToUtf8(name_).c_str());
    return;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    capturing_ = true;
    commandDone_ = true;
    changed_.notify_all();
  }
  const int width = deviceWidth_, height = deviceHeight_;
  const size_t stride = ((24 * static_cast<size_t>(width) + 31) & ~size_t(31)) / 8;
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 4);
  VideoCaptureSample sample;
  while (true) {
    if (client->TakeSample(&sample, kSampleWaitMs) && sample.data.size() >= stride * height) {
      // Bottom-up RGB24 rows become top-first BGRA.
      for (int y = 0; y < height; ++y) {
        const uint8_t* s = sample.data.data() + static_cast<size_t>(height - 1 - y) * stride;
        uint8_t* d = picture.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, s += 3, d += 4) d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
      }
      StorePicture(picture.data(), width, height, width * 4);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (command_ != Command::None) break;
  }
  client->Stop();
  client->ClearSamples();
}
