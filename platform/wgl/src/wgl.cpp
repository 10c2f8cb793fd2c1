// Device contexts and rendering contexts over GLX. Every handle handed out is kept in a table, so
// stale or foreign values are refused instead of followed.
#include "wgl/wgl.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "WglDisplay.h"

#ifndef GLX_CONTEXT_MAJOR_VERSION_ARB
#define GLX_CONTEXT_MAJOR_VERSION_ARB 0x2091
#define GLX_CONTEXT_MINOR_VERSION_ARB 0x2092
#endif
#ifndef GLX_CONTEXT_PROFILE_MASK_ARB
#define GLX_CONTEXT_PROFILE_MASK_ARB 0x9126
#define GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB 0x00000002
#endif

// Opaque to callers; defined here only.
struct HDC__ {
  wgl::SurfaceKind kind = wgl::SurfaceKind::Hidden;
  int width = 1;
  int height = 1;
  unsigned long xWindow = 0;  // Window surfaces; not ours to destroy
  GLXPbuffer pbuffer = 0;     // Hidden surfaces; made when first needed
  // 0 until SetPixelFormat or the first use picks one; once set it does not change.
  int format = 0;
  int users = 0;  // contexts current on this surface, over all threads
  std::atomic<unsigned long> swaps{0};
};

struct HGLRC__ {
  GLXContext glx = nullptr;
  int format = 0;
  // Set by the first successful bind and not cleared again. wglShareLists replaces the GLX
  // context, which would lose any objects made in it, so it refuses once this is set.
  bool everCurrent = false;
  std::thread::id owner;      // the thread it is current on; empty when none
  HDC surface = nullptr;      // the surface it is current on (null: none, or its own pbuffer)
  GLXPbuffer ownPbuffer = 0;  // when no surface can take it
};

namespace {

using wgl::SurfaceKind;
using wgl::WglDisplay;

// Table of live handles; guarded by the display's lock.
std::set<HDC>& Surfaces() {
  static auto* s = new std::set<HDC>();
  return *s;
}
std::set<HGLRC>& Contexts() {
  static auto* s = new std::set<HGLRC>();
  return *s;
}

struct ThreadBinding {
  HGLRC context = nullptr;
  // The dc as the caller passed it, so wglGetCurrentDC still reports it when the context fell back
  // to another drawable and HGLRC__::surface is null.
  HDC surface = nullptr;
  // A thread that ends with a context current gives it up, so other threads may use or delete it.
  ~ThreadBinding() {
    if (context) wglMakeCurrent(nullptr, nullptr);
  }
};
thread_local ThreadBinding t_current;

std::atomic<WglWindowResolver> g_resolver{nullptr};

constexpr int kHiddenSize = 1;

// Looks up the pointer value without reading through it, so a released handle can be tested. The
// display lock must be held, and kept while the handle is then used.
bool LiveSurface(HDC dc) { return dc && Surfaces().count(dc) != 0; }
bool LiveContext(HGLRC rc) { return rc && Contexts().count(rc) != 0; }

// Returns 0 when the window cannot be queried; Choose then considers the formats of every visual.
unsigned long WindowVisual(WglDisplay* d, unsigned long window) {
  XWindowAttributes attributes{};
  d->TrapBegin();
  Status ok = XGetWindowAttributes(d->display(), window, &attributes);
  if (d->TrapEnd() || !ok || !attributes.visual) return 0;
  return XVisualIDFromVisual(attributes.visual);
}

int DefaultFormat(WglDisplay* d, HDC dc) {
  unsigned long visual = dc->kind == SurfaceKind::Window ? WindowVisual(d, dc->xWindow) : 0;
  return d->Choose(dc->kind, visual, true, 32, 24, 8);
}

// The surface's format, choosing the default one when none was set.
int EnsureFormat(WglDisplay* d, HDC dc) {
  // When nothing fits, the format stays 0 and the next call chooses again.
  if (dc->format == 0) dc->format = DefaultFormat(d, dc);
  return dc->format;
}

// The pbuffer is made on first use, which also fixes the surface's format, so SetPixelFormat must
// come before it. Returns 0 on failure and stores nothing, so a later call tries again.
GLXDrawable EnsureDrawable(WglDisplay* d, HDC dc) {
  if (dc->kind == SurfaceKind::Window) return dc->xWindow;
  if (dc->pbuffer == 0) {
    GLXFBConfig config = d->Config(EnsureFormat(d, dc));
    if (!config) return 0;
    const int attributes[] = {GLX_PBUFFER_WIDTH, dc->width, GLX_PBUFFER_HEIGHT, dc->height, None};
    d->TrapBegin();
    GLXPbuffer pbuffer = glXCreatePbuffer(d->display(), config, attributes);
    if (d->TrapEnd()) pbuffer = 0;
    dc->pbuffer = pbuffer;
  }
  return dc->pbuffer;
}

// Tries a 3.3 compatibility context first, then the older creation call. Returns null for format 0
// or when both fail. A non-null share puts the new context in that context's object space.
GLXContext MakeGlxContext(WglDisplay* d, int format, GLXContext share) {
  GLXFBConfig config = d->Config(format);
  if (!config) return nullptr;
  using CreateFn = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
  static auto create =
      reinterpret_cast<CreateFn>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
  GLXContext context = nullptr;
  if (create) {
    // GLSL 3.30 programs and fixed-function drawing in one context.
    const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                              3,
                              GLX_CONTEXT_MINOR_VERSION_ARB,
                              3,
                              GLX_CONTEXT_PROFILE_MASK_ARB,
                              GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB,
                              None};
    d->TrapBegin();
    context = create(d->display(), config, share, True, attributes);
    // The server can report an error although a context pointer came back; such a context is
    // destroyed, not handed on.
    if (d->TrapEnd() && context) {
      glXDestroyContext(d->display(), context);
      context = nullptr;
    }
  }
  // Reached when the entry point is absent or the 3.3 request was refused. This call names no
  // version, so the driver picks one.
  if (!context) {
    d->TrapBegin();
    context = glXCreateNewContext(d->display(), config, GLX_RGBA_TYPE, share, True);
    if (d->TrapEnd() && context) {
      glXDestroyContext(d->display(), context);
      context = nullptr;
    }
  }
  return context;
}

