// The machine's recording devices as the co-hosting SDKs list them: the capture library's audio
// inputs, the same list the assistant matches audio device names against. The SDK stand-ins have no
// audio system of their own: each meeting backend hands its SDK this list when it makes the SDK ready.
#pragma once

#include <vector>

#include "roomservice/IRecordingDeviceSource.h"

class CCaptureRecordingDevices final : public roomwire::IRecordingDeviceSource {
 public:
  // The one instance, alive until the process ends. Any thread.
  static const CCaptureRecordingDevices& Instance();

  // The thread the SDK lists its devices on (the control thread).
  std::vector<roomwire::RecordingDevice> ListRecordingDevices() const override;

 private:
  CCaptureRecordingDevices() = default;
};
