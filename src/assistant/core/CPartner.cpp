/*
 * Holds the facts about the desktop application that several threads exchange. Setters and getters
 * copy values under one lock and do slower work, such as file access or logging, outside it. The
 * version is read from disk on demand and then kept, while the other values are whatever the last
 * setter stored.
 */
#include "core/CPartner.h"

#include "core/AssistantPaths.h"
#include "core/SystemInfo.h"
#include "edition.h"
#include "log.h"
#include "quorel/quorel.h"

CPartner& CPartner::GetInstance() {
  static CPartner instance;
  return instance;
}

CPartner::CPartner() : partnerCameraName_(EDITION_WIDE(EDITION_COMPANION_CAMERA_TITLE)) {}

uint64_t CPartner::GetVersion() {
  // The lock is not held while the file is read, so two threads may both read it at first and each
  // store its result.
  lock_.Lock();
  uint64_t version = version_;
  lock_.Unlock();
  if (version != 0) return version;
  std::string path = assist::ProgramFolder() + "/" EDITION_PROGRAM_NAME;
  version = QueryFileVersion(Utf8ToWide(path).c_str());
  // A failed read is not stored, which is what makes the next call try again.
  if (version != 0) {
    lock_.Lock();
    version_ = version;
    lock_.Unlock();
  }
  return version;
}

std::string CPartner::GetVersionString() { return FormatFileVersion(GetVersion()); }

void CPartner::SetLayout(int32_t layout, const RECT* rect) {
  // Only the control thread writes these, so it may compare them without the lock.
  RECT next = rect ? *rect : rect_;
  // With a null rect, next is the stored rectangle, so only a new layout gets past this test.
  if (layout == layout_ && next.left == rect_.left && next.top == rect_.top && next.right == rect_.right &&
      next.bottom == rect_.bottom) {
    return;
  }
  LOGI("partner switch layout: %d，rect = {%d,%d,%d,%d}", layout, next.left, next.top, next.right, next.bottom);
  lock_.Lock();
  layout_ = layout;
  rect_ = next;
  lock_.Unlock();
}

int32_t CPartner::GetLayout(RECT* out) {
  lock_.Lock();
  // Rectangle and mode are copied under the same lock, so a caller gets a pair that was set
  // together.
  if (out) *out = rect_;
  int32_t layout = layout_;
  lock_.Unlock();
  return layout;
}

void CPartner::SetOutputFormat(int32_t width, int32_t height, int32_t fps) {
  lock_.Lock();
  width_ = width;
  height_ = height;
  fps_ = fps;
  lock_.Unlock();
}

void CPartner::GetOutputFormat(int32_t* width, int32_t* height, int32_t* fps) {
  lock_.Lock();
  if (width) *width = width_;
  if (height) *height = height_;
  if (fps) *fps = fps_;
  lock_.Unlock();
}

void CPartner::SetSystemInfo(const char* text) {
  if (!text) return;
  std::string copy(text);
  lock_.Lock();
  // The swap keeps the locked part short: the copy was made before it, and the old text is freed
  // after the unlock.
  systemInfo_.swap(copy);
  lock_.Unlock();
}

std::string CPartner::GetSystemInfo() {
  lock_.Lock();
  std::string copy = systemInfo_;
  lock_.Unlock();
  return copy;
}

void CPartner::SetCameraName(const wchar_t* name) {
  std::wstring copy = name ? name : L"";
  lock_.Lock();
  cameraName_.swap(copy);
  lock_.Unlock();
}

bool CPartner::IsPartnerCamera() {
  lock_.Lock();
  bool same = cameraName_ == partnerCameraName_;
  lock_.Unlock();
  return same;
}

void CPartner::PostMessage(int id, const void* data, int length) {
  QuorelSend(EDITION_WIDE(EDITION_PROGRAM_NAME), id, 0, data, length);
}
