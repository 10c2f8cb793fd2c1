#include "HttpFetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CAssistConfig.h"
#include "utils/HttpDownload.h"

namespace {

std::atomic<int> g_stallSeconds{0};

}  // namespace

void SetHttpStallSecondsForTesting(int seconds) { g_stallSeconds = seconds; }

int HttpStallSecondsForTesting() { return g_stallSeconds.load(); }

bool HttpFetchToFile(const std::string& url, const std::string& path, const std::atomic<bool>* cancel,
                     std::string* error) {
  auto fail = [error](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return fail(std::string("cannot replace the file: ") + std::strerror(errno));
  // O_EXCL with O_NOFOLLOW: the bytes land in a new file at exactly this path.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return fail(std::string("cannot create the file: ") + std::strerror(errno));

  utils::HttpDownloadSettings settings;
  settings.caBundle = CAssistConfig::GetCaBundle();
  if (HttpStallSecondsForTesting() > 0) settings.stallSeconds = HttpStallSecondsForTesting();
  settings.cancel = cancel;
  std::string why;
  const bool received = utils::HttpDownloadToFd(url, fd, settings, &why);
  const bool closed = close(fd) == 0;
  if (!received) return fail(why);
  if (!closed) return fail("cannot write the file");
  return true;
}
