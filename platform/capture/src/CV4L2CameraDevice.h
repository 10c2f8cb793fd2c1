// A real camera through V4L2: listed from the video device nodes, opened in an MJPEG or YUYV format
// (decoded with libavcodec / libswscale), streamed through memory-mapped buffers. Busy devices give
// Open error 1, refused access 2. Also the device's controls behind the property records.
// Threads: see ICameraDevice.h; the static functions on any thread.
#pragma once

#include <string>
#include <vector>

#include "src/CCameraFrameDecoder.h"
#include "src/CameraDirectory.h"
#include "src/ICameraDevice.h"

class CV4L2CameraDevice : public ICameraDevice {
 public:
  CV4L2CameraDevice(std::string path, std::wstring format, int width, int height, int fps);
  ~CV4L2CameraDevice() override;

  int Open() override;
  bool Start() override;
  CameraRead Read(int timeoutMs, CameraPicture* out) override;
  void Stop() override;
  void Close() override;
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  int Fps() const override { return fps_; }
  int Format() const override { return format_; }

  // The capture devices among /dev/video*, named by their card text.
  static void Enumerate(std::vector<CameraEntry>* out);
  static std::vector<CameraFormatEntry> Formats(const std::string& path);
  static bool GetProperties(const std::string& path, cap::VideoProcAmpPropertyInfo* procAmp,
                            cap::CameraControlPropertyInfo* control);
  static bool SetProperties(const std::string& path, const cap::VideoProcAmpPropertyInfo& procAmp,
                            const cap::CameraControlPropertyInfo& control);
  // errno of a failed open or set-up step as an Open error code.
  static int ErrorCode(int error, int otherwise);

 private:
  struct Buffer {
    void* start = nullptr;
    size_t length = 0;
  };

  const std::string path_;
  const std::wstring askedFormat_;
  int width_;
  int height_;
  int fps_;
  int format_ = 0;
  int fd_ = -1;
  bool streaming_ = false;
  std::vector<Buffer> buffers_;
  CCameraFrameDecoder decoder_;
};
