// A program a test starts that ends with the test process, however that process ends: returning,
// crashing, a time-out's kill or kill -9. Servers a test starts (an X server, a message bus, a
// service) would otherwise outlive a test process that ends without running its destructors.
//
// The program runs under a keeper process of its own: the keeper holds the read end of a pipe whose
// only write end stays with the test process, so the pipe's end tells the keeper that the test
// process is gone (or asked for the stop); it then ends the program (SIGTERM, SIGKILL after 5 s)
// and exits. Should the keeper itself be killed, the program gets SIGTERM as its parent-death
// signal. The keeper's only thread is the program's parent, so no thread ending in the test
// process ends the program early.
//
// Threads: any thread may start one; Stop and the destructor on the thread that owns the object.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class TiedProcess {
 public:
  // Descriptor `from` of the test process becomes descriptor `to` of the program (-1: /dev/null).
  // At most eight; the program's other descriptors above 2 are closed.
  struct Redirect {
    int from;
    int to;
  };

  // Starts `program` (looked up in $PATH when it holds no slash) with `args`, args[0] being the
  // name it sees, in the test process's environment.
  TiedProcess(const std::string& program, const std::vector<std::string>& args,
              const std::vector<Redirect>& redirects = {});
  ~TiedProcess() { Stop(); }
  TiedProcess(const TiedProcess&) = delete;
  TiedProcess& operator=(const TiedProcess&) = delete;

  // False when the program could not be started (not found, no process to be had).
  bool started() const { return pid_ > 0; }
  // The program's own process id (not the keeper's); -1 when not started.
  pid_t pid() const { return pid_; }

  // Ends the program and returns once it is gone; again a no-op.
  void Stop();

 private:
  pid_t keeper_ = -1;
  pid_t pid_ = -1;
  int lifeline_ = -1;
};
