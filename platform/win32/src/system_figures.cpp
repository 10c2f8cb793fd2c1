// Machine and process figures from /proc, setpriority and statvfs. The parsing lives here once, so the
// load figures of both programs are computed from the same times.
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define LC_HAVE_CPUID 1
#endif
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "proc_stat.h"
#include "win32/system_figures.h"

namespace {

// Splits a 64-bit count into its 32-bit halves: 0x100000005 gives low 5 and high 1.
FILETIME ToFileTime(ULONGLONG value) {
  return FILETIME{static_cast<DWORD>(value & 0xFFFFFFFFu), static_cast<DWORD>(value >> 32)};
}

// Scales clock ticks to 100 ns units using the tick rate read once per process, or 100 if sysconf
// reports none. At 100 ticks a second one tick is 100,000 units, so 250 ticks become 25,000,000,
// which is 2.5 seconds.
ULONGLONG TicksTo100ns(unsigned long long ticks) {
  static const long hz = [] {
    long v = sysconf(_SC_CLK_TCK);
    return v > 0 ? v : 100;
  }();
  return static_cast<ULONGLONG>(ticks) * (10000000ull / static_cast<ULONGLONG>(hz));
}

// Value in kB of a "Key:   123 kB" line of a /proc file; false when absent.
bool ReadKbField(const char* file, const char* key, uint64_t* kb) {
  std::ifstream in(file);
  std::string line;
  const size_t keyLength = std::strlen(key);
  while (std::getline(in, line)) {
    // The colon must follow the key directly, so a longer field name that merely begins with the
    // key is not taken for it.
    if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':') {
      unsigned long long value = 0;
      if (std::sscanf(line.c_str() + keyLength + 1, "%llu", &value) != 1) return false;
      *kb = value;
      return true;
    }
  }
  return false;
}

// utime and stime (fields 14 and 15 of /proc/<pid>/stat) in clock ticks.
bool ReadProcessTicks(DWORD pid, unsigned long long* user, unsigned long long* kernel) {
  proc_stat::Line line;
  if (!line.Read(pid)) return false;
  // Both numbers are scanned from the start of field 14, since stime follows utime on the line.
  const char* p = line.Field(14);
  return p && std::sscanf(p, "%llu %llu", user, kernel) == 2;
}

// Returns 0 for an unknown class as well as for the normal one, so callers must check `known`
// before using the result.
int NiceOfClass(DWORD priorityClass, bool* known) {
  *known = true;
  switch (priorityClass) {
    case IDLE_PRIORITY_CLASS:
      return 19;
    case BELOW_NORMAL_PRIORITY_CLASS:
      return 10;
    case NORMAL_PRIORITY_CLASS:
      return 0;
    case ABOVE_NORMAL_PRIORITY_CLASS:
      return -5;
    case HIGH_PRIORITY_CLASS:
      return -10;
    case REALTIME_PRIORITY_CLASS:
      return -20;
    default:
      *known = false;
      return 0;
  }
}

std::string ReadOsName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    // The prefix is 12 characters long, which is where the value starts below. One matching pair
    // of quotes is stripped, and an empty value lets the search go on, ending at the uname
    // fallback.
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = line.substr(12);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (!value.empty()) return value;
  }
  utsname u{};
  if (uname(&u) == 0) return std::string(u.sysname) + " " + u.release;
  return "unknown";
}

}  // namespace

// Reads the first eight counters of the "cpu" total line: user, nice, system, idle, iowait, irq,
// softirq, steal. For "cpu 10 0 5 80 5 0 0 0" idle is 85 ticks, kernel 5 + 85 = 90 and user 10.
// Kernel plus user is then the whole 100, and subtracting idle leaves 15 busy ticks.
BOOL GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user) {
  std::ifstream in("/proc/stat");
  std::string label;
  unsigned long long v[8] = {};
  if (!(in >> label) || label != "cpu") return FALSE;
  for (auto& value : v) {
    if (!(in >> value)) return FALSE;
  }
  // Idle includes I/O wait; kernel includes idle, as Windows counts it.
  const ULONGLONG idleTime = TicksTo100ns(v[3] + v[4]);
  if (user) *user = ToFileTime(TicksTo100ns(v[0] + v[1]));
  if (idle) *idle = ToFileTime(idleTime);
  if (kernel) *kernel = ToFileTime(TicksTo100ns(v[2] + v[5] + v[6] + v[7]) + idleTime);
  return TRUE;
}

BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user) {
  const DWORD pid = GetProcessId(process);
  unsigned long long userTicks = 0, kernelTicks = 0;
  if (pid == 0 || !ReadProcessTicks(pid, &userTicks, &kernelTicks)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Creation and exit are reported as zero; only the kernel and user times carry real figures.
  if (creation) *creation = FILETIME{0, 0};
  if (exit) *exit = FILETIME{0, 0};
  if (kernel) *kernel = ToFileTime(TicksTo100ns(kernelTicks));
  if (user) *user = ToFileTime(TicksTo100ns(userTicks));
  return TRUE;
}

// Counted at the first call and kept, so processors brought online or taken offline later do not
// change the answer.
DWORD Win32ProcessorCount() {
  static const DWORD count = [] {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<DWORD>(n) : 1u;
  }();
  return count;
}

BOOL SetPriorityClass(HANDLE process, DWORD priorityClass) {
  bool known = false;
  const int nice = NiceOfClass(priorityClass, &known);
  const DWORD pid = GetProcessId(process);
  if (!known || pid == 0) {
    // An unknown class is reported ahead of a bad handle when both apply.
    SetLastError(known ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (setpriority(PRIO_PROCESS, static_cast<id_t>(pid), nice) != 0) {
    // Lowering the nice value usually needs a privilege, so a refusal there ends up as access
    // denied; only a process that no longer exists counts as an invalid handle.
    SetLastError(errno == ESRCH ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

DWORD GetPriorityClass(HANDLE process) {
  const DWORD pid = GetProcessId(process);
  if (pid == 0) return 0;
  // -1 is also a valid nice value, so errno is cleared first and only a changed errno marks a
  // failure.
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(pid));
  if (nice == -1 && errno != 0) return 0;
  // The limits lie between the values NiceOfClass sets, so each class reads back as itself: -10 is
  // high, 10 below normal, 19 idle. Values set by other means fall into the nearest band, such as
  // -7 into above normal.
  if (nice <= -15) return REALTIME_PRIORITY_CLASS;
  if (nice <= -8) return HIGH_PRIORITY_CLASS;
  if (nice < 0) return ABOVE_NORMAL_PRIORITY_CLASS;
  if (nice < 5) return NORMAL_PRIORITY_CLASS;
  if (nice < 15) return BELOW_NORMAL_PRIORITY_CLASS;
  return IDLE_PRIORITY_CLASS;
}

bool Win32MemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes) {
  uint64_t total = 0, available = 0;
  if (!ReadKbField("/proc/meminfo", "MemTotal", &total)) return false;
  // MemAvailable is looked up only when asked for. Both reads come before the outputs are written,
  // so a failure leaves the caller's variables untouched.
  if (availableBytes && !ReadKbField("/proc/meminfo", "MemAvailable", &available)) return false;
  if (totalBytes) *totalBytes = total * 1024;
  if (availableBytes) *availableBytes = available * 1024;
  return true;
}

bool Win32PeakWorkingSet(uint64_t* bytes) {
  uint64_t kb = 0;
  // VmHWM is the peak resident size of the calling process itself.
  if (!ReadKbField("/proc/self/status", "VmHWM", &kb)) return false;
  *bytes = kb * 1024;
  return true;
}

namespace {

struct DiskFigures {
  std::mutex lock;
  std::string folder;  // empty: none set
  uint64_t freeBytes = 0, totalBytes = 0;
};

DiskFigures& TestDiskFigures() {
  static DiskFigures figures;
  return figures;
}

}  // namespace

// Replaces the figures GetDiskFreeSpaceExW reports for one folder; an empty folder turns the
// override off. The folder is stored as given and must equal the path after that function's
// mapping, so "/" also answers for "C:\".
void Win32SetDiskFiguresForTesting(const std::string& folder, uint64_t freeBytes, uint64_t totalBytes) {
  DiskFigures& figures = TestDiskFigures();
  std::lock_guard<std::mutex> guard(figures.lock);
  figures.folder = folder;
  figures.freeBytes = freeBytes;
  figures.totalBytes = totalBytes;
}

BOOL GetDiskFreeSpaceExW(const wchar_t* directory, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree) {
  const std::string given = directory ? WideToUtf8(directory) : std::string();
  // A bare drive such as "C:", "C:\" or "C:/" means the root folder, as does a null or empty
  // directory. Anything longer, such as "C:\data", is passed on unchanged.
  const bool driveRoot = given.size() >= 2 && given[1] == ':' &&
                         (given.size() == 2 || (given.size() == 3 && (given[2] == '\\' || given[2] == '/')));
  const std::string path = driveRoot || given.empty() ? std::string("/") : given;
  {
    DiskFigures& figures = TestDiskFigures();
    std::lock_guard<std::mutex> guard(figures.lock);
    if (!figures.folder.empty() && figures.folder == path) {
      if (freeToCaller) *freeToCaller = figures.freeBytes;
      if (total) *total = figures.totalBytes;
      if (totalFree) *totalFree = figures.freeBytes;
      return TRUE;
    }
  }
  struct statvfs fs {};
  if (statvfs(path.c_str(), &fs) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  // statvfs counts blocks in units of f_frsize; f_bsize stands in only when that is zero.
  const uint64_t unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  // f_bavail leaves out blocks reserved for privileged users, while f_bfree below includes them,
  // so the caller's share can be smaller than the total free space.
  if (freeToCaller) *freeToCaller = static_cast<uint64_t>(fs.f_bavail) * unit;
  if (total) *total = static_cast<uint64_t>(fs.f_blocks) * unit;
  if (totalFree) *totalFree = static_cast<uint64_t>(fs.f_bfree) * unit;
  return TRUE;
}

const char* Win32OsName() {
  // The static string keeps the returned pointer valid after the call and limits the file lookup
  // to the first one.
  static const std::string name = ReadOsName();
  return name.c_str();
}

bool Win32Is64BitMachine() {
  utsname u{};
  if (uname(&u) != 0) return sizeof(void*) == 8;
  std::string machine = u.machine;
  // Asks about the kernel's machine, not this program's build: "x86_64" and "aarch64" contain 64,
  // "i686" does not, and "s390x" is 64-bit without saying so.
  return machine.find("64") != std::string::npos || machine == "s390x";
}

const char* Win32CpuBrand() {
  static const std::string brand = [] {
#ifdef LC_HAVE_CPUID
    // Three CPUID leaves of 16 bytes each fill 48 characters; the 49th stays zero and ends the
    // text.
    char text[49] = {};
    unsigned int a, b, c, d;
    // The first query returns the highest extended leaf in a, so the brand is read only if all
    // three leaves up to 0x80000004 exist. Otherwise /proc/cpuinfo is tried.
    if (__get_cpuid(0x80000000u, &a, &b, &c, &d) && a >= 0x80000004u) {
      for (unsigned int leaf = 0; leaf < 3; ++leaf) {
        __get_cpuid(0x80000002u + leaf, &a, &b, &c, &d);
        unsigned int regs[4] = {a, b, c, d};
        std::memcpy(text + leaf * 16, regs, 16);
      }
      return std::string(text);
    }
#endif
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
      if (line.rfind("model name", 0) != 0) continue;
      size_t colon = line.find(':');
      if (colon == std::string::npos) break;
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      // Cut to the same 48 characters that the CPUID brand can hold.
      return value.substr(0, 48);
    }
    return std::string();
  }();
  return brand.c_str();
}
