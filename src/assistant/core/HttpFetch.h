// One libcurl transfer of a URL into a new file, with the assistant's safe settings: http and https
// only (also after redirects), TLS peers and host names verified (against the CA bundle of
// assist.json, or the system's store), an HTTP error status counted as a failure, a connection
// time-out and a stall limit so a silent server cannot hold the caller. Synchronous; any thread.
#pragma once

#include <atomic>
#include <string>

// Downloads `url` into `path`, which is replaced: whatever was there is removed first, and the new
// file is created there and nowhere else (a link planted at the path is not followed). On failure
// the partial file stays for the caller to remove; `error` (optional) says why. A set `cancel`
// (optional) ends the transfer early as a failure.
bool HttpFetchToFile(const std::string& url, const std::string& path, const std::atomic<bool>* cancel,
                     std::string* error);

// Tests only: seconds without a received byte after which a transfer fails (0: the default).
void SetHttpStallSecondsForTesting(int seconds);
// What tests set there (0: nothing set); every download of the assistant uses it.
int HttpStallSecondsForTesting();
