/*
 * Fills a BGR24 frame buffer from a list of rectangles, taking pictures from the camera, the
 * default picture or the meeting's remote users. A normal pass clears the buffer, draws the
 * rectangles in list order, so later ones cover earlier ones, and lays the play sources and the
 * game over the result. Camera pictures go through a scratch buffer, where effects are applied and
 * the meeting gets its picture before the copy into the frame. Control calls swap the camera and
 * the data manager under lock_, which ComposeFrame holds for the whole pass; the drawing methods
 * it calls rely on that and do not lock.
 */
#include "core/CSourceStreamManager.h"

#include <algorithm>
#include <cstring>

#include "capture/capture.h"
#include "core/CArGiftManager.h"
#include "core/CAssistConfig.h"
#include "core/CGame.h"
#include "core/CPartner.h"
#include "core/PlaySourceList.h"
#include "core/UserRectLayout.h"
#include "log.h"
#include "win32/base.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace {

constexpr int kPixelFormat = AV_PIX_FMT_BGR24;
constexpr int kReadMode = 3;
constexpr uint8_t kKindCamera = 2;
constexpr uint8_t kKindRemote = 3;

// Bytes per row of 24-bit pixels, rounded up to a multiple of 4. A width of 541 needs 1623 bytes
// and gives (12984 + 31) / 32 = 406, times 4 = 1624. Every buffer offset here must use it, or rows
// of such widths shear.
size_t Stride(int width) { return static_cast<size_t>((width * 24 + 31) / 32) * 4; }

}  // namespace

CSourceStreamManager::CSourceStreamManager() {
  const std::wstring path = Utf8ToWide(Win32ExecutableDir() + "/Skin/img/AssistDefault.png");
  defaultPicture_ = cap::create_capture_image(path.c_str());
  if (defaultPicture_) {
    defaultPicture_->Open();
    defaultPicture_->Start();
  }
  // The list gets the address of fps_, so this object must outlive it; the destructor deletes the
  // list while fps_ still exists.
  playSources_ = new PlaySourceList(&fps_);
}

CSourceStreamManager::~CSourceStreamManager() {
  assist::CScopedLock guard(lock_);
  cap::delete_capture(camera_);
  camera_ = nullptr;
  cap::delete_capture(defaultPicture_);
  defaultPicture_ = nullptr;
  delete playSources_;
  playSources_ = nullptr;
}

bool CSourceStreamManager::OpenCamera(const wchar_t* device, int width, int height, int fps) {
  if (!device) return false;
  assist::CScopedLock guard(lock_);
  // Stored before anything can fail, because AddPlaySource hands on the requested size and not the
  // one the camera reports.
  requestedWidth_ = width;
  requestedHeight_ = height;
  if (IsCameraRunningLocked()) {
    const wchar_t* name = camera_->GetDeviceName();
    if (name && std::wcscmp(name, device) == 0 && camera_->GetWidth() == width && camera_->GetHeight() == height &&
        camera_->GetFps() == fps) {
      LOGW("you has opened this camera in the same format:/pix_fmt/%d/%d/%d", width, height, fps);
      return true;
    }
  }
  cap::delete_capture(camera_);
  camera_ = cap::create_capture_camera(device, 0, nullptr, width, height, fps, nullptr, 0);
  if (!camera_) return false;
  // A camera that does not open stays stored (not running) until the next open or close.
  if (camera_->Open() != 0) return false;
  if (camera_->Start()) return true;
  // Open succeeded and Start did not, so the device is closed before its object is deleted.
  // Clearing the pointer makes the running check false and leaves nothing for the destructor to
  // delete twice.
  camera_->Close();
  cap::delete_capture(camera_);
  camera_ = nullptr;
  return false;
}

void CSourceStreamManager::CloseCamera() {
  assist::CScopedLock guard(lock_);
  if (!camera_) return;
  camera_->Stop();
  camera_->Close();
  cap::delete_capture(camera_);
  camera_ = nullptr;
}

bool CSourceStreamManager::IsCameraRunning() {
  assist::CScopedLock guard(lock_);
  return IsCameraRunningLocked();
}

// The caller must hold lock_, since the pointer is tested and then used in separate steps.
bool CSourceStreamManager::IsCameraRunningLocked() { return camera_ && camera_->IsOpened() && camera_->IsCapturing(); }

void CSourceStreamManager::SetMeetingDataManager(IMeetingDataManager* dm) {
  assist::CScopedLock guard(lock_);
  dataManager_ = dm;
  inMeeting_ = dm != nullptr;
}

void CSourceStreamManager::RemoveRemoteUser(uint32_t uid) {
  assist::CScopedLock guard(lock_);
  if (dataManager_) dataManager_->RemoveUser(static_cast<int>(uid));
}

void CSourceStreamManager::AddPlaySource(FlashOperationRecord record) {
  if (!playSources_ || !IsCameraRunning()) return;
  playSources_->Add(record, requestedHeight_, requestedWidth_);
}

