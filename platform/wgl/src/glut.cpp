// GLUT over freeglut, made safe to use from several adapters in one process (see wgl/glut.h).
#include "wgl/glut.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <map>
#include <mutex>
#include <thread>

#include "win32/display_loss.h"
#include "win32/xlib_threads.h"

namespace {

struct GlutWindow {
  std::thread::id owner;
  GLXContext context = nullptr;
  Display* display = nullptr;
};

// freeglut keeps global state (the current window, the next window's settings): every call is made
// under this lock.
std::recursive_mutex& GlutLock() {
  static auto* lock = new std::recursive_mutex();
  return *lock;
}

std::map<int, GlutWindow>& Windows() {
  static auto* windows = new std::map<int, GlutWindow>();
  return *windows;
}

thread_local int t_lastWindow = 0;

void NoDisplay() {}
void NoReshape(int, int) {}

// Lets freeglut do the work it queued for the windows (creation, hiding, destruction) now, on the
// thread that owns those windows. The windows take no events, so freeglut finds no work here for
// another thread's window and never switches to that thread's context.
void RunPendingWork(Display* display) {
  if (display) XSync(display, False);
  glutMainLoopEvent();
  // And sends what that work asked of the server before anyone looks.
  if (display) XSync(display, False);
}

}  // namespace

void WglGlutInitWindowSize(int width, int height) {
  std::lock_guard<std::recursive_mutex> guard(GlutLock());
  glutInitWindowSize(width, height);
}

void WglGlutInitWindowPosition(int x, int y) {
  std::lock_guard<std::recursive_mutex> guard(GlutLock());
  glutInitWindowPosition(x, y);
}

void WglGlutInitDisplayMode(unsigned mode) {
  std::lock_guard<std::recursive_mutex> guard(GlutLock());
  glutInitDisplayMode(mode);
}

BOOL WglGlutInit(int* argc, char** argv) {
  std::lock_guard<std::recursive_mutex> guard(GlutLock());
  if (glutGet(GLUT_INIT_STATE)) return TRUE;
  // GLUT's connection is used by every thread that draws in a GLUT window: Xlib must be made
  // thread-safe before any connection opens.
  Win32InitXlibThreads();
  // Held open until GLUT has its own connection: a server whose last client leaves resets itself
  // and refuses connections meanwhile, and freeglut ends the process when it cannot connect.
  Display* probe = XOpenDisplay(nullptr);
  if (!probe) return FALSE;
  glutInit(argc, argv);
  XCloseDisplay(probe);
  // A window closed from outside must not end the process.
  glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
  return TRUE;
}

int WglGlutCreateWindow(const char* title) {
  std::lock_guard<std::recursive_mutex> guard(GlutLock());
  if (!glutGet(GLUT_INIT_STATE)) return 0;
  // The thread has one current context; the window's replaces whatever this layer made current.
  wglMakeCurrent(nullptr, nullptr);
  const int id = glutCreateWindow(title ? title : "");
  if (id <= 0) return 0;
  // freeglut refuses to run the work of a window without a display callback, and its default
  // reshape draws.
  glutDisplayFunc(NoDisplay);
  glutReshapeFunc(NoReshape);
  GlutWindow window;
  window.owner = std::this_thread::get_id();
  window.context = glXGetCurrentContext();
  window.display = glXGetCurrentDisplay();
  Win32KeepConnectionOnLoss(window.display);
  Windows()[id] = window;
  t_lastWindow = id;
  // The window only carries a context: it asks the server for no events, so no other thread's
  // glutMainLoopEvent finds work for it (a redisplay there would make this thread's context current
  // on that thread too).
  if (window.display) XSelectInput(window.display, glXGetCurrentDrawable(), NoEventMask);
  RunPendingWork(window.display);
  return id;
}

void WglGlutHideWindow() {
  std::lock_guard<std::recursive_mutex> guard(GlutLock());
  auto it = Windows().find(t_lastWindow);
  if (it == Windows().end()) return;
  glutSetWindow(it->first);
  glutHideWindow();
  RunPendingWork(it->second.display);
}

BOOL WglGlutDestroyWindow(int id) {
  std::lock_guard<std::recursive_mutex> guard(GlutLock());
  auto it = Windows().find(id);
  if (it == Windows().end() || it->second.owner != std::this_thread::get_id()) return FALSE;
  const GlutWindow window = it->second;
  Windows().erase(it);
  if (t_lastWindow == id) t_lastWindow = 0;
  // The thread's context when it is another one: freeglut's clean-up switches to the window's.
  GLXContext previous = glXGetCurrentContext();
  Display* previousDisplay = glXGetCurrentDisplay();
  GLXDrawable previousDraw = glXGetCurrentDrawable();
  GLXDrawable previousRead = glXGetCurrentReadDrawable();
  glutSetWindow(id);
  glutDestroyWindow(id);
  RunPendingWork(window.display);
  if (previous && previous != window.context) {
    glXMakeContextCurrent(previousDisplay, previousDraw, previousRead, previous);
  } else if (glXGetCurrentContext()) {
    // freeglut destroys the context but leaves it current; let it go.
    glXMakeCurrent(window.display, None, nullptr);
  }
  return TRUE;
}
