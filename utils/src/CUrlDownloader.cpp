/*
 * Fetches one http or https URL into a file through libcurl, blocking the calling thread while
 * another thread may end it with Stop. Start claims m_busy, checks and copies its arguments, then
 * goes through Download, DownloadToFile and Transfer. Transfer streams the body into a hidden
 * temporary file that takes the target's name only once it is whole, closed and accepted. m_abort
 * and the caller's flag are looked at between polls, and m_multiLock guards the handle that Stop
 * wakes.
 */
#include "utils/CUrlDownloader.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

#include "log.h"
#include "win32/base.h"

namespace {

constexpr long kConnectTimeoutSeconds = 10;
constexpr long kMaxRedirects = 10;
constexpr int kPollMs = 100;  // how often a caller's cancel flag is looked at
// Longest url or path Start takes, counted in wchar_t without the terminator: 259 passes, 260 is
// refused.
constexpr size_t kMaxText = 259;
constexpr char kUserAgent[] = "Mozilla/5.0 (Windows NT 5.1; rv:17.0) Gecko/20100101 Firefox/17.0";

// Shared by all objects and read anew for each transfer that has no bundle of its own.
std::atomic<std::string (*)()> g_caBundleSource{nullptr};

// The write callback's context; writeFailed lets Transfer tell a local write error from what
// libcurl reports about the network.
struct Sink {
  int fd;
  bool writeFailed = false;
};

// write may take less than it was given, so the loop goes on from done: of 16384 bytes with 10000
// taken, the next call offers 6384. Returning anything but total makes libcurl fail the transfer.
size_t WriteToFd(char* data, size_t size, size_t count, void* context) {
  auto* sink = static_cast<Sink*>(context);
  const size_t total = size * count;
  for (size_t done = 0; done < total;) {
    const ssize_t n = write(sink->fd, data + done, total - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, or the loop could repeat without moving on.
    if (n <= 0) {
      sink->writeFailed = true;
      return 0;  // libcurl ends the transfer with a write error
    }
    done += static_cast<size_t>(n);
  }
  return total;
}

// Only reports; it returns 0 so that it never aborts, since Transfer's loop does the cancelling.
int Progress(void* context, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  static_cast<CUrlDownloader*>(context)->OnProgress(static_cast<double>(total), static_cast<double>(received));
  return 0;
}

}  // namespace

CUrlDownloader::CUrlDownloader() = default;

CUrlDownloader::~CUrlDownloader() { Stop(); }

void CUrlDownloader::SetTimeout(int seconds) {
  // Zero is let through and means no limit on the whole transfer; a negative value keeps the
  // earlier setting.
  if (seconds >= 0) m_timeoutSeconds = seconds;
}

void CUrlDownloader::SetStallSeconds(int seconds) {
  // Zero is refused because libcurl would take it as no stall check at all.
  if (seconds > 0) m_stallSeconds = seconds;
}

void CUrlDownloader::SetDefaultCaBundleSource(std::string (*source)()) { g_caBundleSource = source; }

void CUrlDownloader::OnProgress(double total, double received) {
  if (total > -0.1 && total < 0.1) return;  // unknown length
  // 512 of 2048 bytes gives 25; the cast drops the fraction, so 2 of 3 gives 66.
  m_progressPercent = static_cast<int>(received / total * 100.0);
}

bool CUrlDownloader::Cancelled() const { return m_abort.load() || (m_cancel && m_cancel->load()); }

bool CUrlDownloader::Start(const wchar_t* url, const wchar_t* filePath, const wchar_t* name) {
  bool idle = false;
  // One atomic step tests and claims, so of two simultaneous calls only one proceeds; each early
  // return below must give the claim back.
  if (!m_busy.compare_exchange_strong(idle, true)) {
    OutputDebugStringA("*** Current dowmloading \n");
    return false;
  }
  if (!url || !filePath || !name) {
    OutputDebugStringA("*** url || filePath || fileName fail\n");
    m_busy = false;
    return false;
  }
  // A cut path would name another file, and a cut url another resource.
  if (std::wcslen(url) > kMaxText || std::wcslen(filePath) > kMaxText) {
    LOGE("url or file path too long: %s", WideToUtf8(filePath).c_str());
    m_busy = false;
    return false;
  }
  std::wcscpy(m_url, url);
  std::wcscpy(m_filePath, filePath);
  // A local copy, because Stop may blank m_filePath as soon as Download clears m_busy, while the
  // lines below still need the name.
  const std::string path = WideToUtf8(m_filePath);
  OutputDebugStringA((WideToUtf8(m_url) + "\n" + path + "\n").c_str());
  if (Download(m_url, m_filePath)) return true;
  LOGE("failed to download %s", path.c_str());
  if (unlink(path.c_str()) != 0 && errno != ENOENT) LOGE("couldn't delete file '%s'", path.c_str());
  return false;
}

bool CUrlDownloader::Download(const wchar_t* url, const wchar_t* filePath) {
  m_busy = true;
  const std::string path = WideToUtf8(filePath);
  std::string error;
  bool ok = false;
  // A failed transfer must leave no file, also no older one.
  if (unlink(path.c_str()) != 0 && errno != ENOENT)
    error = std::string("cannot replace the file: ") + std::strerror(errno);
  else
    ok = DownloadToFile(WideToUtf8(url), path, nullptr, &error);
  if (!ok) LOGE("download error: %s", error.c_str());
  m_busy = false;
  return ok;
}

bool CUrlDownloader::DownloadToFile(const std::string& url, const std::string& path,
                                    const std::function<bool(const std::string& file)>& accept, std::string* error) {
  const size_t slash = path.rfind('/');
  // "/a/x.zip" gives folder "/a/" and name "x.zip", so the temporary file is "/a/.x.zip." plus six
  // generated characters. Sharing the folder keeps the rename within one file system, where it
  // replaces the target in one step.
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string temp = folder + "." + name + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = std::string("cannot create the file: ") + std::strerror(errno);
    return false;
  }
  // Locked until it is renamed or removed (through a descriptor of its own, which outlives the
  // writing one), so that a start-up sweep never takes it for one a killed process left.
  struct Hold {
    int fd;
    ~Hold() {
      if (fd >= 0) close(fd);
    }
  } const hold{open(temp.c_str(), O_RDONLY | O_CLOEXEC)};
  if (hold.fd >= 0) flock(hold.fd, LOCK_EX);
  // The reason arrives as a finished string, so the errno that unlink changes cannot spoil it.
  auto failed = [&](const std::string& why) {
    if (error) *error = why;
    if (unlink(temp.c_str()) != 0 && errno != ENOENT && error) *error += "; couldn't delete file '" + temp + "'";
    return false;
  };
  std::string why;
  const bool received = Transfer(url, fd, &why);
  // Closed before received is looked at, so no path leaks the descriptor; close can also report a
  // late write error.
  const bool closed = close(fd) == 0;
  if (!received) return failed(why);
  if (!closed) return failed("cannot write the file");
  if (accept && !accept(temp)) return failed("the file was not accepted");
  // rename replaces a link planted at the path instead of following it.
  if (rename(temp.c_str(), path.c_str()) != 0) return failed(std::strerror(errno));
  return true;
}