void CSourceStreamManager::RemovePlaySource(const char* key) {
  if (!playSources_ || !key || !IsCameraRunning()) return;
  // The list releases the source's capture object once, with the source.
  playSources_->Remove(key);
}

void CSourceStreamManager::SetPlaySourceOption(const PlaySourceOption* option) {
  if (!playSources_ || !option) return;
  // The key may fill its array without a terminating zero, so its length is bounded by the array
  // size before it becomes a string.
  const std::string key(option->key, strnlen(option->key, sizeof(option->key)));
  // Kind 1 passes the number and kind 0 the whole text array, including what follows its
  // terminator. Other kinds are ignored.
  if (option->kind == 1) {
    playSources_->SetOption(key.c_str(), &option->value, sizeof(option->value));
  } else if (option->kind == 0) {
    playSources_->SetOption(key.c_str(), option->text, sizeof(option->text));
  }
}

void CSourceStreamManager::SetFrameRate(int32_t fps) {
  assist::CScopedLock guard(lock_);
  // Zero and negative rates keep the previous one.
  if (fps > 0) fps_ = fps;
}

bool CSourceStreamManager::ComposeFrame(uint8_t* frame, int W, int H, const std::vector<UserRect>& rects) {
  if (!frame || W < 1 || H < 1) return true;
  assist::CScopedLock guard(lock_);
  // A size change makes the buffer's old picture meaningless.
  if (W != shownWidth_ || H != shownHeight_) defaultShown_ = false;
  // Applies only when a single camera rectangle covers the whole frame. The picture then stays in
  // the buffer between passes, so the caller must hand in the same buffer unchanged. Play sources
  // and the game are not drawn on this path; they would pile up on a picture that is not redrawn.
  if (rects.size() == 1 && rects[0].w == W && rects[0].h == H && rects[0].kind == kKindCamera &&
      !IsCameraRunningLocked()) {
    // Without a camera the default picture fills the frame once; later passes leave it as it is.
    if (!defaultShown_ && defaultPicture_) {
      uint8_t* planes[4] = {frame, nullptr, nullptr, nullptr};
      int lines[4] = {static_cast<int>(Stride(W)), 0, 0, 0};
      defaultPicture_->ReadFrame(planes, lines, kPixelFormat, W, H, 0, 0, W, H, 0, 0, defaultPicture_->GetWidth(),
                                 defaultPicture_->GetHeight(), kReadMode);
      defaultShown_ = true;
      shownWidth_ = W;
      shownHeight_ = H;
    }
    return true;
  }
  // The buffer is about to be overwritten, so the default picture has to be drawn afresh the next
  // time the case above applies.
  defaultShown_ = false;
  // Areas no rectangle covers become black instead of keeping the last frame. The buffer must hold
  // Stride(W) * H bytes.
  std::memset(frame, 0, Stride(W) * static_cast<size_t>(H));
  for (UserRect entry : rects) {
    // Rectangles kept from an earlier output size, or given from outside, may not fit this frame.
    if (!ClipUserRect(&entry, W, H)) continue;
    bool drawn = false;
    if (entry.kind == kKindCamera) {
      drawn = GetCameraFrame(frame, W, H, entry.x, entry.y, entry.w, entry.h);
      if (!drawn) drawn = DrawDefaultPicture(frame, W, H, entry.x, entry.y, entry.w, entry.h);
    } else if (entry.kind == kKindRemote && dataManager_) {
      drawn = dataManager_->GetRemoteUserFrame(frame, W, H, entry.x, entry.y, entry.w, entry.h,
                                               static_cast<int>(entry.uid));
    }
    // The border comes after the picture, which would otherwise cover it, and an entry that drew
    // nothing gets none.
    if (entry.border == 1 && drawn) DrawBorder(frame, W, entry.x, entry.y, entry.w, entry.h);
  }
  ProcessOutputFrame(frame, W, H);
  return true;
}

bool CSourceStreamManager::DrawDefaultPicture(uint8_t* frame, int W, int H, int x, int y, int w, int h) {
  if (!defaultPicture_) return false;
  uint8_t* planes[4] = {frame, nullptr, nullptr, nullptr};
  int lines[4] = {static_cast<int>(Stride(W)), 0, 0, 0};
  defaultPicture_->ReadFrame(planes, lines, kPixelFormat, W, H, x, y, w, h, 0, 0, 0, 0, kReadMode);
  if (dump_.Active()) dump_.WriteBmp("image.bmp", frame, W, H, 24);
  return true;
}

void CSourceStreamManager::DrawBorder(uint8_t* frame, int W, int x, int y, int w, int h) {
  // Bits 16 to 23 go into the first byte, which BGR24 takes as blue, so the lowest byte of
  // borderColor_ is red.
  const uint8_t bgr[3] = {static_cast<uint8_t>(borderColor_ >> 16), static_cast<uint8_t>(borderColor_ >> 8),
                          static_cast<uint8_t>(borderColor_)};
  const size_t stride = Stride(W);
  auto paint = [&](int col, int row) { std::memcpy(frame + static_cast<size_t>(row) * stride + 3 * col, bgr, 3); };
  // The line is one pixel wide and lies inside the rectangle, so a clipped rectangle keeps the
  // writes within the frame. Both sizes must be at least 1.
  for (int c = x; c < x + w; ++c) {
    paint(c, y);
    paint(c, y + h - 1);
  }
  for (int r = y; r < y + h; ++r) {
    paint(x, r);
    paint(x + w - 1, r);
  }
}

