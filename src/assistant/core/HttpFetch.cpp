/*
 * Clears the target path, then runs one download with the configured CA bundle, the stall limit
 * and the caller's cancel flag.
 */
#include "core/HttpFetch.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/CAssistConfig.h"
#include "utils/CUrlDownloader.h"

namespace {

std::atomic<int> g_stallSeconds{0};

}  // namespace

void SetHttpStallSecondsForTesting(int seconds) { g_stallSeconds = seconds; }

int HttpStallSecondsForTesting() { return g_stallSeconds.load(); }

bool HttpFetchToFile(const std::string& url, const std::string& path, const std::atomic<bool>* cancel,
                     std::string* error) {
  // A path with nothing at it is the normal first download, so ENOENT is accepted; other errors
  // end the call before any transfer starts.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) {
    if (error) *error = std::string("cannot replace the file: ") + std::strerror(errno);
    return false;
  }
  CUrlDownloader downloader;
  downloader.SetCaBundle(CAssistConfig::GetCaBundle());
  downloader.SetStallSeconds(HttpStallSecondsForTesting());
  downloader.SetCancelFlag(cancel);
  return downloader.DownloadToFile(url, path, nullptr, error);
}
