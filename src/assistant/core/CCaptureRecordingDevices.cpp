/*
 * Lists the machine's audio inputs for the SDK by enumerating the capture library's devices afresh
 * on each call and converting each name and id from wide text to UTF-8.
 */
#include "core/CCaptureRecordingDevices.h"

#include "capture/capture.h"
#include "win32/base.h"

const CCaptureRecordingDevices& CCaptureRecordingDevices::Instance() {
  static const CCaptureRecordingDevices instance;
  return instance;
}

std::vector<roomwire::RecordingDevice> CCaptureRecordingDevices::ListRecordingDevices() const {
  std::vector<roomwire::RecordingDevice> devices;
  for (const cap::DeviceInfo& d : cap::DeviceEnumerator(1).get_devices(true))
    devices.push_back({WideToUtf8(d.name), WideToUtf8(d.id)});
  return devices;
}
