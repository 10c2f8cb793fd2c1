// The camera configuration the application fills from its device and format choice and hands to the
// engine's camera operations; the camera manager keeps a copy per stream. A plain record.
#pragma once

#include <cstdint>

struct CameraConfigs {
  wchar_t name[256];   // the camera's listed name, zero-terminated; the camera is opened by it
  wchar_t format[64];  // the chosen format name ("MJPEG", "YUY2", ...), zero-terminated
  int32_t number;      // the capture library's number of the device; -1 when there is no camera
  int32_t width;       // wanted size in pixels
  int32_t height;
  int32_t fps;  // the chosen frame rate; only compared
};
