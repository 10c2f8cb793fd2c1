/*
 * Runs one blocking download: Start claims the object and copies both strings into fixed buffers,
 * Download hands them to HttpFetchToFile and gives up the claim, and after a failure Start deletes
 * whatever lies at the path.
 */
#include "CUrlDownloader.h"

#include <unistd.h>

#include <cerrno>
#include <cwchar>
#include <string>

#include "HttpFetch.h"
#include "log.h"
#include "win32/base.h"

namespace {

constexpr size_t kMaxText = 259;

}  // namespace

CUrlDownloader::CUrlDownloader() : url_{}, filePath_{} {}

CUrlDownloader::~CUrlDownloader() { Stop(); }

bool CUrlDownloader::Start(const wchar_t* url, const wchar_t* filePath, const wchar_t* name) {
  bool idle = false;
  // Test and claim are one atomic step, so of two threads calling at once only one gets past here.
  // Each early return below has to clear busy_ again.
  if (!busy_.compare_exchange_strong(idle, true)) {
    OutputDebugStringA("*** Current dowmloading \n");
    return false;
  }
  if (!url || !filePath || !name) {
    OutputDebugStringA("*** url || filePath || fileName fail\n");
    busy_ = false;
    return false;
  }
  // A cut path would name another file, and a cut url another resource.
  if (std::wcslen(url) > kMaxText || std::wcslen(filePath) > kMaxText) {
    LOGE("url or file path too long: %s", WideToUtf8(filePath).c_str());
    busy_ = false;
    return false;
  }
  // 259 characters and the terminator exactly fill the 260 elements.
  std::wcscpy(url_, url);
  std::wcscpy(filePath_, filePath);
  if (Download()) return true;
  const std::string path = WideToUtf8(filePath_);
  LOGE("failed to download %s", path.c_str());
  // ENOENT only means that the fetch left nothing to delete.
  if (unlink(path.c_str()) != 0 && errno != ENOENT) LOGE("couldn't delete file '%s'", path.c_str());
  return false;
}

bool CUrlDownloader::Download() {
  std::string error;
  bool ok = HttpFetchToFile(WideToUtf8(url_), WideToUtf8(filePath_), nullptr, &error);
  if (!ok) LOGE("download error: %s", error.c_str());
  busy_ = false;
  return ok;
}

void CUrlDownloader::Stop() {
  // The internet cache entry Windows keeps for the url has no counterpart here.
  url_[0] = L'\0';
  filePath_[0] = L'\0';
  busy_ = false;
}
