// The settings store's short-lived view of one settings or preset file, held under the mutex
// "config_mutex" for its whole life. A settings operation makes one on its stack, loads, changes
// and saves.
//
// Threads: one object belongs to the thread that made it.
#pragma once

#include "core/CJsonFileBase.h"

inline constexpr wchar_t kConfigMutexName[] = L"config_mutex";

class JsonParser : public CJsonFileBase {
 public:
  // Takes "config_mutex" (re-entrant for this thread), waiting without time-out.
  JsonParser();
  // The same over a handle of "config_mutex" the caller keeps open (null: refuses the file).
  explicit JsonParser(CMutexLock* keptLock);
  // When it returns "config_mutex" is released by this object and its handle closed.
  ~JsonParser() = default;
};
