// The logging library compiled into every deliverable, each with its own state.
#pragma once

// The values index the prefix and colour table in log.cpp. A line passes when its level is not
// above the set one: LOG_WARN (2) keeps LOG_ERROR (1) and drops LOG_INFO (3).
enum LogLevel { LOG_FATAL = 0, LOG_ERROR = 1, LOG_WARN = 2, LOG_INFO = 3, LOG_DEBUG = 4, LOG_TRACE = 5 };

enum LogMask : unsigned {
  LOG_MASK_LEVEL = 1,
  LOG_MASK_DATE = 2,
  LOG_MASK_TIME = 4,
  LOG_MASK_FILELINE = 8,
  LOG_MASK_FUNCTION = 16,
  LOG_MASK_PROCESS = 32,
};

enum LogOutput : unsigned { LOG_OUT_CONSOLE = 1, LOG_OUT_FILE = 2, LOG_OUT_DEBUGGER = 4 };

void WriteLog(int level, const char* file, int line, const char* function, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Levels above 5 are stored as 5; a negative one silences every line.
void LogSetLevel(int level);
void LogSetMask(unsigned mask);
void LogSetOutput(unsigned outputs);
void LogSetDirectory(const char* dir);
void LogSetModuleName(const char* name);
void LogSetTag(const char* tag);
// If log.ini exists, its level and mask replace those set earlier, so setters called after this
// win.
int LogInit();
void LogLock();
void LogUnlock();
void LogCloseMutex();

// Each call passes its own file, line and function.
#define LOG_AT(level, ...) WriteLog((level), __FILE__, __LINE__, __PRETTY_FUNCTION__, __VA_ARGS__)
#define LOGF(...) LOG_AT(LOG_FATAL, __VA_ARGS__)
#define LOGE(...) LOG_AT(LOG_ERROR, __VA_ARGS__)
#define LOGW(...) LOG_AT(LOG_WARN, __VA_ARGS__)
#define LOGI(...) LOG_AT(LOG_INFO, __VA_ARGS__)
#define LOGD(...) LOG_AT(LOG_DEBUG, __VA_ARGS__)
#define LOGT(...) LOG_AT(LOG_TRACE, __VA_ARGS__)
