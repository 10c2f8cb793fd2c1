/*
 * Moves pictures between the assistant and the engine in both directions. Outgoing,
 * UpdateLocalUserBuffer stores a BGR picture at the size of the stored profile, and
 * onCaptureVideoFrame scales it into the YUV frame the engine hands over. Incoming,
 * onRenderVideoFrame copies the planes per user id, and GetRemoteUserFrame draws that copy into a
 * caller's bitmap. SetVideoProfile has to come first: until it has stored a size, the local buffer
 * stays empty and captured frames pass through unchanged.
 */
#include "core/CAgoraMeetingDataManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/CAgoraObject.h"
#include "core/ConvertFrame.h"
#include "log.h"

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

// Bytes per row of a 24-bit DIB, rounded up to a multiple of four: width 3 needs 9 bytes and gets
// (72 + 31) / 32 * 4 = 12.
int DibStride(int width) { return ((24 * width + 31) / 32) * 4; }

// Scoped lock for CLock, so that early returns release it too.
struct Hold {
  explicit Hold(assist::CLock& lock) : lock_(lock) { lock_.Lock(); }
  ~Hold() { lock_.Unlock(); }
  assist::CLock& lock_;
};

}  // namespace

// The observer is withdrawn before the buffers are cleared, since its callbacks use them. The
// local lock's scope ends before the users lock is taken, so the two are not nested.
CAgoraMeetingDataManager::~CAgoraMeetingDataManager() {
  void* p = nullptr;
  // The manager releases the engine before it deletes this object: making one here would leave a
  // fresh engine, and its thread, behind.
  agora::rtc::IRtcEngine* engine = CAgoraObject::ExistingEngine();
  if (engine && engine->queryInterface(agora::rtc::AGORA_IID_MEDIA_ENGINE, &p) == 0 && p) {
    auto* media = static_cast<agora::media::IMediaEngine*>(p);
    media->registerVideoFrameObserver(nullptr);
    media->release();
  }
  {
    Hold hold(localLock_);
    local_.clear();
    localSize_ = 0;
    width_ = height_ = 0;
  }
  Hold hold(usersLock_);
  users_.clear();
}

void CAgoraMeetingDataManager::GetProfile(int* width, int* height, int* fps, int* kbps) {
  Hold hold(localLock_);
  *width = width_;
  *height = height_;
  *fps = fps_;
  *kbps = kbps_;
}

// Tries the exact profile through IRtcEngine2 first, then falls back to one of two fixed profiles.
// After a fallback the stored size is that branch's own, not the one asked for, and it decides the
// size of the local buffer. A return of false leaves the stored values as they were.
bool CAgoraMeetingDataManager::SetVideoProfile(int width, int height, int fps, int bitrateKbps) {
  agora::rtc::IRtcEngine* engine = CAgoraObject::GetEngine();
  if (!engine) {
    LOGE("CAgoraObject::GetEngine() == NULL");
    return false;
  }
  auto store = [&](int w, int h, int f, int k) {
    Hold hold(localLock_);
    width_ = w;
    height_ = h;
    fps_ = f;
    kbps_ = k;
  };
  // Null when the engine doesn't implement the extended interface; that case takes the fallback,
  // as a refused profile does.
  auto* engine2 = dynamic_cast<agora::rtc::IRtcEngine2*>(engine);
  void* p = nullptr;
  auto* params = engine->queryInterface(agora::rtc::AGORA_IID_RTC_ENGINE_PARAMETER, &p) == 0
                     ? static_cast<agora::rtc::IRtcEngineParameter*>(p)
                     : nullptr;
  if (engine2) {
    if (params) params->setParameters("{\"che.video.keep_prerotation\":false}");
    const int result = engine2->setVideoProfileEx(width, height, fps, bitrateKbps);
    if (result == 0) {
      store(width, height, fps, bitrateKbps);
      return true;
    }
    LOGE("agora.IRtcEngine2.setVideoProfileEx. failed, error = %d", result);
  } else {
    LOGW("agora.IRtcEngine -> IRtcEngine2, failed.");
  }
  LOGW("use aogra.setVideoProfile");
  // Integer halving decides: 640x320 takes the first fallback, 640x360 the second.
  if (width / 2 >= height) {
    const int result = engine->setVideoProfile(10, false);
    if (result != 0) {
      LOGE("agora.IRtcEngine.setVideoProfile. failed, error = %d", result);
      return false;
    }
    store(240, 180, 15, 120);
    return true;
  }
  const int result = engine->setVideoProfile(1023, true);
  if (result != 0) {
    // A failed profile is a failure, whatever the parameters below answer.
    LOGE("agora.IRtcEngine.setVideoProfile. failed, error = %d", result);
    return false;
  }
  if (!params || params->setParameters("{\"che.video.capture.rotate\":90}") != 0 ||
      params->setParameters("{\"che.video.localViewMirrorSetting\":\"disableMirror\"}") != 0)
    return false;
  store(424, 240, 15, 220);
  return true;
}

