// The library's free functions: object creation and deletion, the device and format lists, the
// property values and the synthetic cameras' switches.
#include <algorithm>
#include <cstring>
#include <utility>

#include "src/CCameraCapture.h"
#include "src/CDShowCameraDevice.h"
#include "src/CFlashCapture.h"
#include "src/CImageCapture.h"
#include "src/CSyntheticCameraDevice.h"
#include "src/CV4L2CameraDevice.h"
#include "src/CameraDirectory.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace cap {

namespace {

// Copies text into a fixed wide field, cut to fit, always terminated.
template <size_t N>
void CopyText(wchar_t (&field)[N], const std::wstring& text) {
  // Zeroing the whole field first both supplies the terminator and clears the tail after a short
  // text, so no old characters remain.
  std::memset(field, 0, sizeof field);
  // One element is held back for the terminator: a 100-character name going into a 64-element
  // field keeps its first 63 characters.
  const size_t n = std::min(text.size(), N - 1);
  std::wmemcpy(field, text.data(), n);
}

}  // namespace

// The empty bodies make each event optional: one that a listener does not handle itself is
// dropped.
ICaptureCallback::~ICaptureCallback() = default;
void ICaptureCallback::OnFrame(const uint8_t*, int, int64_t) {}
void ICaptureCallback::OnError(int, const char*, int) {}
void ICaptureCallback::OnStart(int) {}
void ICaptureCallback::OnEnd(int) {}

Capture::~Capture() = default;

// Hands its fourteen arguments on unchanged to the plane-based ReadFrame overload, whose result is
// returned as it is.
int64_t Capture::ReadFrameInto(uint8_t* planes[4], int lineSizes[4], int pixelFormat, int frameWidth, int frameHeight,
                               int dstX, int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH,
                               int mode) {
  return ReadFrame(planes, lineSizes, pixelFormat, frameWidth, frameHeight, dstX, dstY, dstW, dstH, srcX, srcY, srcW,
                   srcH, mode);
}

// Describes a packed 24-bit buffer as a single plane, chooses the source window for the rectangle
// (x, y, w, h), and leaves the scaling to the plane-based overload. Rows are not flipped here, so
// the vertical direction is up to that overload.
int64_t Capture::ReadFrame(uint8_t* dst, int /*kind*/, int dstWidth, int dstHeight, int x, int y, int w, int h,
                           int /*reserved*/) {
  // The width limit keeps 24 * dstWidth well inside an int: at 1 << 20 it is 25,165,824.
  if (!dst || dstWidth < 1 || dstHeight < 1 || dstWidth > (1 << 20)) return -1;
  uint8_t* planes[4] = {dst, nullptr, nullptr, nullptr};
  // Rows are padded to a multiple of 4 bytes. A width of 10 is 240 bits, rounded up to 256, so the
  // stride is 32 bytes: 30 of pixels and 2 of padding. The caller's buffer must be laid out the
  // same way.
  int lineSizes[4] = {((24 * dstWidth + 31) & ~31) / 8, 0, 0, 0};
  // The centred window of the picture with the rectangle's aspect fills the rectangle: a camera read
  // into its crop size is cropped, never squashed.
  const int64_t pw = GetWidth(), ph = GetHeight();
  // The window stays all zero when there is no picture size yet or the rectangle is empty, and is
  // passed on like that.
  int srcX = 0, srcY = 0, srcW = 0, srcH = 0;
  if (pw > 0 && ph > 0 && w > 0 && h > 0) {
    // Compares pw / ph with w / h by cross-multiplying, in 64 bits, so nothing is lost to integer
    // division. For 1280x720 into 540x960, 1,228,800 > 388,800: the picture is too wide and loses
    // its sides.
    if (pw * h > ph * w) {
      // In that example srcW is 720 * 540 / 960 = 405 and srcX is (1280 - 405) / 2 = 437. The
      // minimum of 1 stops an extremely narrow rectangle from rounding the window down to nothing.
      srcW = static_cast<int>(std::max<int64_t>(1, ph * w / h));
      srcH = static_cast<int>(ph);
      srcX = static_cast<int>((pw - srcW) / 2);
    } else {
      // The picture is too tall, or fits exactly: 640x480 into 1280x720 gives srcH = 360 and srcY
      // = 60. With equal aspects srcH comes out as the full height, so nothing is cut.
      srcW = static_cast<int>(pw);
      srcH = static_cast<int>(std::max<int64_t>(1, pw * h / w));
      srcY = static_cast<int>((ph - srcH) / 2);
    }
  }
  return ReadFrame(planes, lineSizes, AV_PIX_FMT_BGR24, dstWidth, dstHeight, x, y, w, h, srcX, srcY, srcW, srcH, 0);
}

