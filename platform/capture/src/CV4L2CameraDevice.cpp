/*
 * Takes pictures from a V4L2 camera and lists the nodes, formats and controls such cameras offer.
 * Open settles format, size and rate with the driver and maps its buffers, Start queues them and
 * turns the stream on, and Read takes one filled buffer, decodes it and queues it again. Start
 * needs an open descriptor and Read a running stream; without them they return their failure
 * value. The static functions open the node by path for themselves and share no state with a
 * device object.
 */
#include "src/CV4L2CameraDevice.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "log.h"
#include "win32/base.h"

namespace {

constexpr int kMaxNodes = 64;
constexpr unsigned kBufferCount = 4;

// Repeats a call that a signal interrupted, so callers can take a negative result as the driver's
// real answer. errno is that of the last attempt and must be read before another call changes it.
int Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = ioctl(fd, request, arg);
  while (r < 0 && errno == EINTR);
  return r;
}

uint32_t FourccOf(const std::wstring& format) {
  if (format == L"MJPEG") return V4L2_PIX_FMT_MJPEG;
  if (format == L"YUY2") return V4L2_PIX_FMT_YUYV;
  return 0;
}

const wchar_t* FormatName(uint32_t fourcc) {
  if (fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG) return L"MJPEG";
  if (fourcc == V4L2_PIX_FMT_YUYV) return L"YUY2";
  return nullptr;  // formats this library does not decode are not offered
}

// One camera often has several nodes, and capabilities covers the whole device while device_caps
// covers this node alone, so the latter is used when the driver fills it. Streaming is required
// because pictures arrive through mapped buffers.
bool IsCaptureNode(int fd, v4l2_capability* caps) {
  std::memset(caps, 0, sizeof *caps);
  if (Ioctl(fd, VIDIOC_QUERYCAP, caps) < 0) return false;
  const uint32_t c = (caps->capabilities & V4L2_CAP_DEVICE_CAPS) ? caps->device_caps : caps->capabilities;
  return (c & V4L2_CAP_VIDEO_CAPTURE) && (c & V4L2_CAP_STREAMING);
}

// The card field is a fixed array, so the length search is bounded in case the text fills it
// without a terminator.
std::string CardText(const v4l2_capability& caps, size_t size) {
  return std::string(reinterpret_cast<const char*>(caps.card), strnlen(reinterpret_cast<const char*>(caps.card), size));
}

// The property records' fields and the controls behind them (0: no control).
struct ControlMap {
  cap::PropertyValue* field;
  uint32_t id;
};

// The pairs point into the caller's records and are valid only as long as those are. Reading and
// writing share this table, so a control added here works both ways.
std::vector<ControlMap> Controls(cap::VideoProcAmpPropertyInfo* p, cap::CameraControlPropertyInfo* c) {
  return {{&p->Brightness, V4L2_CID_BRIGHTNESS},
          {&p->Contrast, V4L2_CID_CONTRAST},
          {&p->Hue, V4L2_CID_HUE},
          {&p->Saturation, V4L2_CID_SATURATION},
          {&p->Sharpness, V4L2_CID_SHARPNESS},
          {&p->Gamma, V4L2_CID_GAMMA},
          {&p->ColorEnable, 0},
          {&p->WhiteBalance, V4L2_CID_WHITE_BALANCE_TEMPERATURE},
          {&p->BacklightCompensation, V4L2_CID_BACKLIGHT_COMPENSATION},
          {&p->Gain, V4L2_CID_GAIN},
          {&c->Pan, V4L2_CID_PAN_ABSOLUTE},
          {&c->Tilt, V4L2_CID_TILT_ABSOLUTE},
          {&c->Roll, 0},
          {&c->Zoom, V4L2_CID_ZOOM_ABSOLUTE},
          {&c->Exposure, V4L2_CID_EXPOSURE_ABSOLUTE},
          {&c->Iris, V4L2_CID_IRIS_ABSOLUTE},
          {&c->Focus, V4L2_CID_FOCUS_ABSOLUTE}};
}

}  // namespace

