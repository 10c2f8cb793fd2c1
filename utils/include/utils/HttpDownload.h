// One libcurl transfer of a URL into an open file, with the safe settings every download of the
// system uses: http and https only (also after redirects), TLS peers and host names always verified
// (the system's certificate store, plus an optional PEM file), an HTTP error status counted as a
// failure, a connection time-out and a stall limit so a silent server cannot hold the caller, and
// an optional cancel flag that ends the transfer within about a second.
// Threads: synchronous, on the caller's thread; any thread, many at once.
#pragma once

#include <atomic>
#include <string>

namespace utils {

struct HttpDownloadSettings {
  std::string caBundle;  // a PEM file trusted beside the system's store; empty: the store alone
  int stallSeconds = 30;  // seconds without a received byte after which the transfer fails
  const std::atomic<bool>* cancel = nullptr;  // once set, the transfer ends as a failure
};

// Appends the body of `url` to the open file `fd` (left open). False on any failure, with `error`
// (optional) saying why; what was written so far stays for the caller to remove.
bool HttpDownloadToFd(const std::string& url, int fd, const HttpDownloadSettings& settings, std::string* error);

}  // namespace utils