bool CAgoraMeetingDataManager::SetAudioProfile(int, int bitrateKbps, int scenario) {
  agora::rtc::IRtcEngine* engine = CAgoraObject::GetEngine();
  if (!engine) {
    LOGE("CAgoraObject::GetEngine() == NULL");
    return false;
  }
  // Profile 5 needs more than 100 kbps, so 100 itself still gives 3. A scenario outside 1 to 5 is
  // sent as 0, and the channel count is ignored.
  const int profile = bitrateKbps > 100 ? 5 : 3;
  const int sent = scenario >= 1 && scenario <= 5 ? scenario : 0;
  const int result = engine->setAudioProfile(profile, sent);
  if (result != 0) {
    LOGE("agora.setAudioProfile(%d,%d) = %d", profile, sent, result);
    return false;
  }
  return true;
}

// The buffer is sized by the stored profile, not by the arguments. A null frame only sizes it, and
// a picture of another size is converted into the full profile rectangle.
bool CAgoraMeetingDataManager::UpdateLocalUserBuffer(const uint8_t* frame, int width, int height) {
  Hold hold(localLock_);
  const size_t size = static_cast<size_t>(DibStride(width_)) * static_cast<size_t>(height_);
  if (local_.size() < size) local_.resize(size);
  localSize_ = size;
  if (!frame || size == 0) return true;
  if (width == width_ && height == height_) {
    // Equal dimensions mean equal strides, so the picture is copied in one piece; frame must hold
    // size bytes, its rows padded as DibStride computes.
    std::memcpy(local_.data(), frame, size);
    return true;
  }
  uint8_t* dstPlanes[4] = {local_.data(), nullptr, nullptr, nullptr};
  int dstLines[4] = {DibStride(width_), 0, 0, 0};
  const uint8_t* srcPlanes[4] = {frame, nullptr, nullptr, nullptr};
  const int srcLines[4] = {DibStride(width), 0, 0, 0};
  ConvertFrame(dstPlanes, dstLines, AV_PIX_FMT_BGR24, width_, height_, 0, 0, width_, height_, srcPlanes, srcLines,
               AV_PIX_FMT_BGR24, width, height, width, height, kConvertFill);
  return true;
}

