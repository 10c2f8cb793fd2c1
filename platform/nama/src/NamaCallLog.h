// The kit's call log: one line per call with its arguments, read by tests. It keeps the newest
// lines only (a bounded number), so a long run cannot grow it without end.
// Threads: any thread; every operation takes the log's own lock.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

namespace nama {

class NamaCallLog {
 public:
  explicit NamaCallLog(size_t maxLines = 100000) : maxLines_(maxLines) {}

  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Clear();
  // Copies up to size - 1 bytes of the lines, each ended by '\n', terminated; returns the bytes the
  // whole text needs with its terminator.
  int Read(char* out, int size);

 private:
  std::mutex lock_;
  std::deque<std::string> lines_;
  size_t maxLines_;
};

}  // namespace nama
