#include "HttpFetch.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "CAssistConfig.h"

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kDefaultStallSeconds = 30;
constexpr long kMaxRedirects = 10;
constexpr char kUserAgent[] = "Mozilla/5.0 (Windows NT 5.1; rv:17.0) Gecko/20100101 Firefox/17.0";

std::atomic<int> g_stallSeconds{0};

struct Transfer {
  int fd;
  const std::atomic<bool>* cancel;
  bool writeFailed = false;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const size_t total = size * count;
  size_t written = 0;
  while (written < total) {
    ssize_t n = write(transfer->fd, data + written, total - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      transfer->writeFailed = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    written += static_cast<size_t>(n);
  }
  return total;
}

int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(context);
  return (transfer->cancel && transfer->cancel->load()) ? 1 : 0;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

void SetHttpStallSecondsForTesting(int seconds) { g_stallSeconds = seconds; }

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

  GlobalInit();
  CURL* curl = curl_easy_init();
  if (!curl) {
    close(fd);
    return fail("cannot start a transfer");
  }
  Transfer transfer{fd, cancel};
  char curlError[CURL_ERROR_SIZE] = {};
  const int stall = g_stallSeconds.load();
  const std::string caBundle = CAssistConfig::GetCaBundle();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stall > 0 ? stall : kDefaultStallSeconds));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
  CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  const bool closed = close(fd) == 0;
  if (result != CURLE_OK) return fail(curlError[0] ? curlError : curl_easy_strerror(result));
  if (transfer.writeFailed || !closed) return fail("cannot write the file");
  return true;
}