bool CUrlDownloader::Transfer(const std::string& url, int fd, std::string* error) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  m_abort = false;
  CURL* curl = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (!curl || !multi) {
    if (curl) curl_easy_cleanup(curl);
    if (multi) curl_multi_cleanup(multi);
    if (error) *error = "cannot start a transfer";
    return false;
  }
  std::string caBundle = m_caBundle;
  if (caBundle.empty()) {
    if (auto source = g_caBundleSource.load()) caBundle = source();
  }
  Sink sink{fd};
  char curlError[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
  // A status of 400 or above fails the transfer instead of saving the error page as the file.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // The file replaces the default bundle file; the system's certificate folder stays trusted.
  if (!caBundle.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caBundle.c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(m_timeoutSeconds));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_stallSeconds));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFd);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
  curl_multi_add_handle(multi, curl);
  {
    std::lock_guard<std::mutex> guard(m_multiLock);
    m_multi = multi;
  }
  // Stop sets the flag before it wakes the poll, so either the check below or the wake-up sees it.
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    if (Cancelled()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    // The transfer's own result arrives only as a message; CURLM_OK above says nothing about it.
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    if (done || running == 0) break;
    // Returns on socket activity, on Stop's wake-up or after kPollMs, which bounds how late the
    // caller's flag is noticed.
    curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
  }
  {
    // Unpublished before the cleanup, so Stop cannot wake a handle that is being freed.
    std::lock_guard<std::mutex> guard(m_multiLock);
    m_multi = nullptr;
  }
  curl_multi_remove_handle(multi, curl);
  curl_easy_cleanup(curl);  // closes the connection
  curl_multi_cleanup(multi);
  if (result == CURLE_ABORTED_BY_CALLBACK) {
    if (error) *error = "stopped";
    return false;
  }
  if (sink.writeFailed) {
    if (error) *error = "cannot write the file";
    return false;
  }
  if (!done || result != CURLE_OK) {
    if (error) *error = curlError[0] ? curlError : curl_easy_strerror(result);
    return false;
  }
  return true;
}

void CUrlDownloader::Stop() {
  m_abort = true;
  {
    std::lock_guard<std::mutex> guard(m_multiLock);
    if (m_multi) curl_multi_wakeup(static_cast<CURLM*>(m_multi));
  }
  // The transfer's own thread clears busy as it leaves; an idle object forgets its last transfer.
  if (!m_busy.load()) {
    m_url[0] = L'\0';
    m_filePath[0] = L'\0';
  }
}