// Finds the camera by name and number and wraps the matching backend in a capture object. Nothing
// is opened here, so a device that refuses shows up only in the caller's Open. Null means a
// missing or unknown name. The caller owns the result and gives it back through delete_capture.
Capture* create_capture_camera(const wchar_t* name, int number, const wchar_t* format, int width, int height, int fps,
                               const wchar_t* /*reserved*/, int /*reservedInt*/) {
  if (!name || !*name) return nullptr;
  CameraEntry camera;
  if (!camera_directory::FindCamera(name, number, &camera)) return nullptr;
  // A std::wstring must not be built from a null pointer, so a missing format becomes an empty
  // one.
  const std::wstring asked = format ? format : L"";
  std::unique_ptr<ICameraDevice> device;
  switch (camera.kind) {
    case CameraKind::Registered:
      // The asked format and frame rate are not passed on for this kind, only the size.
      device = std::make_unique<CDShowCameraDevice>(camera.name, width, height);
      break;
    case CameraKind::V4L2:
      device = std::make_unique<CV4L2CameraDevice>(camera.path, asked, width, height, fps);
      break;
    case CameraKind::Synthetic:
      device = std::make_unique<CSyntheticCameraDevice>(camera.name, asked, width, height, fps);
      break;
  }
  return new CCameraCapture(camera.name, std::move(device));
}

Capture* create_capture_image(const wchar_t* path) { return new CImageCapture(path ? path : L""); }

Capture* create_capture_flash(const wchar_t* path, int rounds) { return new CFlashCapture(path ? path : L"", rounds); }

// Closes before deleting, so a caller may hand over a capture that is still open or running. Null
// is ignored.
void delete_capture(Capture* capture) {
  if (!capture) return;
  capture->Close();
  delete capture;
}

DeviceEnumerator::DeviceEnumerator(int type) : type_(type) {}

std::vector<DeviceInfo> DeviceEnumerator::get_devices(bool /*refresh*/) {
  std::vector<DeviceInfo> devices;
  // Type 0 lists cameras and type 1 audio inputs; another type gives an empty list.
  if (type_ == 0) {
    for (const CameraEntry& camera : camera_directory::ListCameras()) {
      // Only the entry's own hidden flag counts here, so registered devices stay in this list
      // although get_camera_list marks them hidden.
      if (camera.hidden) continue;
      devices.push_back(DeviceInfo{camera.name, camera.id, camera.number, 0});
    }
  } else if (type_ == 1) {
    // The number is the list's size before the push, so the inputs are numbered 0, 1, 2 in order.
    for (const std::wstring& name : camera_directory::ListAudioInputs())
      devices.push_back(DeviceInfo{name, L"", static_cast<int32_t>(devices.size()), 0});
  }
  return devices;
}

// Builds a linked list in directory order and returns its length. The out pointer is cleared
// without freeing what it held, and the caller releases the new list with delete_camera_info.
int get_camera_list(CameraInfo** out) {
  if (!out) return 0;
  *out = nullptr;
  // Points at the link to fill next, first the caller's pointer and then each node's next, so the
  // first node needs no special case.
  CameraInfo** tail = out;
  int count = 0;
  for (const CameraEntry& camera : camera_directory::ListCameras()) {
    // The braces zero the node, so its next is null and the list is properly ended after every
    // append.
    auto* node = new CameraInfo{};
    CopyText(node->id, camera.id);
    CopyText(node->name, camera.name);
    node->number = camera.number;
    // The registered camera devices are this system's own outputs (the assistant's and the desktop
    // application's): offered as a camera, one would feed the program's picture back into itself.
    // The assistant still finds them by name through DeviceEnumerator.
    node->hidden = camera.hidden != 0 || camera.kind == CameraKind::Registered;
    *tail = node;
    tail = &node->next;
    ++count;
  }
  return count;
}

