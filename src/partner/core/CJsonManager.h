// One JSON file in memory for the panels (effect lists, package configurations, camera.json,
// camera property files), held under the mutex "json_manager_mutex" from construction to
// destruction, so every use is serialised against every other one of this user's processes.
//
// Threads: one object belongs to the thread that made it.
#pragma once

#include <cstdint>

#include "core/CJsonFileBase.h"

class CJsonManager : public CJsonFileBase {
 public:
  // Takes "json_manager_mutex" (re-entrant for this thread), waiting without time-out. Load reads
  // a file of at most maxBytes (its kind's, win32/file_limits.h); by default an effect list's.
  CJsonManager();
  explicit CJsonManager(uint64_t maxBytes);
  // When it returns "json_manager_mutex" is released by this object and its handle closed.
  ~CJsonManager() = default;
};
