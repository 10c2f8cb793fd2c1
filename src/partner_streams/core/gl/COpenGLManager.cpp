/*
 * Sets up OpenGL on a window and owns the objects used to upload, draw and read back the output
 * picture. The constructor sets the pixel format, makes and links two contexts, checks the driver,
 * then creates the output objects while the output context is current. Afterwards the caller has
 * to make a context current before using the tables or buffers, which grow or shrink to the count
 * asked for. A null m_outputContext marks GL as off. The output objects have to go before their
 * context does, either in ReleaseContext or in the destructor.
 */
#include "core/gl/COpenGLManager.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "log.h"
#include "texelcore/CGLObjectFactory.h"
#include "win32/windows.h"

namespace {

constexpr int kStartWidth = 640;
constexpr int kStartHeight = 480;

// GLSL 3.30 programs need GL 3.3; anything older cannot run the engine's filters.
bool HasGl33(std::string* version) {
  // glGetString needs a current context. The text goes into version before any check, so the
  // failure log can show what the driver reported.
  const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  *version = text ? text : "";
  int major = 0, minor = 0;
  if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2) return false;
  // 3.3 and 4.0 pass, 3.2 does not; the minor number counts only for major version 3.
  return major > 3 || (major == 3 && minor >= 3);
}

}  // namespace

COpenGLManager::COpenGLManager(HWND previewWindow) : m_window(previewWindow) {
  m_dc = GetDC(previewWindow);
  if (!m_dc) {
    LOGE("no device context for the preview window %p: GL drawing is off", static_cast<void*>(previewWindow));
    return;
  }
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof(pfd);
  pfd.nVersion = 1;
  // CRenderer presents with SwapBuffers on this device context, which needs the double-buffered
  // format.
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 32;
  pfd.cDepthBits = 24;
  pfd.cStencilBits = 8;
  pfd.iLayerType = PFD_MAIN_PLANE;
  // This must come before wglCreateContext, which makes a context for the format already set.
  // Windows lets a window's pixel format be set only once, so both contexts use this one.
  SetPixelFormat(m_dc, ChoosePixelFormat(m_dc, &pfd), &pfd);
  if (!CreateContexts()) return;
  CreateOutputObjects();
  // The constructing thread (the user-interface thread) keeps no context.
  wglMakeCurrent(nullptr, nullptr);
}

// The else-if chain stops at the first step that fails. Sharing comes before either context is
// used, because wglShareLists expects the joining context to have no objects yet. GLEW is then
// loaded once in each context, the output context last, so on success that one stays current for
// CreateOutputObjects and for the version check.
bool COpenGLManager::CreateContexts() {
  m_outputContext = wglCreateContext(m_dc);
  m_beautyContext = wglCreateContext(m_dc);
  const char* failure = nullptr;
  std::string version;
  if (!m_outputContext || !m_beautyContext) {
    failure = "the contexts cannot be made";
  } else if (!wglShareLists(m_beautyContext, m_outputContext)) {
    // Unshared contexts would never see each other's textures: the beauty pass could not hand over.
    failure = "the contexts cannot share their objects";
  } else if (!wglMakeCurrent(m_dc, m_beautyContext) || WglInitGlew() != 0 || !wglMakeCurrent(m_dc, m_outputContext) ||
             WglInitGlew() != 0) {
    failure = "the contexts cannot be made current";
  } else if (!HasGl33(&version)) {
    failure = "the driver offers no GL 3.3";
  }
  if (!failure) return true;
  LOGE("preview GL: %s (GL version \"%s\"); GL drawing is off", failure, version.c_str());
  wglMakeCurrent(nullptr, nullptr);
  DeleteContexts();
  return false;
}

void COpenGLManager::CreateOutputObjects() {
  m_uploadPbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 32);
  if (m_uploadPbo) m_uploadPbo->Init(kStartWidth, kStartHeight);
  m_readbackPbo = CGLObjectFactory::CreatePBO(PBO_PACK, 24);
  if (m_readbackPbo) m_readbackPbo->Init(kStartWidth, kStartHeight);
  GetError("before init fbo");
  // Framebuffer objects are not shared between contexts, even after wglShareLists, so the output
  // context has to be the current one here and wherever m_fbo is used.
  m_fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  GetError("after init fbo");
}

