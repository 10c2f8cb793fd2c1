// How an effect page asks the panel that keeps the applied-effects strip to add or remove an entry.
// Implemented by the beauty panel and the special-effects window.
//
// Threads: the UI thread.
#pragma once

#include "models/MyEffectEntry.h"

class CEffectEventHandler {
 public:
  // 0 added (also for no entry), 1 already in the list, 2 refused by the list.
  virtual int OnAddMyEffect(const MyEffectEntry* entry) = 0;
  virtual int OnRemoveMyEffect(const MyEffectEntry* entry) = 0;
  virtual ~CEffectEventHandler() = default;
};
