/*
 * Reads system figures through the Win32 helper layer and keeps the CPU load samplers. The plain
 * queries hold no state here: they call one helper, scale or format its result, and turn a failure
 * into 0 or false. The two samplers work on differences, so each stores the counters of its last
 * successful reading in one shared CpuState and pushes its result into a history of five. The
 * history getters copy those arrays out under the same lock, so a caller that wants a fresh value
 * in them must sample first.
 */
#include "core/SystemInfo.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "win32/base.h"
#include "win32/file_version.h"
#include "win32/system_figures.h"

namespace {

constexpr int kHistory = 5;

// The samplers' shared state; hold `lock` for any access. The stored counters mean something only
// while their `have` flag is true, which is why a reset can clear the flags and leave the
// counters.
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

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// the first callers need no extra guard.
CpuState& Cpu() {
  static CpuState state;
  return state;
}

// Drops the oldest value and appends the newest: 1,2,3,4,5 with 6 becomes 2,3,4,5,6. The ranges
// overlap, so this must be memmove and not memcpy.
void Push(float* history, float value) {
  std::memmove(history, history + 1, sizeof(float) * (kHistory - 1));
  history[kHistory - 1] = value;
}

}  // namespace

const char* QueryOsName() { return Win32OsName(); }

int QueryOsBits() { return Win32Is64BitMachine() ? 64 : 32; }

const char* QueryCpuBrand() { return Win32CpuBrand(); }

uint64_t QueryFileVersion(const wchar_t* path) {
  uint64_t version = 0;
  if (path) Win32GetFileVersion(WideToUtf8(path).c_str(), &version);
  return version;
}

std::string FormatFileVersion(uint64_t version) {
  char text[32];
  Win32FormatFileVersion(version, text, sizeof text);
  return text;
}

bool QueryMemoryStatus(uint32_t& totalMiB, uint32_t& freeMiB) {
  uint64_t total = 0, available = 0;
  if (!Win32MemoryStatus(&total, &available)) return false;
  // A shift by 20 divides by 1,048,576 and rounds down: 8,589,934,592 bytes give 8192 MiB.
  totalMiB = static_cast<uint32_t>(total >> 20);
  freeMiB = static_cast<uint32_t>(available >> 20);
  return true;
}

uint32_t QueryInstalledMemory() {
  uint64_t total = 0;
  return Win32MemoryStatus(&total, nullptr) ? static_cast<uint32_t>(total >> 20) : 0;
}

uint32_t QueryProcessPeakMemory() {
  uint64_t peak = 0;
  return Win32PeakWorkingSet(&peak) ? static_cast<uint32_t>(peak / (1024 * 1024)) : 0;
}

double SampleSystemCpu() {
  CpuState& cpu = Cpu();
  std::lock_guard<std::mutex> lock(cpu.lock);
  FILETIME idleTime{}, kernelTime{}, userTime{};
  float load = 0.0f;
  // When the read fails, the old counters stay as the baseline and a load of 0 still enters the
  // history.
  if (GetSystemTimes(&idleTime, &kernelTime, &userTime)) {
    const uint64_t idle = Win32FileTimeValue(idleTime), kernel = Win32FileTimeValue(kernelTime),
                   user = Win32FileTimeValue(userTime);
    if (cpu.haveSystem) {
      int64_t dIdle = static_cast<int64_t>(idle - cpu.idle);
      // Windows counts idle time inside kernel time, so `busy` is the whole elapsed processor
      // time, idle included. With kernel +800, user +200 and idle +750, `busy` is 1000 and the
      // load is (1000 - 750) * 100 / 1000 = 25. The test for a positive value avoids a division by
      // zero.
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
  FILETIME kernelTime{}, userTime{};
  if (GetProcessTimes(GetCurrentProcess(), nullptr, nullptr, &kernelTime, &userTime)) {
    uint64_t total = Win32FileTimeValue(kernelTime) + Win32FileTimeValue(userTime);
    ULONGLONG now = GetTickCount64();
    if (cpu.haveProcess) {
      ULONGLONG elapsed = now - cpu.processTick;
      if (elapsed > 0) {
        // CPU time is in 100-ns units and `elapsed` in milliseconds, hence the 10000. For
        // 2,000,000 units (200 ms) in 1000 ms this gives 20 percent of one processor; on four
        // processors the next division makes it 5.
        sample = static_cast<float>(total - cpu.processTotal) * 100.0f / static_cast<float>(elapsed) / 10000.0f;
      }
      sample /= static_cast<float>(Win32ProcessorCount());
    }
    cpu.haveProcess = true;
    cpu.processTotal = total;
    cpu.processTick = now;
  }
  Push(cpu.processHistory, sample);
  float sum = 0.0f;
  for (float v : cpu.processHistory) sum += v;
  // The divisor is five from the start, so early averages are pulled down by the empty slots: a
  // first call (0) followed by a sample of 5 returns 1.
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
