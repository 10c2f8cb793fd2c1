/*
 * Opens one X connection for the process, turns X errors on it into a counter, and ranks the GLX
 * configurations against a requested pixel format. Get runs Open on its first call, and Open
 * installs the error handler before it asks GLX for configurations. Later calls only read the
 * connection and the list. The error counter is shared by all callers, so a TrapBegin and TrapEnd
 * pair means something only while the display lock is held.
 */
#include "WglDisplay.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>

#include "win32/display_loss.h"
#include "win32/xlib_threads.h"

namespace wgl {

namespace {

// Xlib's default handler ends the process; errors on our connection are recorded instead, errors
// on other connections go to whatever handler was there before.
using XErrorHandlerFn = int (*)(Display*, XErrorEvent*);
XErrorHandlerFn g_previousHandler = nullptr;
std::atomic<Display*> g_ourDisplay{nullptr};
std::atomic<int> g_errorCount{0};

}  // namespace

// Xlib calls this on whichever thread reads the error, hence the atomics. Returning lets the
// program go on; Xlib ignores the value.
int WglDisplay::OnXError(Display* display, XErrorEvent* event) {
  if (display == g_ourDisplay.load()) {
    g_errorCount.fetch_add(1);
    return 0;
  }
  return g_previousHandler ? g_previousHandler(display, event) : 0;
}

WglDisplay* WglDisplay::Get() {
  // The initialiser runs once even when threads race here. A failed open is kept as null and not
  // tried again.
  static WglDisplay* instance = [] {
    auto* d = new WglDisplay();
    if (!d->Open()) {
      delete d;
      return static_cast<WglDisplay*>(nullptr);
    }
    return d;
  }();
  return instance;
}

bool WglDisplay::Open() {
  // Contexts are made and used on several threads over this one connection.
  Win32InitXlibThreads();
  display_ = XOpenDisplay(nullptr);
  if (!display_) return false;
  Win32KeepConnectionOnLoss(display_);
  screen_ = DefaultScreen(display_);
  g_ourDisplay.store(display_);
  g_previousHandler = XSetErrorHandler(&WglDisplay::OnXError);
  configs_ = glXGetFBConfigs(display_, screen_, &count_);
  if (!configs_) count_ = 0;
  return true;
}

void WglDisplay::TrapBegin() {
  // Errors of earlier requests may still be on their way; the sync brings them in before the
  // counter is cleared.
  XSync(display_, False);
  g_errorCount.store(0);
}

bool WglDisplay::TrapEnd() {
  XSync(display_, False);
  return g_errorCount.exchange(0) != 0;
}

GLXFBConfig WglDisplay::Config(int format) const {
  // Format 1 is configs_[0]; 0, the value for no format, gives null.
  if (format < 1 || format > count_) return nullptr;
  return configs_[format - 1];
}

int WglDisplay::Attribute(int format, int attribute) const {
  GLXFBConfig config = Config(format);
  int value = 0;
  if (!config || glXGetFBConfigAttrib(display_, config, attribute, &value) != Success) return 0;
  return value;
}

int WglDisplay::Choose(SurfaceKind kind, unsigned long visualId, bool doubleBuffer, int colorBits, int depthBits,
                       int stencilBits) const {
  bool anyOfVisual = false;
  if (kind == SurfaceKind::Window && visualId != 0) {
    for (int f = 1; f <= count_; ++f) {
      if (static_cast<unsigned long>(Attribute(f, GLX_VISUAL_ID)) == visualId) anyOfVisual = true;
    }
  }
  int best = 0;
  long bestScore = LONG_MAX;
  for (int f = 1; f <= count_; ++f) {
    if (!(Attribute(f, GLX_RENDER_TYPE) & GLX_RGBA_BIT)) continue;
    const int drawables = Attribute(f, GLX_DRAWABLE_TYPE);
    const int needed = kind == SurfaceKind::Window ? GLX_WINDOW_BIT : GLX_PBUFFER_BIT;
    if (!(drawables & needed)) continue;
    if (anyOfVisual && static_cast<unsigned long>(Attribute(f, GLX_VISUAL_ID)) != visualId) continue;
    const int r = Attribute(f, GLX_RED_SIZE), g = Attribute(f, GLX_GREEN_SIZE), b = Attribute(f, GLX_BLUE_SIZE);
    const int a = Attribute(f, GLX_ALPHA_SIZE);
    // A request of 32 colour bits means 8 bits for each of red, green, blue and alpha.
    const long colour = std::min(std::labs(r + g + b + a - colorBits), std::labs(r + g + b - colorBits));
    // The lowest score wins. For a 32/24/8 request, 8 bits each of RGBA give colour 0, while RGB
    // without alpha gives min(8, 8) = 8 and so 800; a depth of 16 adds 80.
    long score = colour * 100;
    score += std::labs(Attribute(f, GLX_DEPTH_SIZE) - depthBits) * 10;
    score += std::labs(Attribute(f, GLX_STENCIL_SIZE) - stencilBits) * 10;
    if ((Attribute(f, GLX_DOUBLEBUFFER) != 0) != doubleBuffer) score += 50;
    // Formats that serve windows and pbuffers alike let one context draw on both kinds of surface.
    if ((drawables & (GLX_WINDOW_BIT | GLX_PBUFFER_BIT)) != (GLX_WINDOW_BIT | GLX_PBUFFER_BIT)) score += 20;
    if (Attribute(f, GLX_SAMPLES) != 0) score += 40;
    if (Attribute(f, GLX_ACCUM_RED_SIZE) != 0) score += 5;
    if (Attribute(f, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG) score += 30;
    if (Attribute(f, GLX_VISUAL_ID) == 0) score += 5;
    // Strictly less, so among equal scores the earliest in GLX's list is kept.
    if (score < bestScore) {
      bestScore = score;
      best = f;
    }
  }
  return best;
}

}  // namespace wgl
