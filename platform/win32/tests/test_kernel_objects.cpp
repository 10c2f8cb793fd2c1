// Kernel-style objects: handles, named mutexes and mappings across real processes, events, process
// handles and the clocks.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"
#include "win32/base.h"

namespace {

// Names unique to this process and call, so parallel runs never meet.
std::string UniqueName(const char* tag) {
  // The counter is shared by all callers in the process, and the increment comes first, so the
  // first call in process 4242 with tag "exists" gives "lc-kobj-4242-1-exists". Each call gives a
  // new name: a test that wants parent and child to meet on one object must build the name before
  // it forks.
  static std::atomic<int> counter{0};
  return "lc-kobj-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + "-" + tag;
}

// Widens byte by byte, which is right for ASCII alone. Text beyond ASCII has to be added as a wide
// literal, as the UTF-8 name test does.
std::wstring Wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// The POSIX name outside programs compute for object `name` of user `uid` in namespace `space`.
std::string PosixNameOf(uid_t uid, const std::string& space, const std::string& name) {
  // Uid 1000, space "first7" and name "n" give "/1000+first7.n"; an empty space drops the plus
  // sign too and gives "/1000.n". The name goes in as it is, so a caller looking for an escaped
  // object passes the escaped form.
  return "/" + std::to_string(uid) + (space.empty() ? "" : "+" + space) + "." + name;
}

// The variable is read at each call, so the answer follows whatever ScopedEnv is in force at that
// moment. Unset and empty both count as no namespace.
std::string PosixName(const std::string& name) {
  const char* space = std::getenv(kWin32NamespaceVariable);
  return PosixNameOf(geteuid(), space ? space : "", name);
}

// Opens without O_CREAT, so asking never makes the object. False stands for any failure to open,
// not just for absence, and `mode` is then left as it was. The mask drops the file type bits and
// keeps the permissions, such as 0600.
bool ShmNamed(const std::string& posixName, mode_t* mode = nullptr) {
  int fd = shm_open(posixName.c_str(), O_RDONLY, 0);
  if (fd < 0) return false;
  struct stat st;
  if (mode && fstat(fd, &st) == 0) *mode = st.st_mode & 07777;
  close(fd);
  return true;
}

// Looks in the namespace of the current environment under the effective user; for another user's
// or another namespace's object use ShmNamed with PosixNameOf.
bool ShmExists(const std::string& name, mode_t* mode = nullptr) { return ShmNamed(PosixName(name), mode); }

// Memory shared with forked children, for hand-shakes and results.
template <class T>
class SharedScratch {
 public:
  // MAP_SHARED is what lets a child's writes reach the parent; ordinary memory would be copied on
  // write after the fork. The object must therefore be built before the fork that is to share it.
  SharedScratch() {
    void* p = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    value_ = p == MAP_FAILED ? nullptr : new (p) T();
  }
  // Gives the pages back without running T's destructor, so T must hold nothing that needs one;
  // the scratch structs here hold plain numbers and atomics. Children that leave through _exit
  // don't come here, and the parent's mapping doesn't depend on theirs.
  ~SharedScratch() {
    if (value_) munmap(value_, sizeof(T));
  }
  T* operator->() { return value_; }

