// One camera device as a frame source of the compositor, opened through the capture library. It keeps
// the geometry that maps the camera picture onto its target rectangle (aspect crop, slim widening,
// quarter-turn rotation, and in portrait output a pan that follows the face), and delivers frames as a
// GL texture or a 24-bit frame to the output thread and as a raw frame or a decoded texture to the
// beauty thread, which gives the processed result back. It reports opening and failure to the main
// window. Static operations list cameras, formats and audio inputs and reach the property values.
//
// Threads: made, opened, closed and deleted by the camera manager's worker thread (under the manager's
// lock); frames on the output thread and the beauty thread; geometry and settings from any thread.
// Locks, in this order: the frame lock (crop geometry, configuration, target rectangle, raw frame),
// then the beauty lock (processor), then the capture lock (the capture object, every call on it, the
// frame stamp and the pan); the processed lock stands alone. Nothing takes the frame lock while it
// holds the capture lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "core/base/CFrameBuffer.h"
#include "core/sources/CStreamBase.h"
#include "dshow/strmif.h"
#include "partner_streams/CameraConfigs.h"
#include "texelcore/IFBO.h"
#include "texelcore/IPBO.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

class IShadeworks;

// Format name -> the (size, frame rate) records offered in it. Of each record only InputSize,
// MinOutputSize, MaxOutputSize (all the size) and MinFrameInterval, MaxFrameInterval (both the frame
// rate in frames per second) are set.
using CameraFormatMap = std::map<std::wstring, std::vector<VIDEO_STREAM_CONFIG_CAPS>>;

class CCamera : public CStreamBase {
 public:
  explicit CCamera(HWND mainWindow);
  // Close(true), then frees both frame buffers under their locks. When it returns no call into the
  // capture object runs and none will follow.
  ~CCamera() override;
  CCamera(const CCamera&) = delete;
  CCamera& operator=(const CCamera&) = delete;

  // Opens the camera in the configuration; an open camera with another configuration is closed
  // (without message) and opened again, one with the same configuration stays as it is. Posts
  // UWM_STREAMS_CAMERA_STATE (1) on success, the camera error message with the library's code when
  // the device refuses; nothing when the library has no such camera. May block in the driver.
  bool Open(const CameraConfigs* config);
  // Always true. When it returns the capture object is gone; with notify, posts the closed state.
  bool Close(bool notify);
  bool IsOpened();

  void SetFps(int fps) { m_captureFps.store(fps); }
  void SetOrientation(int orientation);
  void SetRotation(int code);
  void SetSlimLevel(int level);
  void SetMirror(bool horizontal, bool vertical);
  void SetFaceFollow(bool on) { m_faceFollow.store(on); }
  void SetTargetRect(const RECT* rect);
  // store false: crops to the rectangle's aspect (fitted) without keeping it.
  void SetTargetRectEx(const RECT* rect, bool store);
  // The target size, slim level, rotation code and orientation; null pointers are skipped.
  void GetCrop(int* width, int* height, int* slimLevel, int* rotation, int* orientation);
  // The crop window in camera pixels (width a multiple of 8, height even).
  void GetCropSize(int* width, int* height);

  // Output thread (GL context current) and beauty thread.
  bool HasNewFrame();
  HRESULT RenderTexture(unsigned* texture, IPBO* uploadBuffer, IFBO* frameBuffer, SIZE* size, bool useProcessed);
  HRESULT GetFrame(CFrameBuffer* composed, const RECT* rect, bool useProcessed);
  void GetRawFrame(CFrameBuffer* out);
  void DecodeToTexture(unsigned texture, IPBO* uploadBuffer, int* width, int* height, bool swapRedBlue);
  // Takes the processed picture's block over without a copy: *frame gets the previous block in
  // exchange (contents undefined), for the beauty pass to fill next.
  void PutProcessedFrame(CFrameBuffer* frame);
  // The beauty pass's verdict on this camera's newest frame. Processed: the main camera is composed
  // from the frame given back. Not processed (the pass cannot run or a step failed): composed from
  // the camera's own picture, unretouched. Until the pass gives a verdict (after ResetProcessed,
  // as for every camera the pass does not work on), the main camera shows its error picture.
  void SetProcessed(bool processed) { m_processed.store(processed ? kProcessed : kUnprocessed); }
  void ResetProcessed() { m_processed.store(kNoVerdict); }
  void SetBeautyProcessor(IShadeworks* processor);

