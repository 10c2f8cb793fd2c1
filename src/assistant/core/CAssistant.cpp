/*
 * Runs the assistant's message loop and the time-outs that shut its work down. Loop takes messages
 * from the own queue and Dispatch finds their handlers in the table the constructor fills. About
 * once a second OnIdle compares the ticks kept in members with Now(): a silent web page ends
 * streams, meeting and camera, a silent partner only loses its layout and guidance.
 * PostSelfMessage feeds work into the loop and Quit ends it. GetStatus gathers a snapshot under
 * lock_, and the periodic update check runs on a separate thread that the destructor cancels and
 * joins.
 */
#include "core/CAssistant.h"

#include <cstring>

#include "core/AssistantPaths.h"
#include "core/CAssistConfig.h"
#include "core/CPartner.h"
#include "core/CStreamManager.h"
#include "core/CUpdateDlg.h"
#include "core/IStreamManager.h"
#include "core/SystemInfo.h"
#include "edition.h"
#include "log.h"
#include "protocol/LayoutCodes.h"
#include "pushcast/CPushcast.h"
#include "quorel/quorel.h"

namespace {

constexpr int kReceiveWaitMs = 200;
// At most this many waiting messages are handled before the idle checks run.
constexpr int kMaxMessagesBeforeIdle = 256;
constexpr DWORD kEmptyPassSleepMs = 10;
constexpr uint64_t kIdleIntervalMs = 1000;
constexpr uint64_t kWebTimeoutMs = 10000;
constexpr uint64_t kPartnerTimeoutMs = 10000;
constexpr uint64_t kUpdateIntervalMs = 600000;
constexpr uint64_t kAloneLimitMs = 300000;
constexpr uint64_t kCpuSampleIntervalMs = 10000;
// A count of heartbeats, not a time: the eleventh in a row that reports state 0 exceeds it.
constexpr uint64_t kWebStoppedLimit = 10;

}  // namespace

CAssistant* CAssistant::s_instance = nullptr;

// Creation takes no lock, so the first call must be over before a second thread makes one.
CAssistant* CAssistant::GetInstance() {
  if (!s_instance) s_instance = new CAssistant();
  return s_instance;
}

// Pointers from GetInstance are invalid afterwards; a later GetInstance builds a new object.
void CAssistant::DestroyInstance() {
  delete s_instance;
  s_instance = nullptr;
}

