// GLUT's hidden window, over freeglut: the window that owns the GL context of a face-effects adapter
// used on its own. The calls are GLUT's, with two differences that make them safe to repeat:
//   - GLUT is initialised once per process (freeglut ends the process on a second glutInit); later
//     WglGlutInit calls do nothing.
//   - Making, hiding and destroying a window take effect at once. freeglut would leave them to an
//     event loop that is never run here, so a destroyed window and its context would live on.
// No GLUT event loop runs otherwise.
//
// Threads: any thread; the layer serialises every GLUT call. A window belongs to the thread that
// made it: its context is current there, every draw in it runs there, and only that thread may hide
// or destroy it.
#pragma once

#include "wgl/wgl.h"

constexpr unsigned WGL_GLUT_RGB = 0;
constexpr unsigned WGL_GLUT_DOUBLE = 2;

// The size, position and display mode of the windows made next.
WGL_API void WglGlutInitWindowSize(int width, int height);
WGL_API void WglGlutInitWindowPosition(int x, int y);
WGL_API void WglGlutInitDisplayMode(unsigned mode);
// glutInit the first time; later calls do nothing and return TRUE. FALSE when no X display can be
// reached: GLUT is then left uninitialised (freeglut would end the process).
WGL_API BOOL WglGlutInit(int* argc, char** argv);
// A window with a GL context of its own, current on the calling thread (a context of this layer
// current on the thread is released first). Returns the window id; 0 before WglGlutInit or when the
// window cannot be made.
WGL_API int WglGlutCreateWindow(const char* title);
// Hides the last window the calling thread made (nothing when it has none).
WGL_API void WglGlutHideWindow();
// Destroys a window of the calling thread. When it returns TRUE the window and its context are gone
// and no context is current on the thread if the window's was. FALSE, changing nothing, for an
// unknown id or another thread's window.
WGL_API BOOL WglGlutDestroyWindow(int window);
