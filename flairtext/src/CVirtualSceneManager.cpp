/*
 * Runs a Flash host for one scene and copies its picture into a texture that the caller can fetch
 * by name. The first Play creates the host, and UpdateTexture creates the GL objects on demand, so
 * either may come first. Control calls take the lock, while the drawing side only loads the atomic
 * host pointer and does not wait for them.
 */
#include "CVirtualSceneManager.h"

#include <GL/glew.h>

#include <filesystem>
#include <new>
#include <string>

#include "CPBOPixelSink.h"
#include "swfhost/ISwfhost.h"
#include "texelcore/CGLObjectFactory.h"
#include "wgl/wgl.h"

CVirtualSceneManager::~CVirtualSceneManager() {
  {
    std::lock_guard<std::mutex> lock(lock_);
    // The pointer is cleared before the host is stopped and deleted, so later loads see null.
    if (ISwfhost* host = host_.exchange(nullptr)) {
      host->Stop();
      DeleteSwfhost(host);
    }
  }
  // The engine may destroy the manager away from its GL thread; GL calls there would have no context.
  if (!wglGetCurrentContext()) return;
  const unsigned texture = texture_;
  if (texture) glDeleteTextures(1, &texture);
  CGLObjectFactory::DestroyPBO(pbo_);
}

void CVirtualSceneManager::Play(const wchar_t* path, unsigned) {
  std::lock_guard<std::mutex> lock(lock_);
  if (!host_) host_ = CreateSwfhost();
  ISwfhost* host = host_;
  if (!host || !path) return;
  std::error_code ec;
  // The error-code overload reports a failed lookup as false instead of throwing; a missing file
  // or a directory leaves the host as it was.
  if (!std::filesystem::is_regular_file(WideToUtf8(path), ec)) return;
  host->Play(path, 0, 1);
}

void CVirtualSceneManager::Stop() {
  std::lock_guard<std::mutex> lock(lock_);
  if (ISwfhost* host = host_) host->Stop();
}

bool CVirtualSceneManager::IsPlaying() {
  ISwfhost* host = host_;
  return host && host->IsPlaying();
}

void CVirtualSceneManager::UpdateTexture(int, int) {
  if (!texture_) texture_ = CGLObjectFactory::CreateTexture();
  if (!pbo_) pbo_ = CGLObjectFactory::CreatePBO(PBO_UNPACK, 32);
  ISwfhost* host = host_;
  // The texture already exists at this point, so GetTexture can return a valid name before
  // anything has played.
  if (!host) return;
  int w = 0, h = 0;
  CPBOPixelSink sink(pbo_);
  host->RenderToTexture(texture_, &w, &h, &sink);
}

unsigned CVirtualSceneManager::GetTexture() { return texture_; }

extern "C" {

IVirtualSceneManager* CreateVirtualSceneManager() { return new (std::nothrow) CVirtualSceneManager(); }

void DeleteVirtualSceneManager(IVirtualSceneManager* manager) { delete manager; }
}
