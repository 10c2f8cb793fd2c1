// Helper for the logging tests: runs the steps given on its command line, one argument per step.
//   level=N mask=N out=N dir=TEXT module=TEXT tag=TEXT   the setters
//   N:TEXT                 a line of level N through this program's own copy of the library
//   a.level=N  a:N:TEXT    the same through the module logcopy_a (b. and b: for logcopy_b)
//   at=MS                  moves the calendar clock to MS milliseconds since the epoch
//   threads=T,L            T threads, spread over every loaded copy, each writing L INFO lines
//   close                  LogCloseMutex
//   mutex?=0|1             exits with 3 unless the log mutex exists (1) or not (0)
// Debugger output goes to stderr, the console is stdout.
#include "log.h"

#include <win32/base.h>

#include <dlfcn.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using SetLevelFn = void (*)(int);
using WriteFn = void (*)(int, const char*);

struct Copy {
  SetLevelFn setLevel = nullptr;
  WriteFn write = nullptr;
};
Copy g_copies[2];

void OwnWrite(int level, const char* text) { WriteLog(level, "probe.cpp", 7, "Probe::Step", "%s", text); }

Copy& LoadCopy(int index) {
  Copy& copy = g_copies[index];
  if (copy.write == nullptr) {
    void* module = dlopen(index == 0 ? "liblogcopy_a.so" : "liblogcopy_b.so", RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      fprintf(stderr, "probe: %s\n", dlerror());
      exit(2);
    }
    copy.setLevel = reinterpret_cast<SetLevelFn>(dlsym(module, "LogCopySetLevel"));
    copy.write = reinterpret_cast<WriteFn>(dlsym(module, "LogCopyWrite"));
  }
  return copy;
}

void DebugSink(const char* text, void*) { fputs(text, stderr); }

void RunThreads(int threads, int lines) {
  std::vector<WriteFn> writers{OwnWrite};
  for (const Copy& copy : g_copies) {
    if (copy.write != nullptr) writers.push_back(copy.write);
  }
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([t, lines, write = writers[t % writers.size()]] {
      for (int i = 0; i < lines; ++i) {
        std::string text =
            "thread " + std::to_string(t) + " line " + std::to_string(i) + " " + std::string(120, 'y') + " end";
        write(LOG_INFO, text.c_str());
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

bool LogMutexExists() {
  std::string exe = Win32ExecutablePath();
  std::string name = exe.substr(exe.rfind('/') + 1);
  unsigned pid = GetCurrentProcessId();
  name += "_" + std::to_string(pid) + "_" + std::to_string(pid);
  SetLastError(0);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
  bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
  if (mutex != nullptr) CloseHandle(mutex);
  return existed;
}

bool StartsWith(const char* text, const char* prefix, const char** rest) {
  size_t n = strlen(prefix);
  if (strncmp(text, prefix, n) != 0) return false;
  *rest = text + n;
  return true;
}

// "N:TEXT" -> level and text.
bool ParseLine(const char* arg, int* level, const char** text) {
  char* end = nullptr;
  long value = strtol(arg, &end, 10);
  if (end == arg || *end != ':') return false;
  *level = static_cast<int>(value);
  *text = end + 1;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Win32SetDebugSink(DebugSink, nullptr);
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* rest = nullptr;
    int level = 0;
    if (StartsWith(arg, "level=", &rest)) {
      LogSetLevel(atoi(rest));
    } else if (StartsWith(arg, "mask=", &rest)) {
      LogSetMask(static_cast<unsigned>(strtoul(rest, nullptr, 0)));
    } else if (StartsWith(arg, "out=", &rest)) {
      LogSetOutput(static_cast<unsigned>(strtoul(rest, nullptr, 0)));
    } else if (StartsWith(arg, "dir=", &rest)) {
      LogSetDirectory(rest);
    } else if (StartsWith(arg, "module=", &rest)) {
      LogSetModuleName(rest);
    } else if (StartsWith(arg, "tag=", &rest)) {
      LogSetTag(rest);
    } else if (StartsWith(arg, "at=", &rest)) {
      timespec now{};
      clock_gettime(CLOCK_REALTIME, &now);
      int64_t nowMs = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
      Win32SetClockOffsetForTesting(strtoll(rest, nullptr, 10) - nowMs);
    } else if (StartsWith(arg, "threads=", &rest)) {
      int threads = 0, lines = 0;
      if (sscanf(rest, "%d,%d", &threads, &lines) != 2) return 2;
      RunThreads(threads, lines);
    } else if (strcmp(arg, "close") == 0) {
      LogCloseMutex();
    } else if (StartsWith(arg, "mutex?=", &rest)) {
      if (LogMutexExists() != (atoi(rest) != 0)) return 3;
    } else if ((arg[0] == 'a' || arg[0] == 'b') && arg[1] == '.' && StartsWith(arg + 2, "level=", &rest)) {
      LoadCopy(arg[0] - 'a').setLevel(atoi(rest));
    } else if ((arg[0] == 'a' || arg[0] == 'b') && arg[1] == ':' && ParseLine(arg + 2, &level, &rest)) {
      LoadCopy(arg[0] - 'a').write(level, rest);
    } else if (ParseLine(arg, &level, &rest)) {
      OwnWrite(level, rest);
    } else {
      fprintf(stderr, "probe: unknown step %s\n", arg);
      return 2;
    }
  }
  return 0;
}
