// Fetches one URL into one local file, synchronously on the caller's thread (the control thread,
// for the pictures and Flash files the web page shows). One download per object at a time.
#pragma once

#include <atomic>

class CUrlDownloader {
 public:
  CUrlDownloader();
  // Runs Stop.
  virtual ~CUrlDownloader();
  CUrlDownloader(const CUrlDownloader&) = delete;
  CUrlDownloader& operator=(const CUrlDownloader&) = delete;

  // Downloads url into filePath; true on success. False at once while another download of this
  // object runs (any thread may ask), for a null argument, or for a url or path over 259
  // characters. A failed download leaves no file at filePath.
  bool Start(const wchar_t* url, const wchar_t* filePath, const wchar_t* name);
  // Forgets the last url and path. The thread that ran Start, after it returned.
  void Stop();

 private:
  bool Download();

  wchar_t url_[260];
  wchar_t filePath_[260];
  std::atomic<bool> busy_{false};
};
