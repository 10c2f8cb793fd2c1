// Grabs of a screen region or of one window's picture: MIT-SHM when the server offers it,
// XGetImage otherwise; XComposite keeps a window's own picture while it is covered.
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xcomposite.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "screen_x11.h"
#include "win32/screen.h"

struct Win32Grabber {
  ScreenConnection connection;
  Window target = 0;       // the root, or the grabbed window
  bool window = false;     // a window grabber
  bool composite = false;  // the window is redirected: its pixmap holds its whole picture
  bool useShm = false;
  bool targetGone = false;
  XShmSegmentInfo shm{};  // shmaddr null while no segment is attached
  size_t shmBytes = 0;
  XImage* image = nullptr;  // the last grab's image (shm or plain)
  bool imageIsShm = false;
  std::vector<uint8_t> padded;  // screen regions reaching outside the root

  ~Win32Grabber() {
    DropImage();
    DetachShm();
  }

  void DropImage() {
    if (!image) return;
    if (imageIsShm) image->data = nullptr;  // the segment is not the image's to free
    XDestroyImage(image);
    image = nullptr;
  }

  void DetachShm() {
    if (!shm.shmaddr) return;
    if (Display* d = connection.Get()) {
      XShmDetach(d, &shm);
      XSync(d, False);
    }
    shmdt(shm.shmaddr);
    shm = XShmSegmentInfo{};
    shmBytes = 0;
  }

  // A segment of at least `bytes`; false when shared memory cannot be used (then plain reads).
  bool EnsureShm(size_t bytes) {
    if (shm.shmaddr && shmBytes >= bytes) return true;
    DropImage();
    DetachShm();
    Display* d = connection.Get();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) return false;
    void* address = shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
      shmctl(id, IPC_RMID, nullptr);
      return false;
    }
    shm.shmid = id;
    shm.shmaddr = static_cast<char*>(address);
    shm.readOnly = False;
    const int before = connection.Errors();
    const bool attached = XShmAttach(d, &shm) && !connection.FailedSince(before);
    // Removed now: the segment lives until both sides detach, and never outlives the process.
    shmctl(id, IPC_RMID, nullptr);
    if (!attached) {
      shmdt(shm.shmaddr);
      shm = XShmSegmentInfo{};
      return false;
    }
    shmBytes = bytes;
    return true;
  }

  // Reads width x height at (x, y) of drawable into `image`.
  bool Read(Drawable drawable, Visual* visual, int depth, int x, int y, int width, int height) {
    Display* d = connection.Get();
    const int before = connection.Errors();
    if (useShm) {
      const size_t bytes = static_cast<size_t>(width) * height * 4;
      if (EnsureShm(bytes)) {
        if (!image || !imageIsShm || image->width != width || image->height != height || image->depth != depth) {
          DropImage();
          image = XShmCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                                  static_cast<unsigned>(width), static_cast<unsigned>(height));
          if (!image) return false;
          image->data = shm.shmaddr;
          imageIsShm = true;
        }
        if (static_cast<size_t>(image->bytes_per_line) * height > shmBytes) return false;
        if (!XShmGetImage(d, drawable, image, x, y, AllPlanes) || connection.FailedSince(before)) return false;
        return Usable(visual);
      }
      useShm = false;  // the server cannot share memory with us: plain reads from now on
    }
    DropImage();
    image =
        XGetImage(d, drawable, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    imageIsShm = false;
    if (!image || connection.FailedSince(before)) return false;
    return Usable(visual);
  }

  // Only 32-bit pixels in blue, green, red order are handed out.
  bool Usable(const Visual* visual) const {
    return image && visual && image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
           visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
  }
};

Win32Grabber* Win32OpenScreenGrabber() {
  auto grabber = std::make_unique<Win32Grabber>();
  Display* d = grabber->connection.Get();
  if (!d) return nullptr;
  grabber->target = grabber->connection.Root();
  grabber->useShm = XShmQueryExtension(d) != 0;
  return grabber.release();
}

Win32Grabber* Win32OpenWindowGrabber(HWND window) {
  const unsigned long xWindow = Win32XWindowOf(window);
  if (!xWindow) return nullptr;
  auto grabber = std::make_unique<Win32Grabber>();
  Display* d = grabber->connection.Get();
  if (!d) return nullptr;
  XWindowAttributes attributes{};
  const int before = grabber->connection.Errors();
  if (!XGetWindowAttributes(d, xWindow, &attributes) || grabber->connection.FailedSince(before)) return nullptr;
  grabber->target = xWindow;
  grabber->window = true;
  grabber->useShm = XShmQueryExtension(d) != 0;
  int eventBase = 0, errorBase = 0, major = 0, minor = 2;
  if (XCompositeQueryExtension(d, &eventBase, &errorBase) && XCompositeQueryVersion(d, &major, &minor) &&
      (major > 0 || minor >= 2)) {
    // Automatic redirection: the server still draws the window on screen, and keeps its whole
    // picture in a pixmap of its own for as long as this connection lives.
    const int errors = grabber->connection.Errors();
    XCompositeRedirectWindow(d, xWindow, CompositeRedirectAutomatic);
    grabber->composite = !grabber->connection.FailedSince(errors);
  }
  return grabber.release();
}

