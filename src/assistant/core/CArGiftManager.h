// The assistant's AR gifts: an animated face effect (a face-kit item, a ".bundle" file) that a
// viewer sends, shown on the streamer's face for a few seconds. Requests are queued; a play thread
// takes them one by one, fetches the gift archive into the per-user "VR" folder unless it is there
// already, unpacks it into a folder named after the gift, reads its "config.json" and hands the
// bundle to the face-effects adapter, which queues the items by priority. The stream manager's frame
// thread loads the kit and runs every camera picture through it (Transform). The desktop
// application hears when gifts start and end (message 4039); a daily AR log of its own records the
// manager's work ("ASSISTANT_AR_LOG" in the per-user data folder).
//
// Downloads are http(s) only with TLS peers verified (assist.json's CA bundle, or the system's
// store) and go through a temporary file; archives are unpacked through a temporary folder that
// takes the gift folder's place, with the shared size caps and no entry leaving it. The desktop
// application's engine keeps its gifts in the same folder and may unpack the same gift at once.
//
// Threads: AppendGift, SetFaceTracking and StopCurrentGift on the control thread; Init, Transform
// and ReleaseKit on the stream manager's frame thread (the kit's events are raised there too); the
// play thread and a watchdog of its own. AppendGift never waits for a download: the play thread
// holds the queue lock only to look at and to remove the front request.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "core/CLock.h"
#include "protocol/QueueMessages.h"
#include "shadeworks/CNamaEffectEventHandler.h"

class INamaEffects;

// One queued gift.
struct GiftEntry {
  char url[256];
  int32_t play_num;  // at least 1
  int32_t priority;
  int32_t duration;  // milliseconds
  uint8_t is_play;   // non-zero: play after preparing; zero: only fetch and unpack
};

class CArGiftManager : public CNamaEffectEventHandler {
 public:
  // The one object, built on the first call (thread-safe) and destroyed at process exit. Ends the
  // process (exit code 1) when no face-effects adapter can be made.
  static CArGiftManager* GetInstance();
  // When it returns, neither thread runs; a download in progress is abandoned (its temporary file
  // removed) and waiting requests are dropped. The kit must have been released (ReleaseKit) first.
  ~CArGiftManager() override;
  CArGiftManager(const CArGiftManager&) = delete;
  CArGiftManager& operator=(const CArGiftManager&) = delete;

  // Frame thread, before its first Transform: loads the kit with its bundles from the per-user data
  // folder, so that the kit's GL context belongs to that thread.
  void Init();
  // Queues a gift (play_num below 1 plays once; is_play 0 only fetches and unpacks).
  void AppendGift(const ArGiftRecord& record);
  // Renders the running AR items onto a 24-bit bottom-up picture in place. False only without a kit;
  // a failed render leaves the picture as it is and still answers true.
  bool Transform(uint8_t* rgb24, int32_t width, int32_t height);
  // Keeps the kit tracking the face without an AR item (the assistant's own camera); false without a kit.
  bool SetFaceTracking(bool on);
  // The gift on screen ends at the next render and the next queued one starts.
  void StopCurrentGift();
  // Frame thread, as it ends: stops the running item and unloads the kit.
  void ReleaseKit();
  // One line of the AR log (cut to fit 1024 bytes with its line end).
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Kit events, on the thread that renders.
  void OnLoadingFile(const char* path, bool ok) override;
  void OnGetFace(int faceCount) override;
  void OnError(int code, const char* text) override;
  void OnStartPlayingAR(const char* bundle, int queued) override;
  void OnStopPlayingAR(const char* bundle, int queued) override;

  // The duration and priority of a gift from its "config.json" (defaults when it cannot be read).
  void DecodeJson(const std::string& configPath, GiftEntry* entry);

 private:
  CArGiftManager();
  void StartPlayingAR();
  void Watchdog();
  // The steps of one gift, on the play thread: false drops it without playing.
  bool PrepareGift(const GiftEntry& entry, std::string* configPath, std::string* bundlePath);
  bool FindUnpackedGift(const std::string& folder, const std::string& name);
  bool FetchArchive(const std::string& url, const std::string& archivePath);
  bool DownloadFile(const std::string& url, const std::string& localPath);
  void UnpackArchive(const std::string& archivePath, const std::string& folder);
  void PrepareFolders();
  void WriteLog(const char* line);

  std::atomic<bool> stopPlayThread_{false};
  std::atomic<bool> stopWatchdog_{false};
  std::thread playThread_;
  std::thread watchdogThread_;
  std::string configPath_;        // under pathLock_
  std::string bundlePath_;        // under pathLock_
  std::string archivePath_;       // under downloadLock_
  std::vector<GiftEntry> queue_;  // under queueLock_, oldest first
  std::atomic<bool> busy_{false};
  assist::CLock queueLock_;
  assist::CLock pathLock_;
  assist::CLock downloadLock_;
  assist::CLock logLock_;
  INamaEffects* kit_ = nullptr;
};