CAssistant::CAssistant() {
  // An id without an entry here is only logged by Dispatch. MSG_ASSISTANT_QUIT has none because
  // Loop handles it itself.
  handlers_[MSG_ASSISTANT_CAMERA_OPEN] = &CAssistant::OnCameraOpen;
  handlers_[MSG_ASSISTANT_CAMERA_CLOSE] = &CAssistant::OnCameraClose;
  handlers_[MSG_ASSISTANT_HEARTBEAT] = &CAssistant::OnWebHeartbeat;
  handlers_[MSG_PUSH_STREAM_START] = &CAssistant::OnPushStreamStart;
  handlers_[MSG_PUSH_STREAM_STOP] = &CAssistant::OnPushStreamStop;
  handlers_[MSG_ASSISTANT_AR_GIFT] = &CAssistant::OnArGift;
  handlers_[MSG_ASSISTANT_AR] = &CAssistant::OnArGiftStop;
  handlers_[MSG_VIDEO_LAYOUT] = &CAssistant::OnVideoLayout;
  handlers_[MSG_VIDEO_MASTER] = &CAssistant::OnVideoMaster;
  handlers_[MSG_AUDIO_VOLUME] = &CAssistant::OnAudioVolume;
  handlers_[MSG_GAME_REBROADCAST_START] = &CAssistant::OnGameRebroadcastStart;
  handlers_[MSG_GAME_REBROADCAST_STOP] = &CAssistant::OnGameRebroadcastStop;
  handlers_[MSG_MEETING_JOIN] = &CAssistant::OnMeetingJoin;
  handlers_[MSG_MEETING_LEAVE] = &CAssistant::OnMeetingLeave;
  handlers_[MSG_MEETING_JOIN_SUCCESS] = &CAssistant::OnJoinChannelSuccess;
  handlers_[MSG_MEETING_REJOIN_SUCCESS] = &CAssistant::OnRejoinChannelSuccess;
  handlers_[MSG_REMOTE_USER_JOIN] = &CAssistant::OnRemoteUserJoinMeeting;
  handlers_[MSG_REMOTE_USER_LEAVE] = &CAssistant::OnRemoteUserLeaveMeeting;
  handlers_[MSG_MEETING_LEAVE_SUCCESS] = &CAssistant::OnMeetingLeaveSuccess;
  handlers_[MSG_MEETING_PUBLISH_START] = &CAssistant::OnStartPublishing;
  handlers_[MSG_LOGIN_ROOM_FAILURE] = &CAssistant::OnLoginRoomFailure;
  handlers_[MSG_PARTNER_LAYOUT] = &CAssistant::OnPartnerLayout;
  handlers_[MSG_PARTNER_SYSTEM_INFO] = &CAssistant::OnPartnerSystemInfo;
  handlers_[MSG_PARTNER_LENSFEED_TYPE] = &CAssistant::OnPartnerLensfeedType;
  handlers_[MSG_PARTNER_HEARTBEAT] = &CAssistant::OnPartnerHeartbeat;
  handlers_[MSG_ASSISTANT_CAMERA_CONFIG] = &CAssistant::OnPartnerCameraConfig;
  handlers_[MSG_PARTNER_GUIDANCE_LAYOUT] = &CAssistant::OnPartnerGuidanceLayout;
  handlers_[MSG_VIDEO_RECT] = &CAssistant::OnVideoRect;
  handlers_[MSG_ASSISTANT_SIGNAL] = &CAssistant::OnSignal;
  handlers_[MSG_FLASH_OPERATION] = &CAssistant::OnFlashOperation;
  handlers_[MSG_FLASH_OPERATION_STOP] = &CAssistant::OnFlashOperationStop;
  handlers_[MSG_FLASH_OPTIONS] = &CAssistant::OnFlashOptions;
  handlers_[MSG_PARTNER_FACE_INFO] = &CAssistant::OnPartnerFaceInfo;

  // Starting the ticks at the present gives page and partner a full 10 s to report first, and puts
  // the first update check ten minutes away.
  const uint64_t now = Now();
  lastWebTick_ = now;
  lastPartnerTick_ = now;
  lastUpdateCheckTick_ = now;

  streamManager_ = new CStreamManager();
  publisher2D_ = new CPushcast();
  publisher3D_ = new CPushcast();

  // The data folder and its Flash folder; failures are ignored.
  Win32CreateDirectories(assist::DataFolder() + "/Flash");
  // The own queue buffers from now on, so posts made before the loop starts wait for it.
  QuorelOpen(nullptr);
}

CAssistant::~CAssistant() {
  delete streamManager_;
  streamManager_ = nullptr;
  if (publisher2D_) {
    publisher2D_->Stop();
    delete publisher2D_;
    publisher2D_ = nullptr;
  }
  if (publisher3D_) {
    publisher3D_->Stop();
    delete publisher3D_;
    publisher3D_ = nullptr;
  }
  // Set before the join, so a running check can end early. The join itself is required: destroying
  // a std::thread that is still joinable terminates the process.
  updateCancel_ = true;
  JoinUpdateCheck();
}

// The offset counts on a frozen clock too, so after FreezeClockForTesting time moves only through
// AdvanceClockForTesting. A test can cross a time-out without waiting for it.
uint64_t CAssistant::Now() const {
  const uint64_t base = clockFrozen_.load() ? frozenTick_.load() : GetTickCount64();
  return base + clockOffset_.load();
}

void CAssistant::AdvanceClockForTesting(uint64_t ms) { clockOffset_.fetch_add(ms); }

void CAssistant::FreezeClockForTesting() {
  // A little ahead, so that no reading taken while the clock stops lies after the frozen time.
  frozenTick_ = GetTickCount64() + kIdleIntervalMs;
  // Set after frozenTick_, so a reader that sees the flag finds the time already in place.
  clockFrozen_ = true;
}

