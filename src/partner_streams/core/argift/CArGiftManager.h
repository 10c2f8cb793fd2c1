// AR gifts sent by viewers: requests queued from the assistant's message 4012, the gift archive
// downloaded once into the per-user "VR" folder, unpacked into a folder named after the gift, and
// the gift's effect package handed to the face-effects adapter for its play time and priority.
// Everything it does is also written to a daily AR log of its own ("PARTNER_AR_LOG").
//
// Downloads are https or http only, TLS peers and host names always verified (the system's store,
// plus the PEM file named by "tls" -> "caBundle" in the desktop application's settings file); an
// archive is written under a temporary name and takes its real name only once it is complete and
// opens as a zip; archive entries that would land outside the gift's folder are refused, and so is
// an archive that unpacks to more than the caps below (nothing of it is left on disk). A gift is
// unpacked into a temporary folder that takes the gift folder's place once whole, so the assistant
// (which keeps its gifts in the same folder) may unpack the same gift at the same time.
//
// Threads: AppendARData on the engine's queue receive thread; PlayDefaultGift, GetQueueSize,
// WriteArLog and SetMainWindow on any thread. None of them waits for a download: the play thread
// holds the queue lock only to look at and to remove the front request.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <thread>

#include "quorel/quorel.h"
#include "utils/ArchiveUnpack.h"
#include "utils/CCriticalSectionLock.h"
#include "win32/base.h"

class INamaEffects;

// One waiting request.
struct ArGiftQueueEntry {
  char url[256];
  int32_t playCount;
  int32_t priority;  // filled from the gift's config.json when it is played
  int32_t playFlag;  // the request's low flag byte, zero-extended
};
static_assert(sizeof(ArGiftQueueEntry) == 268);

class CArGiftManager {
 public:
  // Caps on what one gift archive may unpack to (shared with the assistant's gifts).
  static constexpr uint64_t kMaxUnpackedBytes = utils::kGiftMaxUnpackedBytes;
  static constexpr uint64_t kMaxArchiveEntries = utils::kGiftMaxArchiveEntries;

  // Creates the gift folder (data folder / "VR") and starts the play and watchdog threads.
  // effects may be null: gifts are then downloaded and unpacked, never played. The adapter must
  // outlive the manager.
  explicit CArGiftManager(INamaEffects* effects);
  // When it returns, neither thread runs and no call into the adapter follows; a download in
  // progress is aborted within about a second (its partial file removed). Waiting requests are
  // dropped.
  virtual ~CArGiftManager();
  CArGiftManager(const CArGiftManager&) = delete;
  CArGiftManager& operator=(const CArGiftManager&) = delete;

  // Message 4012: play count 0 stops the running AR effect; otherwise the request is queued,
  // unless its URL is not http(s) or does not end in a plain file name (logged, dropped).
  void AppendARData(QueueMessage message);
  // Queues the built-in default gift (play count 1): "arGift" -> "defaultUrl" of the settings file.
  void PlayDefaultGift();
  // Requests waiting, the one being handled included.
  int GetQueueSize();
  // Appends a text to the AR log (cut to 259 bytes).
  void WriteArLog(const char* text);
  // The engine hands over its main window; nothing is posted to it.
  void SetMainWindow(HWND hwnd);

  // Play time (seconds) and priority read from a gift's config.json: the integer after the first
  // colon, and the one after the key "priority" and the two characters that follow it. -1 when
  // the file cannot be opened (priority then unchanged); a missing number gives 0. The play thread;
  // tests on any thread.
  int DecodeJson(const std::wstring& configPath, int* priority);

  // Tests only: seconds without a received byte after which a download fails (0: the default).
  static void SetStallSecondsForTesting(int seconds);

 private:
  void StartPlayingAR();
  void CheckOverTime();
  bool CheckVRUrl(const std::string& url);
  int DecodeURL(const std::string& url);
  int DownloadFile(const std::string& url, const std::string& path);
  void DecodeZip(const std::string& archivePath, ArGiftQueueEntry* entry);
  void PlayGift(const std::string& bundle, int64_t durationMs, int priority, int times);
  void WriteDayLog(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Append(const char* url, int playCount, int playFlag);

  INamaEffects* m_effects;
  std::atomic<HWND> m_mainWindow{nullptr};

  std::deque<ArGiftQueueEntry> m_queue;  // under m_queueLock
  CCriticalSectionLock m_queueLock;
  CCriticalSectionLock m_pathLock;      // m_configPath, m_bundlePath
  CCriticalSectionLock m_downloadLock;  // m_archivePath, m_url
  std::string m_configPath;
  std::string m_bundlePath;
  std::string m_archivePath;
  std::string m_url;
  const std::string m_giftFolder;  // no trailing slash
  const std::string m_logFolder;   // with a trailing slash

  std::atomic<bool> m_preparing{false};
  std::atomic<bool> m_exitPlayThread{false};
  std::atomic<bool> m_exitWatchdog{false};
  std::thread m_playThread;
  std::thread m_watchdogThread;
};