// The exchange steps list to the next node before the old one is deleted, so no freed node is
// read. A null list is a no-op.
void delete_camera_info(CameraInfo* list) {
  while (list) delete std::exchange(list, list->next);
}

int get_camera_formats(const wchar_t* name, CameraOutputInfo** out) {
  if (!out) return 0;
  *out = nullptr;
  CameraEntry camera;
  // No number is asked for here: -1 normally matches no camera, so the first one of that name is
  // taken. The out pointer is already null by now, so a failed lookup leaves an empty list.
  if (!name || !camera_directory::FindCamera(name, -1, &camera)) return 0;
  CameraOutputInfo** tail = out;
  int count = 0;
  for (const CameraFormatEntry& format : camera_directory::ListFormats(camera)) {
    auto* node = new CameraOutputInfo{};
    CopyText(node->format, format.name);
    node->width = format.width;
    node->height = format.height;
    node->fps = format.fps;
    *tail = node;
    tail = &node->next;
    ++count;
  }
  return count;
}

void delete_camera_outputinfo(CameraOutputInfo* list) {
  while (list) delete std::exchange(list, list->next);
}

int get_audio_input_devs(AudioDevInfo** out) {
  if (!out) return 0;
  *out = nullptr;
  AudioDevInfo** tail = out;
  int count = 0;
  for (const std::wstring& name : camera_directory::ListAudioInputs()) {
    auto* node = new AudioDevInfo{};
    CopyText(node->name, name);
    *tail = node;
    tail = &node->next;
    ++count;
  }
  return count;
}

void delete_audio_devinfo(AudioDevInfo* list) {
  while (list) delete std::exchange(list, list->next);
}

bool show_property_pages(const wchar_t* /*name*/, int /*parentWindow*/) { return false; }

bool get_property_pages_infos(const wchar_t* name, VideoProcAmpPropertyInfo* procAmp,
                              CameraControlPropertyInfo* control) {
  CameraEntry camera;
  // Every pointer is checked before the lookup, so a false from here leaves both structures
  // untouched.
  if (!name || !procAmp || !control || !camera_directory::FindCamera(name, -1, &camera)) return false;
  switch (camera.kind) {
    case CameraKind::V4L2:
      return CV4L2CameraDevice::GetProperties(camera.path, procAmp, control);
    case CameraKind::Synthetic:
      return camera_directory::GetKeptProperties(camera.name, procAmp, control);
    case CameraKind::Registered:
      break;  // the system's own camera devices have no picture settings
  }
  return false;
}

// V4L2 values go to the device, which may refuse them; synthetic ones go to the directory's table,
// which accepts them for any camera found.
bool set_property_pages_infos(const wchar_t* name, VideoProcAmpPropertyInfo procAmp,
                              CameraControlPropertyInfo control) {
  CameraEntry camera;
  if (!name || !camera_directory::FindCamera(name, -1, &camera)) return false;
  switch (camera.kind) {
    case CameraKind::V4L2:
      return CV4L2CameraDevice::SetProperties(camera.path, procAmp, control);
    case CameraKind::Synthetic:
      camera_directory::SetKeptProperties(camera.name, procAmp, control);
      return true;
    case CameraKind::Registered:
      break;
  }
  return false;
}

void set_synthetic_cameras(const std::vector<SyntheticCameraSpec>& cameras) { camera_directory::SetSynthetic(cameras); }

std::vector<SyntheticCameraSpec> get_synthetic_cameras() { return camera_directory::GetSynthetic(); }

void set_synthetic_open_error(const wchar_t* name, int code) {
  if (name) camera_directory::SetSyntheticOpenError(name, code);
}

void set_synthetic_camera_lost(const wchar_t* name, bool lost) {
  if (name) camera_directory::SetSyntheticLost(name, lost);
}

// Passing false asks for the count without adding an open to it.
int get_synthetic_opens_started(const wchar_t* name) {
  return name ? camera_directory::CountSyntheticOpen(name, false) : 0;
}

void set_synthetic_audio_devices(const std::vector<std::wstring>& names) { camera_directory::SetSyntheticAudio(names); }

}  // namespace cap
