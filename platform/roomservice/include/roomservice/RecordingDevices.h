// The recording devices both stand-in SDKs list: the machine's audio inputs (capture layer), then
// the names the settings add (their ids are "setting:" and the name).
#pragma once

#include <string>
#include <vector>

#include "roomservice/RoomSettings.h"

namespace roomwire {

struct RecordingDevice {
  std::string name;  // UTF-8
  std::string id;
};

std::vector<RecordingDevice> ListRecordingDevices(const RoomSettings& settings);

}  // namespace roomwire