 private:
  T* value_;
};

// Runs `body` in a forked child that ends with its result as exit code.
pid_t Fork(const std::function<int()>& body) {
  // The child leaves by _exit, so neither the parent's exit handlers nor its stack objects, copied
  // by the fork, are run down a second time. A failed EXPECT in the child would not reach the
  // parent's results, so bodies report through distinct small return values; an exit code keeps
  // just the low 8 bits.
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  return pid;
}

// Exit code of a child, or 1000 + signal number when a signal ended it.
int Reap(pid_t pid) {
  // An exit code is at most 255, so the two ranges can't meet: a child ended by SIGKILL (9) gives
  // 1009. A failed waitpid gives -1, which no test expects.
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Polls about once a millisecond and gives up after 60000 sleeps, so at least 60 seconds; that
// bound matters only for failing runs. The condition is evaluated many times and once more after
// the last sleep, so it should have no side effects.
bool WaitUntil(const std::function<bool()>& condition) {
  for (int i = 0; i < 60000; ++i) {
    if (condition()) return true;
    usleep(1000);
  }
  return condition();
}

// CLOCK_BOOTTIME also counts time the machine was suspended. Both parts are cut to whole
// milliseconds: 12 s and 345678901 ns give 12345.
uint64_t BootMs() {
  timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Reads the state letter from the kernel's stat line, "tid (name) S ...". The thread name may
// itself hold blanks and brackets, so the search is for the last ')': in "7 (a) b) S 1" the letter
// is two characters after it. A thread that is gone, or a line cut short, gives '?'.
char ThreadState(pid_t tid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", tid);
  FILE* f = std::fopen(path, "r");
  if (!f) return '?';
  char buffer[512] = {};
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  const char* close = std::strrchr(buffer, ')');
  return close && close[1] ? close[2] : '?';
}

// ---- handles -----------------------------------------------------------------------------------

TEST(KernelHandles, NullUnknownClosedAndWrongKindValuesAreRefused) {
  // The address of `local` stands for a non-null value that was not handed out as a handle.
  int local = 0;
  HANDLE closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(nullptr, closed);
  EXPECT_TRUE(CloseHandle(closed));
  // Four kinds of bad value go through the same calls: null, the invalid marker, a foreign pointer
  // and a handle already closed. The last error is cleared first, so the code found after
  // CloseHandle must have been set by that call.
  for (HANDLE h : {static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, reinterpret_cast<HANDLE>(&local), closed}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_EQ(WAIT_FAILED, WaitForSingleObject(h, 0));
    EXPECT_FALSE(ReleaseMutex(h));
    EXPECT_FALSE(SetEvent(h));
    EXPECT_EQ(nullptr, MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  // From here the handles are live but of the wrong kind for the call. Both still close with
  // success at the end, so a refused call must leave the object as it was.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(ReleaseMutex(event));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ(nullptr, MapViewOfFile(event, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
  EXPECT_FALSE(SetEvent(mutex));
  EXPECT_TRUE(CloseHandle(mutex));
  EXPECT_TRUE(CloseHandle(event));
}

// The object waited on is a child process whose end the test controls through a pipe. The order
// matters: the waiter must be asleep in the wait before the handle is closed, and the child must
// end only after the close.
TEST(KernelHandles, CloseDuringAWaitKeepsTheObjectUntilTheWaitReturns) {
  int gate[2];
  ASSERT_EQ(0, pipe(gate));
  pid_t child = Fork([&] {
    char c;
    // The fork copied the write end too. Unless the child closes its copy, the pipe keeps a writer
    // and the read below would never see end of file.
    close(gate[1]);
    return read(gate[0], &c, 1) == 0 ? 0 : 1;  // ends when the parent closes its end
  });
  close(gate[0]);
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(child));
  ASSERT_NE(nullptr, process);

  std::atomic<pid_t> waiterTid{0};
  // Starts at a value that is no wait result. WAIT_OBJECT_0 is 0, so a zero start would let a
  // result that was never stored pass.
  std::atomic<DWORD> result{12345};
  std::thread waiter([&] {
    waiterTid = gettid();
    result = WaitForSingleObject(process, INFINITE);
  });
  // The thread id is published just before the wait, and state 'S' (sleeping) then shows that the
  // thread has blocked. Without this check the close could come first and the wait would simply be
  // refused.
  ASSERT_TRUE(WaitUntil([&] { return waiterTid != 0 && ThreadState(waiterTid) == 'S'; }));
  EXPECT_TRUE(CloseHandle(process));
  EXPECT_FALSE(CloseHandle(process));  // closed for every later call at once
  close(gate[1]);
  waiter.join();
  EXPECT_EQ(WAIT_OBJECT_0, result.load());
  EXPECT_EQ(0, Reap(child));
}

// ---- named mutexes -------------------------------------------------------------------------------

TEST(NamedMutexTest, ReportsExistenceAndIsRemovedWithItsLastHandle) {
  const std::string name = UniqueName("exists");
  // A stale error is planted on purpose: creating a new object must reset it to ERROR_SUCCESS, as
  // callers tell new from existing by the last error alone.
  SetLastError(ERROR_INVALID_PARAMETER);
  HANDLE first = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  mode_t mode = 0;
  EXPECT_TRUE(ShmExists(name, &mode));
  EXPECT_EQ(0600u, mode);

  HANDLE second = CreateMutexW(nullptr, FALSE, Wide(name).c_str());
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(ShmExists(name));
  EXPECT_TRUE(CloseHandle(second));
  EXPECT_FALSE(ShmExists(name));

  // With the last handle closed the name is free again, so this is a creation and not an opening.
  HANDLE again = CreateMutexA(nullptr, FALSE, name.c_str());
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  EXPECT_TRUE(CloseHandle(again));
}

TEST(NamedMutexTest, ReentrantForTheOwningThreadThroughAnyHandleOnly) {
  const std::string name = UniqueName("reentry");
  HANDLE a = CreateMutexA(nullptr, TRUE, name.c_str());  // created, so owned at once
  HANDLE b = CreateMutexA(nullptr, TRUE, name.c_str());  // existed: initial ownership not granted again
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  // Ownership is counted across both handles: creation through `a` is one, this wait two, the wait
  // through `b` three. That is why three releases succeed below and the fourth is refused.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(b, INFINITE));

  // Another thread of the same process is shut out as well, since ownership belongs to the thread
  // and not to the process. The join makes these checks finish before the releases start.
  std::thread([&] {
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(b, 0));
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(ReleaseMutex(a));
    EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());
  }).join();

  // Releases through b, a, b, which does not match how the count was built up: which handle is
  // used makes no difference.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(ReleaseMutex(i % 2 ? a : b));
  EXPECT_FALSE(ReleaseMutex(a));
  EXPECT_EQ(ERROR_NOT_OWNER, GetLastError());

  // A different thread gets it at once, which shows that the count really came down to zero.
  std::thread([&] {
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(a, 0));
    EXPECT_TRUE(ReleaseMutex(a));
  }).join();
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
}

// `stage` drives the order: the holder sets 1 once it owns the mutex, the main thread sets 2 after
// its waits have timed out, and only then does the holder release.
TEST(NamedMutexTest, TimedWaitTimesOutWhileAnotherThreadHolds) {
  const std::string name = UniqueName("timed");
  HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, h);
  std::atomic<int> stage{0};
  std::thread holder([&] {
    HANDLE own = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(own, INFINITE));
    stage = 1;
    while (stage != 2) usleep(1000);
    EXPECT_TRUE(ReleaseMutex(own));
    EXPECT_TRUE(CloseHandle(own));
  });
  ASSERT_TRUE(WaitUntil([&] { return stage == 1; }));
  // Taken before the wait, so the difference covers all of it. Only the lower bound is checked, as
  // a loaded machine may return late.
  const ULONGLONG before = GetTickCount64();
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(h, 150));
  EXPECT_GE(GetTickCount64() - before, 150u);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(h, 0));
  stage = 2;
  // The holder may not have released yet when this begins; the long time-out lets the wait block
  // until it does.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 10000));
  EXPECT_TRUE(ReleaseMutex(h));
  holder.join();
  EXPECT_TRUE(CloseHandle(h));
}

// `ready` lines the two workers up at the start. `counter` is deliberately not atomic, so a lapse
// in the exclusion shows up as lost increments.
struct ExclusionScratch {
  std::atomic<int> ready{0};
  long counter = 0;
};