CV4L2CameraDevice::CV4L2CameraDevice(std::string path, std::wstring format, int width, int height, int fps)
    : path_(std::move(path)), askedFormat_(std::move(format)), width_(width), height_(height), fps_(fps) {}

CV4L2CameraDevice::~CV4L2CameraDevice() { Close(); }

// Busy and refused mean the same at each step; any other error becomes the caller's own code: 3
// for the node, 4 for the format, 5 for the buffers.
int CV4L2CameraDevice::ErrorCode(int error, int otherwise) {
  if (error == EBUSY) return 1;
  if (error == EACCES || error == EPERM) return 2;
  return otherwise;
}

// Failures after the node is open go through Close, which also unmaps the buffers mapped so far.
// width_, height_ and fps_ hold the request on entry and the driver's answer afterwards.
int CV4L2CameraDevice::Open() {
  // O_NONBLOCK makes taking a buffer fail with EAGAIN instead of waiting; the waiting in Read is
  // left to poll and its timeout.
  fd_ = open(path_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return ErrorCode(errno, 3);
  v4l2_capability caps;
  if (!IsCaptureNode(fd_, &caps)) {
    Close();
    return 3;
  }
  // The asked format when offered, else the device's first decodable one; the closest size in it.
  const std::vector<CameraFormatEntry> offered = Formats(path_);
  // Points into offered, which must therefore stay unchanged until the last use of best.
  const CameraFormatEntry* best = nullptr;
  int64_t bestDistance = 0;
  for (const CameraFormatEntry& f : offered) {
    const bool sameFormat = f.name == askedFormat_;
    // The 2^40 penalty outweighs any difference in size and rate. Asked for MJPEG 1280x720 at 30,
    // an MJPEG 640x480 at 30 scores 640 + 240 = 880 and beats a YUY2 entry of the exact size. On a
    // tie the earlier entry stays.
    const int64_t distance = (sameFormat ? 0 : (int64_t(1) << 40)) + std::llabs(int64_t(f.width) - width_) +
                             std::llabs(int64_t(f.height) - height_) + std::llabs(int64_t(f.fps) - fps_);
    if (!best || distance < bestDistance) best = &f, bestDistance = distance;
  }
  if (!best) {
    Close();
    return 4;
  }
  v4l2_format fmt{};
  fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  fmt.fmt.pix.width = static_cast<uint32_t>(best->width);
  fmt.fmt.pix.height = static_cast<uint32_t>(best->height);
  fmt.fmt.pix.pixelformat = FourccOf(best->name);
  fmt.fmt.pix.field = V4L2_FIELD_ANY;
  if (Ioctl(fd_, VIDIOC_S_FMT, &fmt) < 0) {
    // Read before Close, whose own system calls may overwrite errno.
    const int code = ErrorCode(errno, 4);
    Close();
    return code;
  }
  // The driver may adjust the request and writes what it chose back into fmt, so the decoder must
  // be given these values, not the asked ones.
  width_ = static_cast<int>(fmt.fmt.pix.width);
  height_ = static_cast<int>(fmt.fmt.pix.height);
  format_ =
      camera_directory::FormatCode(FormatName(fmt.fmt.pix.pixelformat) ? FormatName(fmt.fmt.pix.pixelformat) : L"");
  if (format_ == 0 || width_ < 1 || height_ < 1) {
    Close();
    return 4;
  }
  v4l2_streamparm parm{};
  parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  // V4L2 states the time per frame, the inverse of the rate: 1/30 s for 30 fps. The driver's
  // answer is inverted back with whole-number division, so 1001/30000 gives 29. A refusal is not
  // fatal; the listed rate is kept.
  parm.parm.capture.timeperframe = v4l2_fract{1, static_cast<uint32_t>(best->fps > 0 ? best->fps : 30)};
  if (Ioctl(fd_, VIDIOC_S_PARM, &parm) == 0 && parm.parm.capture.timeperframe.numerator > 0)
    fps_ = static_cast<int>(parm.parm.capture.timeperframe.denominator / parm.parm.capture.timeperframe.numerator);
  else
    fps_ = best->fps;

  v4l2_requestbuffers request{};
  request.count = kBufferCount;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (Ioctl(fd_, VIDIOC_REQBUFS, &request) < 0 || request.count < 1) {
    const int code = ErrorCode(errno, 5);
    Close();
    return code;
  }
  // The driver may grant another number of buffers than asked, so the loop runs to the returned
  // count.
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (Ioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0) {
      Close();
      return 6;
    }
    void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
    if (start == MAP_FAILED) {
      Close();
      return 6;
    }
    // Stored at once, so that Close can unmap it if a later buffer fails. The position in buffers_
    // equals the driver's index, which Read relies on.
    buffers_.push_back({start, buffer.length});
  }
  return 0;
}

