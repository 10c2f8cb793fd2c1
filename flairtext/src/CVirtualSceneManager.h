// Plays one virtual background scene (a Flash movie) and hands its current frame over as a texture.
// Threads: see IVirtualSceneManager. The lock guards the host in Play, Stop and the destructor; the
// output thread reads the host through an atomic pointer, which only the destructor clears.
#pragma once

#include <atomic>
#include <mutex>

#include "flairtext/IVirtualSceneManager.h"

class ISwfhost;
class IPBO;

class CVirtualSceneManager : public IVirtualSceneManager {
 public:
  CVirtualSceneManager() = default;
  // Stops and deletes the host; frees the texture and pixel buffer only when a GL context is
  // current, otherwise they go with their context.
  ~CVirtualSceneManager() override;
  CVirtualSceneManager(const CVirtualSceneManager&) = delete;
  CVirtualSceneManager& operator=(const CVirtualSceneManager&) = delete;

  void Play(const wchar_t* path, unsigned reserved) override;
  void Stop() override;
  bool IsPlaying() override;
  void UpdateTexture(int width, int height) override;
  unsigned GetTexture() override;

 private:
  std::mutex lock_;
  std::atomic<ISwfhost*> host_{nullptr};
  IPBO* pbo_ = nullptr;
  std::atomic<unsigned> texture_{0};
};