// None with a null context releases the thread's context. Success needs both a true result and no
// X error, since the server's refusal may arrive only with the sync in TrapEnd. Touches no
// bookkeeping; the callers keep users, owner and t_current in step.
bool Bind(WglDisplay* d, GLXDrawable drawable, GLXContext context) {
  d->TrapBegin();
  Bool ok = glXMakeContextCurrent(d->display(), drawable, drawable, context);
  bool error = d->TrapEnd();
  return ok && !error;
}

// Made with the context's own format so that the two match, then kept until wglDeleteContext.
GLXPbuffer OwnPbuffer(WglDisplay* d, HGLRC rc) {
  if (rc->ownPbuffer == 0) {
    GLXFBConfig config = d->Config(rc->format);
    const int attributes[] = {GLX_PBUFFER_WIDTH, 1, GLX_PBUFFER_HEIGHT, 1, None};
    d->TrapBegin();
    GLXPbuffer pbuffer = config ? glXCreatePbuffer(d->display(), config, attributes) : 0;
    if (d->TrapEnd()) pbuffer = 0;
    rc->ownPbuffer = pbuffer;
  }
  return rc->ownPbuffer;
}

// Bookkeeping only: the GLX binding is left alone, and the caller must clear or overwrite
// t_current. Taking one off users here is what lets WglReleaseDC free the surface later.
void ForgetBinding(HGLRC rc) {
  if (rc->surface) --rc->surface->users;
  rc->surface = nullptr;
  rc->owner = std::thread::id();
}

// Asks the X server for nothing beyond the shared connection, so a bad window id shows up only on
// later use. The size is read only for hidden surfaces.
HDC NewSurface(SurfaceKind kind, int width, int height, unsigned long window) {
  WglDisplay* d = WglDisplay::Get();
  if (!d) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(d->Lock());
  HDC dc = new HDC__();
  dc->kind = kind;
  dc->width = width;
  dc->height = height;
  dc->xWindow = window;
  Surfaces().insert(dc);
  return dc;
}

}  // namespace

HDC WglGetDC(HWND hwnd) {
  WglWindowResolver resolver = g_resolver.load();
  // The resolver is called before this function takes the display lock.
  unsigned long window = (resolver && hwnd) ? resolver(hwnd) : 0;
  if (window != 0) return WglCreateWindowDC(window);
  return WglCreateHiddenDC(kHiddenSize, kHiddenSize);
}

HDC WglCreateHiddenDC(int width, int height) {
  if (width < 1 || height < 1) return nullptr;
  return NewSurface(SurfaceKind::Hidden, width, height, 0);
}

