#include "named_shm.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr off_t kGateByte = 0;
constexpr off_t kHolderByte = 1;
// Retries when the name is replaced under an opener again and again (a close racing each attempt).
constexpr int kMaxOpenAttempts = 1000;

bool LockByte(int fd, off_t byte, short type, bool wait) {
  struct flock fl = {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  fl.l_pid = 0;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// True when the name still leads to the object open on `fd`: a last holder may have removed it (and
// another process created a new one) between our open and our gate.
bool StillNamed(const std::string& posixName, int fd) {
  struct stat mine;
  if (fstat(fd, &mine) != 0) return false;
  int other = shm_open(posixName.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (other < 0) return false;
  struct stat named;
  bool same = fstat(other, &named) == 0 && named.st_dev == mine.st_dev && named.st_ino == mine.st_ino;
  close(other);  // an OFD lock belongs to its own open, so this leaves ours in place
  return same;
}

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC:
    case EFBIG:
      return ERROR_NOT_ENOUGH_MEMORY;
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

}  // namespace

std::string Win32PosixObjectName(const std::string& utf8Name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string component;
  if (!Win32UserTag(&component)) return {};
  component += ".";
  for (unsigned char c : utf8Name) {
    if (c == '/' || c == '\\' || c == '%' || c < 0x20 || c == 0x7f) {
      component += '%';
      component += kHex[c >> 4];
      component += kHex[c & 15];
    } else {
      component += static_cast<char>(c);
    }
  }
  if (component.size() > NAME_MAX) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "~%016llx", static_cast<unsigned long long>(Fnv1a(utf8Name)));
    component.resize(NAME_MAX - std::char_traits<char>::length(suffix));
    component += suffix;
  }
  return "/" + component;
}

std::string Win32WideNameToUtf8(const wchar_t* name) {
  std::string out;
  if (!name) return out;
  for (; *name; ++name) {
    uint32_t cp = static_cast<uint32_t>(*name);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

Win32NamedShm::OpenResult Win32NamedShm::Open(const std::string& utf8Name, bool create, size_t size,
                                              const Initialiser& init) {
  OpenResult result;
  const std::string posixName = Win32PosixObjectName(utf8Name);
  if (posixName.empty()) {
    result.error = ERROR_INVALID_PARAMETER;
    return result;
  }
  for (int attempt = 0; attempt < kMaxOpenAttempts; ++attempt) {
    int fd = shm_open(posixName.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
    if (fd < 0) {
      result.error = ErrorFromErrno(errno);
      return result;
    }
    // The name is in a folder every user can write to: use only objects of our own.
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid()) {
      close(fd);
      result.error = ERROR_ACCESS_DENIED;
      return result;
    }
    if (!LockByte(fd, kGateByte, F_WRLCK, true)) {
      result.error = ErrorFromErrno(errno);
      close(fd);
      return result;
    }
    if (!StillNamed(posixName, fd)) {
      close(fd);  // its last holder removed it meanwhile: start over with the name as it is now
      continue;
    }
    if (LockByte(fd, kHolderByte, F_WRLCK, false)) {
      // Nobody holds it: new, or left behind by holders that all died.
      if (!create) {
        shm_unlink(posixName.c_str());
        close(fd);
        result.error = ERROR_FILE_NOT_FOUND;
        return result;
      }
      bool ready = fchmod(fd, 0600) == 0 && ftruncate(fd, 0) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
      if (!ready) result.error = ErrorFromErrno(errno);
      if (ready && init && !init(fd, size)) {
        ready = false;
        result.error = ERROR_INVALID_PARAMETER;
      }
      if (!ready) {
        shm_unlink(posixName.c_str());
        close(fd);
        return result;
      }
      LockByte(fd, kHolderByte, F_RDLCK, false);  // cannot fail: we hold it exclusively
      result.existed = false;
    } else {
      // Live holders exist; they initialised it before releasing the gate.
      if (!LockByte(fd, kHolderByte, F_RDLCK, false) || fstat(fd, &st) != 0) {
        result.error = ERROR_ACCESS_DENIED;
        close(fd);
        return result;
      }
      size = static_cast<size_t>(st.st_size);
      result.existed = true;
    }
    LockByte(fd, kGateByte, F_UNLCK, false);
    result.shm.reset(new Win32NamedShm(fd, posixName, size));
    return result;
  }
  result.error = ERROR_ACCESS_DENIED;
  return result;
}

std::shared_ptr<Win32NamedShm> Win32NamedShm::Anonymous(size_t size) {
  int fd = memfd_create("win32-mapping", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return nullptr;
  }
  return std::shared_ptr<Win32NamedShm>(new Win32NamedShm(fd, std::string(), size));
}

Win32NamedShm::~Win32NamedShm() {
  if (!posixName_.empty() && LockByte(fd_, kGateByte, F_WRLCK, true)) {
    // Upgrading our shared hold succeeds only when no other open holds the object.
    if (LockByte(fd_, kHolderByte, F_WRLCK, false) && StillNamed(posixName_, fd_)) {
      shm_unlink(posixName_.c_str());
    }
  }
  // Released explicitly: a mapping of the object that outlives us (a mutex its owner still holds)
  // keeps the open file description, and with it these locks, alive after close.
  if (!posixName_.empty()) {
    LockByte(fd_, kHolderByte, F_UNLCK, false);
    LockByte(fd_, kGateByte, F_UNLCK, false);
  }
  close(fd_);
}

int Win32NamedShm::SweepOrphans() {
  std::string tag;
  if (!Win32UserTag(&tag)) return 0;
  const std::string prefix = tag + ".";
  DIR* folder = opendir("/dev/shm");  // where shm_open keeps the names
  if (!folder) return 0;
  int removed = 0;
  while (dirent* entry = readdir(folder)) {
    const std::string file = entry->d_name;
    // Only our own tag: another user's names, another namespace's, and (in a namespace) the plain
    // ones all start otherwise.
    if (file.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string posixName = "/" + file;
    int fd = shm_open(posixName.c_str(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) continue;
    struct stat st;
    // The gate is never waited for: whoever holds it is opening or closing the object right now.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        LockByte(fd, kGateByte, F_WRLCK, false) && StillNamed(posixName, fd) &&
        LockByte(fd, kHolderByte, F_WRLCK, false)) {
      // No live holder: its last one died without closing it.
      if (shm_unlink(posixName.c_str()) == 0) ++removed;
    }
    close(fd);  // drops whatever locks this open took
  }
  closedir(folder);
  return removed;
}