void Win32CloseGrabber(Win32Grabber* grabber) { delete grabber; }

bool Win32GrabberTargetAlive(Win32Grabber* grabber) {
  if (!grabber || !grabber->connection.Get()) return false;
  if (!grabber->window) return true;
  if (grabber->targetGone) return false;
  XWindowAttributes attributes{};
  const int before = grabber->connection.Errors();
  if (!XGetWindowAttributes(grabber->connection.Get(), grabber->target, &attributes) ||
      grabber->connection.FailedSince(before))
    grabber->targetGone = true;
  return !grabber->targetGone;
}

bool Win32Grab(Win32Grabber* grabber, const RECT* region, Win32GrabImage* out) {
  if (!grabber || !out) return false;
  Display* d = grabber->connection.Get();
  if (!d) return false;
  if (grabber->window) {
    XWindowAttributes attributes{};
    const int before = grabber->connection.Errors();
    if (!XGetWindowAttributes(d, grabber->target, &attributes) || grabber->connection.FailedSince(before)) {
      grabber->targetGone = true;
      return false;
    }
    if (attributes.map_state != IsViewable || attributes.width < 1 || attributes.height < 1) return false;
    bool ok = false;
    if (grabber->composite) {
      // Named anew each time: the server makes a new pixmap whenever the window is resized.
      const int errors = grabber->connection.Errors();
      const Pixmap pixmap = XCompositeNameWindowPixmap(d, grabber->target);
      if (!grabber->connection.FailedSince(errors)) {
        ok = grabber->Read(pixmap, attributes.visual, attributes.depth, 0, 0, attributes.width, attributes.height);
      }
      if (pixmap) XFreePixmap(d, pixmap);
    } else {
      ok = grabber->Read(grabber->target, attributes.visual, attributes.depth, 0, 0, attributes.width,
                         attributes.height);
    }
    if (!ok) return false;
    *out = Win32GrabImage{reinterpret_cast<const uint8_t*>(grabber->image->data), grabber->image->width,
                          grabber->image->height, grabber->image->bytes_per_line};
    return true;
  }

  if (!region) return false;
  // 64-bit: a region from one end of the int range to the other still has its true size.
  const int64_t regionWidth = int64_t{region->right} - region->left;
  const int64_t regionHeight = int64_t{region->bottom} - region->top;
  if (regionWidth < 1 || regionHeight < 1) return false;
  const int screen = DefaultScreen(d);
  const int rootWidth = DisplayWidth(d, screen);
  const int rootHeight = DisplayHeight(d, screen);
  // No picture is larger than the screen: a larger region is read from its top-left corner, so a
  // grab never costs more memory than a grab of the whole screen, whatever size was asked for.
  const int width = static_cast<int>(std::min<int64_t>(regionWidth, rootWidth));
  const int height = static_cast<int>(std::min<int64_t>(regionHeight, rootHeight));
  if (width < 1 || height < 1) return false;
  const int64_t x0 = region->left, y0 = region->top;  // the picture's top-left corner on the root
  const int left = static_cast<int>(std::max<int64_t>(x0, 0));
  const int top = static_cast<int>(std::max<int64_t>(y0, 0));
  const int right = static_cast<int>(std::min<int64_t>(x0 + width, rootWidth));
  const int bottom = static_cast<int>(std::min<int64_t>(y0 + height, rootHeight));
  const bool inside = left == x0 && top == y0 && right == x0 + width && bottom == y0 + height;
  if (inside) {
    if (!grabber->Read(grabber->target, DefaultVisual(d, screen), DefaultDepth(d, screen), left, top, width, height))
      return false;
    *out = Win32GrabImage{reinterpret_cast<const uint8_t*>(grabber->image->data), width, height,
                          grabber->image->bytes_per_line};
    return true;
  }
  // Partly or wholly off the screen: black where the screen has nothing.
  const size_t stride = static_cast<size_t>(width) * 4;
  grabber->padded.assign(stride * static_cast<size_t>(height), 0);
  if (right > left && bottom > top) {
    if (!grabber->Read(grabber->target, DefaultVisual(d, screen), DefaultDepth(d, screen), left, top, right - left,
                       bottom - top))
      return false;
    const XImage* image = grabber->image;
    for (int y = 0; y < bottom - top; ++y) {
      std::memcpy(
          grabber->padded.data() + static_cast<size_t>(y + top - y0) * stride + static_cast<size_t>(left - x0) * 4,
          image->data + static_cast<size_t>(y) * image->bytes_per_line, static_cast<size_t>(right - left) * 4);
    }
  }
  *out = Win32GrabImage{grabber->padded.data(), width, height, static_cast<int>(stride)};
  return true;
}
