/*
 * Keeps the output settings, member lists and layout, and turns them into the rectangles a frame
 * thread draws. Control calls change one of these inputs, and most then call UpdateLayoutRects,
 * which replaces currentRects_ in one step. The thread composes that list into frameBuffer_ and
 * writes it to the channel, holding lock_ for both, so a frame never mixes two sizes or two lists.
 * Joining a meeting connects the backend's data manager to the source manager; leaving or changing
 * the backend disconnects it under the same lock.
 */
#include "core/CStreamManager.h"

#include <algorithm>
#include <cstring>

#include "CShmVideoChannel.h"
#include "core/CArGiftManager.h"
#include "core/CMeetingManagerFactory.h"
#include "core/CPartner.h"
#include "core/CSourceStreamManager.h"
#include "core/UserRectLayout.h"
#include "edition.h"
#include "log.h"
#include "protocol/LayoutCodes.h"
#include "win32/base.h"

namespace {

constexpr int kDefaultWidth = 540;
constexpr int kDefaultHeight = 960;
constexpr int kDefaultFps = 15;
constexpr int kGuidanceEntries = 4;
constexpr const wchar_t* kChannelName = L"SHM_ASSISTANT_LENSFEED_DATA_" EDITION_WIDE(EDITION_WORD_UPPER);

// Only exact pairs count: four landscape sizes at 4:3 and four portrait sizes at 9:16. 1280x720
// and 480x640 are both refused.
bool AcceptedSize(int width, int height) {
  static const int kSizes[][2] = {{640, 480}, {960, 720}, {1280, 960}, {1920, 1440},
                                  {360, 640}, {540, 960}, {720, 1280}, {1080, 1920}};
  for (const auto& size : kSizes) {
    if (size[0] == width && size[1] == height) return true;
  }
  return false;
}

// Maps any rate to 15, 30 or 60: 20 gives 15, 25 gives 30 and 51 gives 60. Zero and negative
// values give 15, so the frame thread never divides by zero.
int AcceptedFps(int fps) {
  if (fps > 50) return 60;
  if (fps > 20) return 30;
  return 15;
}

// Removes one entry at most, which is enough because AddRemoteUser admits no duplicates. An
// unknown uid changes nothing.
void RemoveFirst(std::vector<uint32_t>* list, uint32_t uid) {
  auto it = std::find(list->begin(), list->end(), uid);
  if (it != list->end()) list->erase(it);
}

}  // namespace

CStreamManager::CStreamManager() {
  const std::wstring picture = Utf8ToWide(Win32ExecutableDir() + "/Skin/img/AssistDefault.png");
  channel_ = new CShmVideoChannel();
  // When the channel does not open, frames are still composed, so the meeting keeps getting the
  // local picture, but none is written.
  channelOpen_ = channel_->Open(kChannelName, picture.c_str(), kDefaultWidth, kDefaultHeight) == 1;
  sourceManager_ = new CSourceStreamManager();
  CPartner::GetInstance().SetOutputFormat(kDefaultWidth, kDefaultHeight, kDefaultFps);
  // Allocated once and not resized later. The largest accepted size, 1920x1440, needs 5760 * 1440
  // = 8294400 bytes and the buffer has 8388608, so a larger entry in AcceptedSize needs a larger
  // bufferSize_.
  frameBuffer_.assign(bufferSize_, 0);
  SetLayout(COHOST_LAYOUT_FULL, 1);
  UpdateLayoutRects();
  // Started last, because the thread at once uses the source manager, the channel, the buffer and
  // the rectangles.
  if (!frameThread_.joinable()) frameThread_ = std::thread([this] { MakeFrameThread(); });
}