HDC WglCreateWindowDC(unsigned long xWindow) {
  if (xWindow == 0) return nullptr;
  return NewSurface(SurfaceKind::Window, 0, 0, xWindow);
}

BOOL WglReleaseDC(HDC dc) {
  WglDisplay* d = WglDisplay::Get();
  if (!d) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(d->Lock());
  // A bound context points at its surface, and ForgetBinding writes through that pointer, so a
  // surface with users must not be deleted.
  if (!LiveSurface(dc) || dc->users > 0) return FALSE;
  if (dc->pbuffer) {
    d->TrapBegin();
    glXDestroyPbuffer(d->display(), dc->pbuffer);
    d->TrapEnd();
  }
  Surfaces().erase(dc);
  delete dc;
  return TRUE;
}

void WglSetWindowResolver(WglWindowResolver resolver) { g_resolver.store(resolver); }

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd) {
  WglDisplay* d = WglDisplay::Get();
  if (!d || !pfd) return 0;
  std::lock_guard<std::recursive_mutex> lock(d->Lock());
  if (!LiveSurface(dc)) return 0;
  unsigned long visual = dc->kind == SurfaceKind::Window ? WindowVisual(d, dc->xWindow) : 0;
  return d->Choose(dc->kind, visual, (pfd->dwFlags & PFD_DOUBLEBUFFER) != 0, pfd->cColorBits, pfd->cDepthBits,
                   pfd->cStencilBits);
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
  WglDisplay* d = WglDisplay::Get();
  if (!d) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(d->Lock());
  if (!LiveSurface(dc) || !d->Config(format)) return FALSE;
  // Setting format 5 twice gives TRUE both times; asking for 7 afterwards gives FALSE, because
  // contexts and the pbuffer may already rest on 5.
  if (dc->format != 0) return dc->format == format ? TRUE : FALSE;
  dc->format = format;
  return TRUE;
}

BOOL SwapBuffers(HDC dc) {
  WglDisplay* d = WglDisplay::Get();
  if (!d) return FALSE;
  unsigned long window = 0;
  {
    std::lock_guard<std::recursive_mutex> lock(d->Lock());
    if (!LiveSurface(dc)) return FALSE;
    // Counted before the swap is issued, and for hidden surfaces too.
    dc->swaps.fetch_add(1);
    window = dc->kind == SurfaceKind::Window ? dc->xWindow : 0;
  }
  // Outside the lock: a swap copies a whole picture and must not hold up other threads' binds.
  if (window != 0) glXSwapBuffers(d->display(), window);
  return TRUE;
}

unsigned long WglGetSwapCount(HDC dc) {
  WglDisplay* d = WglDisplay::Get();
  if (!d) return 0;
  std::lock_guard<std::recursive_mutex> lock(d->Lock());
  return LiveSurface(dc) ? dc->swaps.load() : 0;
}

HGLRC wglCreateContext(HDC dc) {
  WglDisplay* d = WglDisplay::Get();
  if (!d) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(d->Lock());
  if (!LiveSurface(dc)) return nullptr;
  // May be 0 when no format fits; MakeGlxContext then returns null and no handle is made.
  int format = EnsureFormat(d, dc);
  GLXContext glx = MakeGlxContext(d, format, nullptr);
  if (!glx) return nullptr;
  HGLRC rc = new HGLRC__();
  rc->glx = glx;
  rc->format = format;
  Contexts().insert(rc);
  return rc;
}

BOOL wglShareLists(HGLRC src, HGLRC dst) {
  WglDisplay* d = WglDisplay::Get();
  if (!d) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(d->Lock());
  if (!LiveContext(src) || !LiveContext(dst) || src == dst || dst->everCurrent) return FALSE;
  // GLX shares only at creation: dst has no objects yet, so it is made again inside src's space.
  GLXContext shared = MakeGlxContext(d, dst->format, src->glx);
  // The old context is destroyed only once its replacement exists, so a failure leaves dst usable.
  // The caller's handle stays the same; only the GLX context inside it changes.
  if (!shared) return FALSE;
  glXDestroyContext(d->display(), dst->glx);
  dst->glx = shared;
  return TRUE;
}

