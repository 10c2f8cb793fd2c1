// The capture library: a camera, a picture file or a Flash movie becomes a capture object that holds
// its newest picture and scales a rectangle of it into a caller's frame; plus the device and format
// lists and the cameras' property values. Two call sets share the objects: the engine's (the
// CameraInfo lists, ReadFrameInto and the 9-argument ReadFrame) and the assistant's (DeviceEnumerator,
// the 14-argument ReadFrame).
//
// Threads: a capture object is created, opened, started, stopped, closed and deleted by one thread
// at a time (its owner); ReadFrame, the size queries and IsCapturing may run on another thread at the
// same time as those calls on the same object (the object locks its own picture). Different objects
// are independent. ICaptureCallback::OnEnd arrives on a thread of the library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#define CAPTURE_API __attribute__((visibility("default")))

namespace cap {

// The name the synthetic camera is listed and opened under (no real camera needed).
constexpr const wchar_t* kTestPatternCameraName = L"Test Pattern Camera";

// Events of a capture object; every operation does nothing by default.
class CAPTURE_API ICaptureCallback {
 public:
  virtual ~ICaptureCallback();
  // Reserved for frame and state reports; the library does not call them.
  virtual void OnFrame(const uint8_t* data, int length, int64_t stamp);
  virtual void OnError(int code, const char* text, int detail);
  virtual void OnStart(int kind);
  // A Flash movie has played all its rounds. Called on a library thread, never while the object's
  // own lock is held.
  virtual void OnEnd(int kind);
};

class CAPTURE_API Capture {
 public:
  virtual ~Capture();

  // 0 when the object is ready; otherwise an error code (1: the device is in use, 2: access refused,
  // 3 and up: other failures).
  virtual int Open() = 0;
  virtual bool IsOpened() = 0;
  // Stops and releases the device or file. Harmless when not open.
  virtual void Close() = 0;
  // True when pictures start to arrive.
  virtual bool Start() = 0;
  // When it returns, the object's producing thread (if any) has ended and no callback is running.
  virtual void Stop() = 0;
  virtual bool IsCapturing() = 0;
  // The engine's name for IsCapturing.
  bool IsRunning() { return IsCapturing(); }
  // Given before Open; null removes it.
  virtual void SetCallback(ICaptureCallback* callback) = 0;
  virtual const wchar_t* GetDeviceName() = 0;
  // The picture in use, in source pixels (0 before one is known).
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual int GetFps() = 0;
  // The device format in use (CameraFormat); 0 for objects that are no camera.
  virtual int GetFormat() { return 0; }
  // A value that changes with every new picture; negative while there is none.
  virtual int64_t GetFrameStamp() = 0;

  // Scales the source rectangle (srcX, srcY, srcW, srcH) of the newest picture into the destination
  // rectangle of the caller's frameWidth x frameHeight frame and blends it there (the picture's alpha
  // is honoured). The frame is plane 0 only, pixel format BGR24 (FFmpeg's), rows bottom-up: dstY is
  // counted from the bottom row. A source rectangle of all zeros means the whole picture; a camera's
  // or picture's source rows are counted from its top row, a Flash movie's from its bottom row. Only
  // the part of the destination rectangle inside the frame is written. Never waits for a new picture
  // (the last one is drawn again). Returns the picture's stamp (>= 0), negative on failure (bad
  // arguments, no picture). `mode` is the caller's drawing mode, kept for the engine's reads.
  virtual int64_t ReadFrame(uint8_t* planes[4], int lineSizes[4], int pixelFormat, int frameWidth, int frameHeight,
                            int dstX, int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH,
                            int mode) = 0;

  // The engine's name for the 14-argument read above.
  int64_t ReadFrameInto(uint8_t* planes[4], int lineSizes[4], int pixelFormat, int frameWidth, int frameHeight,
                        int dstX, int dstY, int dstW, int dstH, int srcX, int srcY, int srcW, int srcH, int mode);
  // The engine's plain read: the newest picture into the rectangle (x, y, w, h) of a 24-bit bottom-up
  // dstWidth x dstHeight frame with rows padded to four bytes; y counted from the bottom row. The
  // picture's centred window of the rectangle's aspect fills the rectangle (a camera read into its
  // crop size is cropped, not squashed). `kind` and `reserved` are the caller's constants (1 and 0).
  // >= 0 success.
  int64_t ReadFrame(uint8_t* dst, int kind, int dstWidth, int dstHeight, int x, int y, int w, int h, int reserved);

