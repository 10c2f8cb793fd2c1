// The engine's OpenGL: one pixel format on the preview window's device context, two contexts that
// share their objects (index 1 for the output thread, index 0 for the beauty thread), and the GL
// objects of the output path (frame buffer, upload and read-back pixel buffers, tables of upload
// pixel buffers and textures for the sources).
//
// When the contexts cannot be made (no display, no window, a driver below GL 3.3, objects that
// cannot be shared) the failure is logged once and the manager stays empty: GetContext gives null,
// the object getters give null or 0 and the other operations do nothing, so the engine's processor
// path runs without GL.
//
// Threads: the constructor and destructor run on the engine's creating thread (the UI thread); every
// other operation on a thread whose context of this manager is current (ReleaseContext (1) and the
// output-path objects on the output thread). No lock of its own: the engine serialises the threads'
// starts and ends under its GL lock.
#pragma once

#include <vector>

#include "texelcore/IFBO.h"
#include "texelcore/IPBO.h"
#include "wgl/wgl.h"

class COpenGLManager {
 public:
  static constexpr int kOutputContext = 1;
  static constexpr int kBeautyContext = 0;

  explicit COpenGLManager(HWND previewWindow);
  // Deletes both contexts and releases the device context. Output-side objects still alive (the
  // output thread never released them) are destroyed first, with the output context made current
  // on this thread. When it returns no context of the manager exists.
  virtual ~COpenGLManager();
  COpenGLManager(const COpenGLManager&) = delete;
  COpenGLManager& operator=(const COpenGLManager&) = delete;

  // Index 1 the output context, 0 the beauty context, any other null. Made current with
  // GetDeviceContext.
  HGLRC GetContext(int index) const;
  HDC GetDeviceContext() const { return m_dc; }
  // Index 1 first destroys the output-side objects (the pixel-buffer table, the upload and read-back
  // pixel buffers, the frame buffer, the texture table). For any index the calling thread then keeps
  // no context: when it returns, no GL call of the manager runs on this thread.
  void ReleaseContext(int index);

  // EnsureTextures (count), then out holds the first count texture names.
  void GetTextures(std::vector<unsigned>& out, int count);
  // Grows the texture table to count names (linear filters, clamp to edge), or trims it.
  void EnsureTextures(unsigned count);
  // Deletes the textures from index count on.
  void TrimTextures(unsigned count);
  // EnsurePBOs (width, height, count, PBO_UNPACK); the table stays valid until the next call that
  // changes it.
  const std::vector<IPBO*>& GetPBOs(int width, int height, int count);
  // New 24-bit buffers of that type and size fill the table up to count; buffers already there keep
  // their own size. A smaller count trims the table.
  void EnsurePBOs(int width, int height, int count, EnumPBOType type);
  // Destroys the buffers from index count on.
  void TrimPBOs(int count);
  // The 32-bit upload pixel buffer.
  IPBO* GetUploadPBO() const { return m_uploadPbo; }
  // The output frame buffer (null before the first BindFBO); sources draw through it while it is bound.
  IFBO* GetFBO() const { return m_fbo; }

  void BindFBO(int width, int height);
  void UnbindFBO();
  // 0 without a frame buffer.
  unsigned GetFBOTexture();
  void ResizeReadbackPBO(int width, int height);
  // The bound frame buffer, read back in blue-green-red order, bottom row first, rows padded to 4
  // bytes, into the read callback. False without the read-back buffer.
  bool ReadPixels();
  void SetReadCallback(PBOCallback callback, void* user);

  // Logs the pending GL error, if any, with where in front.
  void GetError(const char* where);

 private:
  bool CreateContexts();
  void CreateOutputObjects();
  void DestroyOutputObjects();
  void DeleteContexts();

  HWND m_window = nullptr;
  HDC m_dc = nullptr;
  HGLRC m_outputContext = nullptr;
  HGLRC m_beautyContext = nullptr;
  // The tables grow with the number of sources a layout shows.
  std::vector<unsigned> m_textures;
  std::vector<IPBO*> m_pbos;
  IPBO* m_uploadPbo = nullptr;
  IPBO* m_readbackPbo = nullptr;
  IFBO* m_fbo = nullptr;
};