// Tries up to three drawables in turn: dc's, none at all, then the context's own pbuffer. Owner,
// users and t_current change only after a bind has worked, or when the previous binding could not
// be restored. The display lock is held throughout, so no other thread sees the steps in between.
BOOL wglMakeCurrent(HDC dc, HGLRC rc) {
  WglDisplay* d = WglDisplay::Get();
  if (!d) return FALSE;
  {
    std::lock_guard<std::recursive_mutex> lock(d->Lock());
    const std::thread::id self = std::this_thread::get_id();
    if (!rc) {
      if (t_current.context) {
        Bind(d, None, nullptr);
        if (LiveContext(t_current.context)) ForgetBinding(t_current.context);
        t_current = {};
      }
      return TRUE;
    }
    if (!LiveContext(rc) || (dc && !LiveSurface(dc))) return FALSE;
    if (rc->owner != std::thread::id() && rc->owner != self) return FALSE;

    HDC surface = dc;
    bool bound = false;
    if (dc) {
      GLXDrawable drawable = EnsureDrawable(d, dc);
      bound = drawable != 0 && Bind(d, drawable, rc->glx);
      // WGL lets a second thread draw on a surface that is current elsewhere; where GLX refuses,
      // that context takes a drawable of its own (it draws into frame-buffer objects).
      bool busyElsewhere = dc->users > (rc->surface == dc ? 1 : 0);
      // The context's own use of dc does not count as busy. If it is the only user, 1 > 1 is false
      // and the refusal is final; with a second context there, 2 > 1 is true and the other
      // drawables are tried.
      if (!bound && !busyElsewhere) return FALSE;
      // With surface null, dc gains no user for a context that does not draw on it.
      if (!bound) surface = nullptr;
    }
    if (!bound) bound = Bind(d, None, rc->glx);
    if (!bound) {
      GLXPbuffer own = OwnPbuffer(d, rc);
      bound = own != 0 && Bind(d, own, rc->glx);
      surface = nullptr;
    }
    if (!bound) {
      // GLX leaves the previous binding when a bind fails, but a failed step above may not have.
      if (t_current.context) {
        HGLRC previous = t_current.context;
        GLXDrawable drawable = 0;
        if (previous->surface) drawable = EnsureDrawable(d, previous->surface);
        // A previous context with neither surface nor pbuffer leaves 0 here, which is None, so it
        // is bound again without a drawable.
        if (!drawable) drawable = previous->ownPbuffer;
        // If even the old binding cannot be restored, the thread is left with no context and the
        // records are cleared to say so.
        if (!Bind(d, drawable, previous->glx)) {
          Bind(d, None, nullptr);
          ForgetBinding(previous);
          t_current = {};
        }
      }
      return FALSE;
    }
    if (t_current.context && t_current.context != rc) ForgetBinding(t_current.context);
    // The old binding is dropped before the new one is counted: binding again on the same surface
    // takes users from 1 to 0 and back to 1, where skipping this would leave 2 and WglReleaseDC
    // would refuse for good.
    if (t_current.context == rc) ForgetBinding(rc);
    rc->owner = self;
    rc->everCurrent = true;
    rc->surface = surface;
    if (surface) ++surface->users;
    t_current.context = rc;
    t_current.surface = dc;
  }
  // Called after the display lock is released. Its result is not looked at: the context is current
  // whether or not GLEW succeeded.
  WglInitGlew();
  return TRUE;
}

BOOL wglDeleteContext(HGLRC rc) {
  WglDisplay* d = WglDisplay::Get();
  if (!d) return FALSE;
  std::lock_guard<std::recursive_mutex> lock(d->Lock());
  if (!LiveContext(rc)) return FALSE;
  // GLX puts off destroying a context that is still current, so it is released first. Another
  // thread's binding cannot be released from here, hence the refusal.
  if (rc->owner != std::thread::id()) {
    if (rc->owner != std::this_thread::get_id()) return FALSE;
    Bind(d, None, nullptr);
    ForgetBinding(rc);
    // Without this, wglGetCurrentContext would go on returning the deleted handle.
    t_current = {};
  }
  d->TrapBegin();
  glXDestroyContext(d->display(), rc->glx);
  if (rc->ownPbuffer) glXDestroyPbuffer(d->display(), rc->ownPbuffer);
  d->TrapEnd();
  Contexts().erase(rc);
  delete rc;
  return TRUE;
}

// Reads this thread's own record, so it takes no lock. It knows only what wglMakeCurrent bound,
// not a context made current through GLX or GLUT directly.
HGLRC wglGetCurrentContext() { return t_current.context; }

HDC wglGetCurrentDC() { return t_current.surface; }
