// Named mutexes: a robust, process-shared, recursive pthread mutex in a per-user shared-memory object,
// so every module and process of the user that opens the name gets the same mutex, a dead holder hands
// it over as abandoned, and the owning thread may take it again.
#include <pthread.h>
#include <sys/mman.h>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif
#include <time.h>

#include <atomic>
#include <cerrno>
#include <memory>

#include "named_shm.h"
#include "object.h"

namespace {

// Layout of the shared object; the magic says it is a mutex of this layout, initialised.
struct MutexBlock {
  std::atomic<uint64_t> magic;
  pthread_mutex_t mutex;
};
constexpr uint64_t kMutexMagic = 0x3130585444334d57ull;  // "WM3DTX01"
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the magic is shared between processes");

bool InitMutex(pthread_mutex_t* mutex, bool shared) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_setpshared(&attr, shared ? PTHREAD_PROCESS_SHARED : PTHREAD_PROCESS_PRIVATE) == 0 &&
            pthread_mutex_init(mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

// A timed wait on the monotonic clock. The thread sanitizer does not intercept this call, so it is
// told of the lock here; otherwise it takes the later unlock for an unlock of a free mutex.
int ClockLock(pthread_mutex_t* m, const timespec* deadline) {
#if defined(__SANITIZE_THREAD__)
  __tsan_mutex_pre_lock(m, __tsan_mutex_try_lock);
  const int rc = pthread_mutex_clocklock(m, CLOCK_MONOTONIC, deadline);
  const bool locked = rc == 0 || rc == EOWNERDEAD;
  __tsan_mutex_post_lock(m, __tsan_mutex_try_lock | (locked ? 0 : __tsan_mutex_try_lock_failed), 0);
  return rc;
#else
  return pthread_mutex_clocklock(m, CLOCK_MONOTONIC, deadline);
#endif
}

class NamedMutex : public Win32Object {
 public:
  // `block` is a mapping of sizeof(MutexBlock) bytes the handle owns; `shm` is null for a private mutex.
  NamedMutex(std::shared_ptr<Win32NamedShm> shm, MutexBlock* block) : shm_(std::move(shm)), block_(block) {}

  // When the destructor returns this handle is gone. A mutex still held through this handle stays
  // mapped, so its owner's death can still be seen as abandoned by the other handles.
  ~NamedMutex() override {
    // While held, the owner thread's robust list points into the block: keep it mapped for the rest of
    // the process.
    if (held_.load() > 0) return;
    if (!shm_) pthread_mutex_destroy(&block_->mutex);
    munmap(block_, sizeof(MutexBlock));
  }

  // Any thread.
  DWORD Wait(DWORD ms) override {
    pthread_mutex_t* m = &block_->mutex;
    int rc;
    if (ms == 0) {
      rc = pthread_mutex_trylock(m);
    } else if (ms == INFINITE) {
      rc = pthread_mutex_lock(m);
    } else {
      timespec deadline;
      clock_gettime(CLOCK_MONOTONIC, &deadline);
      deadline.tv_sec += ms / 1000;
      deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
      if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
      }
      rc = ClockLock(m, &deadline);
    }
    switch (rc) {
      case 0:
        held_.fetch_add(1);
        return WAIT_OBJECT_0;
      case EOWNERDEAD:
        // The holder died holding it; we own it now and the state it guarded may be half-written.
        pthread_mutex_consistent(m);
        held_.fetch_add(1);
        return WAIT_ABANDONED;
      case EBUSY:
      case ETIMEDOUT:
        return WAIT_TIMEOUT;
      default:
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
  }

  // Any thread; succeeds only on the owning thread.
  BOOL Release() {
    if (pthread_mutex_unlock(&block_->mutex) != 0) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    held_.fetch_sub(1);
    return TRUE;
  }

 private:
  std::shared_ptr<Win32NamedShm> shm_;
  MutexBlock* block_;
  std::atomic<int> held_{0};  // acquisitions through this handle not yet released
};

HANDLE CreateMutexUtf8(BOOL initialOwner, const std::string& name) {
  std::unique_ptr<NamedMutex> mutex;
  bool existed = false;
  if (name.empty()) {
    void* view = mmap(nullptr, sizeof(MutexBlock), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (view == MAP_FAILED) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    auto* block = static_cast<MutexBlock*>(view);
    if (!InitMutex(&block->mutex, false)) {
      munmap(view, sizeof(MutexBlock));
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    mutex = std::make_unique<NamedMutex>(nullptr, block);
  } else {
    auto opened = Win32NamedShm::Open(name, true, sizeof(MutexBlock), [](int fd, size_t size) {
      void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (view == MAP_FAILED) return false;
      auto* block = static_cast<MutexBlock*>(view);
      bool ok = InitMutex(&block->mutex, true);
      if (ok) block->magic.store(kMutexMagic, std::memory_order_release);
      munmap(view, size);
      return ok;
    });
    if (!opened.shm) {
      SetLastError(opened.error);
      return nullptr;
    }
    // Windows refuses a name that another kind of object uses.
    if (opened.shm->size() < sizeof(MutexBlock)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    void* view = mmap(nullptr, sizeof(MutexBlock), PROT_READ | PROT_WRITE, MAP_SHARED, opened.shm->fd(), 0);
    if (view == MAP_FAILED) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    auto* block = static_cast<MutexBlock*>(view);
    if (block->magic.load(std::memory_order_acquire) != kMutexMagic) {
      munmap(view, sizeof(MutexBlock));
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    existed = opened.existed;
    mutex = std::make_unique<NamedMutex>(std::move(opened.shm), block);
  }
  // As on Windows, the initial ownership is granted only to the creator.
  if (initialOwner && !existed) mutex->Wait(INFINITE);
  NamedMutex* handle = mutex.release();
  Win32RegisterObject(handle);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace

HANDLE CreateMutexA(void* security, BOOL initialOwner, const char* name) {
  return CreateMutexUtf8(initialOwner, name ? std::string(name) : std::string());
}

HANDLE CreateMutexW(void* security, BOOL initialOwner, const wchar_t* name) {
  return CreateMutexUtf8(initialOwner, Win32WideNameToUtf8(name));
}

BOOL ReleaseMutex(HANDLE h) {
  Win32ObjectRef ref(h);
  NamedMutex* mutex = ref.As<NamedMutex>();
  return mutex ? mutex->Release() : FALSE;
}