TEST(NamedMutexTest, ExcludesAcrossProcesses) {
  const std::string name = UniqueName("cross");
  HANDLE h = CreateMutexA(nullptr, TRUE, name.c_str());
  ASSERT_NE(nullptr, h);
  // A second process sees the same, held, mutex.
  pid_t probe = Fork([&] {
    // The return values tell which step failed: 1 for not finding the existing mutex, 2 for not
    // being shut out, 3 for a failed close. The parent reaps the probe before it releases, so the
    // mutex is held throughout.
    HANDLE other = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!other || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    if (WaitForSingleObject(other, 0) != WAIT_TIMEOUT) return 2;
    return CloseHandle(other) ? 0 : 3;
  });
  EXPECT_EQ(0, Reap(probe));
  EXPECT_TRUE(ReleaseMutex(h));

  // Two processes increment a shared counter without atomics: only the mutex keeps every increment.
  constexpr int kRounds = 2000;
  SharedScratch<ExclusionScratch> scratch;
  auto worker = [&] {
    // Each worker opens its own handle after the fork, so the two meet through the name and not
    // through an inherited handle.
    HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!m) return 1;
    scratch->ready.fetch_add(1);
    // Spins until both have arrived, so that the two loops overlap; run one after the other they
    // would pass even without a working mutex.
    while (scratch->ready.load() < 2) {
    }
    for (int i = 0; i < kRounds; ++i) {
      if (WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 2;
      // Volatile keeps the load and the store apart as two real accesses, which leaves a gap that
      // another process could fall into.
      volatile long* counter = &scratch->counter;
      long value = *counter;
      // Gives up the processor between load and store in every 64th round (0, 64, ... 1984, so 32
      // times per worker), which makes a lost increment likely if the mutex fails to exclude.
      if (i % 64 == 0) sched_yield();
      *counter = value + 1;
      if (!ReleaseMutex(m)) return 3;
    }
    return CloseHandle(m) ? 0 : 4;
  };
  pid_t one = Fork(worker);
  pid_t two = Fork(worker);
  EXPECT_EQ(0, Reap(one));
  EXPECT_EQ(0, Reap(two));
  // 2 workers times 2000 rounds is 4000; one pair of overlapping updates would leave it lower.
  EXPECT_EQ(2L * kRounds, scratch->counter);
  EXPECT_TRUE(CloseHandle(h));
}

// Carries one signal from a forked holder to the parent: 0 until the holder has its object, then
// 1.
struct HandshakeScratch {
  std::atomic<int> stage{0};
};

TEST(NamedMutexTest, HolderKilledHandsItOverAbandonedToTheNextWaiter) {
  const std::string name = UniqueName("killed");
  HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, h);
  SharedScratch<HandshakeScratch> scratch;
  pid_t holder = Fork([&] {
    HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
    if (!m || WaitForSingleObject(m, INFINITE) != WAIT_OBJECT_0) return 1;
    scratch->stage = 1;
    // The holder never releases or returns, so the signal is the only way it ends and no cleanup
    // of its own can run.
    for (;;) pause();
  });
  ASSERT_TRUE(WaitUntil([&] { return scratch->stage == 1; }));
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(h, 0));
  kill(holder, SIGKILL);
  // Reaping first makes sure the holder is gone before the next wait, and checks that the signal
  // ended it (1000 + 9 = 1009) and not an early return.
  EXPECT_EQ(1000 + SIGKILL, Reap(holder));

  // WAIT_ABANDONED also grants ownership, so it has to be matched by a release like WAIT_OBJECT_0.
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(h, 60000));
  // The abandoned mutex now belongs to us.
  pid_t probe = Fork([&] {
    HANDLE m = CreateMutexA(nullptr, FALSE, name.c_str());
    return m && WaitForSingleObject(m, 0) == WAIT_TIMEOUT ? 0 : 1;
  });
  EXPECT_EQ(0, Reap(probe));
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 0));  // consistent again: no second "abandoned"
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_TRUE(CloseHandle(h));
}

TEST(NamedMutexTest, OwnerThreadEndingAfterClosingItsHandleLeavesItAbandoned) {
  const std::string name = UniqueName("thread-end");
  HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
  ASSERT_NE(nullptr, h);
  std::thread([&] {
    HANDLE own = CreateMutexA(nullptr, FALSE, name.c_str());
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(own, INFINITE));
    // Closing the handle is not a release: the thread still owns the mutex when it ends. The
    // object lives on through `h`, and it is the end of the thread, not of a process, that makes
    // it abandoned.
    EXPECT_TRUE(CloseHandle(own));
  }).join();
  EXPECT_EQ(WAIT_ABANDONED, WaitForSingleObject(h, 60000));
  EXPECT_TRUE(ReleaseMutex(h));
  EXPECT_TRUE(CloseHandle(h));
}

