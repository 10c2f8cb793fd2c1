/*
 * Finds a device's 24-bit format nearest to the asked size, connects it, and turns its samples
 * into pictures through the shared frame decoder. Open must succeed first, since it fixes the
 * width and height that Read checks samples against; Start and Read fail softly without a client.
 */
#include "src/CDShowCameraDevice.h"

#include <cstdlib>
#include <vector>

#include "capture/capture.h"
#include "dshow/CVideoCaptureClient.h"

CDShowCameraDevice::CDShowCameraDevice(std::wstring name, int width, int height)
    : name_(std::move(name)), askedWidth_(width > 0 ? width : 640), askedHeight_(height > 0 ? height : 480) {}

CDShowCameraDevice::~CDShowCameraDevice() { Close(); }

int CDShowCameraDevice::Format() const { return cap::kCameraFormatRGB24; }

int CDShowCameraDevice::Open() {
  client_ = std::make_unique<CVideoCaptureClient>();
  if (FAILED(client_->Open(name_))) return 3;
  std::vector<VideoCaptureFormat> formats;
  if (FAILED(client_->GetFormats(&formats))) return 4;
  const VideoCaptureFormat* best = nullptr;
  int64_t bestDistance = 0;
  for (const VideoCaptureFormat& f : formats) {
    if (f.bitCount != 24 || f.width < 1 || f.height < 1) continue;  // the devices offer bottom-up RGB24
    // Distance is the sum of both side differences: for 640x480 asked, 800x600 scores 160 + 120 =
    // 280 and 640x360 scores 120, so the latter wins. On a tie the format listed first stays.
    const int64_t distance = std::llabs(int64_t(f.width) - askedWidth_) + std::llabs(int64_t(f.height) - askedHeight_);
    if (!best || distance < bestDistance) best = &f, bestDistance = distance;
  }
  if (!best) return 5;
  if (FAILED(client_->SetFormat(best->index)) || FAILED(client_->Connect())) return 6;
  width_ = best->width;
  height_ = best->height;
  // Intervals are in 100 ns units, so 333333 gives 30 fps; the shortest interval gives the highest
  // rate, and 0 stands for unknown.
  fps_ = best->minFrameInterval > 0 ? static_cast<int>(10000000 / best->minFrameInterval) : 0;
  return 0;
}

bool CDShowCameraDevice::Start() { return client_ && SUCCEEDED(client_->Run()); }

CameraRead CDShowCameraDevice::Read(int timeoutMs, CameraPicture* out) {
  VideoCaptureSample sample;
  if (!client_ || !client_->TakeSample(&sample, static_cast<DWORD>(timeoutMs))) return CameraRead::Nothing;
  return decoder_.Decode(cap::kCameraFormatRGB24, sample.data.data(), sample.data.size(), width_, height_, out)
             ? CameraRead::Picture
             : CameraRead::Nothing;
}

void CDShowCameraDevice::Stop() {
  if (!client_) return;
  client_->Stop();
  client_->ClearSamples();
}

void CDShowCameraDevice::Close() {
  if (client_) client_->Close();
  client_.reset();
}
