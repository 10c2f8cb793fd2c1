/*
 * Routes X protocol errors into per-connection counters kept in one process-wide registry. A
 * connection enters the registry once it has opened and leaves it in the destructor; the error
 * handler looks the display up there to decide whether to count the error or pass it on. Callers
 * read Errors() before a group of requests and give that number to FailedSince() afterwards. The
 * text helpers copy what Xlib allocated into a std::string and free the original.
 */
#include "screen_x11.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "win32/display_loss.h"
#include "win32/xlib_threads.h"

namespace {

// Allocated once and never deleted, so an X error arriving during static destruction still finds a
// live mutex.
std::mutex& RegistryLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Error counts of our open connections.
std::unordered_map<Display*, int>& Registry() {
  static auto* registry = new std::unordered_map<Display*, int>;
  return *registry;
}
XErrorHandler g_previous = nullptr;

int OnError(Display* display, XErrorEvent* event) {
  {
    std::lock_guard<std::mutex> lock(RegistryLock());
    auto it = Registry().find(display);
    if (it != Registry().end()) {
      ++it->second;
      return 0;
    }
  }
  // Runs after the lock's scope has ended, so the earlier handler is called without RegistryLock()
  // held.
  return g_previous ? g_previous(display, event) : 0;
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    Win32InitXlibThreads();
    XErrorHandler previous = XSetErrorHandler(&OnError);
    // The windows layer's handler forwards foreign errors too; never chain to ourselves.
    if (previous != &OnError) g_previous = previous;
  });
}

}  // namespace

ScreenConnection::ScreenConnection() {
  InstallHandler();
  display_ = XOpenDisplay(nullptr);
  if (!display_) return;
  Win32KeepConnectionOnLoss(display_);
  {
    std::lock_guard<std::mutex> lock(RegistryLock());
    Registry()[display_] = 0;
  }
  root_ = DefaultRootWindow(display_);
}

ScreenConnection::~ScreenConnection() {
  if (!display_) return;
  XCloseDisplay(display_);
  std::lock_guard<std::mutex> lock(RegistryLock());
  Registry().erase(display_);
}

int ScreenConnection::Errors() const {
  std::lock_guard<std::mutex> lock(RegistryLock());
  auto it = Registry().find(display_);
  return it == Registry().end() ? 0 : it->second;
}

bool ScreenConnection::FailedSince(int before) {
  // Requests are buffered and their errors arrive later; this round trip makes the server answer
  // for all earlier ones before the count is compared.
  XSync(display_, False);
  return Errors() != before;
}

std::string ScreenConnection::AtomName(Atom atom) {
  if (!atom) return {};
  char* name = XGetAtomName(display_, atom);
  if (!name) return {};
  std::string result(name);
  XFree(name);
  return result;
}

std::string ScreenConnection::TextProperty(Window window, Atom property) {
  XTextProperty text{};
  if (!XGetTextProperty(display_, window, &text, property) || !text.value) return {};
  std::string result;
  const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
  if (text.encoding == utf8 || text.encoding == XA_STRING) {
    result.assign(reinterpret_cast<const char*>(text.value), text.nitems);
  } else {
    char** list = nullptr;
    int count = 0;
    // A positive result counts characters that could not be converted, so >= 0 accepts partly
    // converted text; only the first string of the list is kept.
    if (Xutf8TextPropertyToTextList(display_, &text, &list, &count) >= 0 && count > 0 && list) result = list[0];
    if (list) XFreeStringList(list);
  }
  XFree(text.value);
  // A terminator inside the property ends the text.
  const size_t end = result.find('\0');
  if (end != std::string::npos) result.resize(end);
  return result;
}