TEST(NamedMutexTest, SeparatorsAreEscapedLongNamesStayDistinctAndNamesAreUtf8) {
  const std::string base = UniqueName("names");
  std::vector<HANDLE> handles;
  const std::string longBase = base + std::string(300, 'x');
  // The pairs are chosen to collide if names were mapped carelessly. "a/b" is stored with its
  // slash as %2F, so a literal "a%2Fb" must be stored as something else. The two long suffixes
  // differ only in their last character, after 300 equal ones, so merely cutting long names would
  // merge them.
  for (const std::string& suffix : {std::string("a/b"), std::string("a\\b"), std::string("a%2Fb"), std::string("a%5Cb"),
                                    std::string("/"), std::string(300, 'x') + "1", std::string(300, 'x') + "2"}) {
    HANDLE h = CreateMutexA(nullptr, FALSE, (base + suffix).c_str());
    ASSERT_NE(nullptr, h) << suffix;
    EXPECT_EQ(ERROR_SUCCESS, GetLastError()) << suffix;  // each one its own object
    handles.push_back(h);
  }
  EXPECT_TRUE(ShmExists(base + "a%2Fb"));  // the form outside programs compute for "a/b"
  // The same long name must lead to the same object again, so whatever is done to shorten it has
  // to depend on the name alone.
  HANDLE again = CreateMutexA(nullptr, FALSE, (longBase + "1").c_str());
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  handles.push_back(again);

  // The wide name and its UTF-8 meet on one object, stored under the UTF-8 bytes.
  const std::wstring wide = Wide(base) + L"gr\u00fc\u00df-\U0001F600";
  const std::string utf8 = base + "gr\xc3\xbc\xc3\x9f-\xf0\x9f\x98\x80";
  // The wide form creates and the narrow form must find the same object: U+00FC is the bytes C3 BC
  // in UTF-8, and U+1F600 is the four bytes F0 9F 98 80.
  HANDLE w = CreateMutexW(nullptr, FALSE, wide.c_str());
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  HANDLE n = CreateMutexA(nullptr, FALSE, utf8.c_str());
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_TRUE(ShmExists(utf8));
  handles.push_back(w);
  handles.push_back(n);
  for (HANDLE h : handles) EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ShmExists(utf8));
  EXPECT_FALSE(ShmExists(base + "a%2Fb"));
}

TEST(NamedMutexTest, UnnamedMutexesArePrivateAndIndependent) {
  HANDLE first = CreateMutexA(nullptr, TRUE, nullptr);
  // An empty name counts as no name, just like null. Both mutexes are made without a name in
  // common, so the second creation must not report an existing one.
  HANDLE second = CreateMutexW(nullptr, FALSE, L"");
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(first, 0));  // owned from creation, and re-entrant
  std::thread([&] {
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(first, 0));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(second, 0));
    EXPECT_TRUE(ReleaseMutex(second));
  }).join();
  // Two releases, one for the ownership given at creation and one for the wait above.
  EXPECT_TRUE(ReleaseMutex(first));
  EXPECT_TRUE(ReleaseMutex(first));
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(second));
}

// ---- events ------------------------------------------------------------------------------------

TEST(EventObject, ManualAndAutoResetFollowTheirKind) {
  // `expected` describes the waits before any SetEvent, so it shows how the initial state is used
  // up: an auto-reset event that starts set lets the first wait through and is then unset, while a
  // manual one stays set.
  struct Case {
    BOOL manual;
    BOOL initial;
    std::vector<DWORD> expected;  // three waits with time-out 0
  };
  const Case cases[] = {
      {TRUE, TRUE, {WAIT_OBJECT_0, WAIT_OBJECT_0, WAIT_OBJECT_0}},
      {TRUE, FALSE, {WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_TIMEOUT}},
      {FALSE, TRUE, {WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_TIMEOUT}},
      {FALSE, FALSE, {WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_TIMEOUT}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
    HANDLE e = CreateEventW(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(nullptr, e);
    for (DWORD want : c.expected) EXPECT_EQ(want, WaitForSingleObject(e, 0));
    EXPECT_TRUE(SetEvent(e));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e, 0));
    // The wait just above used up the signal of an auto-reset event, but not that of a manual one.
    EXPECT_EQ(c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT, WaitForSingleObject(e, 0));
    EXPECT_TRUE(SetEvent(e));
    EXPECT_TRUE(ResetEvent(e));
    // A set followed by a reset leaves nothing behind for either kind; the short non-zero time-out
    // takes the path that really waits.
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(e, 20));
    EXPECT_TRUE(CloseHandle(e));
  }
  SetLastError(ERROR_SUCCESS);
  // Events exist without a name only: a named one is refused with an error and not quietly made
  // private to the process.
  EXPECT_EQ(nullptr, CreateEventW(nullptr, TRUE, FALSE, L"shared-event"));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(EventObject, SetWakesBlockedWaitersOneForAutoResetAllForManual) {
  for (BOOL manual : {FALSE, TRUE}) {
    SCOPED_TRACE(manual ? "manual" : "auto");
    HANDLE e = CreateEventW(nullptr, manual, FALSE, nullptr);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
      waiters.emplace_back([&] {
        if (WaitForSingleObject(e, 10000) == WAIT_OBJECT_0) ++woken;
      });
    }
    // This may run before a waiter has blocked. The event then stays set until a wait takes it, so
    // the counts below hold in either order.
    EXPECT_TRUE(SetEvent(e));
    if (!manual) {
      ASSERT_TRUE(WaitUntil([&] { return woken == 1; }));
      // Gives the second waiter time to wake wrongly; checked at once, the count could still be 1
      // by luck.
      usleep(20000);
      EXPECT_EQ(1, woken.load());  // one Set lets one waiter through
      EXPECT_TRUE(SetEvent(e));
    }
    // The threads use `e` and `woken` by reference, so they must be joined before the handle is
    // closed and this round's locals go away.
    for (auto& t : waiters) t.join();
    EXPECT_EQ(2, woken.load());
    EXPECT_TRUE(CloseHandle(e));
  }
}

// ---- named file mappings -----------------------------------------------------------------------

constexpr DWORD kChannelSize = 0x800020;

