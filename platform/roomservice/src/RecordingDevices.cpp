#include "roomservice/RecordingDevices.h"

#include "capture/capture.h"
#include "win32/base.h"

namespace roomwire {

std::vector<RecordingDevice> ListRecordingDevices(const RoomSettings& settings) {
  std::vector<RecordingDevice> devices;
  for (const cap::DeviceInfo& d : cap::DeviceEnumerator(1).get_devices(true))
    devices.push_back({WideToUtf8(d.name), WideToUtf8(d.id)});
  for (const std::string& name : settings.recordingDevices) devices.push_back({name, "setting:" + name});
  return devices;
}

}  // namespace roomwire
