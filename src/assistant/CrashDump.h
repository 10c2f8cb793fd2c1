// The assistant's crash dump: when the process crashes (a fault signal), a dump file is written to
// the user's roaming data folder, named after the executable with ".dmp", rewritten whole on every
// crash, and the process then ends as the signal would end it.
// Threads: InstallCrashDump once, on the main thread, before the other threads start.
#pragma once

#include <csignal>

// Writes the dump for the fault signal that reached the process, then lets the signal end it.
// Only async-signal-safe work: the path was prepared at installation.
void UnhandledExceptionDump(int signal, siginfo_t* info, void* context);

// Prepares the dump path and installs UnhandledExceptionDump for SIGSEGV, SIGBUS, SIGILL and SIGFPE
// on an alternate stack (so a stack overflow is dumped too).
void InstallCrashDump();
