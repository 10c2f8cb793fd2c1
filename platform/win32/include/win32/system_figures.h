// What both programs read of the machine and of processes: processor times (the load formulas of
// both programs are built on them), process priority, peak memory, disk space, the operating
// system's name and the processor's brand. Linux: /proc, setpriority, statvfs, CPUID.
// Any thread unless said otherwise.
#pragma once

#include <string>

#include "win32/base.h"

// 100-ns units, split as Windows keeps them.
struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};
inline ULONGLONG Win32FileTimeValue(const FILETIME& t) {
  return (static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// Process right to change a priority, for OpenProcess.
constexpr DWORD PROCESS_SET_INFORMATION = 0x0200;

// A pseudo handle that every call below reads as "this process"; CloseHandle need not see it.
WIN32_API HANDLE GetCurrentProcess();
// The id of a process handle from OpenProcess (or the pseudo handle); 0 for any other handle.
WIN32_API DWORD GetProcessId(HANDLE process);

// The machine's idle, kernel (idle included, as on Windows) and user time over all processors.
WIN32_API BOOL GetSystemTimes(FILETIME* idle, FILETIME* kernel, FILETIME* user);
// A process's processor time in kernel and user mode; creation and exit are optional and left 0.
// FALSE (ERROR_INVALID_HANDLE) for a handle that is not a process, or once its /proc entry is gone.
WIN32_API BOOL GetProcessTimes(HANDLE process, FILETIME* creation, FILETIME* exit, FILETIME* kernel, FILETIME* user);
// Online processors, read once; at least 1.
WIN32_API DWORD Win32ProcessorCount();

// Priority classes as nice values: idle 19, below normal 10, normal 0, above normal -5, high -10,
// real time -20. Raising a priority needs CAP_SYS_NICE or a process RLIMIT_NICE that allows it:
// refused, the call fails with ERROR_ACCESS_DENIED and the priority stays.
constexpr DWORD IDLE_PRIORITY_CLASS = 0x40;
constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;
WIN32_API BOOL SetPriorityClass(HANDLE process, DWORD priorityClass);
// The class whose nice value is nearest the process's; 0 when it cannot be read.
WIN32_API DWORD GetPriorityClass(HANDLE process);

// The own process's peak resident size in bytes (VmHWM); false when it cannot be read.
WIN32_API bool Win32PeakWorkingSet(uint64_t* bytes);
// The machine's memory in bytes: installed (MemTotal) and available (MemAvailable); either pointer
// may be null. False when they cannot be read.
WIN32_API bool Win32MemoryStatus(uint64_t* totalBytes, uint64_t* availableBytes);
// A drive root ("C:", "C:\\") stands for the root file system, any other text for that folder.
WIN32_API BOOL GetDiskFreeSpaceExW(const wchar_t* directory, uint64_t* freeToCaller, uint64_t* total,
                                   uint64_t* totalFree);
// Tests: queries of exactly this folder (as given) report these figures instead of its file
// system's; an empty folder ends that.
WIN32_API void Win32SetDiskFiguresForTesting(const std::string& folder, uint64_t freeBytes, uint64_t totalBytes);

// The operating system's name (for example "Debian GNU/Linux 12 (bookworm)"), read once.
WIN32_API const char* Win32OsName();
// True on a 64-bit machine.
WIN32_API bool Win32Is64BitMachine();
// The processor's brand text (CPUID, else /proc/cpuinfo; at most 48 bytes), read once.
WIN32_API const char* Win32CpuBrand();
