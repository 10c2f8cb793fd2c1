// What the assistant knows of the desktop application (the partner): its file version, layout mode
// and main rectangle, output format, system-information text, the title of its camera device and
// the camera the assistant opened; and the send to the partner's queue.
// Threads: any thread; every field is read and written under the object's lock, held only while
// fields are copied. SetLayout is called by the control thread only.
#pragma once

#include <cstdint>
#include <string>

#include "core/CLock.h"
#include "protocol/LayoutCodes.h"
#include "win32/base.h"

class CPartner {
 public:
  // The process-wide object, made on first use.
  static CPartner& GetInstance();
  virtual ~CPartner() = default;
  CPartner(const CPartner&) = delete;
  CPartner& operator=(const CPartner&) = delete;

  // The desktop application's file version, read from its executable in the assistant's folder on
  // the first call that finds one; 0 while it cannot be read (retried on the next call).
  uint64_t GetVersion();
  // "a.b.c.d" of GetVersion.
  std::string GetVersionString();

  // A null rect keeps the stored one. Nothing happens when both equal what is stored.
  void SetLayout(int32_t layout, const RECT* rect);
  // Copies the rectangle when out is given; returns the layout mode.
  int32_t GetLayout(RECT* out);

  void SetOutputFormat(int32_t width, int32_t height, int32_t fps);
  void GetOutputFormat(int32_t* width, int32_t* height, int32_t* fps);

  // A null text changes nothing.
  void SetSystemInfo(const char* text);
  std::string GetSystemInfo();

  // Clears the camera name, then keeps `name` when it is not null.
  void SetCameraName(const wchar_t* name);
  // True when the assistant's camera is exactly the desktop application's camera device.
  bool IsPartnerCamera();

  // One send to the desktop application's queue; no lock taken.
  void PostMessage(int id, const void* data, int length);

 private:
  CPartner();

  assist::CLock lock_;
  uint64_t version_ = 0;
  int32_t layout_ = kNoLayoutMode;
  RECT rect_{};
  std::string systemInfo_;
  const std::wstring partnerCameraName_;
  std::wstring cameraName_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  int32_t fps_ = 0;
};