TEST(FileMappingTest, CreatedByOneProcessIsSeenByAnother) {
  const std::string name = UniqueName("channel");
  SetLastError(ERROR_INVALID_PARAMETER);
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kChannelSize, name.c_str());
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  mode_t mode = 0;
  EXPECT_TRUE(ShmExists(name, &mode));
  EXPECT_EQ(0600u, mode);
  auto* view = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(nullptr, view);
  // 0x800020 is 8388640 bytes, 32 more than 8 MiB and no multiple of a 4096-byte page. The view
  // must report the size asked for, not one rounded up to whole pages.
  EXPECT_EQ(kChannelSize, Win32ViewSize(view));
  std::vector<unsigned char> zeros(kChannelSize, 0);
  EXPECT_EQ(0, std::memcmp(view, zeros.data(), kChannelSize));
  std::strcpy(reinterpret_cast<char*>(view), "frame");
  // Touches the last byte, so that together with the text at the start both ends of the mapping
  // are shown to be shared.
  view[kChannelSize - 1] = 7;

  // The child opens by name and maps anew, though it also inherited the parent's view. Its return
  // values 1 to 6 name the step that failed.
  pid_t reader = Fork([&] {
    HANDLE o = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, Wide(name).c_str());
    if (!o) return 1;
    auto* v = static_cast<unsigned char*>(MapViewOfFile(o, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!v || Win32ViewSize(v) != kChannelSize) return 2;
    if (std::strcmp(reinterpret_cast<char*>(v), "frame") != 0 || v[kChannelSize - 1] != 7) return 3;
    // Written at offset 100, clear of "frame", for the parent to read once the child has been
    // reaped.
    std::strcpy(reinterpret_cast<char*>(v) + 100, "reply");
    // Creating an existing mapping opens it at its own size.
    HANDLE c = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, name.c_str());
    if (!c || GetLastError() != ERROR_ALREADY_EXISTS) return 4;
    void* cv = MapViewOfFile(c, FILE_MAP_READ, 0, 0, 0);
    if (!cv || Win32ViewSize(cv) != kChannelSize) return 5;
    bool closed = UnmapViewOfFile(cv) && UnmapViewOfFile(v) && CloseHandle(c) && CloseHandle(o);
    return closed ? 0 : 6;
  });
  EXPECT_EQ(0, Reap(reader));
  EXPECT_STREQ("reply", reinterpret_cast<char*>(view) + 100);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ShmExists(name));
}

// Steps of a race: the parent sets `go`, each child stores its outcome and then counts itself in
// `reported`, and the parent sets `release` after it has read them all. An outcome must be stored
// before the count, or the parent could read it too early.
struct RaceScratch {
  std::atomic<int> go{0};
  std::atomic<int> reported{0};
  std::atomic<int> release{0};
  std::atomic<int> outcome[4];  // 1 created, 2 existed, 3 failed
};

TEST(FileMappingTest, RacingCreatorsYieldExactlyOneNew) {
  constexpr int kCreators = 4;
  // Repeated because one round may happen to run the creators in turn. Each round takes a new
  // name, so nothing carries over.
  for (int round = 0; round < 5; ++round) {
    const std::string name = UniqueName("race");
    SharedScratch<RaceScratch> scratch;
    std::vector<pid_t> children;
    for (int i = 0; i < kCreators; ++i) {
      children.push_back(Fork([&, i] {
        // Spins without sleeping so that the creators start as close together as possible.
        while (!scratch->go.load()) {
        }
        HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
        // Read straight after the creation, before another call can change it; it is the only
        // thing that tells a creator from an opener.
        DWORD error = GetLastError();
        scratch->outcome[i] = !h ? 3 : error == ERROR_ALREADY_EXISTS ? 2 : 1;
        scratch->reported.fetch_add(1);
        while (!scratch->release.load()) usleep(1000);  // hold it until everyone has opened
        return h && CloseHandle(h) ? 0 : 1;
      }));
    }
    scratch->go = 1;
    ASSERT_TRUE(WaitUntil([&] { return scratch->reported == kCreators; }));
    int created = 0, existed = 0;
    for (int i = 0; i < kCreators; ++i) {
      created += scratch->outcome[i] == 1;
      existed += scratch->outcome[i] == 2;
    }
    EXPECT_EQ(1, created);
    // One created and three existed account for all four children, so these two checks also rule
    // out a failure.
    EXPECT_EQ(kCreators - 1, existed);
    // Released only now: had the first creator closed early with nobody else holding on, the name
    // would have vanished and a later child would rightly have counted as a second creator.
    scratch->release = 1;
    for (pid_t child : children) EXPECT_EQ(0, Reap(child));
    EXPECT_FALSE(ShmExists(name));
  }
}

TEST(FileMappingTest, ViewsKeepTheMappingAfterItsHandleAndTheLastCloseRemovesIt) {
  const std::string name = UniqueName("lifetime");
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, name.c_str());
  ASSERT_NE(nullptr, h);
  auto* view = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(nullptr, view);
  view[0] = 0xAB;
  // The handle goes while the view stays, so from here the view alone keeps the object and its
  // name alive.
  EXPECT_TRUE(CloseHandle(h));

  HANDLE o = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
  ASSERT_NE(nullptr, o);
  auto* other = static_cast<unsigned char*>(MapViewOfFile(o, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(nullptr, other);
  EXPECT_EQ(0xAB, other[0]);
  EXPECT_TRUE(UnmapViewOfFile(other));
  EXPECT_TRUE(CloseHandle(o));
  EXPECT_TRUE(ShmExists(name));

  // This was the last thing holding the mapping, so the name must go with the unmap, although the
  // handle was closed long before.
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_FALSE(ShmExists(name));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST(FileMappingTest, MappingWhoseHoldersAllDiedCountsAsNew) {
  const std::string name = UniqueName("orphan");
  // Returns the child's pid for Reap. The child fills the mapping with 0x5A so that old contents
  // can't pass for a fresh, zeroed mapping, and SIGKILL gives it no chance to remove the name.
  auto dieHolding = [&] {
    return Fork([&] {
      HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str());
      auto* v = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
      if (!v) return 1;
      std::memset(v, 0x5A, 4096);
      raise(SIGKILL);
      return 2;
    });
  };
  EXPECT_EQ(1000 + SIGKILL, Reap(dieHolding()));
  EXPECT_TRUE(ShmExists(name));  // left behind by the dead holder
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str()));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_FALSE(ShmExists(name));  // and cleared by the opener that found it orphaned

  // The opener above cleared the first orphan, so a second one is made for the creating path.
  EXPECT_EQ(1000 + SIGKILL, Reap(dieHolding()));
  // Asks for 8192 where the dead child had 4096, so that reuse of the old object would show in the
  // size as well as in the contents.
  HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, name.c_str());
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(ERROR_SUCCESS, GetLastError());
  auto* view = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(8192u, Win32ViewSize(view));  // our size, not the dead creator's
  std::vector<unsigned char> zeros(8192, 0);
  EXPECT_EQ(0, std::memcmp(view, zeros.data(), zeros.size()));
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ShmExists(name));
}

