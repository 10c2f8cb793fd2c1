#include "NamaCallLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nama {

namespace {

// A test that runs the whole program in a process of its own reads the log from a file:
// $LIVECOMPANION_NAMA_CALL_LOG names it, and every call is appended as it is made.
FILE* MirrorFile() {
  static FILE* file = [] {
    const char* path = std::getenv("LIVECOMPANION_NAMA_CALL_LOG");
    FILE* f = path && *path ? std::fopen(path, "a") : nullptr;
    if (f) setvbuf(f, nullptr, _IOLBF, 0);
    return f;
  }();
  return file;
}

}  // namespace

void NamaCallLog::Add(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof(line), format, args);
  va_end(args);
  std::lock_guard<std::mutex> guard(lock_);
  lines_.emplace_back(line);
  if (FILE* mirror = MirrorFile()) std::fprintf(mirror, "%s\n", line);
  while (lines_.size() > maxLines_) lines_.pop_front();
}

void NamaCallLog::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  lines_.clear();
}

int NamaCallLog::Read(char* out, int size) {
  std::lock_guard<std::mutex> guard(lock_);
  std::string text;
  for (const std::string& line : lines_) {
    text += line;
    text += '\n';
  }
  if (out && size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
  }
  return static_cast<int>(text.size() + 1);
}

}  // namespace nama
