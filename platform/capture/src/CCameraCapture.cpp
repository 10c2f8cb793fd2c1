/*
 * Runs one camera backend on a worker thread and lets the owner steer it through a one-slot
 * command. Open starts the worker and waits for its result; Start and Stop put a command in the
 * slot under mutex_ and wait on changed_ until the worker sets commandDone_. Pictures go from the
 * device's Read through StorePicture into the base class. Close posts Quit and joins the worker,
 * after which the object can be opened again.
 */
#include "src/CCameraCapture.h"

#include "log.h"
#include "win32/base.h"

namespace {
// How long the worker waits for a picture before it looks at its commands again.
constexpr int kPictureWaitMs = 50;
constexpr ULONGLONG kFirstPictureWaitMs = 2000;
}  // namespace

CCameraCapture::CCameraCapture(std::wstring name, std::unique_ptr<ICameraDevice> device)
    : CCaptureBase(std::move(name)), device_(std::move(device)) {}

// The worker uses this object and its device, and destroying a joinable std::thread ends the
// process, so it must be joined first.
CCameraCapture::~CCameraCapture() { Close(); }

int CCameraCapture::Open() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (opened_) return 0;
  if (worker_.joinable()) return openResult_;
  openDone_ = false;
  lost_ = false;
  worker_ = std::thread(&CCameraCapture::Worker, this);
  changed_.wait(lock, [this] { return openDone_; });
  const int result = openResult_;
  if (result != 0) {
    // Released before the join so that IsOpened on another thread need not wait while the worker
    // closes the device.
    lock.unlock();
    worker_.join();  // the worker has released the device and ended
  }
  return result;
}

bool CCameraCapture::IsOpened() {
  std::lock_guard<std::mutex> lock(mutex_);
  return opened_ && !lost_.load();
}

int CCameraCapture::GetWidth() {
  const int w = width_.load();
  return w > 0 ? w : CCaptureBase::GetWidth();
}

int CCameraCapture::GetHeight() {
  const int h = height_.load();
  return h > 0 ? h : CCaptureBase::GetHeight();
}

// On a camera already running, the new Run ends the current run and the worker starts the device
// again. The result is false when the device refuses to stream.
bool CCameraCapture::Start() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!opened_) return false;
  command_ = Command::Run;
  commandDone_ = false;
  changed_.notify_all();
  changed_.wait(lock, [this] { return commandDone_; });
  return capturing_.load();
}

// A running worker notices Pause after its current Read returns, then stops the device before it
// answers.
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
  // Joined without the mutex, because the worker needs it to see Quit; holding it here would
  // deadlock.
  worker_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  opened_ = false;
  capturing_ = false;
  commandDone_ = true;
  width_ = height_ = format_ = 0;
  DropPicture();
}

void CCameraCapture::Worker() {
  // Called without the lock, so a slow driver does not block IsOpened.
  const int result = device_->Open();
  std::unique_lock<std::mutex> lock(mutex_);
  openResult_ = result;
  opened_ = result == 0;
  openDone_ = true;
  if (opened_) {
    width_ = device_->Width();
    height_ = device_->Height();
    format_ = device_->Format();
    fps_ = device_->Fps();
  }
  changed_.notify_all();
  if (result != 0) {
    lock.unlock();
    device_->Close();
    return;
  }
  while (true) {
    // A command posted while the worker was busy is still in the slot, so the predicate finds it
    // although the notification has passed.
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
    RunDevice();
    lock.lock();
    capturing_ = false;
    // The run ended by itself (refused to stream, or the device went): answer a waiting Start. A
    // command that ended it is taken by the next turn.
    if (command_ == Command::None && !commandDone_) {
      commandDone_ = true;
      changed_.notify_all();
    }
  }
  capturing_ = false;
  lock.unlock();
  device_->Close();
}

void CCameraCapture::RunDevice() {
  if (!device_->Start()) {
    LOGW("camera %s does not run", WideToUtf8(name_).c_str());
    return;
  }
  // Start returns once the first picture is in (or the device has been slow to give one).
  bool started = false;
  const ULONGLONG startedAt = GetTickCount64();
  auto reportStarted = [&] {
    std::lock_guard<std::mutex> lock(mutex_);
    capturing_ = true;
    commandDone_ = true;
    changed_.notify_all();
    started = true;
  };
  CameraPicture picture;
  while (true) {
    const CameraRead read = device_->Read(kPictureWaitMs, &picture);
    if (read == CameraRead::Picture) {
      // Stored before Start is answered, so a Start released by a picture finds it already in
      // place.
      StorePicture(&picture.bgra, picture.width, picture.height);
      if (!started) reportStarted();
    } else if (!started && read == CameraRead::Nothing && GetTickCount64() - startedAt > kFirstPictureWaitMs) {
      reportStarted();
    } else if (read == CameraRead::Lost) {
      LOGW("camera %s is gone", WideToUtf8(name_).c_str());
      // Cleared by the next real Open, which needs a Close first because opened_ stays true.
      lost_ = true;
      break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // The command is left in the slot for Worker to take once the device has stopped.
    if (command_ != Command::None) break;
  }
  device_->Stop();
}
