// The engine library's exported factory: Create makes one engine, Destroy releases it.
// Threads: the application's user-interface thread (the engine's first caller).
#pragma once

#include "partner_streams/ISorvelStreams.h"
#include "win32/base.h"

class VUDAVID_API CSorvelStreamsFactory {
 public:
  // A new engine reporting to mainWindow and drawing its preview in previewWindow; null only when the
  // engine cannot be allocated (a sub-object that cannot be made is left out).
  static ISorvelStreams* Create(HWND mainWindow, HWND previewWindow);
  // Null does nothing. When it returns every engine thread has ended and the engine is freed.
  static void Destroy(ISorvelStreams* engine);

  CSorvelStreamsFactory(const CSorvelStreamsFactory&) = default;
  CSorvelStreamsFactory& operator=(const CSorvelStreamsFactory&) = default;

 protected:
  CSorvelStreamsFactory() = default;
  virtual ~CSorvelStreamsFactory() = default;
};
