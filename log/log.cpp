// Levelled, prefixed log lines to the console, the debugger and a daily file.
//
// Every module that compiles this file in keeps its own copy of the state below (hidden symbols);
// all copies in one process share the named mutex, whose name holds the executable and the pid.
// Threads: any thread may call WriteLog. The setters are meant for start-up, before the first line.
#include "log.h"

#include <win32/base.h>

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr size_t kLineSize = 2048;
constexpr size_t kPathSize = MAX_PATH;  // texts keep at most 259 characters
constexpr size_t kTagSize = 32;         // at most 31 characters
constexpr size_t kIniMaskSize = 128;
constexpr WORD kConsoleDefault = 0x07;

struct LevelStyle {
  const char* prefix;
  WORD attribute;
};
constexpr LevelStyle kLevels[] = {
    {"[FATAL] ", 0x0C}, {"[ERROR] ", 0x04}, {"[WARN ] ", 0x06},
    {"[INFO ] ", 0x07}, {"[DEBUG] ", 0x05}, {"[TRACE] ", 0x09},
};
constexpr int kMaxLevel = 5;

// Settings: atomics so that a late setter never tears a read on a logging thread.
std::atomic<int> g_level{kMaxLevel};
std::atomic<unsigned> g_mask{LOG_MASK_LEVEL | LOG_MASK_TIME};
std::atomic<unsigned> g_outputs{0xFFFF};
char g_directory[kPathSize];
char g_moduleName[kPathSize];
char g_tag[kTagSize];

// The shared mutex; null until the first line that passes the filter.
std::atomic<HANDLE> g_mutex{nullptr};
// Keeps two first lines on different threads from making two handles and reading "log.ini" twice.
std::mutex g_initLock;
bool g_exitHookRegistered = false;  // under g_initLock
int g_processId = 0;                // under g_initLock

// The daily file of this copy; touched only under the shared mutex.
char g_logPath[kPathSize];
int g_pathYear = 0, g_pathMonth = 0, g_pathDay = 0;