bool CAgoraMeetingDataManager::onCaptureVideoFrame(agora::media::VideoFrame& frame) {
  Hold hold(localLock_);
  if (localSize_ == 0 || width_ <= 0 || height_ <= 0 || frame.width <= 0 || frame.height <= 0) return true;
  SwsContext* context = sws_getContext(width_, height_, AV_PIX_FMT_BGR24, frame.width, frame.height, AV_PIX_FMT_YUV420P,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (!context) return true;
  // The buffer is bottom-up: start at its last row and walk upward.
  const int stride = DibStride(width_);
  // With a 240x180 profile the stride is 720, so reading starts at byte 720 * 179 = 128880 and
  // steps back 720 per row, which gives the engine a top-down picture.
  const uint8_t* src[4] = {local_.data() + static_cast<size_t>(stride) * (height_ - 1), nullptr, nullptr, nullptr};
  const int srcStride[4] = {-stride, 0, 0, 0};
  uint8_t* dst[4] = {static_cast<uint8_t*>(frame.yBuffer), static_cast<uint8_t*>(frame.uBuffer),
                     static_cast<uint8_t*>(frame.vBuffer), nullptr};
  const int dstStride[4] = {frame.yStride, frame.uStride, frame.vStride, 0};
  sws_scale(context, src, srcStride, 0, height_, dst, dstStride);
  sws_freeContext(context);
  if (dump_.Active()) {
    DumpFrame(frame, "agora_out.struct", "agora_out");
    dump_.WriteBmp("agora_out.bmp", local_.data(), width_, height_, 24);
  }
  return true;
}

void CAgoraMeetingDataManager::DumpFrame(const agora::media::VideoFrame& frame, const char* structName,
                                         const char* prefix) const {
  char text[512];
  std::snprintf(text, sizeof(text),
                "video_frame_type=%d\nwidth=%d\nheight=%d\nyStride=%d\nuStride=%d\nvStride=%d\nrotation=%d\n"
                "renderTimeMs=%" PRId64 "\n",
                frame.type, frame.width, frame.height, frame.yStride, frame.uStride, frame.vStride, frame.rotation,
                frame.renderTimeMs);
  dump_.WriteText(structName, text);
  const std::string name = prefix;
  dump_.WriteRows((name + ".y").c_str(), frame.yBuffer, static_cast<size_t>(frame.width), frame.height, frame.yStride);
  dump_.WriteRows((name + ".u").c_str(), frame.uBuffer, static_cast<size_t>(frame.width / 2), frame.height / 2,
                  frame.uStride);
  dump_.WriteRows((name + ".v").c_str(), frame.vBuffer, static_cast<size_t>(frame.width / 2), frame.height / 2,
                  frame.vStride);
}

bool CAgoraMeetingDataManager::onRenderVideoFrame(unsigned int uid, agora::media::VideoFrame& frame) {
  // Frames with missing planes or strides shorter than their rows are dropped before they can
  // replace the user's previous copy. Chroma widths round up: width 5 needs 3 bytes.
  if (frame.width <= 0 || frame.height <= 0 || frame.yStride < frame.width || frame.uStride < (frame.width + 1) / 2 ||
      frame.vStride < (frame.width + 1) / 2 || !frame.yBuffer || !frame.uBuffer || !frame.vBuffer)
    return true;
  Hold hold(usersLock_);
  // Creates the entry on a user's first frame. The id becomes an int because GetRemoteUserFrame
  // and RemoveUser look it up as one.
  UserFrame& user = users_[static_cast<int>(uid)];
  // Each plane is copied by its own stride and row count, so padded chroma planes fit.
  const int chromaRows = (frame.height + 1) / 2;
  auto copy = [](std::vector<uint8_t>& to, const void* from, size_t n) {
    to.resize(n);
    std::memcpy(to.data(), from, n);
  };
  copy(user.y, frame.yBuffer, static_cast<size_t>(frame.yStride) * frame.height);
  copy(user.u, frame.uBuffer, static_cast<size_t>(frame.uStride) * chromaRows);
  copy(user.v, frame.vBuffer, static_cast<size_t>(frame.vStride) * chromaRows);
  user.width = frame.width;
  user.height = frame.height;
  user.yStride = frame.yStride;
  user.uStride = frame.uStride;
  user.vStride = frame.vStride;
  user.updated = clock_.Now();
  if (dump_.Active()) DumpFrame(frame, "agora_in_.struct", "agora_in");
  return true;
}

// Returns false, with dst untouched, while no frame of that user is stored. The conversion runs
// under the users lock, so onRenderVideoFrame can't resize the planes while they are being read.
bool CAgoraMeetingDataManager::GetRemoteUserFrame(uint8_t* dst, int dstWidth, int dstHeight, int x, int y, int w, int h,
                                                  int uid) {
  Hold hold(usersLock_);
  auto it = users_.find(uid);
  if (it == users_.end()) return false;
  const UserFrame& user = it->second;
  uint8_t* dstPlanes[4] = {dst, nullptr, nullptr, nullptr};
  int dstLines[4] = {DibStride(dstWidth), 0, 0, 0};
  const uint8_t* srcPlanes[4] = {user.y.data(), user.u.data(), user.v.data(), nullptr};
  const int srcLines[4] = {user.yStride, user.uStride, user.vStride, 0};
  ConvertFrame(dstPlanes, dstLines, AV_PIX_FMT_BGR24, dstWidth, dstHeight, x, y, w, h, srcPlanes, srcLines,
               AV_PIX_FMT_YUV420P, user.width, user.height, user.width, user.height, kConvertFill | kConvertFlip);
  // Comes after the conversion because it works on the map that user and srcPlanes point into.
  clock_.PurgeSilentUsers(users_);
  return true;
}

// Removing an unknown id does nothing and still succeeds; a later frame from the same id creates a
// new entry.
bool CAgoraMeetingDataManager::RemoveUser(int uid) {
  Hold hold(usersLock_);
  users_.erase(uid);
  return true;
}
