// One libcurl transfer of a URL into an open file, with the safe settings every download of the
// system uses: http and https only (also after redirects), TLS peers and host names always verified
// (the system's certificate store, plus an optional PEM file), an HTTP error status counted as a
// failure, a connection time-out and a stall limit so a silent server cannot hold the caller, and
// an optional cancel flag that ends the transfer within about a second.
// Threads: synchronous, on the caller's thread; any thread, many at once.
#pragma once

#include <atomic>
#include <functional>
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

// Downloads `url` to the file `path`. The bytes arrive under a temporary name in the same folder and
// take the name `path` only once the transfer is complete and `accept` (optional) took the file, so
// `path` only ever holds a whole download, also when several processes fetch it at once (the last
// one to finish stays). On failure `path` is as it was and the temporary file is gone (when it
// cannot be removed, `error` says so too).
bool HttpDownloadToFile(const std::string& url, const std::string& path, const HttpDownloadSettings& settings,
                        const std::function<bool(const std::string& file)>& accept, std::string* error);

}  // namespace utils