void CAssistant::Loop() {
  // The pass's cadence is real time; what the pass judges is the core's clock.
  uint64_t lastIdle = GetTickCount64();
  StartGuardProgram();
  CPartner::GetInstance().PostMessage(MSG_GUIDANCE_ALL_LAYOUT, nullptr, 0);
  // Cleared here, so only a Quit made after this point ends the loop.
  quit_ = false;
  enum class Pass { kEmpty, kHandled, kQuit };
  auto receiveOne = [this](int waitMs) {
    QueueMessage message;
    // Cleared first, so payload bytes the receive does not fill read as 0 in the handlers.
    std::memset(&message, 0, sizeof(message));
    if (QuorelReceive(&message, waitMs, 0) != 0) return Pass::kEmpty;
    if (message.id == MSG_ASSISTANT_QUIT) return Pass::kQuit;
    Dispatch(&message);
    return Pass::kHandled;
  };
  do {
    const Pass pass = receiveOne(kReceiveWaitMs);
    if (pass == Pass::kQuit) return;
    if (pass == Pass::kEmpty) Sleep(kEmptyPassSleepMs);
    // Tested after each pass, whether a message came or not, so steady traffic cannot keep OnIdle
    // from running.
    if (GetTickCount64() - lastIdle > kIdleIntervalMs) {
      // What queued up behind a long handler (a join can take seconds) is handled first, so the
      // page's heartbeats waiting there count before the time-outs are judged.
      for (int i = 0; i < kMaxMessagesBeforeIdle && !quit_; ++i) {
        // A wait of 0 takes only what is already queued; an empty queue ends the catch-up at once.
        const Pass queued = receiveOne(0);
        if (queued == Pass::kQuit) return;
        if (queued == Pass::kEmpty) break;
      }
      // Taken anew after the catch-up, so its duration does not count towards the next interval.
      lastIdle = GetTickCount64();
      OnIdle();
    }
  } while (!quit_);
}

void CAssistant::Dispatch(const QueueMessage* message) {
  auto it = handlers_.find(message->id);
  if (it == handlers_.end()) {
    LOGE("unknown msg id = %d", message->id);
  } else if (!it->second) {
    LOGE("can't find handler for msg id = %d", message->id);
  } else {
    (this->*it->second)(message);
  }
}

void CAssistant::OnIdle() {
  const uint64_t now = Now();
  if (!idleStarted_) {
    idleStarted_ = true;
    aloneSince_ = now;
    lastCpuSample_ = now;
  }
  // The ages are unsigned, so a tick later than now would wrap to a huge value and time out at
  // once. The comparison is strict: an age of exactly 10000 ms still passes.
  const bool webTimeout = now - lastWebTick_ > kWebTimeoutMs;
  const bool partnerTimeout = now - lastPartnerTick_ > kPartnerTimeoutMs;
  const bool updateDue = now - lastUpdateCheckTick_ > kUpdateIntervalMs;
  const int state = streamManager_ ? streamManager_->GetState() : 0;
  const bool webStopped = stoppedCount_ > kWebStoppedLimit;
  // The count starts over, so another eleven stopped heartbeats are needed before this fires
  // again.
  if (webStopped) stoppedCount_ = 0;

  if (partnerTimeout) {
    // Repeated on each idle pass while the partner stays silent; streams and meeting are left
    // alone.
    CPartner::GetInstance().SetLayout(kNoLayoutMode, nullptr);
    if (streamManager_) streamManager_->SetGuidance(false);
  }

  if (webTimeout || webStopped) {
    // A stream may run on its own, after the camera was closed: it is stopped all the same. Only
    // a pass that finds something running stops and logs; the others say nothing.
    const bool publishing = (publisher2D_ && publisher2D_->GetStatus() != StatusStopped) ||
                            (publisher3D_ && publisher3D_->GetStatus() != StatusStopped);
    if (state != 0 || publishing) {
      if (webTimeout)
        LOGW("web timeout, leave meeting and close camera");
      else
        LOGW("web stopped, leave meeting and close camera");
      if (publisher2D_) publisher2D_->Stop();
      if (publisher3D_) publisher3D_->Stop();
      if (streamManager_) {
        streamManager_->LeaveMeeting();
        streamManager_->CloseCamera();
      }
    }
  } else if (state == 2 && streamManager_ && streamManager_->GetUserCount() < 2) {
    // aloneSince_ stands still while this branch is taken: if the last pass with company was at
    // 50000, the meeting is left on the first pass after 350000.
    if (now - aloneSince_ > kAloneLimitMs) {
      LOGW("since only me in meeting, leave meeting");
      streamManager_->LeaveMeeting();
    }
  } else {
    aloneSince_ = now;
  }

  // Separate from the chain above, so the limit applies with other users present too. IsInMeeting
  // is asked afresh, after any leaving done above.
  if (streamManager_ && streamManager_->IsInMeeting() && now - meetingStartTick_ > meetingDuration_) {
    LOGW("meeting timeout.");
    streamManager_->LeaveMeeting();
  }

  if (updateDue) {
    // Moved on even when StartUpdateCheck skips because a check still runs; the next try then
    // comes a full interval later.
    lastUpdateCheckTick_ = now;
    StartUpdateCheck();
  }

  if (now - lastCpuSample_ > kCpuSampleIntervalMs) {
    SampleSystemCpu();
    SampleProcessCpu();
    lastCpuSample_ = now;
  }
}

