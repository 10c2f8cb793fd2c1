// Plays one animated background scene (a Flash movie) and hands its frame over as a GL texture.
// Threads: Play and Stop from any thread (under the manager's lock); IsPlaying, UpdateTexture and
// GetTexture on the output thread, UpdateTexture with its GL context current.
#pragma once

#include "flairtext/FlairtextApi.h"

class FLAIRTEXT_API IVirtualSceneManager {
 public:
  virtual void Play(const wchar_t* path, unsigned reserved) = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual void UpdateTexture(int width, int height) = 0;
  virtual unsigned GetTexture() = 0;
  virtual ~IVirtualSceneManager() = default;

 protected:
  IVirtualSceneManager() = default;
  IVirtualSceneManager(const IVirtualSceneManager&) = default;
  IVirtualSceneManager& operator=(const IVirtualSceneManager&) = default;
};

extern "C" {
FLAIRTEXT_API IVirtualSceneManager* CreateVirtualSceneManager();
// When it returns the scene has stopped and its host is gone. The texture and pixel buffer are
// released when a GL context is current on the calling thread, and left to the context otherwise.
FLAIRTEXT_API void DeleteVirtualSceneManager(IVirtualSceneManager* manager);
}