// When the two sizes differ, the area is shifted by the offsets and scaled by s. With a 640x480
// camera and a 1280x960 output both offsets are 0 and s is 0.5, so an area from x 200 to 1000
// reads camera columns 100 to 500. With equal sizes the area is only clamped.
bool PartnerCameraRegion(int cw, int ch, int pw, int ph, const RECT& area, int* x, int* y, int* w, int* h) {
  if (pw < 1 || ph < 1) return false;
  int left = area.left, top = area.top, right = area.right, bottom = area.bottom;
  if (pw != cw || ph != ch) {
    // In 32-bit floats, offsets and edges truncated, as the desktop application computes them.
    int offX = 0, offY = 0;
    if (cw > ch && pw < ph) offX = static_cast<int>((cw - static_cast<float>(pw) * ch / ph) * 0.5f);
    if (cw < ch && pw > ph) offY = static_cast<int>((ch - static_cast<float>(ph) * cw / pw) * 0.5f);
    const float s = static_cast<float>(cw - 2 * offX) / static_cast<float>(pw);
    left = static_cast<int>((left + offX) * s);
    top = static_cast<int>((top + offY) * s);
    right = static_cast<int>((right + offX) * s);
    bottom = static_cast<int>((bottom + offY) * s);
  }
  // Only what lies on the camera picture can be read.
  left = std::clamp(left, 0, cw);
  right = std::clamp(right, 0, cw);
  top = std::clamp(top, 0, ch);
  bottom = std::clamp(bottom, 0, ch);
  // An area wholly outside collapses when clamped: 700 to 900 on a picture 640 wide becomes 640 to
  // 640, a width of 0.
  if (right - left < 1 || bottom - top < 1) return false;
  *x = left;
  *y = top;
  *w = right - left;
  *h = bottom - top;
  return true;
}

bool CSourceStreamManager::GetCameraFrame(uint8_t* frame, int W, int H, int x, int y, int w, int h) {
  (void)H;
  if (!IsCameraRunningLocked() || w < 1 || h < 1) return false;
  const size_t stride = Stride(w);
  const size_t needed = stride * static_cast<size_t>(h);
  // A buffer left from a larger rectangle is reused, so only the first h rows at the current
  // stride belong to this picture.
  if (scratch_.size() < needed) scratch_.assign(needed, 0);
  const int cw = camera_->GetWidth(), ch = camera_->GetHeight();
  // Starts as the whole picture, which stays in force when PartnerCameraRegion returns false and
  // writes nothing.
  int sx = 0, sy = 0, sw = cw, sh = ch;
  CPartner& partner = CPartner::GetInstance();
  if (inMeeting_ && partner.IsPartnerCamera()) {
    // Only the desktop application's guidance area of its picture goes out.
    RECT area{};
    partner.GetLayout(&area);
    int32_t pw = 0, ph = 0;
    partner.GetOutputFormat(&pw, &ph, nullptr);
    PartnerCameraRegion(cw, ch, pw, ph, area, &sx, &sy, &sw, &sh);
  }
  uint8_t* planes[4] = {scratch_.data(), nullptr, nullptr, nullptr};
  int lines[4] = {static_cast<int>(stride), 0, 0, 0};
  // On a failed read the scratch may hold an older picture, so it is neither sent to the meeting
  // nor copied.
  if (camera_->ReadFrame(planes, lines, kPixelFormat, w, h, 0, 0, w, h, sx, sy, sw, sh, kReadMode) < 0) return false;
  ProcessLocalFrame(scratch_.data(), w, h);
  const size_t frameStride = Stride(W);
  for (int r = 0; r < h; ++r) {
    // Copies the pixels without the row padding, which would overwrite up to 3 bytes of whatever
    // lies right of the rectangle.
    std::memcpy(frame + static_cast<size_t>(y + r) * frameStride + 3 * static_cast<size_t>(x),
                scratch_.data() + static_cast<size_t>(r) * stride, 3 * static_cast<size_t>(w));
  }
  return true;
}

void CSourceStreamManager::ProcessLocalFrame(uint8_t* picture, int w, int h) {
  // The order matters: the meeting is handed the picture last, so that it already carries the
  // effect and the play sources.
  CArGiftManager::GetInstance()->Transform(picture, w, h);
  if (playSources_) playSources_->Draw(picture, w, h, true, fps_);
  if (inMeeting_ && dataManager_) dataManager_->UpdateLocalUserBuffer(picture, w, h);
}

void CSourceStreamManager::ProcessOutputFrame(uint8_t* frame, int W, int H) {
  if (playSources_) playSources_->Draw(frame, W, H, false, fps_);
  CGame::GetInstance()->DrawGameFrame(frame, W, H);
}
