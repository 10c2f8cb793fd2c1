// camera.json of the desktop application: the format the assistant wants of its camera device.
// Written under "json_manager_mutex", the mutex that program reads and writes the file under, and
// replaced whole, so that a reader never meets a half-written file. Any thread.
#pragma once

#include <cstdint>

namespace assist {

// False (logged) when the file could not be replaced; it is then as it was.
bool WriteCameraJson(int32_t width, int32_t height, int32_t fps);

}  // namespace assist
