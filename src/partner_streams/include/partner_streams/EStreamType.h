// The kind of an engine source. Stream ids below 100 equal the type of the one engine-wide source
// of that type; ids from 101 up come from the engine's stream counter.
#pragma once

#include <cstdint>

enum EStreamType : uint32_t {
  StreamTypeCamera = 1,
  StreamTypePicture = 2,
  StreamTypeDesktopRegion = 3,
  StreamTypeRtmp = 8,             // the phone camera; the only RTMP stream the beauty pass processes
  StreamTypeGameBackground = 11,  // reserved picture 56
  StreamTypeMonitorCapture = 13,
  StreamTypeWindow = 14,
  StreamTypeGame = 15,
  StreamTypeRtmpAlt = 16,            // the phone screen, shown as it comes
  StreamTypeGameBackgroundAlt = 17,  // as 11
  StreamTypeBackground = 19,         // guidance rectangle: no frames
  StreamTypeObsInput = 20,
};

// Arguments below this are the source type itself; ids handed out for layout elements are above.
constexpr uint32_t kFirstCountedStreamId = 100;