CStreamManager::~CStreamManager() {
  // The frame thread has to end before anything else goes: it uses the source manager, the channel
  // and, through the source manager, the backend's data manager. The wait lasts at most for the
  // current pass and its pause.
  m_exitMakeFrameThread = true;
  if (frameThread_.joinable()) frameThread_.join();
  if (meetingManager_) {
    meetingManager_->LeaveMeeting();
    CMeetingManagerFactory::DestroyMeetingManager(meetingManager_);
    meetingManager_ = nullptr;
  }
  delete sourceManager_;
  sourceManager_ = nullptr;
  if (channel_) channel_->Close();
  delete channel_;
  channel_ = nullptr;
}

void CStreamManager::MakeFrameThread() {
  CArGiftManager* gifts = CArGiftManager::GetInstance();
  // Init and ReleaseKit run on this thread, around the loop, as do the passes that apply the gift
  // effect.
  gifts->Init();
  while (!m_exitMakeFrameThread.load()) {
    const uint64_t t0 = GetTickCount64();
    {
      assist::CScopedLock guard(lock_);
      sourceManager_->ComposeFrame(frameBuffer_.data(), width_, height_, currentRects_);
      if (channelOpen_)
        channel_->Write(frameBuffer_.data(), static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    }
    const uint64_t elapsed = GetTickCount64() - t0;
    // Whole milliseconds: 15 fps gives 66, so a pass of 20 ms is followed by a pause of 46 and one
    // of 80 ms by a pause of 1. The time spent waiting for the lock counts as part of the pass.
    const uint64_t interval = static_cast<uint64_t>(1000 / fps_.load());
    // A frame that took its whole interval or more still leaves a pause: taking the lock again at
    // once would keep out the control thread, whose requests wait for it, for as long as frames
    // stay slow.
    Sleep(static_cast<DWORD>(elapsed < interval ? interval - elapsed : 1));
  }
  gifts->ReleaseKit();
  LOGT("pStreamManager->m_exitMakeFrameThread");
}

void CStreamManager::SetPlaySourceOption(const PlaySourceOption* option) {
  if (sourceManager_) sourceManager_->SetPlaySourceOption(option);
}

void CStreamManager::AddPlaySource(FlashOperationRecord record) {
  if (sourceManager_) sourceManager_->AddPlaySource(record);
}

void CStreamManager::RemovePlaySource(const char* key) {
  if (sourceManager_) sourceManager_->RemovePlaySource(key);
}

bool CStreamManager::OpenCamera(const wchar_t* device) {
  int width = 0, height = 0, fps = 0;
  // The camera is asked for the output format. SetOutputResolution does not touch a running
  // camera, so a new format reaches it with the next OpenCamera.
  GetOutputResolution(&width, &height, &fps);
  const bool opened = sourceManager_->OpenCamera(device, width, height, fps);
  // While co-hosting, the state stays 2 and the layout is kept, so changing the camera does not
  // disturb the meeting picture.
  if (!inMeeting_) {
    state_ = 1;
    SetLayout(COHOST_LAYOUT_FULL, 1);
  }
  UpdateLayoutRects();
  return opened;
}

void CStreamManager::CloseCamera() {
  sourceManager_->CloseCamera();
  if (!inMeeting_) state_ = 0;
}

void CStreamManager::SetOutputResolution(int width, int height, int fps) {
  LOGI("Output Resolution : %dx%d fps:%d", width, height, fps);
  if (!AcceptedSize(width, height)) {
    width = 640;
    height = 480;
    LOGW("没有匹配的视频格式，以默认的格式：%dx%d 输出", width, height);
  }
  fps = AcceptedFps(fps);
  // The size changes between two passes, never during one. The rectangles are not rebuilt here;
  // until the next UpdateLayoutRects the old ones are drawn, clipped to the new frame.
  assist::CScopedLock guard(lock_);
  width_ = width;
  height_ = height;
  fps_ = fps;
  // The play sources move and count down by the rate they are drawn at.
  sourceManager_->SetFrameRate(fps);
}

void CStreamManager::GetOutputResolution(int* width, int* height, int* fps) {
  assist::CScopedLock guard(lock_);
  if (width) *width = width_;
  if (height) *height = height_;
  if (fps) *fps = fps_;
}

void CStreamManager::SetLayout(int layout, int users) {
  // Fixed layouts override the caller's number: a split of 3 users is stored as 4 and a split of 1
  // as 2. An unknown layout code is stored with the number as given.
  int stored = users;
  switch (layout) {
    case COHOST_LAYOUT_PIP:
    case COHOST_LAYOUT_CUSTOM:
      stored = 4;
      break;
    case COHOST_LAYOUT_SPLIT:
      stored = users > 2 ? 4 : 2;
      break;
    case COHOST_LAYOUT_FULL:
      stored = 1;
      break;
    case COHOST_LAYOUT_SPLIT_V2:
      stored = 2;
      break;
    default:
      break;
  }
  layout_ = layout;
  layoutUsers_ = stored;
  LOGI("layout = %d , users = %d", layout, stored);
  UpdateLayoutRects();
}

int CStreamManager::GetLayout() {
  assist::CScopedLock guard(lock_);
  return layout_;
}

int CStreamManager::GetState() { return state_; }

// The backend is only ever used from the control thread; the lock keeps the frame thread and the
// status reads consistent. Backend calls that may wait on the meeting service (ending a backend,
// leaving) run outside it, so neither the pictures nor the status reads wait for a service.
bool CStreamManager::CreateMeetingManager(int vendor, bool) {
  {
    assist::CScopedLock guard(lock_);
    // No pass may use the data manager of the backend about to go.
    sourceManager_->SetMeetingDataManager(nullptr);
    meetingManager_ = nullptr;
  }
  IMeetingManager* created = CMeetingManagerFactory::CreateMeetingManager(vendor);
  assist::CScopedLock guard(lock_);
  // May be null. The methods that use the backend check for that, and JoinMeeting then takes its
  // failure path.
  meetingManager_ = created;
  return true;
}

void CStreamManager::JoinMeeting(const char* channel, uint32_t uid) {
  // Uid 0 is refused because it means "nobody" elsewhere: LeaveMeeting resets localUid_ to it and
  // GetUserAt returns it for a bad index.
  if (!channel || !channel[0] || uid == 0) {
    LOGE("invalid meeting params");
    return;
  }
  if (inMeeting_) {
    // Only the channel name is compared, so joining the same channel under another uid changes
    // nothing.
    if (channelName_ == channel) {
      LOGW("already in the meeting '%s'", channel);
      return;
    }
    LeaveMeeting();
  }
  // The backend's join returns at once; what the service says comes later as queue messages.
  assist::CScopedLock guard(lock_);
  // The local user comes first in both lists and so starts at the front of the display order;
  // remote users are appended behind.
  users_ = {uid};
  displayOrder_ = {uid};
  channelName_.clear();
  // Without a backend the join is refused like one the service refused.
  if (meetingManager_ && meetingManager_->Join(channel, static_cast<int>(uid))) {
    localUid_ = uid;
    inMeeting_ = true;
    channelName_ = channel;
    state_ = 2;
    // From the next pass on, the local picture is also handed to the backend.
    sourceManager_->SetMeetingDataManager(meetingManager_->GetDataManager());
  } else {
    LOGE("failed to join meeting(%s.%d)", channel, static_cast<int>(uid));
    users_.clear();
    displayOrder_.clear();
  }
}

void CStreamManager::LeaveMeeting() {
  if (meetingManager_) meetingManager_->LeaveMeeting();
  assist::CScopedLock guard(lock_);
  inMeeting_ = false;
  users_.clear();
  displayOrder_.clear();
  localUid_ = 0;
  channelName_.clear();
  // The camera outlives the meeting, so the state falls back to 1 while it runs and to 0
  // otherwise.
  state_ = sourceManager_->IsCameraRunning() ? 1 : 0;
  // SetLayout reaches UpdateLayoutRects, which takes lock_ again while it is held here, so this
  // code depends on CLock being re-entrant.
  SetLayout(COHOST_LAYOUT_FULL, 1);
  sourceManager_->SetMeetingDataManager(nullptr);
  UpdateLayoutRects();
}

bool CStreamManager::IsInMeeting() { return inMeeting_; }

bool CStreamManager::SetVideoProfile(int width, int height, int fps, int bitrateKbps) {
  assist::CScopedLock guard(lock_);
  LOGI("meeting.video:%dx%d fps=%d, bitrate=%d kbps", width, height, fps, bitrateKbps);
  // Without a backend or its data manager the result is false and the profile is not kept for
  // later.
  IMeetingDataManager* data = meetingManager_ ? meetingManager_->GetDataManager() : nullptr;
  return data && data->SetVideoProfile(width, height, fps, bitrateKbps);
}

bool CStreamManager::SetAudioProfile(int channels, int bitrateKbps, int scenario) {
  LOGI("meeting.audio:channel=%d,bitrate=%d kbps", channels, bitrateKbps);
  assist::CScopedLock guard(lock_);
  IMeetingDataManager* data = meetingManager_ ? meetingManager_->GetDataManager() : nullptr;
  return data && data->SetAudioProfile(channels, bitrateKbps, scenario);
}

void CStreamManager::SetAudioDevice(const char* name) {
  LOGT("set audio device '%s'", name ? name : "");
  assist::CScopedLock guard(lock_);
  if (meetingManager_) meetingManager_->SetAudioDevice(name);
}

void CStreamManager::SetRemoteAudioVolume(uint32_t uid, int volume) {
  assist::CScopedLock guard(lock_);
  if (meetingManager_) meetingManager_->SetRemoteAudioVolume(static_cast<int>(uid), volume);
}

// Returns the previous uid, swapped in one atomic step. The rectangles keep using the old uid
// until they are rebuilt.
uint32_t CStreamManager::SetLocalUid(uint32_t uid) { return localUid_.exchange(uid); }

uint32_t CStreamManager::GetLocalUid() { return localUid_; }

void CStreamManager::AddRemoteUser(uint32_t uid) {
  {
    assist::CScopedLock guard(lock_);
    // The two lists are checked separately because their orders can differ. A uid already present
    // keeps its place.
    if (std::find(users_.begin(), users_.end(), uid) == users_.end()) users_.push_back(uid);
    if (std::find(displayOrder_.begin(), displayOrder_.end(), uid) == displayOrder_.end()) displayOrder_.push_back(uid);
  }
  UpdateLayoutRects();
}

void CStreamManager::RemoveRemoteUser(uint32_t uid) {
  {
    assist::CScopedLock guard(lock_);
    // Done under the lock, so no pass is reading this user's picture while the data manager drops
    // the user.
    sourceManager_->RemoveRemoteUser(uid);
    if (meetingManager_) meetingManager_->SetRemoteAudioVolume(static_cast<int>(uid), 0);
    RemoveFirst(&users_, uid);
    RemoveFirst(&displayOrder_, uid);
  }
  UpdateLayoutRects();
}

void CStreamManager::SetMasterUser(uint32_t uid) {
  {
    assist::CScopedLock guard(lock_);
    if (displayOrder_.size() < 2) return;
    if (uid == 0) {
      // Moves the front user to the end: {7, 8, 9} becomes {8, 9, 7}. users_ keeps its order, so
      // indexes given out by GetUserAt stay valid.
      std::rotate(displayOrder_.begin(), displayOrder_.begin() + 1, displayOrder_.end());
    } else if (std::find(displayOrder_.begin(), displayOrder_.end(), uid) == displayOrder_.end()) {
      return;
    }
  }
  UpdateLayoutRects();
}

// Finds the front of the display order and returns its place in users_, the numbering GetUserAt
// uses. With users {7, 8, 9} and order {8, 9, 7} the result is 1; it is -1 when there are no
// members.
int CStreamManager::GetMasterUserIndex() {
  assist::CScopedLock guard(lock_);
  if (displayOrder_.empty()) return -1;
  auto it = std::find(users_.begin(), users_.end(), displayOrder_.front());
  return it == users_.end() ? -1 : static_cast<int>(it - users_.begin());
}

int CStreamManager::GetUserCount() {
  assist::CScopedLock guard(lock_);
  return static_cast<int>(users_.size());
}

uint32_t CStreamManager::GetUserAt(int index) {
  assist::CScopedLock guard(lock_);
  if (index < 0 || index >= static_cast<int>(users_.size())) return 0;
  return users_[static_cast<size_t>(index)];
}

int CStreamManager::GetDisplayUserCount() {
  assist::CScopedLock guard(lock_);
  return static_cast<int>(displayOrder_.size());
}

void CStreamManager::SetGuidance(bool on) {
  if (on == guidanceOn_) return;
  LOGT("switch guidance %s", on ? "on" : "off");
  guidanceOn_ = on;
  UpdateLayoutRects();
}

// The caller must hold lock_, as the output size is read. At a width of 540, x = 500 with w = 100
// is cut to w = 40. A start at or beyond the edge leaves a zero or negative size, and negative x
// or y are not corrected.
void CStreamManager::ClipToOutput(UserRect* rect) const {
  // 64-bit: a huge x + w must not wrap below the edge.
  if (int64_t{rect->x} + rect->w > width_) rect->w = width_ - rect->x;
  if (int64_t{rect->y} + rect->h > height_) rect->h = height_ - rect->y;
}

void CStreamManager::SetGuidanceRect(const GuidanceRectRecord* record) {
  // Entries 0 to 3 exist; anything else (negative indexes too) would lie beyond the list.
  if (!record || static_cast<uint32_t>(record->index) >= kGuidanceEntries) return;
  {
    assist::CScopedLock guard(lock_);
    // The first record creates all four entries, so records may arrive in any index order.
    if (guidanceRects_.size() < kGuidanceEntries) guidanceRects_.resize(kGuidanceEntries);
    UserRect& entry = guidanceRects_[static_cast<size_t>(record->index)];
    // Reset first, so that no field of an earlier record survives in the entry.
    entry = UserRect{};
    entry.x = record->x;
    entry.y = record->y;
    entry.w = record->w;
    entry.h = record->h;
    entry.visible = record->visible[0];
    entry.border = 1;
    ClipToOutput(&entry);
  }
  // With guidance off the record is only stored; SetGuidance rebuilds the rectangles when it is
  // switched on.
  if (guidanceOn_) UpdateLayoutRects();
}

void CStreamManager::SetUserRects(const UserRect* rects, int count) {
  {
    assist::CScopedLock guard(lock_);
    customRects_.clear();
    // The entries are copied, so the caller's array is free afterwards. A null array or a count of
    // 0 just empties the list.
    for (int i = 0; rects && i < count; ++i) {
      UserRect entry = rects[i];
      entry.visible = 1;
      ClipToOutput(&entry);
      customRects_.push_back(entry);
    }
  }
  UpdateLayoutRects();
}

int CStreamManager::UpdateLayoutRects() {
  assist::CScopedLock guard(lock_);
  // The layout function works on copies of every input, taken under one lock, so members, sizes
  // and rectangles belong together.
  UserRectLayoutInput input;
  input.layout = layout_;
  input.layoutUsers = layoutUsers_;
  input.width = width_;
  input.height = height_;
  input.displayOrder = displayOrder_;
  input.localUid = localUid_;
  input.guidance = guidanceOn_;
  input.guidanceRects = guidanceRects_;
  input.customRects = customRects_;
  currentRects_ = LayoutUserRects(input);
  return static_cast<int>(currentRects_.size());
}

std::vector<UserRect> CStreamManager::GetCurrentRects() {
  assist::CScopedLock guard(lock_);
  // Returns a copy made under the lock; a reference could change while the caller reads it.
  return currentRects_;
}

std::vector<uint32_t> CStreamManager::GetDisplayOrder() {
  assist::CScopedLock guard(lock_);
  return displayOrder_;
}
