/*
 * Turns a queue name into a socket address inside a folder private to the user. QueueAddress
 * checks only the length, so callers run ValidQueueName first.
 */
#include "queue_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "edition.h"
#include "win32/base.h"

namespace quorel {

bool QueueFolder(bool create, std::string* folder) {
  std::string tag;
  if (!Win32UserTag(&tag)) return false;  // a refused namespace names no folder
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  // A relative value is ignored like a missing one.
  std::string path = (base && base[0] == '/') ? base : "/tmp";
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  path += "/" EDITION_WORD_LOWER "-" + tag;
  // An entry that already exists passes here, so the checks below must judge it.
  if (create && mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return false;
  // Someone else's folder (or a link planted in a shared /tmp) would let another user read or
  // answer our messages.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  // Runs even without create: mode 0755 has 055 set for others and is narrowed to 0700.
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  *folder = path;
  return true;
}

bool ValidQueueName(const std::string& name) {
  // An embedded NUL would cut the path short at c_str().
  return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos && name.size() < 64;
}

bool QueueAddress(const std::string& folder, const std::string& name, sockaddr_un* addr, socklen_t* length) {
  std::string path = folder + "/" + name;
  // Equal size fails too, as the terminating NUL needs a byte.
  if (path.size() >= sizeof(addr->sun_path)) return false;
  std::memset(addr, 0, sizeof(*addr));
  addr->sun_family = AF_UNIX;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  *length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
  return true;
}

}  // namespace quorel
