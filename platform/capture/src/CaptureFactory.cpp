// The library's free functions: object creation and deletion, the device lists.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "CCameraCapture.h"
#include "CFlashCapture.h"
#include "CImageCapture.h"
#include "dshow/CVideoCaptureClient.h"

namespace cap {

ICaptureCallback::~ICaptureCallback() = default;
void ICaptureCallback::OnFrame(const uint8_t*, int, int64_t) {}
void ICaptureCallback::OnError(int, const char*, int) {}
void ICaptureCallback::OnStart(int) {}
void ICaptureCallback::OnEnd(int) {}

Capture::~Capture() = default;

Capture* create_capture_camera(const wchar_t* name, int /*number*/, const wchar_t* /*format*/, int width, int height,
                               int fps, const wchar_t* /*reserved*/, int /*reservedInt*/) {
  if (!name || !*name) return nullptr;
  const std::wstring wanted(name);
  if (wanted == kTestPatternCameraName) return new CCameraCapture(wanted, true, width, height, fps);
  for (const VideoInputDevice& device : ListVideoInputDevices())
    if (device.name == wanted) return new CCameraCapture(wanted, false, width, height, fps);
  return nullptr;
}

Capture* create_capture_image(const wchar_t* path) { return new CImageCapture(path ? path : L""); }

Capture* create_capture_flash(const wchar_t* path, int rounds) { return new CFlashCapture(path ? path : L"", rounds); }

void delete_capture(Capture* capture) {
  if (!capture) return;
  capture->Close();
  delete capture;
}

DeviceEnumerator::DeviceEnumerator(int type) : type_(type) {}

std::vector<DeviceInfo> DeviceEnumerator::get_devices(bool /*refresh*/) {
  std::vector<DeviceInfo> devices;
  if (type_ == 0) {
    for (const VideoInputDevice& device : ListVideoInputDevices()) {
      DeviceInfo info;
      info.name = device.name;
      info.number = static_cast<int32_t>(devices.size());
      devices.push_back(info);
    }
    DeviceInfo pattern;
    pattern.name = kTestPatternCameraName;
    pattern.id = L"synthetic:test-pattern";
    pattern.number = static_cast<int32_t>(devices.size());
    devices.push_back(pattern);
  } else if (type_ == 1) {
    // ALSA's capture devices: "CC-DD: id : name : playback N : capture N".
    std::ifstream pcm("/proc/asound/pcm");
    std::string line;
    while (std::getline(pcm, line)) {
      if (line.find("capture") == std::string::npos) continue;
      const size_t first = line.find(" : ");
      const size_t second = first == std::string::npos ? first : line.find(" : ", first + 3);
      if (second == std::string::npos) continue;
      DeviceInfo info;
      info.name = Utf8ToWide(line.substr(first + 3, second - first - 3));
      info.id = Utf8ToWide(line.substr(0, line.find(':')));
      info.number = static_cast<int32_t>(devices.size());
      devices.push_back(info);
    }
  }
  return devices;
}

}  // namespace cap
