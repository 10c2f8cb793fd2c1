/*
 * Carries pictures between the assistant's bottom-up 24-bit frames and the live-room SDK's 32-bit
 * ones. Outgoing frames are scaled into local_ and pushed at once to the capture client, if the
 * SDK has attached one. Incoming pictures are copied per user id on the SDK's thread and converted
 * later, when GetRemoteUserFrame draws them. The count of untagged streams is read at each
 * conversion, so the byte order can change in mid-meeting.
 */
#include "core/CZegoMeetingDataManager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "core/CZegoMeetingEventHandler.h"
#include "core/ConvertFrame.h"
#include "log.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

using namespace ZEGO::LIVEROOM;

namespace {

// Bytes in a 24-bit row, rounded up to a multiple of four as DIB rows must be: width 5 needs 15
// bytes, and (120 + 31) / 32 * 4 gives 16.
int DibStride(int width) { return ((24 * width + 31) / 32) * 4; }

// Holds the lock until the end of the enclosing scope, so the early returns below release it too.
struct Hold {
  explicit Hold(assist::CLock& lock) : lock_(lock) { lock_.Lock(); }
  ~Hold() { lock_.Unlock(); }
  assist::CLock& lock_;
};

// Untagged peers (above 0) read and send the other byte order, rows as they come.
bool SendsRgba() { return g_nUntaggedStreams.load() == 0; }

}  // namespace

CZegoMeetingDataManager::CZegoMeetingDataManager() {
  SetVideoCaptureFactory(this, 0);
  EnableExternalRender(true, 0);
  SetExternalRenderCallback(this);
}

CZegoMeetingDataManager::~CZegoMeetingDataManager() {
  // Withdraws the callback before clearing the copies, because OnVideoDataCallback would otherwise
  // add to users_.
  SetExternalRenderCallback(nullptr);
  Hold hold(framesLock_);
  users_.clear();
  local_.clear();
}

// Every setter is tried even after one was refused, so one bad value doesn't keep the others from
// being applied. Bit rates go to the SDK times 1024: 140 becomes 143360.
bool CZegoMeetingDataManager::SetVideoProfile(int width, int height, int fps, int bitrateKbps) {
  bool ok = true;
  if (!SetVideoCaptureResolution(width, height, 0)) {
    LOGE("ZEGO::LIVEROOM::SetVideoCaptureResolution. width=%d height=%d", width, height);
    ok = false;
  }
  if (!SetVideoEncodeResolution(width, height, 0)) {
    LOGE("ZEGO::LIVEROOM::SetVideoEncodeResolution. width=%d height=%d", width, height);
    ok = false;
  }
  if (!SetVideoBitrate(bitrateKbps * 1024, 0)) {
    LOGE("ZEGO::LIVEROOM::SetVideoBitrate. bitrate=%d", bitrateKbps * 1024);
    ok = false;
  }
  if (!SetVideoFPS(fps, 0)) {
    LOGE("ZEGO::LIVEROOM::SetVideoFPS. fps=%d", fps);
    ok = false;
  }
  // UpdateLocalUserBuffer reads width_ and height_ under this lock, so it sees both old or both
  // new values, never a mix.
  Hold hold(framesLock_);
  width_ = width;
  height_ = height;
  bitrate_ = bitrateKbps * 1024;
  fps_ = fps;
  // The profile is kept whatever the SDK answered, but a refused setter is reported.
  return ok;
}

bool CZegoMeetingDataManager::SetAudioProfile(int channels, int bitrateKbps, int) {
  SetAudioChannelCount(channels);
  // The range applies before the multiplication: 32 is raised to 48 and sent as 49152, 300 is cut
  // to 192 and sent as 196608.
  const int bitrate = std::clamp(bitrateKbps, 48, 192) * 1024;
  if (!SetAudioBitrate(bitrate)) {
    LOGE("ZEGO::LIVEROOM::SetAudioBitrate. bitrate=%d", bitrate);
    return false;
  }
  return true;
}

// Scales the frame to the profile's size, not its own, and delivers it before returning. True
// doesn't mean that a picture was sent: an unusable frame or a missing client also gives true.
bool CZegoMeetingDataManager::UpdateLocalUserBuffer(const uint8_t* frame, int width, int height) {
  Hold hold(framesLock_);
  if (!frame || width <= 0 || height <= 0 || width_ <= 0 || height_ <= 0) return true;
  const size_t size = static_cast<size_t>(width_) * 4 * static_cast<size_t>(height_);
  // After a change to a smaller profile the buffer is longer than the picture, so the calls below
  // use size and not local_.size(). At 180 x 320 size is 230400.
  if (local_.size() < size) local_.resize(size);
  const bool rgba = SendsRgba();
  // Said when the order changes, not for every picture.
  if (loggedOrder_ != (rgba ? 1 : 0)) {
    LOGI(rgba ? "ZEGO.push pix_fmt = RGBA" : "ZEGO.push pix_fmt = BGRA");
    loggedOrder_ = rgba ? 1 : 0;
  }
  uint8_t* dstPlanes[4] = {local_.data(), nullptr, nullptr, nullptr};
  int dstLines[4] = {width_ * 4, 0, 0, 0};
  const uint8_t* srcPlanes[4] = {frame, nullptr, nullptr, nullptr};
  const int srcLines[4] = {DibStride(width), 0, 0, 0};
  ConvertFrame(dstPlanes, dstLines, rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_BGRA, width_, height_, 0, 0, width_, height_,
               srcPlanes, srcLines, AV_PIX_FMT_BGR24, width, height, width, height,
               rgba ? (kConvertFill | kConvertFlip) : kConvertFill);
  AVE::VideoCaptureFormat format;
  format.width = width_;
  format.height = height_;
  format.strides[0] = width_ * 4;
  format.rotation = 0;
  format.pixel_format = AVE::PIXEL_FORMAT_RGBA32;
  {
    // Held during the delivery, so StopAndDeAllocate can't destroy the client in the middle of it.
    // That method takes only this lock, which keeps the order frames, then client.
    Hold client(clientLock_);
    if (!client_) {
      LOGT("m_pClient is null");
    } else {
      // The steady clock doesn't jump when the system time is set, so the time stamps don't run
      // backwards.
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
      client_->OnIncomingCapturedData(reinterpret_cast<const char*>(local_.data()), static_cast<int>(size), format,
                                      static_cast<unsigned long long>(ms.count()), 1000);
    }
  }
  if (dump_.Active()) dump_.WriteBmp("zego_out_rgba.bmp", local_.data(), width_, height_, 32);
  return true;
}