void CopyBounded(char* dst, size_t size, const char* src) {
  size_t n = strnlen(src, size - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

// Index of the last '/' or '\\', or -1.
long LastSeparator(const char* path) {
  long last = -1;
  for (long i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '/' || path[i] == '\\') last = i;
  }
  return last;
}

// Appends to a fixed buffer; whatever does not fit is cut off.
class LineBuilder {
 public:
  LineBuilder(char* buffer, size_t capacity) : buf_(buffer), cap_(capacity) { buf_[0] = '\0'; }

  void Append(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    AppendV(format, args);
    va_end(args);
  }

  void AppendV(const char* format, va_list args) {
    if (len_ + 1 >= cap_) {
      truncated_ = true;
      return;
    }
    int n = vsnprintf(buf_ + len_, cap_ - len_, format, args);
    if (n < 0) {
      buf_[len_] = '\0';
      return;
    }
    if (static_cast<size_t>(n) >= cap_ - len_) {
      len_ = cap_ - 1;
      truncated_ = true;
    } else {
      len_ += static_cast<size_t>(n);
    }
  }

  // A cut may split a multi-byte character; drop its incomplete tail.
  void TrimPartialCharacter() {
    if (!truncated_ || len_ == 0) return;
    size_t start = len_ - 1;
    while (start > 0 && (static_cast<unsigned char>(buf_[start]) & 0xC0) == 0x80) --start;
    unsigned char lead = static_cast<unsigned char>(buf_[start]);
    size_t need = lead < 0x80             ? 1
                  : (lead & 0xE0) == 0xC0 ? 2
                  : (lead & 0xF0) == 0xE0 ? 3
                  : (lead & 0xF8) == 0xF0 ? 4
                                          : 1;
    if (len_ - start < need) {
      len_ = start;
      buf_[len_] = '\0';
    }
  }

  size_t size() const { return len_; }

 private:
  char* buf_;
  size_t cap_;
  size_t len_ = 0;
  bool truncated_ = false;
};

bool ContainsWord(const char* text, const char* word) { return strstr(text, word) != nullptr; }

void ReadSettingsFile(const char* exePath) {
  // The settings file lies in the executable's folder.
  char iniPath[kPathSize + 16];
  long sep = LastSeparator(exePath);
  size_t folderLen = sep < 0 ? 0 : static_cast<size_t>(sep) + 1;
  memcpy(iniPath, exePath, folderLen);
  memcpy(iniPath + folderLen, "log.ini", sizeof("log.ini"));
  if (access(iniPath, F_OK) != 0) return;

  int level = static_cast<int>(GetPrivateProfileIntA("LOG", "level", LOG_INFO, iniPath));
  char maskText[kIniMaskSize] = {};
  GetPrivateProfileStringA("LOG", "mask", "LEVEL|TIME", maskText, sizeof(maskText), iniPath);
  for (char* p = maskText; *p != '\0'; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
  }
  // Level and time always; only the file-line and function pieces can be switched on here.
  unsigned mask = LOG_MASK_LEVEL | LOG_MASK_TIME;
  if (ContainsWord(maskText, "FILELINE")) mask |= LOG_MASK_FILELINE;
  if (ContainsWord(maskText, "FUNCTION")) mask |= LOG_MASK_FUNCTION;
  LogSetLevel(level);
  LogSetMask(mask);
}

void WriteConsole(int level, const char* line) {
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  SetConsoleTextAttribute(console, kLevels[level].attribute);
  fputs(line, stdout);
  SetConsoleTextAttribute(console, kConsoleDefault);
  // Out now, colour codes included: another module's line must not land inside this one's colour.
  fflush(stdout);
}

void FillDefaultNames() {
  if (g_directory[0] != '\0' && g_moduleName[0] != '\0') return;
  char exePath[kPathSize] = {};
  GetModuleFileNameA(nullptr, exePath, sizeof(exePath));
  long sep = LastSeparator(exePath);
  if (g_directory[0] == '\0' && sep >= 0) {
    size_t n = static_cast<size_t>(sep) < kPathSize - 1 ? static_cast<size_t>(sep) : kPathSize - 1;
    memcpy(g_directory, exePath, n);
    g_directory[n] = '\0';
  }
  if (g_moduleName[0] == '\0') CopyBounded(g_moduleName, kPathSize, exePath + sep + 1);
}

// Caller holds the shared mutex.
void WriteFile(const char* line, size_t length, const SYSTEMTIME& now) {
  FillDefaultNames();
  if (now.wYear != g_pathYear || now.wMonth != g_pathMonth || now.wDay != g_pathDay) {
    int n = snprintf(g_logPath, sizeof(g_logPath), "%s/log/%s_%04d%02d%02d.log", g_directory, g_moduleName, now.wYear,
                     now.wMonth, now.wDay);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(g_logPath)) {
      // A cut path would name some other file: write no file until a path fits.
      g_logPath[0] = '\0';
      g_pathYear = g_pathMonth = g_pathDay = 0;
      return;
    }
    g_pathYear = now.wYear;
    g_pathMonth = now.wMonth;
    g_pathDay = now.wDay;
  }
  if (g_logPath[0] == '\0') return;
  // Opened and closed per line so that every line is on disk when WriteLog returns.
  FILE* file = fopen(g_logPath, "ae");
  if (file == nullptr) return;  // no "log" folder, for example: the line is dropped
  fwrite(line, 1, length, file);
  fclose(file);
}

}  // namespace

void LogSetLevel(int level) { g_level.store(level > kMaxLevel ? kMaxLevel : level, std::memory_order_relaxed); }

void LogSetMask(unsigned mask) { g_mask.store(mask, std::memory_order_relaxed); }

void LogSetOutput(unsigned outputs) { g_outputs.store(outputs, std::memory_order_relaxed); }

void LogSetDirectory(const char* dir) {
  if (dir != nullptr) CopyBounded(g_directory, sizeof(g_directory), dir);
}

void LogSetModuleName(const char* name) {
  if (name != nullptr) CopyBounded(g_moduleName, sizeof(g_moduleName), name);
}