TEST(FileMappingTest, UnnamedMappingsAndBadArguments) {
  HANDLE anon = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  ASSERT_NE(nullptr, anon);
  auto* a = static_cast<char*>(MapViewOfFile(anon, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  auto* b = static_cast<char*>(MapViewOfFile(anon, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  std::strcpy(a, "shared");
  EXPECT_STREQ("shared", b);                                                 // views of one mapping share memory
  EXPECT_EQ(nullptr, MapViewOfFile(anon, FILE_MAP_ALL_ACCESS, 0, 0, 8192));  // larger than the mapping
  EXPECT_TRUE(UnmapViewOfFile(a));
  // The address stopped being a view with the first unmap, while `b`, another view of the same
  // mapping, stays valid.
  EXPECT_FALSE(UnmapViewOfFile(a));
  EXPECT_EQ(ERROR_INVALID_ADDRESS, GetLastError());
  EXPECT_TRUE(UnmapViewOfFile(b));

  int local = 0;
  EXPECT_EQ(0u, Win32ViewSize(&local));
  EXPECT_FALSE(UnmapViewOfFile(&local));
  // `anon` is a live handle but stands where a file handle would go; only INVALID_HANDLE_VALUE,
  // meaning memory with no file behind it, is accepted in this test.
  EXPECT_EQ(nullptr, CreateFileMappingA(anon, nullptr, PAGE_READWRITE, 0, 4096, "file-backed"));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_EQ(nullptr,
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, UniqueName("empty").c_str()));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
  EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, nullptr));
  EXPECT_EQ(nullptr, OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, UniqueName("missing").c_str()));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_TRUE(CloseHandle(anon));
}

// ---- the run's namespace and the start sweep -------------------------------------------------------

TEST(RunNamespace, EachNamespaceHasItsOwnObjectOfAName) {
  const std::string name = UniqueName("spaces");
  // The process id is part of the namespaces too, so parallel runs don't share one.
  const std::string first = "first" + std::to_string(getpid()), second = "second" + std::to_string(getpid());
  std::vector<HANDLE> handles;
  for (const std::string& space : {first, second, std::string()}) {
    // In force for one turn of the loop only; the handle made under it is kept beyond that.
    ScopedEnv env(kWin32NamespaceVariable, space.empty() ? nullptr : space.c_str());
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(nullptr, h) << space;
    EXPECT_EQ(ERROR_SUCCESS, GetLastError()) << space;  // new in each
    EXPECT_TRUE(ShmNamed(PosixNameOf(geteuid(), space, name))) << space;
    handles.push_back(h);
  }
  {
    ScopedEnv empty(kWin32NamespaceVariable, "");  // an empty value is no namespace
    handles.push_back(CreateMutexA(nullptr, FALSE, name.c_str()));
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  }
  // By now the namespaces of the loop are no longer in force. Each handle must therefore remove
  // the name it was made under, not one worked out from the present environment.
  for (HANDLE h : handles) EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(ShmNamed(PosixNameOf(geteuid(), first, name)));
  EXPECT_FALSE(ShmNamed(PosixNameOf(geteuid(), "", name)));
}

TEST(RunNamespace, AValueOutsideTheRulesIsRefusedAndNeverUsedInAName) {
  const std::string name = UniqueName("refused");
  // Each value breaks one rule or more: characters outside letters, digits, '_' and '-', among
  // them the '+' and '.' that divide the parts of the POSIX name, a length of 33, and bytes beyond
  // ASCII.
  for (const std::string& bad : {std::string("a.b"), std::string("a/b"), std::string("../up"), std::string("a b"),
                                 std::string("a+b"), std::string(33, 'n'), std::string("gr\xc3\xbcn")}) {
    ScopedEnv env(kWin32NamespaceVariable, bad.c_str());
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(nullptr, CreateMutexA(nullptr, FALSE, name.c_str())) << bad;
    EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError()) << bad;
    EXPECT_EQ(nullptr, CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name.c_str()));
    EXPECT_EQ(nullptr, CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)) << bad;
    // Process start and the process snapshot must refuse as well, so a bad value can't be taken
    // for "no namespace" by one part of the layer.
    EXPECT_FALSE(Win32StartProcess()) << bad;
  }
  // On Linux shm_open keeps its objects in this folder. Searching for the name as a part of each
  // entry finds it under whatever prefix a bad namespace might have produced.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
    EXPECT_EQ(entry.path().filename().string().find(name), std::string::npos) << entry.path();

  // The edges of what is allowed: exactly 32 characters, and the ends of each range of letters and
  // digits together with the two signs.
  for (const std::string& good : {std::string(32, 'n'), std::string("AZaz09_-")}) {
    ScopedEnv env(kWin32NamespaceVariable, good.c_str());
    HANDLE h = CreateMutexA(nullptr, FALSE, name.c_str());
    ASSERT_NE(nullptr, h) << good;
    EXPECT_TRUE(ShmNamed(PosixNameOf(geteuid(), good, name))) << good;
    EXPECT_TRUE(CloseHandle(h));
  }
}

