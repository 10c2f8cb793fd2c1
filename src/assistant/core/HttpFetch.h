// One transfer of a URL into a new file through the shared downloader, trusting the CA bundle of
// assist.json beside the system's store. Synchronous; any thread.
#pragma once

#include <atomic>
#include <string>

// Downloads `url` into `path`, which is replaced: whatever was there is removed first, and the new
// file takes the name only when whole (a link planted at the path is replaced, not followed). On
// failure no file is at `path`; `error` (optional) says why. A set `cancel` (optional) ends the
// transfer early as a failure.
bool HttpFetchToFile(const std::string& url, const std::string& path, const std::atomic<bool>* cancel,
                     std::string* error);

// Tests only: seconds without a received byte after which a transfer fails (0: the default).
void SetHttpStallSecondsForTesting(int seconds);
// What tests set there (0: nothing set); every download of the assistant uses it.
int HttpStallSecondsForTesting();