void LogSetTag(const char* tag) {
  if (tag != nullptr) CopyBounded(g_tag, sizeof(g_tag), tag);
}

int LogInit() {
  if (g_mutex.load(std::memory_order_acquire) != nullptr) return 0;
  std::lock_guard<std::mutex> guard(g_initLock);
  if (g_mutex.load(std::memory_order_acquire) != nullptr) return 0;

  char exePath[kPathSize] = {};
  GetModuleFileNameA(nullptr, exePath, sizeof(exePath));
  g_processId = static_cast<int>(GetCurrentProcessId());

  // Executable file name and pid: every copy of the library in this process meets on this name.
  char mutexName[kPathSize + 32];
  long sep = LastSeparator(exePath);
  snprintf(mutexName, sizeof(mutexName), "%s_%d_%d", exePath + sep + 1, g_processId, g_processId);
  HANDLE mutex = CreateMutexA(nullptr, FALSE, mutexName);
  if (!g_exitHookRegistered) {
    g_exitHookRegistered = true;
    atexit(LogCloseMutex);
  }

  ReadSettingsFile(exePath);
  g_mutex.store(mutex, std::memory_order_release);
  return 0;
}

void LogLock() {
  HANDLE mutex = g_mutex.load(std::memory_order_acquire);
  if (mutex != nullptr) WaitForSingleObject(mutex, INFINITE);
}

void LogUnlock() {
  HANDLE mutex = g_mutex.load(std::memory_order_acquire);
  if (mutex != nullptr) ReleaseMutex(mutex);
}

// When it returns the handle is closed and forgotten; LogLock and LogUnlock do nothing until the
// next line makes a new one.
void LogCloseMutex() {
  HANDLE mutex = g_mutex.exchange(nullptr, std::memory_order_acq_rel);
  if (mutex != nullptr) CloseHandle(mutex);
}

void WriteLog(int level, const char* file, int line, const char* function, const char* format, ...) {
  // Settings as they stand before LogInit: "log.ini" governs from the next line on.
  if (level < 0 || level > kMaxLevel || level > g_level.load(std::memory_order_relaxed)) return;
  const unsigned mask = g_mask.load(std::memory_order_relaxed);
  const unsigned outputs = g_outputs.load(std::memory_order_relaxed);

  SYSTEMTIME now = {};
  GetLocalTime(&now);

  // One byte is kept back for the line end, so a cut line still ends in "\n".
  char text[kLineSize];
  LineBuilder builder(text, kLineSize - 1);
  if (mask & LOG_MASK_LEVEL) builder.Append("%s", kLevels[level].prefix);
  if (mask & LOG_MASK_DATE) builder.Append("%04d-%02d-%02d ", now.wYear, now.wMonth, now.wDay);
  if (mask & LOG_MASK_TIME) {
    builder.Append("%02d:%02d:%02d:%03d ", now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  }
  if (g_tag[0] != '\0') builder.Append("(%s)", g_tag);
  if (mask & LOG_MASK_PROCESS) {
    builder.Append("pid=%d,tid=%d ", static_cast<int>(GetCurrentProcessId()), static_cast<int>(GetCurrentThreadId()));
  }
  if (mask & LOG_MASK_FILELINE) builder.Append("%s[%d]|", file != nullptr ? file : "", line);
  if (mask & LOG_MASK_FUNCTION) builder.Append("%s|", function != nullptr ? function : "");
  if (format != nullptr) {
    va_list args;
    va_start(args, format);
    builder.AppendV(format, args);
    va_end(args);
  }
  builder.TrimPartialCharacter();
  size_t length = builder.size();
  text[length++] = '\n';
  text[length] = '\0';

  if (outputs & LOG_OUT_DEBUGGER) OutputDebugStringA(text);

  LogInit();

  if (outputs & LOG_OUT_CONSOLE) {
    LogLock();
    WriteConsole(level, text);
    LogUnlock();
  }
  if (outputs & LOG_OUT_FILE) {
    LogLock();
    WriteFile(text, length, now);
    LogUnlock();
  }
}