TEST(RunNamespace, StartRemovesOnlyWhatKilledProcessesOfItsOwnNamespaceLeft) {
  const std::string own = "sweep" + std::to_string(getpid()), other = "other" + std::to_string(getpid());
  // `name` is what killed children leave behind and `held` is what a living process keeps; the
  // sweep has to tell the two apart within one namespace.
  const std::string name = UniqueName("left"), held = UniqueName("held");
  const uid_t uid = geteuid();
  // A child makes the object in `space` (empty: none) and is killed holding it.
  auto leftByKilledChild = [&](const std::string& space) {
    // The environment is changed inside the child only, so the parent's namespace stays as it was.
    return Reap(Fork([&] {
      if (space.empty())
        unsetenv(kWin32NamespaceVariable);
      else
        setenv(kWin32NamespaceVariable, space.c_str(), 1);
      // The handle is dropped on purpose: the object must still be held when the signal comes.
      if (!CreateMutexA(nullptr, FALSE, name.c_str())) return 1;
      raise(SIGKILL);
      return 2;
    }));
  };
  for (const std::string& space : {own, other, std::string()}) {
    ASSERT_EQ(1000 + SIGKILL, leftByKilledChild(space)) << space;
    ASSERT_TRUE(ShmNamed(PosixNameOf(uid, space, name))) << space;
  }
  SharedScratch<HandshakeScratch> scratch;
  pid_t holder = Fork([&] {
    setenv(kWin32NamespaceVariable, own.c_str(), 1);
    if (!CreateMutexA(nullptr, FALSE, held.c_str())) return 1;
    scratch->stage = 1;
    for (;;) pause();
  });
  ASSERT_TRUE(WaitUntil([&] { return scratch->stage == 1; }));
  // Nobody holds these either, but they are not ours: another user's name, and (root can make one)
  // our name owned by another user.
  std::vector<std::string> foreign = {PosixNameOf(uid + 1, own, name)};
  if (uid == 0) foreign.push_back(PosixNameOf(uid, own, name + "-theirs"));
  for (const std::string& posixName : foreign) {
    // O_EXCL makes the test stop if such an object is there already, instead of taking over one it
    // didn't make.
    int fd = shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << posixName;
    // Only the "-theirs" name needs the change of owner; for the other one the first test is true
    // and fchown is skipped. The result is kept so that the descriptor is closed before the
    // assertion can leave the test.
    const bool handedOver = posixName.find("-theirs") == std::string::npos || fchown(fd, 65534, 65534) == 0;
    close(fd);
    ASSERT_TRUE(handedOver) << posixName;
  }

  {
    ScopedEnv env(kWin32NamespaceVariable, own.c_str());
    EXPECT_TRUE(Win32StartProcess());
    EXPECT_FALSE(ShmNamed(PosixNameOf(uid, own, name)));
    // The live holder's object is untouched and still the one it holds.
    EXPECT_TRUE(ShmNamed(PosixNameOf(uid, own, held)));
    // Finding the name is not enough, as it could have been removed and made anew;
    // ERROR_ALREADY_EXISTS shows that the living holder still counts.
    HANDLE again = CreateMutexA(nullptr, FALSE, held.c_str());
    EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
    EXPECT_TRUE(CloseHandle(again));
  }
  EXPECT_TRUE(ShmNamed(PosixNameOf(uid, other, name)));
  EXPECT_TRUE(ShmNamed(PosixNameOf(uid, "", name)));
  for (const std::string& posixName : foreign) EXPECT_TRUE(ShmNamed(posixName)) << posixName;

  kill(holder, SIGKILL);
  EXPECT_EQ(1000 + SIGKILL, Reap(holder));
  // Nothing else removes these: the sweep had to leave them alone and their makers are dead or
  // have let go, so without this they would outlive the test run.
  for (const std::string& posixName : foreign) shm_unlink(posixName.c_str());
  for (const std::string& space : {other, std::string()}) shm_unlink(PosixNameOf(uid, space, name).c_str());
  shm_unlink(PosixNameOf(uid, own, held).c_str());
}

// ---- processes ---------------------------------------------------------------------------------

TEST(ProcessHandle, ChildIsAliveThenEndedAsZombieAndAfterReaping) {
  int gate[2];
  ASSERT_EQ(0, pipe(gate));
  pid_t child = Fork([&] {
    char c;
    close(gate[1]);
    return read(gate[0], &c, 1) == 0 ? 0 : 1;
  });
  close(gate[0]);
  const DWORD pid = static_cast<DWORD>(child);
  EXPECT_TRUE(Win32ProcessAlive(pid));
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(h, 0));
  // Once without waiting and once with a short wait: a running process must time out on both
  // paths.
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(h, 30));

  close(gate[1]);  // the child ends but stays unreaped: a zombie
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 10000));
  ASSERT_TRUE(WaitUntil([&] { return !Win32ProcessAlive(pid); }));
  SetLastError(ERROR_SUCCESS);
  // A zombie still has its pid, yet it must be refused like a process that is gone.
  EXPECT_EQ(nullptr, OpenProcess(SYNCHRONIZE, FALSE, pid));
  EXPECT_NE(ERROR_SUCCESS, GetLastError());
  // Signal 0 sends nothing and only checks that the pid exists. So the refusals above came from
  // the state of the process and not from a missing pid.
  EXPECT_EQ(0, kill(child, 0));  // still there as a zombie

  EXPECT_EQ(0, Reap(child));
  EXPECT_FALSE(Win32ProcessAlive(pid));
  EXPECT_EQ(nullptr, OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid));
  // The handle opened while the child lived still answers after the reaping, when the pid itself
  // no longer leads anywhere.
  EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(h, 0));
  EXPECT_TRUE(CloseHandle(h));
}

