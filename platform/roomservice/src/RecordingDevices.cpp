/*
 * Joins the machine's recording devices, when a source is given, with those named in the settings,
 * in that order.
 */
#include "roomservice/RecordingDevices.h"

namespace roomwire {

std::vector<RecordingDevice> ListRecordingDevices(const IRecordingDeviceSource* machine, const RoomSettings& settings) {
  std::vector<RecordingDevice> devices;
  if (machine) devices = machine->ListRecordingDevices();
  // Name "mic" gives the pair "mic", "setting:mic"; repeated names are kept.
  for (const std::string& name : settings.recordingDevices) devices.push_back({name, "setting:" + name});
  return devices;
}

}  // namespace roomwire
