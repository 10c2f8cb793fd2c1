/*
 * Opens and reads whole files, accepting regular files only and at most a given number of bytes.
 * The read goes through the same opening step that turns away pipes, devices and folders, and
 * tells an absent file from a failed read by the errno that step leaves. A separate notice reports
 * an oversized file once per path.
 */
#include "win32/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <exception>
#include <mutex>
#include <set>

#include "refused_file.h"

int OpenRegularFile(const std::string& path) {
  // Non-blocking, so that a pipe's open returns at once; it fails below.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    // Set after close, which may change errno. ReadRegularFile then reports kFailed and not
    // kAbsent.
    errno = EINVAL;
    return -1;
  }
  return fd;
}

RegularFileRead ReadRegularFile(const std::string& path, std::string* bytes, uint64_t maxBytes) {
  if (!bytes) return RegularFileRead::kFailed;
  const int fd = OpenRegularFile(path);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? RegularFileRead::kAbsent : RegularFileRead::kFailed;
  struct stat st {};
  std::string text;
  bool ok = fstat(fd, &st) == 0;
  bool tooLarge = ok && static_cast<uint64_t>(st.st_size) > maxBytes;
  try {
    // Only a hint for the allocation: the loop reads to the end of the file whatever st_size said.
    if (ok && !tooLarge) text.reserve(static_cast<size_t>(st.st_size));
    char buffer[16384];
    while (ok && !tooLarge) {
      const ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
      tooLarge = text.size() > maxBytes;  // a file that grows while it is read
    }
  } catch (const std::exception&) {
    ok = false;
  }
  close(fd);
  if (tooLarge) return RegularFileRead::kTooLarge;
  if (!ok) return RegularFileRead::kFailed;
  // The caller's string changes only on success.
  bytes->swap(text);
  return RegularFileRead::kOk;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void NoteRefusedFile(const std::string& path, uint64_t maxBytes) {
  static std::mutex lock;
  static std::set<std::string> noted;
  std::lock_guard<std::mutex> hold(lock);
  // A path already in the set was reported earlier in this process.
  if (!noted.insert(path).second) return;
  std::fprintf(stderr, "refused '%s': larger than the %" PRIu64 " bytes a file of its kind may hold\n", path.c_str(),
               maxBytes);
  std::fflush(stderr);
}