TEST(ProcessHandle, OwnProcessIdsAndPidZero) {
  EXPECT_EQ(static_cast<DWORD>(getpid()), GetCurrentProcessId());
  EXPECT_EQ(static_cast<DWORD>(gettid()), GetCurrentThreadId());
  DWORD other = 0;
  std::thread([&] { other = GetCurrentThreadId(); }).join();
  EXPECT_NE(GetCurrentThreadId(), other);
  // After a fork the child's only thread has an id equal to the new pid. An id remembered from the
  // parent would be wrong here, so neither call may hand out a stale one.
  pid_t child = Fork([] {
    return GetCurrentProcessId() == static_cast<DWORD>(getpid()) && GetCurrentThreadId() == static_cast<DWORD>(getpid())
               ? 0
               : 1;
  });
  EXPECT_EQ(0, Reap(child));

  EXPECT_TRUE(Win32ProcessAlive(GetCurrentProcessId()));
  HANDLE self = OpenProcess(SYNCHRONIZE, FALSE, GetCurrentProcessId());
  ASSERT_NE(nullptr, self);
  EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(self, 0));
  EXPECT_TRUE(CloseHandle(self));

  // Pid 0 needs its own check: to kill() it means the caller's process group, so a plain signal 0
  // probe would report it as alive.
  EXPECT_FALSE(Win32ProcessAlive(0));
  SetLastError(ERROR_SUCCESS);
  EXPECT_EQ(nullptr, OpenProcess(SYNCHRONIZE, FALSE, 0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

// ---- clocks ------------------------------------------------------------------------------------

TEST(TickClock, TickCountsAreTheBootClockAndAdvanceAcrossSleep) {
  // The readings under test are taken between two direct readings of the boot clock, so they must
  // lie within them, however slowly the test runs.
  const uint64_t before = BootMs();
  const ULONGLONG tick = GetTickCount64();
  const long clockMs = ClockMs();
  const DWORD tick32 = GetTickCount();
  const uint64_t after = BootMs();
  EXPECT_GE(tick, before);
  EXPECT_LE(tick, after);
  EXPECT_GE(static_cast<uint64_t>(clockMs), before);
  EXPECT_LE(static_cast<uint64_t>(clockMs), after);
  EXPECT_NE(0, clockMs);
  // The 32-bit count wraps after 2^32 ms, about 49.7 days, so it can't be compared directly. The
  // unsigned difference stays right across the wrap: from 0xFFFFFFFE to 1 it is 3.
  EXPECT_LE(static_cast<DWORD>(tick32 - static_cast<DWORD>(before)), static_cast<DWORD>(after - before));

  const ULONGLONG start = GetTickCount64();
  Sleep(50);
  EXPECT_GE(GetTickCount64() - start, 50u);
  Sleep(0);  // yields and returns
}

TEST(TickClock, CalendarTimeFollowsTheTestOffset) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t nowMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;

  // UTC: 2024-02-29 23:59:59.100, a Thursday.
  tm utc = {};
  // tm counts years from 1900 and months from 0, so 124 and 1 mean February 2024. SYSTEMTIME
  // counts months from 1 and weekdays from Sunday as 0, hence the 2 and the 4 expected below.
  utc.tm_year = 124;
  utc.tm_mon = 1;
  utc.tm_mday = 29;
  utc.tm_hour = 23;
  utc.tm_min = 59;
  utc.tm_sec = 59;
  // The offset is the wanted time minus the real time, so the clock reads the wanted time and then
  // runs on. The extra 100 ms lets the milliseconds be checked and leaves 900 ms before the second
  // turns.
  Win32SetClockOffsetForTesting(static_cast<int64_t>(timegm(&utc)) * 1000 + 100 - nowMs);
  SYSTEMTIME st = {};
  GetSystemTime(&st);
  EXPECT_EQ(2024, st.wYear);
  EXPECT_EQ(2, st.wMonth);
  EXPECT_EQ(29, st.wDay);
  EXPECT_EQ(4, st.wDayOfWeek);
  EXPECT_EQ(23, st.wHour);
  EXPECT_EQ(59, st.wMinute);
  EXPECT_EQ(59, st.wSecond);
  EXPECT_GE(st.wMilliseconds, 100);

  // Local: 900 ms before midnight, then across it as the clock runs on.
  tm local = {};
  local.tm_year = 124;
  local.tm_mon = 5;
  local.tm_mday = 15;
  local.tm_hour = 23;
  local.tm_min = 59;
  local.tm_sec = 59;
  // Lets mktime find out whether summer time applies on that date; a fixed 0 would be an hour off
  // in zones where it does.
  local.tm_isdst = -1;
  // Read again, as real time has passed since the first reading and the old value would put the
  // clock ahead by that much.
  clock_gettime(CLOCK_REALTIME, &now);
  const int64_t laterMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
  Win32SetClockOffsetForTesting(static_cast<int64_t>(mktime(&local)) * 1000 + 100 - laterMs);
  SYSTEMTIME lt = {};
  GetLocalTime(&lt);
  EXPECT_EQ(2024, lt.wYear);
  EXPECT_EQ(6, lt.wMonth);
  EXPECT_EQ(15, lt.wDay);
  EXPECT_EQ(23, lt.wHour);
  EXPECT_EQ(59, lt.wSecond);
  EXPECT_GE(lt.wMilliseconds, 100);
  // The next day comes (bounded for failures only).
  for (int i = 0; i < 60000 && lt.wDay == 15; ++i) {
    Sleep(1);
    GetLocalTime(&lt);
  }
  EXPECT_EQ(16, lt.wDay);
  EXPECT_EQ(0, lt.wHour);
  EXPECT_EQ(0, lt.wMinute);

  // The offset outlives the calls that use it, so it must be taken back or later tests in this
  // process would see June 2024.
  Win32SetClockOffsetForTesting(0);
  const time_t real = time(nullptr);
  tm realUtc = {};
  gmtime_r(&real, &realUtc);
  GetSystemTime(&st);
  // Only the year is compared, as finer fields could change between the two readings.
  EXPECT_EQ(realUtc.tm_year + 1900, st.wYear);
}

}  // namespace