// Needs the output context current. Pointers are set to null and the tables emptied, so a second
// run finds nothing to delete and the destructor can tell that the work is done.
void COpenGLManager::DestroyOutputObjects() {
  for (IPBO* pbo : m_pbos) CGLObjectFactory::DestroyPBO(pbo);
  std::vector<IPBO*>().swap(m_pbos);
  CGLObjectFactory::DestroyPBO(m_uploadPbo);
  m_uploadPbo = nullptr;
  CGLObjectFactory::DestroyPBO(m_readbackPbo);
  m_readbackPbo = nullptr;
  CGLObjectFactory::DestroyFBO(m_fbo);
  m_fbo = nullptr;
  if (!m_textures.empty()) glDeleteTextures(static_cast<GLsizei>(m_textures.size()), m_textures.data());
  std::vector<unsigned>().swap(m_textures);
}

// wglDeleteContext fails for a context that is current on another thread. Both handles become null
// in either case, which turns the manager's context-dependent calls off.
void COpenGLManager::DeleteContexts() {
  if (m_outputContext && !wglDeleteContext(m_outputContext))
    LOGW("the output context is still current on another thread and stays");
  if (m_beautyContext && !wglDeleteContext(m_beautyContext))
    LOGW("the beauty context is still current on another thread and stays");
  m_outputContext = nullptr;
  m_beautyContext = nullptr;
}

COpenGLManager::~COpenGLManager() {
  // False once ReleaseContext has run for the output context on its own thread; the destructor
  // then has no need to make that context current.
  const bool outputObjectsLeft = m_uploadPbo || m_readbackPbo || m_fbo || !m_pbos.empty() || !m_textures.empty();
  if (m_outputContext && outputObjectsLeft) {
    const HGLRC previous = wglGetCurrentContext();
    const HDC previousDc = wglGetCurrentDC();
    if (previous == m_outputContext || wglMakeCurrent(m_dc, m_outputContext)) {
      DestroyOutputObjects();
      wglMakeCurrent(nullptr, nullptr);
      // Gives the calling thread back a context that belongs to someone else. The manager's own
      // two are not restored, since they are deleted just below.
      if (previous && previous != m_outputContext && previous != m_beautyContext) wglMakeCurrent(previousDc, previous);
    } else {
      LOGW("the output context is current on another thread: its GL objects are left to the driver");
    }
  }
  // Covers a thread that still has one of the two contexts current when the block above was
  // skipped or could not switch.
  const HGLRC current = wglGetCurrentContext();
  if (current && (current == m_outputContext || current == m_beautyContext)) wglMakeCurrent(nullptr, nullptr);
  DeleteContexts();
  if (m_dc) ReleaseDC(m_window, m_dc);
  m_dc = nullptr;
}

HGLRC COpenGLManager::GetContext(int index) const {
  if (index == kOutputContext) return m_outputContext;
  if (index == kBeautyContext) return m_beautyContext;
  return nullptr;
}

void COpenGLManager::ReleaseContext(int index) {
  // The output-side objects can only go with the output context current here; otherwise the
  // destructor takes them.
  if (index == kOutputContext && m_outputContext && wglGetCurrentContext() == m_outputContext) DestroyOutputObjects();
  wglMakeCurrent(nullptr, nullptr);
}

// The count is also an upper limit: asking for 2 when the table holds 5 deletes the last 3
// textures, and a count of 0 or less deletes them all.
void COpenGLManager::GetTextures(std::vector<unsigned>& out, int count) {
  if (count < 0) count = 0;
  EnsureTextures(static_cast<unsigned>(count));
  out.clear();
  // With GL off the table stays empty, so out can hold fewer names than count.
  const size_t n = std::min(static_cast<size_t>(count), m_textures.size());
  out.insert(out.end(), m_textures.begin(), m_textures.begin() + static_cast<std::ptrdiff_t>(n));
}