  // A play-source option; the library knows no keys yet, so options are kept and otherwise unused.
  virtual void SetOption(const char* key, const void* data, int length) = 0;
};

// What GetFormat reports for a camera.
enum CameraFormat : int {
  kCameraFormatNone = 0,
  kCameraFormatMJPEG = 1,
  kCameraFormatYUY2 = 2,
  kCameraFormatRGB24 = 3
};

// A camera by its listed name; null for a name no camera has. Where several cameras share a name,
// `number` (the list's number) picks one. The format is the one asked for by name ("MJPEG", "YUY2",
// "RGB24"), or the device's first; the size is the offered one closest to the asked size (the
// synthetic camera delivers the asked size itself). Open's error codes: 1 the device is in use by
// another program, 2 access refused, 3 the device is gone or cannot be opened, 4 to 6 format or
// buffer negotiation failed.
CAPTURE_API Capture* create_capture_camera(const wchar_t* name, int number, const wchar_t* format, int width,
                                           int height, int fps, const wchar_t* reserved, int reservedInt);
// A picture file (BMP, PNG, JPEG, GIF); a missing or unreadable file gives an object whose Open fails.
CAPTURE_API Capture* create_capture_image(const wchar_t* path);
// A Flash movie played `rounds` times (0 or less: without end), then OnEnd.
CAPTURE_API Capture* create_capture_flash(const wchar_t* path, int rounds);
// A window's picture (window: an HWND of the window layer or one standing for another program's window);
// null when the handle names no window with a picture on the X server.
CAPTURE_API Capture* create_capture_window(void* window, int fps, bool start);
// Closes and destroys; harmless for null. When it returns no callback of the object is running and
// none will follow.
CAPTURE_API void delete_capture(Capture* capture);

struct DeviceInfo {
  std::wstring name;
  std::wstring id;
  int32_t number = 0;
  int32_t flags = 0;
};

// The installed devices of one type: 0 video (the registered camera devices, then the test-pattern
// camera), 1 audio input.
class CAPTURE_API DeviceEnumerator {
 public:
  explicit DeviceEnumerator(int type);
  std::vector<DeviceInfo> get_devices(bool refresh);

