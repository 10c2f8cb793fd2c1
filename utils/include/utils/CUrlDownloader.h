// Fetches one URL into one local file, synchronously on the caller's thread: every download of the
// desktop application, the engine and the assistant goes through it. Safe settings always hold:
// http and https only (also after redirects), TLS peers and host names verified (the system's store,
// plus an optional PEM file), an HTTP error status counts as a failure, a connection time-out, a
// stall limit and a whole-transfer time-out bound every transfer. A file takes its name only once
// it is whole, so a failed, cut or stopped transfer leaves no file at the target.
//
// Threads: one transfer at a time per object, on the thread that called Start or a Download
// operation; Stop, GetProgress and IsBusy may come from any thread. Stop aborts a running transfer
// at once: when Stop returns, the transfer is ending and the server sees its connection closed as
// soon as the transfer's thread leaves the call. Objects on different threads are independent.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class CUrlDownloader {
 public:
  static constexpr int kDefaultTimeoutSeconds = 600;
  static constexpr int kDefaultStallSeconds = 30;

  CUrlDownloader();
  // Runs Stop.
  virtual ~CUrlDownloader();
  CUrlDownloader(const CUrlDownloader&) = delete;
  CUrlDownloader& operator=(const CUrlDownloader&) = delete;

  // The whole-transfer time-out of later transfers in seconds (0: none); a negative value is ignored.
  void SetTimeout(int seconds);
  int GetTimeout() const { return m_timeoutSeconds; }
  // Seconds without a received byte after which a transfer fails; values below 1 are ignored.
  void SetStallSeconds(int seconds);
  // A PEM file trusted beside the system's store for this object's transfers; empty: the process's
  // setting (SetDefaultCaBundleSource).
  void SetCaBundle(const std::string& pemFile) { m_caBundle = pemFile; }
  // A flag of the caller's that, once set, ends this object's transfers as failures (checked at
  // least every 100 ms; Stop wakes a running transfer at once).
  void SetCancelFlag(const std::atomic<bool>* cancel) { m_cancel = cancel; }

  // The process-wide CA bundle: asked at every transfer of an object without a bundle of its own,
  // so a settings file changed while the program runs takes effect. Null: the system's store alone.
  static void SetDefaultCaBundleSource(std::string (*source)());

  // Downloads url into filePath; true on success. Refused at once while this object is busy, for a
  // null argument (name is otherwise not used) and for a url or path of 260 characters or more.
  // On failure the target file is gone (an existing one is deleted first).
  bool Start(const wchar_t* url, const wchar_t* filePath, const wchar_t* name);
  // Aborts a running transfer at once and forgets the last url and path.
  void Stop();
  // The transfer Start runs: deletes the target, then fetches it.
  bool Download(const wchar_t* url, const wchar_t* filePath);

  // Downloads url to path, which only ever holds a whole download: the bytes arrive under a hidden
  // temporary name in the same folder and take the name once `accept` (optional) took the file. On
  // failure path is as it was, the temporary file is gone and `error` (optional) says why.
  bool DownloadToFile(const std::string& url, const std::string& path,
                      const std::function<bool(const std::string& file)>& accept, std::string* error);

  // The percentage of the running or last transfer (unchanged while the total is unknown).
  int GetProgress() const { return m_progressPercent.load(); }
  bool IsBusy() const { return m_busy.load(); }
  // libcurl's progress report: expected total and received bytes.
  void OnProgress(double total, double received);

 private:
  // Appends the body to the open file; false (with error) on any failure.
  bool Transfer(const std::string& url, int fd, std::string* error);
  bool Cancelled() const;

  std::atomic<int> m_progressPercent{0};
  wchar_t m_url[260] = {};
  wchar_t m_filePath[260] = {};
  std::atomic<bool> m_busy{false};
  int m_timeoutSeconds = kDefaultTimeoutSeconds;
  int m_stallSeconds = kDefaultStallSeconds;
  std::string m_caBundle;
  const std::atomic<bool>* m_cancel = nullptr;

  std::atomic<bool> m_abort{false};
  std::mutex m_multiLock;
  void* m_multi = nullptr;  // the running transfer's libcurl multi handle, under m_multiLock
};
