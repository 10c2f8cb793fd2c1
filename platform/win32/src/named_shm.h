// Internal: the per-user POSIX shared-memory object behind a named mutex or a named file mapping,
// with Windows' lifetime: it exists while any process holds it, and is gone once the last holder
// closes it or dies.
//
// The protocol every process that uses these names follows (outside writers included):
// - The object is the shm name "/<uid>.<name>" ("/<uid>+<namespace>.<name>" when
//   LIVECOMPANION_NAMESPACE is set), mode 0600, owned by the user. The name is the UTF-8 of the
//   Windows name with '/', '\\', '%' and control bytes written as "%XX"; a name too long for
//   NAME_MAX is cut and ends in "~" and 16 hex digits of its FNV-1a hash.
// - Two open-file-description locks (fcntl F_OFD_SETLK, so every open is its own locker, also within
//   one process) on the object's own descriptor carry the lifetime. Byte 0 is the gate, held
//   exclusively while a process opens or closes the object. Byte 1 is held shared by every live holder.
// - Opening: open (or create) the name, take the gate, make sure the name still leads to this object,
//   then try byte 1 exclusively. When that succeeds nobody holds the object: it is new or was left by
//   processes that all died, so the opener zero-fills it at its own size and initialises it. Then byte 1
//   shared, gate released.
// - Closing: take the gate; if byte 1 can be taken exclusively this is the last holder: unlink the name.
//   Closing the descriptor (or dying) drops both locks.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "win32/base.h"

class Win32NamedShm {
 public:
  // Runs on a new (zero-filled) object while the gate is held, before any other process can see it.
  // Returns false to abandon the creation.
  using Initialiser = std::function<bool(int fd, size_t size)>;

  struct OpenResult {
    std::shared_ptr<Win32NamedShm> shm;  // null on failure
    bool existed = false;                // a live holder had it already
    DWORD error = ERROR_SUCCESS;         // the Win32 error on failure
  };

  // Opens the object of that name, or creates it with `size` bytes when `create` is set. Without
  // `create`, an object with no live holder counts as missing (ERROR_FILE_NOT_FOUND) and is removed.
  // Any thread.
  static OpenResult Open(const std::string& utf8Name, bool create, size_t size, const Initialiser& init);
  // A private memory object of `size` zero bytes, for unnamed mappings. Null on failure.
  static std::shared_ptr<Win32NamedShm> Anonymous(size_t size);
  // Removes the objects of this user and namespace that no live process holds (their holders died
  // without closing them): each only after taking its gate and finding byte 1 free. Returns how many
  // it removed. Any thread.
  static int SweepOrphans();

  // When the destructor returns this process no longer holds the object; the last holder removed its
  // name. Any thread.
  ~Win32NamedShm();
  Win32NamedShm(const Win32NamedShm&) = delete;
  Win32NamedShm& operator=(const Win32NamedShm&) = delete;

  int fd() const { return fd_; }
  size_t size() const { return size_; }

 private:
  Win32NamedShm(int fd, std::string posixName, size_t size) : fd_(fd), posixName_(std::move(posixName)), size_(size) {}

  int fd_;
  std::string posixName_;  // empty for anonymous objects
  size_t size_;
};

// "/<uid>.<escaped name>" for a UTF-8 object name, "/<uid>+<namespace>.<escaped name>" in a run's
// namespace; empty when the namespace is refused.
std::string Win32PosixObjectName(const std::string& utf8Name);
// UTF-8 of a wide (UTF-32) name; invalid code points become U+FFFD. Empty for null.
std::string Win32WideNameToUtf8(const wchar_t* name);