// Draws the user's last picture into the rectangle x, y, w, h of a 24-bit picture. False, with dst
// untouched, when no picture of this uid is held.
bool CZegoMeetingDataManager::GetRemoteUserFrame(uint8_t* dst, int dstWidth, int dstHeight, int x, int y, int w, int h,
                                                 int uid) {
  Hold hold(framesLock_);
  auto it = users_.find(uid);
  if (it == users_.end()) return false;
  const UserFrame& user = it->second;
  // The test used for sending, but the opposite order is read: no untagged streams means BGRA
  // here.
  const bool bgra = SendsRgba();
  uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
  int dstLines[4] = {DibStride(dstWidth), 0, 0, 0};
  const uint8_t* srcPlanes[4] = {user.pixels.data(), nullptr, nullptr, nullptr};
  const int srcLines[4] = {user.width * 4, 0, 0, 0};
  ConvertFrame(dstPlanes, dstLines, AV_PIX_FMT_BGR24, dstWidth, dstHeight, x, y, w, h, srcPlanes, srcLines,
               bgra ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGBA, user.width, user.height, user.width, user.height,
               bgra ? (kConvertFill | kConvertFlip) : kConvertFill);
  // Gets the map itself, so it has to follow the last use of user, a reference into that map.
  clock_.PurgeSilentUsers(users_);
  return true;
}

bool CZegoMeetingDataManager::RemoveUser(int uid) {
  Hold hold(framesLock_);
  users_.erase(uid);
  return true;
}

void CZegoMeetingDataManager::OnVideoDataCallback(const unsigned char* data, unsigned int length, const char* streamId,
                                                  int width, int height, int strides[4]) {
  // The peer decides these values: a picture shorter than its size says is not kept.
  const int stride = strides && strides[0] > 0 ? strides[0] : width * 4;
  // The last row may come without padding. A picture 100 wide and 2 high with a stride of 448
  // needs 448 + 400 = 848 bytes. The 64-bit arithmetic keeps the product from wrapping, and the
  // 8192 limit bounds the memory that one picture can claim.
  if (!data || !streamId || width <= 0 || height <= 0 || width > 8192 || height > 8192 || stride < width * 4 ||
      static_cast<uint64_t>(length) < static_cast<uint64_t>(stride) * (height - 1) + static_cast<uint64_t>(width) * 4)
    return;
  // The stream id is the sender's user id in decimal; text that doesn't start with a number gives
  // 0.
  const int uid = std::atoi(streamId);
  Hold hold(framesLock_);
  // Creates the entry on a user's first picture; later ones overwrite it, so only the newest is
  // kept.
  UserFrame& user = users_[uid];
  const size_t row = static_cast<size_t>(width) * 4;
  user.pixels.resize(row * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y)
    std::memcpy(user.pixels.data() + row * y, data + static_cast<size_t>(stride) * y, row);
  user.width = width;
  user.height = height;
  user.updated = clock_.Now();
  if (dump_.Active()) {
    LOGT("zego.video.frame uid = %d", uid);
    // The copy, not the SDK's picture: its rows lie packed, as the BMP writer takes them.
    dump_.WriteBmp("zego_in_rgba.bmp", user.pixels.data(), width, height, 32);
  }
}

// The manager is its own and only capture device, so nothing is allocated here, and Destroy stops
// the device but must not delete it.
AVE::VideoCaptureDevice* CZegoMeetingDataManager::Create(const char*) { return this; }

void CZegoMeetingDataManager::Destroy(AVE::VideoCaptureDevice* device) {
  if (device) device->StopAndDeAllocate();
}

void CZegoMeetingDataManager::AllocateAndStart(Client* client) {
  Hold hold(clientLock_);
  client_ = client;
}

void CZegoMeetingDataManager::StopAndDeAllocate() {
  Hold hold(clientLock_);
  // The client is told to destroy itself once: the pointer is cleared under the same lock, so a
  // second stop finds null.
  if (client_) client_->Destroy();
  client_ = nullptr;
}