void CAssistant::StartGuardProgram() {
  // The guard program watches the heartbeat route; a missing one changes nothing.
  const std::string guard = assist::ProgramFolder() + "/" EDITION_GUARD_NAME;
  const std::string url =
      "http://127.0.0.1:" + std::to_string(CAssistConfig::GetRestPort()) + "/" EDITION_WORD_LOWER "/assist/heartbeat";
  // The first argument is the program's own name, as argv[0] expects; the guard also gets this
  // program's path and the heartbeat address.
  HANDLE child = Win32SpawnProcess(guard, {EDITION_GUARD_NAME, Win32ExecutablePath(), url}, -1, -1);
  // Closing the handle only gives up the reference; the guard keeps running.
  if (child) CloseHandle(child);
}

void CAssistant::StartUpdateCheck() {
  if (updateRunning_) {
    LOGW("update check still running, next one skipped");
    return;
  }
  // A finished thread stays joinable until joined, and assigning to a joinable std::thread
  // terminates the process. The wait is short, as clearing updateRunning_ is the thread's last
  // step.
  JoinUpdateCheck();
  // Set before the thread starts; set afterwards, it could overwrite the false of a quick check
  // and block later ones for good.
  updateRunning_ = true;
  updateThread_ = std::thread([this] {
    PeriodicUpdateCheck(&updateCancel_);
    updateRunning_ = false;
  });
}

void CAssistant::JoinUpdateCheck() {
  if (updateThread_.joinable()) updateThread_.join();
}

void CAssistant::GetStatus(AssistantStatus* out) {
  if (!out) return;
  // Zeroed, so the fields of a missing stream manager or publisher read 0. A null `out` is
  // ignored.
  AssistantStatus status{};
  lock_.Lock();
  if (streamManager_) {
    status.attendee_num = streamManager_->GetUserCount();
    status.attendee_num_display = streamManager_->GetDisplayUserCount();
    // The user at the master index holds the chief place; host_in_chief_place is 1 when that is
    // the local user.
    const uint32_t chief = streamManager_->GetUserAt(streamManager_->GetMasterUserIndex());
    status.host_in_chief_place = streamManager_->GetLocalUid() == chief ? 1 : 0;
    status.state = streamManager_->GetState();
    status.layout = streamManager_->GetLayout();
  }
  if (publisher2D_) {
    status.stream_state = publisher2D_->GetStatus();
    status.stream_error = publisher2D_->GetLastErrorCode();
  }
  if (publisher3D_) {
    status.stream3d_state = publisher3D_->GetStatus();
    status.stream3d_error = publisher3D_->GetLastErrorCode();
  }
  *out = status;
  lock_.Unlock();
}

std::string CAssistant::GetHwCodecName() {
  if (!publisher2D_) return {};
  const char* name = publisher2D_->GetHwCodecName();
  // A std::string must not be built from a null pointer, so no name becomes an empty text.
  return name ? name : "";
}

std::string CAssistant::GetAudioDeviceName() {
  lock_.Lock();
  // Copied under the lock, so the caller's text does not change when the member does.
  std::string name = lastPushAudioName_;
  lock_.Unlock();
  return name;
}

// The null queue name means the own queue, the one the constructor opened, so Loop handles the
// message later in its turn.
void CAssistant::PostSelfMessage(int id, const void* data, int length) { QuorelSend(nullptr, id, 0, data, length); }

// Only sets the flag; Loop sees it after the current pass, whose wait for a message can last 200
// ms.
void CAssistant::Quit() { quit_ = true; }

// Each heartbeat renews the web tick, whatever state it carries, so a page that keeps reporting 0
// trips the stopped count and not the time-out. One non-zero state clears that count.
void CAssistant::OnWebHeartbeat(const QueueMessage* message) {
  lastWebTick_ = Now();
  int32_t state = 0;
  std::memcpy(&state, message->payload, sizeof(state));
  if (state != 0)
    stoppedCount_ = 0;
  else
    ++stoppedCount_;
}

void CAssistant::OnSignal(const QueueMessage* message) {
  int32_t signal = 0;
  std::memcpy(&signal, message->payload, sizeof(signal));
  LOGT("recv signal:%d", signal);
  // The signal's value is only logged; whichever arrives ends the loop.
  quit_ = true;
}

// Does nothing, but its table entry keeps Dispatch from logging the id as unknown.
void CAssistant::OnMeetingLeaveSuccess(const QueueMessage*) {}
