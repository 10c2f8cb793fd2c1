// The machine's recording devices, as the program that loads a co-hosting SDK stand-in lists them.
// The stand-ins have no audio system of their own: the program hands each SDK its own list (the
// assistant hands the capture library's audio inputs). Header-only, so that an SDK's public header
// can name it without exporting the room service's code.
#pragma once

#include <string>
#include <vector>

namespace roomwire {

struct RecordingDevice {
  std::string name;  // UTF-8
  std::string id;
};

// Called on the thread that asks the SDK for its device list. Whoever hands a source to an SDK keeps
// it alive until it hands the SDK another one (or none) or the process ends.
class IRecordingDeviceSource {
 public:
  virtual std::vector<RecordingDevice> ListRecordingDevices() const = 0;

 protected:
  ~IRecordingDeviceSource() = default;
};

}  // namespace roomwire