// The driver fills only queued buffers, so all are handed over before the stream is turned on. A
// call while streaming changes nothing and returns true.
bool CV4L2CameraDevice::Start() {
  if (fd_ < 0) return false;
  if (streaming_) return true;
  for (uint32_t i = 0; i < buffers_.size(); ++i) {
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    buffer.index = i;
    if (Ioctl(fd_, VIDIOC_QBUF, &buffer) < 0) return false;
  }
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (Ioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
    LOGW("camera %s does not stream: %s", path_.c_str(), strerror(errno));
    return false;
  }
  streaming_ = true;
  return true;
}

// Nothing means try again: a timeout, a signal, or a frame that was damaged or did not decode.
// Lost means the stream cannot go on.
CameraRead CV4L2CameraDevice::Read(int timeoutMs, CameraPicture* out) {
  if (fd_ < 0 || !streaming_) return CameraRead::Lost;
  pollfd p{fd_, POLLIN, 0};
  const int ready = poll(&p, 1, timeoutMs);
  if (ready == 0 || (ready < 0 && errno == EINTR)) return CameraRead::Nothing;
  if (ready < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return CameraRead::Lost;
  v4l2_buffer buffer{};
  buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  buffer.memory = V4L2_MEMORY_MMAP;
  if (Ioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) return errno == EAGAIN ? CameraRead::Nothing : CameraRead::Lost;
  bool decoded = false;
  // A flagged frame may hold damaged data and is not decoded. The used size is capped at the
  // mapped length so that decoding stays inside the mapping.
  if (buffer.index < buffers_.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
    const size_t used = std::min<size_t>(buffer.bytesused, buffers_[buffer.index].length);
    decoded =
        decoder_.Decode(format_, static_cast<const uint8_t*>(buffers_[buffer.index].start), used, width_, height_, out);
  }
  // Queued only after decoding, since the driver may overwrite the buffer from then on. Skipped
  // frames go back too, or the driver would run out of buffers.
  if (Ioctl(fd_, VIDIOC_QBUF, &buffer) < 0) return CameraRead::Lost;
  return decoded ? CameraRead::Picture : CameraRead::Nothing;
}

void CV4L2CameraDevice::Stop() {
  if (fd_ < 0 || !streaming_) return;
  v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  Ioctl(fd_, VIDIOC_STREAMOFF, &type);  // also takes back every queued buffer
  streaming_ = false;
}

// The stream ends before its buffers are unmapped, and the descriptor is closed last. Repeated
// calls do no harm, so both the error paths of Open and the destructor may use it.
void CV4L2CameraDevice::Close() {
  Stop();
  for (const Buffer& b : buffers_) munmap(b.start, b.length);
  buffers_.clear();
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Node numbers can have gaps, so a missing node is skipped rather than ending the search. Nodes
// that cannot be opened or offer no decodable format are left out.
void CV4L2CameraDevice::Enumerate(std::vector<CameraEntry>* out) {
  for (int n = 0; n < kMaxNodes; ++n) {
    const std::string path = "/dev/video" + std::to_string(n);
    if (access(path.c_str(), F_OK) != 0) continue;
    const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    v4l2_capability caps;
    const bool capture = IsCaptureNode(fd, &caps);
    close(fd);
    if (!capture || Formats(path).empty()) continue;
    CameraEntry entry;
    entry.kind = CameraKind::V4L2;
    entry.name = Utf8ToWide(CardText(caps, sizeof caps.card));
    if (entry.name.size() > 63) entry.name.resize(63);
    const std::string bus(reinterpret_cast<const char*>(caps.bus_info),
                          strnlen(reinterpret_cast<const char*>(caps.bus_info), sizeof caps.bus_info));
    // The bus position tells two cameras of the same model apart, the path two nodes of one
    // camera.
    entry.id = Utf8ToWide("v4l2:" + bus + ":" + path);
    entry.path = path;
    out->push_back(entry);
  }
}

// Walks pixel formats, then their sizes, then the rates of each size. The driver fails a query
// past its last index, which ends each loop; the fixed limits stop a driver that keeps answering.
std::vector<CameraFormatEntry> CV4L2CameraDevice::Formats(const std::string& path) {
  std::vector<CameraFormatEntry> formats;
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return formats;
  v4l2_fmtdesc desc{};
  desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  for (desc.index = 0; Ioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0 && desc.index < 64; ++desc.index) {
    const wchar_t* name = FormatName(desc.pixelformat);
    if (!name) continue;
    v4l2_frmsizeenum size{};
    size.pixel_format = desc.pixelformat;
    for (size.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0 && size.index < 256; ++size.index) {
      uint32_t w, h;
      if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
        w = size.discrete.width, h = size.discrete.height;
      } else {
        w = size.stepwise.max_width, h = size.stepwise.max_height;  // offered as its largest size
      }
      // The set drops duplicate rates and sorts them; walking it backwards below lists the highest
      // first.
      std::set<int> rates;
      v4l2_frmivalenum interval{};
      interval.pixel_format = desc.pixelformat;
      interval.width = w;
      interval.height = h;
      for (interval.index = 0; Ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &interval) == 0 && interval.index < 64;
           ++interval.index) {
        const v4l2_fract f = interval.type == V4L2_FRMIVAL_TYPE_DISCRETE ? interval.discrete : interval.stepwise.min;
        // For a range, the shortest interval is the highest rate. Rounded to the nearest whole
        // rate: 1001/30000 gives (30000 + 500) / 1001 = 30, where plain division would give 29.
        if (f.numerator > 0) rates.insert(static_cast<int>((f.denominator + f.numerator / 2) / f.numerator));
        if (interval.type != V4L2_FRMIVAL_TYPE_DISCRETE) break;
      }
      // A driver that reports no intervals still gets its size listed, at an assumed 30.
      if (rates.empty()) rates.insert(30);
      for (auto it = rates.rbegin(); it != rates.rend(); ++it)
        formats.push_back({name, static_cast<int>(w), static_cast<int>(h), *it});
      if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
  }
  close(fd);
  return formats;
}

// On success each field is written: flag 2 with the value when the control answers, otherwise zero
// with flag 0, which SetProperties skips. When the node does not open, the records stay untouched.
bool CV4L2CameraDevice::GetProperties(const std::string& path, cap::VideoProcAmpPropertyInfo* procAmp,
                                      cap::CameraControlPropertyInfo* control) {
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  for (const ControlMap& m : Controls(procAmp, control)) {
    v4l2_control value{m.id, 0};
    if (m.id != 0 && Ioctl(fd, VIDIOC_G_CTRL, &value) == 0)
      *m.field = cap::PropertyValue{value.value, 2};
    else
      *m.field = cap::PropertyValue{0, 0};
  }
  close(fd);
  return true;
}

// Works on copies because the shared table needs writable pointers. One refused value does not
// stop the rest, but the result is then false, as it is for a flagged property without a control.
bool CV4L2CameraDevice::SetProperties(const std::string& path, const cap::VideoProcAmpPropertyInfo& procAmp,
                                      const cap::CameraControlPropertyInfo& control) {
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  cap::VideoProcAmpPropertyInfo p = procAmp;
  cap::CameraControlPropertyInfo c = control;
  bool ok = true;
  for (const ControlMap& m : Controls(&p, &c)) {
    if (m.field->flags == 0) continue;
    v4l2_control value{m.id, m.field->value};
    if (m.id == 0 || Ioctl(fd, VIDIOC_S_CTRL, &value) < 0) ok = false;
  }
  close(fd);
  return ok;
}