 private:
  int type_;
};

// ---- The engine's device lists. Each list is a chain of nodes the library allocates; free it with
// its delete function (null allowed). The result is the number of nodes (0 for none).
struct CameraInfo {
  wchar_t id[256];   // the device's identity text
  wchar_t name[64];  // the name a camera is listed and opened under
  int32_t number;    // handed back to create_capture_camera
  int32_t hidden;    // non-zero: not offered as a camera (the engine leaves it out); set for the
                     // system's own registered camera devices
  CameraInfo* next;
};
struct CameraOutputInfo {
  wchar_t format[16];  // "MJPEG", "YUY2" or "RGB24"
  int32_t width;
  int32_t height;
  int32_t fps;
  CameraOutputInfo* next;
};
struct AudioDevInfo {
  wchar_t name[64];
  AudioDevInfo* next;
};
// The fields keep the order the callers read them in.
static_assert(offsetof(CameraInfo, name) == sizeof(wchar_t) * 256 &&
              offsetof(CameraInfo, number) == sizeof(wchar_t) * 320 &&
              offsetof(CameraInfo, hidden) == offsetof(CameraInfo, number) + 4);
static_assert(offsetof(CameraOutputInfo, width) == sizeof(wchar_t) * 16 &&
              offsetof(CameraOutputInfo, fps) == offsetof(CameraOutputInfo, width) + 8);
static_assert(offsetof(AudioDevInfo, next) >= sizeof(wchar_t) * 64);

// Any thread. The cameras: the registered camera devices (marked hidden: they are this system's own),
// then V4L2 devices, then the synthetic ones.
CAPTURE_API int get_camera_list(CameraInfo** out);
CAPTURE_API void delete_camera_info(CameraInfo* list);
// Every (format, width, height, frame rate) the named camera offers; none for an unknown name.
CAPTURE_API int get_camera_formats(const wchar_t* name, CameraOutputInfo** out);
CAPTURE_API void delete_camera_outputinfo(CameraOutputInfo* list);
CAPTURE_API int get_audio_input_devs(AudioDevInfo** out);
CAPTURE_API void delete_audio_devinfo(AudioDevInfo* list);

// ---- Property values of a camera: one value and one flag word per property (flags 1 automatic,
// 2 manual, 0 the camera does not have it).
struct PropertyValue {
  int32_t value;
  int32_t flags;
};
struct VideoProcAmpPropertyInfo {
  PropertyValue Brightness, Contrast, Hue, Saturation, Sharpness, Gamma, ColorEnable, WhiteBalance,
      BacklightCompensation, Gain;
};
struct CameraControlPropertyInfo {
  PropertyValue Pan, Tilt, Roll, Zoom, Exposure, Iris, Focus;
};
static_assert(sizeof(VideoProcAmpPropertyInfo) == 80 && sizeof(CameraControlPropertyInfo) == 56);

// There is no property dialog on this platform: always false.
CAPTURE_API bool show_property_pages(const wchar_t* name, int parentWindow);
// The named camera's values (V4L2 controls for a real camera, kept values for a synthetic one); false
// for an unknown camera, one without properties, or null records.
CAPTURE_API bool get_property_pages_infos(const wchar_t* name, VideoProcAmpPropertyInfo* procAmp,
                                          CameraControlPropertyInfo* control);
// Sets every property whose flags are not 0; false as above or when the camera refuses a value.
CAPTURE_API bool set_property_pages_infos(const wchar_t* name, VideoProcAmpPropertyInfo procAmp,
                                          CameraControlPropertyInfo control);

// ---- The synthetic cameras: a moving known pattern for machines without a camera, and for tests.
// Pattern: the top-left quarter red, top-right green, bottom-left blue, bottom-right white, and a black
// vertical bar that moves across the middle band (rows 3/8 to 5/8 of the height) by 8 pixels a frame.
// Each frame is encoded in the chosen device format and decoded as a real camera's would be.
struct SyntheticFormat {
  std::wstring name;  // "MJPEG" or "YUY2"
  int width = 640;
  int height = 480;
  int fps = 30;
};
struct SyntheticCameraSpec {
  std::wstring name;
  std::wstring id;
  int32_t number = 0;
  int32_t hidden = 0;
  std::vector<SyntheticFormat> formats;
  int openError = 0;       // what Open returns; 0 opens
  int openDelayMs = 0;     // how long Open blocks first, as a slow driver does (at most 10 s)
  bool stampTime = false;  // each picture carries its capture time as a block code (below)
  bool mirrored = false;   // the pattern's quarters swapped left and right: a camera told apart from the default
};
// The block code of a stamped synthetic picture: kStampBits blocks of kStampBlock(width) pixels
// square in one row, centred on the picture's width, its lowest block row kStampBlock above the
// bottom edge (the middle of the bottom edge, which a centred crop to any shape keeps and where
// no effect draws). Most significant bit first: the low 32 bits of the boot clock's milliseconds
// when the picture was made, then their byte sum (8 bits); a white block is 1, a black one 0.
constexpr int kStampBits = 40;
constexpr int kStampBlock(int width) { return width / 80 > 4 ? width / 80 : 4; }
// Reads the block code of a stamped width x height picture back into *ms. greyAt(x, y) gives the
// grey level (0..255) of the picture as it arrived at a point of the stamped picture (top row
// first; the caller maps it to wherever the picture was scaled or cropped to). False when a
// block is neither dark nor light or the byte sum does not match.
CAPTURE_API bool read_time_stamp(int width, int height, const std::function<int(double x, double y)>& greyAt,
                                 uint32_t* ms);
// Any thread. Replaces the synthetic cameras (at start: one, kTestPatternCameraName, or the list of
// $LIVECOMPANION_SYNTHETIC_CAMERAS, "Name A;Name B@3000;~Name C;#Name D=1280x720": names, "@" an
// open delay in ms, a leading "~" the mirrored pattern, then "#" pictures stamped with their capture
// time, "=WxH" only the pattern's formats of that size). Objects
// already made keep running. A camera that leaves or joins the list is a device removal or arrival
// for the windows registered for them (win32/desktop.h).
CAPTURE_API void set_synthetic_cameras(const std::vector<SyntheticCameraSpec>& cameras);
CAPTURE_API std::vector<SyntheticCameraSpec> get_synthetic_cameras();
// Failure injection: the code the named synthetic camera's next Opens return (0: they open).
CAPTURE_API void set_synthetic_open_error(const wchar_t* name, int code);
// Unplugs (true) or plugs back (false) the named synthetic camera: running objects of it stop
// delivering and report IsOpened false at their next frame; Opens fail with 3 while it is unplugged.
CAPTURE_API void set_synthetic_camera_lost(const wchar_t* name, bool lost);
// How many Opens of the named synthetic camera have begun in this process (a test knows from it
// that a slow open is under way).
CAPTURE_API int get_synthetic_opens_started(const wchar_t* name);
// Audio input names listed after the machine's own (replaces the previous list).
CAPTURE_API void set_synthetic_audio_devices(const std::vector<std::wstring>& names);

}  // namespace cap
