// OpenGL rendering contexts in the shape of WGL, over GLX on X11 (Mesa).
//
// Every context is a compatibility-profile context (GLSL 3.30 programs and fixed-function immediate
// mode together), as WGL gives without attributes. Contexts made with a share partner
// (wglShareLists on fresh contexts) see each other's textures and buffers. Mesa's llvmpipe runs a
// context's commands only when that context flushes: a texture handed from one context to another
// needs a fence each way (the writer's before the reader draws, the reader's before the writer
// overwrites).
//
// Device contexts. WGL draws on a window's device context; here a device context (HDC) is a GL
// drawing surface of this layer:
//   - WglGetDC (hwnd): the surface of a window. While no window resolver is registered (the X11
//     windows layer registers one), or for a window that has no X11 window, it is a hidden surface
//     of the layer's own, so contexts can be made before real windows exist.
//   - WglCreateHiddenDC (width, height): a hidden surface (a GLX pbuffer) of the given size.
//   - WglCreateWindowDC (xWindow): the surface of an X11 window of the display named by $DISPLAY;
//     the window's visual should match the pixel format set on it.
// Release each with WglReleaseDC. The GL calls WGL code makes on device contexts
// (ChoosePixelFormat, SetPixelFormat, SwapBuffers) take these HDC values.
//
// A context may also be made current on no drawable: wglMakeCurrent (nullptr, context). It then
// draws only into frame-buffer objects (where the driver refuses that, on a 1 x 1 pbuffer of the
// context's own). When a second thread makes another context current on a surface that is already
// current in a thread, and the driver refuses it, the second context likewise draws on its own
// pbuffer; frame-buffer drawing is unaffected.
//
// GLEW: WglInitGlew replaces every glewInit call: it runs glewInit once per process, never from two
// threads at once. wglMakeCurrent calls it after the first context of the process is current.
//
// Failures are quiet (FALSE or null results, nothing thrown, nothing logged): callers do not test
// context creation. X errors on the layer's own display connection never end the process.
//
// Threads: every function may be called from any thread. A context is current on at most one thread
// at a time; wglMakeCurrent of a context that is current on another thread fails.
#pragma once

#include "win32/base.h"

#define WGL_API __attribute__((visibility("default")))

// HDC (the GL drawing surface above) is declared in win32/base.h, shared with the GDI calls.
struct HGLRC__;
using HGLRC = HGLRC__*;  // rendering context

// The pixel-format request of WGL code (40 bytes).
struct PIXELFORMATDESCRIPTOR {
  WORD nSize;
  WORD nVersion;
  DWORD dwFlags;
  BYTE iPixelType;
  BYTE cColorBits;
  BYTE cRedBits;
  BYTE cRedShift;
  BYTE cGreenBits;
  BYTE cGreenShift;
  BYTE cBlueBits;
  BYTE cBlueShift;
  BYTE cAlphaBits;
  BYTE cAlphaShift;
  BYTE cAccumBits;
  BYTE cAccumRedBits;
  BYTE cAccumGreenBits;
  BYTE cAccumBlueBits;
  BYTE cAccumAlphaBits;
  BYTE cDepthBits;
  BYTE cStencilBits;
  BYTE cAuxBuffers;
  BYTE iLayerType;
  BYTE bReserved;
  DWORD dwLayerMask;
  DWORD dwVisibleMask;
  DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "PIXELFORMATDESCRIPTOR is 40 bytes");

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_MAIN_PLANE = 0;

// ---- device contexts ---------------------------------------------------------------------------
// Null when there is no X display.
WGL_API HDC WglGetDC(HWND hwnd);
WGL_API HDC WglCreateHiddenDC(int width, int height);
WGL_API HDC WglCreateWindowDC(unsigned long xWindow);
// FALSE for an unknown handle or while a context is current on the surface in some thread. When it
// returns TRUE the handle is dead: every later call with it fails.
WGL_API BOOL WglReleaseDC(HDC dc);
// How the windows layer maps a window to its X11 window id (0: none). Null removes the resolver.
// Affects only later WglGetDC calls.
using WglWindowResolver = unsigned long (*)(HWND hwnd);
WGL_API void WglSetWindowResolver(WglWindowResolver resolver);

// ---- pixel formats -----------------------------------------------------------------------------
// The closest format to the request (1-based; 0 when none or for an unknown dc).
WGL_API int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* pfd);
// Once per surface, before any context is made on it (a later call with another format fails).
// A surface with no format set takes the format closest to RGBA 32, depth 24, stencil 8,
// double-buffered when a context is first made on it.
WGL_API BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd);
// Shows the back buffer of a window surface; a hidden surface has nothing to show and returns TRUE.
// Every successful call is counted (WglGetSwapCount), so tests of a headless preview can see swaps.
WGL_API BOOL SwapBuffers(HDC dc);
WGL_API unsigned long WglGetSwapCount(HDC dc);

// ---- contexts ----------------------------------------------------------------------------------
// A new compatibility-profile context for the surface's pixel format; null on failure.
WGL_API HGLRC wglCreateContext(HDC dc);
// dst takes part in src's object space. Works only while dst has never been current (it has no
// objects yet); then FALSE.
WGL_API BOOL wglShareLists(HGLRC src, HGLRC dst);
// context null: the calling thread keeps no context (dc is not read). Otherwise makes the context
// current on the calling thread, drawing on dc (null: no drawable). FALSE when the context is
// current on another thread or either handle is unknown; the thread's previous context is then
// left as it was.
WGL_API BOOL wglMakeCurrent(HDC dc, HGLRC context);
// Makes the context not current first when it is current on the calling thread; FALSE when it is
// current on another thread. When it returns TRUE the handle is dead.
WGL_API BOOL wglDeleteContext(HGLRC context);
WGL_API HGLRC wglGetCurrentContext();
WGL_API HDC wglGetCurrentDC();

// ---- GLEW --------------------------------------------------------------------------------------
// glewInit once per process (needs a current context the first time); returns 0 (GLEW_OK) when GL
// entry points are available. GLEW_ERROR_NO_GLX_DISPLAY (4) counts as success and gives 0.
WGL_API int WglInitGlew();
