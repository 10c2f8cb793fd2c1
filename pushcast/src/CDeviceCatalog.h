// The capture devices a publisher may open: V4L2 cameras, the camera devices registered in the
// video input category (opened through the device client), PulseAudio and ALSA sources, and two
// generated test sources (a moving test pattern and a tone) that every machine has. A device is
// opened only by a name taken from these lists; the name is never put into an input description.
//
// Threads: any thread. Listing asks the device layers each time (devices come and go).
#pragma once

#include <string>
#include <vector>

namespace pushcast {

struct CaptureDevice {
  std::string name;    // the listed name, UTF-8
  std::string format;  // FFmpeg input format: "video4linux2", "pulse", "alsa" or "lavfi"; or
                       // kCameraDeviceFormat for a registered camera device
  std::string url;     // the device the format opens, the generator's filter graph, or the
                       // registered device's name
  bool isVideo = false;
  // Generated sources: the graph may hold "{size}" and "{rate}", filled when the source opens, and
  // its packets are delivered at the pace of their times.
  bool generated = false;
};

class CDeviceCatalog {
 public:
  static constexpr const char* kTestCamera = "Test Pattern Camera";
  static constexpr const char* kTestMicrophone = "Test Tone Microphone";
  static constexpr const char* kCameraDeviceFormat = "dshow";

  // Real devices first, then the generated sources.
  static std::vector<CaptureDevice> List(bool video);
  // The device of that kind whose name equals `name` exactly (generated sources first, then the
  // first real device of that name).
  static bool Find(const char* name, bool video, CaptureDevice* out);

  // Registers another generated source (graph as above); tests use it for sources that end or stall.
  static void AddGeneratedSource(const std::string& name, bool video, const std::string& graph);
  static void RemoveGeneratedSource(const std::string& name);
};

}  // namespace pushcast
