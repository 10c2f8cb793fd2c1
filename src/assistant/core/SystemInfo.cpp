#include "SystemInfo.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define LC_HAVE_CPUID 1
#endif
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "win32/base.h"
#include "win32/file_version.h"

namespace {

constexpr int kHistory = 5;

// Value in kB of a "Key:   123 kB" line of a /proc file; false when absent.
bool ReadKbField(const char* file, const char* key, uint64_t* kb) {
  std::ifstream in(file);
  std::string line;
  const size_t keyLength = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':') {
      unsigned long long value = 0;
      if (std::sscanf(line.c_str() + keyLength + 1, "%llu", &value) != 1) return false;
      *kb = value;
      return true;
    }
  }
  return false;
}

std::string ReadOsName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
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

struct CpuState {
  std::mutex lock;
  float systemHistory[kHistory] = {};
  float processHistory[kHistory] = {};
  bool haveSystem = false;
  uint64_t idle = 0, kernel = 0, user = 0;
  bool haveProcess = false;
  uint64_t processTotal = 0;  // 100-ns units
  ULONGLONG processTick = 0;
};

CpuState& Cpu() {
  static CpuState state;
  return state;
}

void Push(float* history, float value) {
  std::memmove(history, history + 1, sizeof(float) * (kHistory - 1));
  history[kHistory - 1] = value;
}

// /proc/stat's first line as Windows' system times: idle includes I/O wait, kernel includes idle.
bool ReadSystemTimes(uint64_t* idle, uint64_t* kernel, uint64_t* user) {
  std::ifstream in("/proc/stat");
  std::string label;
  unsigned long long v[8] = {};
  if (!(in >> label) || label != "cpu") return false;
  for (auto& value : v) {
    if (!(in >> value)) return false;
  }
  *user = v[0] + v[1];
  *idle = v[3] + v[4];
  *kernel = v[2] + v[5] + v[6] + v[7] + *idle;
  return true;
}

int ProcessorCount() {
  static const int count = [] {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
  }();
  return count;
}

}  // namespace

const char* QueryOsName() {
  static const std::string name = ReadOsName();
  return name.c_str();
}

int QueryOsBits() {
  utsname u{};
  if (uname(&u) != 0) return sizeof(void*) * 8;
  std::string machine = u.machine;
  return (machine.find("64") != std::string::npos || machine == "s390x") ? 64 : 32;
}

const char* QueryCpuBrand() {
  static const std::string brand = [] {
#ifdef LC_HAVE_CPUID
    char text[49] = {};
    unsigned int a, b, c, d;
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
      return value.substr(0, 48);
    }
    return std::string();
  }();
  return brand.c_str();
}

uint64_t QueryFileVersion(const wchar_t* path) {
  uint64_t version = 0;
  if (path) Win32GetFileVersion(WideToUtf8(path).c_str(), &version);
  return version;
}

std::string FormatFileVersion(uint64_t version) {
  char text[32];
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", static_cast<unsigned>((version >> 48) & 0xFFFF),
                static_cast<unsigned>((version >> 32) & 0xFFFF), static_cast<unsigned>((version >> 16) & 0xFFFF),
                static_cast<unsigned>(version & 0xFFFF));
  return text;
}

bool QueryMemoryStatus(uint32_t& totalMiB, uint32_t& freeMiB) {
  uint64_t total = 0, available = 0;
  if (!ReadKbField("/proc/meminfo", "MemTotal", &total) || !ReadKbField("/proc/meminfo", "MemAvailable", &available)) {
    return false;
  }
  totalMiB = static_cast<uint32_t>(total / 1024);
  freeMiB = static_cast<uint32_t>(available / 1024);
  return true;
}

uint32_t QueryInstalledMemory() {
  uint64_t total = 0;
  return ReadKbField("/proc/meminfo", "MemTotal", &total) ? static_cast<uint32_t>(total / 1024) : 0;
}

uint32_t QueryProcessPeakMemory() {
  uint64_t peak = 0;
  return ReadKbField("/proc/self/status", "VmHWM", &peak) ? static_cast<uint32_t>(peak / 1024) : 0;
}

double SampleSystemCpu() {
  CpuState& cpu = Cpu();
  std::lock_guard<std::mutex> lock(cpu.lock);
  uint64_t idle = 0, kernel = 0, user = 0;
  float load = 0.0f;
  if (ReadSystemTimes(&idle, &kernel, &user)) {
    if (cpu.haveSystem) {
      int64_t dIdle = static_cast<int64_t>(idle - cpu.idle);
      int64_t busy = static_cast<int64_t>(kernel - cpu.kernel) + static_cast<int64_t>(user - cpu.user);
      if (busy > 0) load = static_cast<float>(busy - dIdle) * 100.0f / static_cast<float>(busy);
    }
    cpu.haveSystem = true;
    cpu.idle = idle;
    cpu.kernel = kernel;
    cpu.user = user;
  }
  Push(cpu.systemHistory, load);
  return load;
}

double SampleProcessCpu() {
  CpuState& cpu = Cpu();
  std::lock_guard<std::mutex> lock(cpu.lock);
  float sample = 0.0f;
  timespec ts{};
  if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) == 0) {
    uint64_t total = static_cast<uint64_t>(ts.tv_sec) * 10000000ull + static_cast<uint64_t>(ts.tv_nsec) / 100;
    ULONGLONG now = GetTickCount64();
    if (cpu.haveProcess) {
      ULONGLONG elapsed = now - cpu.processTick;
      if (elapsed > 0) {
        sample = static_cast<float>(total - cpu.processTotal) * 100.0f / static_cast<float>(elapsed) / 10000.0f;
      }
      sample /= static_cast<float>(ProcessorCount());
    }
    cpu.haveProcess = true;
    cpu.processTotal = total;
    cpu.processTick = now;
  }
  Push(cpu.processHistory, sample);
  float sum = 0.0f;
  for (float v : cpu.processHistory) sum += v;
  return sum / kHistory;
}

void GetSystemCpuHistory(float out[5]) {
  CpuState& cpu = Cpu();
  std::lock_guard<std::mutex> lock(cpu.lock);
  std::memcpy(out, cpu.systemHistory, sizeof(cpu.systemHistory));
}

void GetProcessCpuHistory(float out[5]) {
  CpuState& cpu = Cpu();
  std::lock_guard<std::mutex> lock(cpu.lock);
  std::memcpy(out, cpu.processHistory, sizeof(cpu.processHistory));
}

void ResetCpuSamplersForTesting() {
  CpuState& cpu = Cpu();
  std::lock_guard<std::mutex> lock(cpu.lock);
  std::memset(cpu.systemHistory, 0, sizeof(cpu.systemHistory));
  std::memset(cpu.processHistory, 0, sizeof(cpu.processHistory));
  cpu.haveSystem = false;
  cpu.haveProcess = false;
}