void COpenGLManager::EnsureTextures(unsigned count) {
  if (!m_outputContext) return;
  if (count <= m_textures.size()) {
    TrimTextures(count);
    return;
  }
  const size_t old = m_textures.size();
  m_textures.resize(count, 0);
  // Names already in the table keep their place and contents. Growing from 2 to 5 generates 3
  // names, written from index 2 on.
  glGenTextures(static_cast<GLsizei>(count - old), m_textures.data() + old);
  for (size_t i = old; i < count; ++i) {
    glBindTexture(GL_TEXTURE_2D, m_textures[i]);
    // GL's default minifying filter expects mipmaps; with linear filtering a texture that has only
    // its base level can be sampled.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  // The 2D texture binding is left at 0, so a caller that had a texture bound must bind it again
  // after the table grows.
  glBindTexture(GL_TEXTURE_2D, 0);
}

void COpenGLManager::TrimTextures(unsigned count) {
  // Only shrinks: a larger count would leave table entries without texture names.
  if (count >= m_textures.size()) return;
  glDeleteTextures(static_cast<GLsizei>(m_textures.size() - count), m_textures.data() + count);
  m_textures.resize(count);
}

// Returns the table itself, not a copy. It can be shorter than count when GL is off, and an entry
// is null when its buffer could not be created, so test each one.
const std::vector<IPBO*>& COpenGLManager::GetPBOs(int width, int height, int count) {
  EnsurePBOs(width, height, count, PBO_UNPACK);
  return m_pbos;
}

void COpenGLManager::EnsurePBOs(int width, int height, int count, EnumPBOType type) {
  if (!m_outputContext) return;
  if (count < 0) count = 0;
  const size_t wanted = static_cast<size_t>(count);
  // An equal count ends here too; TrimPBOs then changes nothing.
  if (wanted <= m_pbos.size()) {
    TrimPBOs(count);
    return;
  }
  const size_t old = m_pbos.size();
  m_pbos.resize(wanted, nullptr);
  for (size_t i = old; i < wanted; ++i) {
    if (m_pbos[i]) continue;
    m_pbos[i] = CGLObjectFactory::CreatePBO(type, 24);
    if (m_pbos[i]) m_pbos[i]->Init(width, height);
  }
}

void COpenGLManager::TrimPBOs(int count) {
  if (count < 0) count = 0;
  const size_t keep = static_cast<size_t>(count);
  if (keep >= m_pbos.size()) return;
  // The table owns its buffers through plain pointers, so they are destroyed before resize drops
  // the entries.
  for (size_t i = keep; i < m_pbos.size(); ++i) CGLObjectFactory::DestroyPBO(m_pbos[i]);
  m_pbos.resize(keep);
}

void COpenGLManager::BindFBO(int width, int height) {
  if (m_fbo) m_fbo->Bind(width, height);
}

void COpenGLManager::UnbindFBO() {
  if (m_fbo) m_fbo->Unbind();
}

unsigned COpenGLManager::GetFBOTexture() { return m_fbo ? m_fbo->GetTexture() : 0; }

void COpenGLManager::ResizeReadbackPBO(int width, int height) {
  if (m_readbackPbo) m_readbackPbo->Resize(width, height);
}

bool COpenGLManager::ReadPixels() { return m_readbackPbo && m_readbackPbo->ReadPixels(GL_BGR); }

void COpenGLManager::SetReadCallback(PBOCallback callback, void* user) {
  if (m_readbackPbo) m_readbackPbo->SetReadCallback(callback, user);
}

void COpenGLManager::GetError(const char* where) {
  if (!m_outputContext) return;
  // glGetError returns one recorded error and clears it, so an error left by earlier GL code is
  // reported under the next caller's label.
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  WriteLog(LOG_ERROR, __FILE__, __LINE__, "COpenGLManager::GetError", "%s, error code=%d", where ? where : "",
           static_cast<int>(error));
}
