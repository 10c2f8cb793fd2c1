// A world of its own for one test process, so that two test runs on one machine (or two tests of
// one run) never meet: a namespace for named objects, queues and process lookups (kept when the
// caller set one, so that the children of a test share their parent's), and its own data, settings
// and temporary folders. Children the process starts inherit all of it.
#pragma once

#include <string>
#include <sys/types.h>

class TestProcessWorld {
 public:
  // Sets the environment up; call first thing in main, before any thread starts.
  TestProcessWorld();
  // Removes the named objects that killed processes left in the namespace, and the folders (in the
  // process that made them only, never in a forked child).
  ~TestProcessWorld();
  TestProcessWorld(const TestProcessWorld&) = delete;
  TestProcessWorld& operator=(const TestProcessWorld&) = delete;

  // False when the namespace the caller set is refused (said on standard error).
  bool ready() const { return ready_; }

 private:
  std::string root_;
  pid_t owner_ = 0;
  bool ready_ = false;
};
