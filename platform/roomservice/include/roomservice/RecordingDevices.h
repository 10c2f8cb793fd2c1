// The recording devices both stand-in SDKs list: the machine's, as the program that loaded the SDK
// lists them (none without a source), then the names the settings add (their ids are "setting:"
// and the name).
#pragma once

#include <vector>

#include "roomservice/IRecordingDeviceSource.h"
#include "roomservice/RoomSettings.h"

namespace roomwire {

std::vector<RecordingDevice> ListRecordingDevices(const IRecordingDeviceSource* machine, const RoomSettings& settings);

}  // namespace roomwire
