#include "win32/file_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FileReplaceResult ReplaceFileContents(const std::string& file, const std::string& text,
                                      const std::function<bool()>& beforeRename, int* errorNumber) {
  int ignored = 0;
  int& error = errorNumber ? *errorNumber : ignored;
  error = 0;
  std::string temp = file + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return FileReplaceResult::kCannotCreate;
  }
  bool written = WriteAll(fd, text) && fsync(fd) == 0;
  if (!written) error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temp.c_str());
    return FileReplaceResult::kWriteFailed;
  }
  if (beforeRename && !beforeRename()) {
    unlink(temp.c_str());
    return FileReplaceResult::kRefused;
  }
  if (rename(temp.c_str(), file.c_str()) != 0) {
    error = errno;
    unlink(temp.c_str());
    return FileReplaceResult::kRenameFailed;
  }
  return FileReplaceResult::kOk;
}
