// The assistant's core: one object per process that owns the stream manager and the two publishers,
// holds the handler table of the queue messages, and runs the control loop. Every state change of
// the assistant happens on the control thread, the one that runs Loop: other threads only post to
// the own queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>

#include "core/CLock.h"
#include "protocol/QueueMessages.h"

class CPushcast;
class IStreamManager;

// What the REST heartbeat and status routes report.
struct AssistantStatus {
  int32_t layout;
  int32_t state;  // 0 stopped, 1 camera preview, 2 in a meeting
  int32_t attendee_num;
  int32_t attendee_num_display;
  int32_t host_in_chief_place;  // 1 when the own user is shown in the main place
  int32_t stream_state;         // of the normal publisher
  int32_t stream3d_state;
  int32_t stream_error;
  int32_t stream3d_error;
};

class CAssistant {
 public:
  // Made by the first call (the process's main thread, before any other thread exists); later
  // callers on any thread only read the pointer.
  static CAssistant* GetInstance();
  // Control thread, after Loop returned. When it returns, the stream manager and both publishers
  // are stopped and deleted, the update-check thread has ended, and the pointer is null.
  static void DestroyInstance();

  virtual ~CAssistant();
  CAssistant(const CAssistant&) = delete;
  CAssistant& operator=(const CAssistant&) = delete;

  // Runs the control loop until message 4003 comes, or until a pass ends with quit set (10001 or
  // Quit). Called once, on the control thread.
  void Loop();

  // Any thread: fills the record under the lock.
  void GetStatus(AssistantStatus* out);
  // Any thread: the hardware encoder the normal publisher chose; empty without a publisher.
  std::string GetHwCodecName();
  // Any thread: the installed audio device the last publishing request was matched to (the
  // request's own text when none matched; empty before the first). Matched on the control thread
  // when the request is handled, so this reader never enumerates devices.
  std::string GetAudioDeviceName();

  // Any thread: one send to the own queue.
  void PostSelfMessage(int id, const void* data, int length);
  // Any thread: the loop ends after its current pass.
  void Quit();

  // Tests only: moves the core's clock forward, so time-outs come without waiting for them.
  void AdvanceClockForTesting(uint64_t ms);
  // Tests only: stops the core's clock where it is; from then on it moves only by
  // AdvanceClockForTesting, so a time-out comes exactly when a test says, however slow the machine.
  // The loop still runs its idle pass about once a second of real time.
  void FreezeClockForTesting();
  // Tests only: the stream manager (null once the core is gone).
  IStreamManager* GetStreamManagerForTesting() { return streamManager_; }

  // The installed video (audio) device the web page means by a requested name: the installed name
  // equal to it, else the first installed name it begins with, else the requested name itself.
  static std::wstring GetCompatibleVideoDeviceName(const char* requested);
  static std::wstring GetCompatibleAudioDeviceName(const char* requested);

 private:
  using Handler = void (CAssistant::*)(const QueueMessage* message);

  CAssistant();
  uint64_t Now() const;
  void Dispatch(const QueueMessage* message);
  void OnIdle();
  void StartGuardProgram();
  void StartUpdateCheck();
  void JoinUpdateCheck();

  void OnWebHeartbeat(const QueueMessage* message);
  void OnSignal(const QueueMessage* message);
  void OnMeetingLeaveSuccess(const QueueMessage* message);
  // Camera and co-hosting requests of the web page, and the meeting backends' events.
  void OnCameraOpen(const QueueMessage* message);
  void OnCameraClose(const QueueMessage* message);
  void OnMeetingJoin(const QueueMessage* message);
  void OnMeetingLeave(const QueueMessage* message);
  void OnVideoLayout(const QueueMessage* message);
  void OnVideoMaster(const QueueMessage* message);
  void OnAudioVolume(const QueueMessage* message);
  void OnVideoRect(const QueueMessage* message);
  void OnJoinChannelSuccess(const QueueMessage* message);
  void OnRejoinChannelSuccess(const QueueMessage* message);
  void OnRemoteUserJoinMeeting(const QueueMessage* message);
  void OnRemoteUserLeaveMeeting(const QueueMessage* message);
  void OnStartPublishing(const QueueMessage* message);
  void OnLoginRoomFailure(const QueueMessage* message);
  // Play sources and AR gifts.
  void OnFlashOperation(const QueueMessage* message);
  void OnFlashOperationStop(const QueueMessage* message);
  void OnFlashOptions(const QueueMessage* message);
  void OnArGift(const QueueMessage* message);
  void OnArGiftStop(const QueueMessage* message);
  // Publishing.
  void OnPushStreamStart(const QueueMessage* message);
  void OnPushStreamStop(const QueueMessage* message);
  // Reports of the desktop application.
  void OnPartnerLayout(const QueueMessage* message);
  void OnPartnerSystemInfo(const QueueMessage* message);
  void OnPartnerLensfeedType(const QueueMessage* message);
  void OnPartnerHeartbeat(const QueueMessage* message);
  void OnPartnerCameraConfig(const QueueMessage* message);
  void OnPartnerGuidanceLayout(const QueueMessage* message);
  void OnPartnerFaceInfo(const QueueMessage* message);
  void OnGameRebroadcastStart(const QueueMessage* message);
  void OnGameRebroadcastStop(const QueueMessage* message);

  static CAssistant* s_instance;

  // Control thread only, unless a comment says otherwise.
  std::map<int32_t, Handler> handlers_;
  PushStreamRecord lastPush_;      // written under lock_
  std::string lastPushAudioName_;  // written under lock_
  CPushcast* publisher2D_ = nullptr;
  CPushcast* publisher3D_ = nullptr;
  IStreamManager* streamManager_ = nullptr;  // null until the stream manager exists; every use checked
  uint64_t lastWebTick_ = 0;
  uint64_t stoppedCount_ = 0;
  uint64_t lastPartnerTick_ = 0;
  uint64_t meetingStartTick_ = 0;
  uint64_t meetingDuration_ = 0;
  uint64_t lastUpdateCheckTick_ = 0;
  assist::CLock lock_;  // taken by GetStatus, GetAudioDeviceName and the writers of lastPush_
  bool reinitSdk_ = false;
  std::atomic<bool> quit_{true};
  uint64_t aloneSince_ = 0;     // set by the first idle pass
  uint64_t lastCpuSample_ = 0;  // set by the first idle pass
  bool idleStarted_ = false;

  std::thread updateThread_;
  std::atomic<bool> updateRunning_{false};
  std::atomic<bool> updateCancel_{false};  // set at destruction: a running download gives up
  std::atomic<uint64_t> clockOffset_{0};
  std::atomic<bool> clockFrozen_{false};
  std::atomic<uint64_t> frozenTick_{0};
};
