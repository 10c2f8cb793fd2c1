// The event sink of a face-effects adapter: callers derive from it and hand the adapter a pointer
// (INamaEffects::SetEventHandler). The adapter never deletes it; the caller keeps it alive until
// the adapter is destroyed or has another sink. Every event runs on the adapter's rendering thread
// (OnLoadingFile also on the thread of INamaEffects::Init) and must not call back into the adapter.
#pragma once

#include "shadeworks/ShadeworksApi.h"

class SHADEWORKS_API CNamaEffectEventHandler {
 public:
  CNamaEffectEventHandler(const CNamaEffectEventHandler&) = default;
  CNamaEffectEventHandler& operator=(const CNamaEffectEventHandler&) = default;

  // After the adapter tried to read a file (UTF-8 path): loaded is false when it could not be read
  // or was empty.
  virtual void OnLoadingFile(const char* path, bool loaded);
  // Declared for derived classes; the adapter never calls it.
  virtual void OnGetFace(int faces);
  // After a render that left a kit error: the kit's code and text.
  virtual void OnError(int code, const char* text);
  // An AR item starts playing; queued is the number of items still waiting.
  virtual void OnStartPlayingAR(const char* bundlePath, int queued);
  // An AR item ends; queued is the number of items still waiting.
  virtual void OnStopPlayingAR(const char* bundlePath, int queued);

 protected:
  CNamaEffectEventHandler() = default;
  virtual ~CNamaEffectEventHandler();
};
