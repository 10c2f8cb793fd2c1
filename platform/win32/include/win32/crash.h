// Crash handling: a process-wide filter that runs when the process faults, and a crash dump of our
// own text format (the fault, the faulting thread's stack and the mapped modules, so the stack's
// addresses can be resolved).
//
// A fault is SIGSEGV, SIGBUS, SIGILL, SIGFPE or SIGABRT. The filter runs on the faulting thread, on
// an alternate stack (so a stack overflow reaches it too), inside the signal handler: it may only do
// async-signal-safe work. Whatever it returns, the process then ends as the signal would end it.
#pragma once

#include <csignal>
#include <string>

#include "win32/base.h"

// What the filter is told about the fault.
struct EXCEPTION_POINTERS {
  int signal;
  siginfo_t* info;  // may be null
  void* context;    // the interrupted ucontext_t; may be null
};
constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
using LPTOP_LEVEL_EXCEPTION_FILTER = LONG (*)(EXCEPTION_POINTERS* pointers);

// Makes `filter` the process's crash filter (null: none) and returns the previous one. The first
// call takes over the fault signals; a program that handles one of them itself (the assistant turns
// SIGABRT into a queue message) installs its own handler after this call. Once the filter is locked
// it returns null and changes nothing. Any thread.
WIN32_API LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);
// From now on every SetUnhandledExceptionFilter call in this process returns null and changes
// nothing, so the filter in force stays. Any thread.
WIN32_API void Win32LockUnhandledExceptionFilter();

// Writes the dump of the fault in `pointers` (may be null) to `path`, replacing an older file.
// Async-signal-safe; false when the file cannot be created.
WIN32_API bool Win32WriteCrashDump(const char* path, const EXCEPTION_POINTERS* pointers);

// The whole crash handling of a program: keeps `dumpPath` (creating its folder), makes a filter
// that writes the dump there the process's crash filter, and locks it. False, with nothing
// installed, for an empty path or one longer than the kept buffer. Main thread, before the other
// threads start.
WIN32_API bool Win32InstallCrashDump(const std::string& dumpPath);
