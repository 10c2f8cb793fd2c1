// One camera property as the engine's camera-property query delivers it.
#pragma once

#include <cstdint>

struct CameraPropertyValue {
  int32_t value;
  int32_t flags;
};
