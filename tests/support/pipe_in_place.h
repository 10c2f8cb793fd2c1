// A named pipe where a file should be, for the tests of readers that must read only regular files.
// A read runs on a thread of its own while the test watches it: a reader that sits in an open of
// the pipe, waiting for a writer, is seen there and then given one (with the bytes the file would
// hold), so the test learns that it waited, and what it made of the bytes, instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

class PipeInPlaceOfFile {
 public:
  PipeInPlaceOfFile(std::string path, std::string bytes) : m_path(std::move(path)), m_bytes(std::move(bytes)) {
    m_made = mkfifo(m_path.c_str(), 0600) == 0;
  }
  ~PipeInPlaceOfFile() {
    if (m_made) unlink(m_path.c_str());
  }
  PipeInPlaceOfFile(const PipeInPlaceOfFile&) = delete;
  PipeInPlaceOfFile& operator=(const PipeInPlaceOfFile&) = delete;

  bool made() const { return m_made; }

  // Runs read and returns whether it ever waited in an open of the pipe for a writer.
  bool ReaderWaited(const std::function<void()>& read) {
    std::atomic<pid_t> reader{0};
    std::atomic<bool> done{false};
    std::thread thread([&] {
      reader = static_cast<pid_t>(syscall(SYS_gettid));
      read();
      done = true;
    });
    bool waited = false;
    while (!done) {
      if (reader != 0 && SleepsInOpen(reader)) {
        waited = true;
        // A writer lets the open return; the reader then reads the bytes and the end.
        const int fd = open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
          (void)!write(fd, m_bytes.data(), m_bytes.size());
          close(fd);
        }
      }
      usleep(1000);
    }
    thread.join();
    return waited;
  }

 private:
  // The thread sleeps in open() or openat() waiting for a writer of a pipe: /proc gives the number of
  // the call it sleeps in and the kernel function it waits in. An open of a regular file can sleep too
  // on a busy disk, only never there.
  static bool SleepsInOpen(pid_t thread) {
    const std::string task = "/proc/self/task/" + std::to_string(thread);
    std::ifstream in(task + "/syscall");
    long call = -1;
    if (!(in >> call) || (call != SYS_openat && call != SYS_open)) return false;
    std::ifstream waits(task + "/wchan");
    std::string where;
    waits >> where;
    // A kernel that hides the function says 0 or nothing: the call alone decides there.
    return where == "wait_for_partner" || where.empty() || where == "0";
  }

  std::string m_path;
  std::string m_bytes;
  bool m_made = false;
};