  // Any thread (list and property operations block while the library asks the devices).
  // At most min(capacity, 64) entries are written; names and ids are cut to 255 characters.
  static unsigned GetCameraList(wchar_t names[][256], unsigned capacity, wchar_t ids[][256], int numbers[]);
  static unsigned GetAudioInputDevices(wchar_t names[][256]);
  // Each refills its process-wide map and returns it: use from one thread (the UI thread) and copy
  // what is kept.
  static CameraFormatMap& GetCameraFormats(const wchar_t* cameraName);
  static CameraFormatMap& GetCameraResolutions(const wchar_t* cameraName);
  static CameraFormatMap& GetCameraFrameRates(const wchar_t* cameraName);
  static bool ShowPropertyPages(const wchar_t* cameraName, int parentWindow);
  static bool GetPropertyPagesInfos(const wchar_t* cameraName, cap::VideoProcAmpPropertyInfo* procAmp,
                                    cap::CameraControlPropertyInfo* control);
  static bool SetPropertyPagesInfos(const wchar_t* cameraName, cap::VideoProcAmpPropertyInfo procAmp,
                                    cap::CameraControlPropertyInfo control);

 private:
  struct PanDecision {
    bool move = false;
    int direction = 0;
  };
  bool ConfigDiffers(const CameraConfigs* config);
  void ComputeCrop(const RECT* rect);
  void ComputeFitCrop(const RECT* rect);
  // Under the frame lock; a window of another width is placed at the centre (under the capture lock).
  void StoreCrop(int64_t width, int64_t height);
  // Places the pan afresh (after an open).
  void ResetPan();
  // Under the capture lock.
  void CentrePan(int frameWidth, int cropWidth);
  PanDecision DecidePan(IShadeworks* processor, int frameWidth, int cropWidth, int targetWidth);
  // The newest camera picture into a width x height 24-bit bottom-up buffer, through the pan window
  // in portrait output with face-follow on. Negative on failure or without a capture object.
  int64_t ReadFrame(uint8_t* dst, int width, int height);
  static bool WriteFrameCallback(void* user, void* buffer, int width, int height, int bitsPerPixel);
  static CameraFormatMap& FillFormats(CameraFormatMap* map, const wchar_t* cameraName, int kind);

  CCriticalSectionLock m_frameLock;
  CCriticalSectionLock m_processedLock;
  CFrameBuffer m_processedFrame;  // guarded by m_processedLock
  CFrameBuffer m_rawFrame;        // guarded by m_frameLock
  CCriticalSectionLock m_captureLock;
  cap::Capture* m_capture = nullptr;  // guarded by m_captureLock
  std::atomic<int64_t> m_frameStamp{-1};
  std::atomic<bool> m_opened{false};
  const HWND m_mainWindow;
  CameraConfigs m_config{};  // guarded by m_frameLock
  std::atomic<int32_t> m_captureFps{15};
  RECT m_targetRect{0, 0, 540, 960};  // guarded by m_frameLock
  std::atomic<int32_t> m_orientation{1};
  std::atomic<int32_t> m_rotation{0};
  std::atomic<int32_t> m_slimLevel{0};
  std::atomic<bool> m_faceFollow{false};
  std::atomic<bool> m_mirror{false};
  int32_t m_cropWidth = 0;  // guarded by m_frameLock
  int32_t m_cropHeight = 0;
  CCriticalSectionLock m_beautyLock;
  IShadeworks* m_processor = nullptr;  // guarded by m_beautyLock
  enum Verdict : int { kNoVerdict, kProcessed, kUnprocessed };
  std::atomic<int> m_processed{kNoVerdict};
  int32_t m_panFrameWidth = 0;  // the pan: guarded by m_captureLock
  int32_t m_panOffset = -100;
  int32_t m_panStep = 1;
};
