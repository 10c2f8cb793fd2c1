/*
 * Downloads an http or https URL with one blocking libcurl call, either into a descriptor the
 * caller owns or, through HttpDownloadToFile, into a file. The latter writes to a temporary file
 * beside the target, closes it, lets accept look at it and renames it last, so a failure leaves an
 * existing target as it was. The two callbacks share one Transfer on the stack: WriteToFd notes
 * write errors in it and Progress reads the cancel flag through it.
 */
#include "utils/HttpDownload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

namespace utils {
namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kMaxRedirects = 10;
constexpr char kUserAgent[] = "Mozilla/5.0 (Windows NT 5.1; rv:17.0) Gecko/20100101 Firefox/17.0";

struct Transfer {
  int fd;
  // May be null, which means no cancelling; otherwise it must live until the transfer returns.
  const std::atomic<bool>* cancel;
  bool writeFailed = false;
};

size_t WriteToFd(char* data, size_t size, size_t count, void* context) {
  auto* transfer = static_cast<Transfer*>(context);
  const size_t total = size * count;
  for (size_t done = 0; done < total;) {
    const ssize_t n = write(transfer->fd, data + done, total - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      transfer->writeFailed = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    done += static_cast<size_t>(n);
  }
  return total;
}

// libcurl calls it at least once a second, also while the server is silent.
int Progress(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(context);
  // A non-zero value makes libcurl abort, and the caller then gets false with libcurl's own text
  // as the error.
  return (transfer->cancel && transfer->cancel->load()) ? 1 : 0;
}

}  // namespace

// Leaves fd open for the caller to close; after a failure it may hold part of the body.
bool HttpDownloadToFd(const std::string& url, int fd, const HttpDownloadSettings& settings, std::string* error) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) {
    if (error) *error = "cannot start a transfer";
    return false;
  }
  Transfer transfer{fd, settings.cancel};
  char curlError[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  // Without this an answer such as 404 would count as success and its page would be stored.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The file replaces the default bundle file; the system's certificate folder stays trusted.
  if (!settings.caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caBundle.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Fewer than one byte a second for this long ends the transfer. Zero would switch the check off,
  // so zero and negative settings become 30. No total limit is set, so a slow but steady download
  // may run on.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.stallSeconds > 0 ? settings.stallSeconds : 30));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFd);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // Looked at before result, since libcurl reports a failed callback only as a general write
  // error.
  if (transfer.writeFailed) {
    if (error) *error = "cannot write the file";
    return false;
  }
  if (result != CURLE_OK) {
    if (error) *error = curlError[0] ? curlError : curl_easy_strerror(result);
    return false;
  }
  return true;
}

bool HttpDownloadToFile(const std::string& url, const std::string& path, const HttpDownloadSettings& settings,
                        const std::function<bool(const std::string& file)>& accept, std::string* error) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "." + name + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  auto failed = [&](const std::string& why) {
    if (error) *error = why;
    if (unlink(temp.c_str()) != 0 && errno != ENOENT && error) *error += "; couldn't delete file '" + temp + "'";
    return false;
  };
  std::string why;
  const bool received = HttpDownloadToFd(url, fd, settings, &why);
  const bool closed = close(fd) == 0;
  if (!received) return failed(why);
  if (!closed) return failed("cannot write the file");
  // accept sees the temporary path, complete and closed, before anything new stands at the target.
  if (accept && !accept(temp)) return failed("the file was not accepted");
  if (rename(temp.c_str(), path.c_str()) != 0) return failed(std::strerror(errno));
  return true;
}

}  // namespace utils
