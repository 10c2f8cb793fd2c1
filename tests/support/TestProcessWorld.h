// A world of its own for one test process, so that two test runs on one machine (or two tests of
// one run) never meet: a namespace for named objects, queues and process lookups (kept when the
// caller set one, so that the children of a test share their parent's), and its own data, settings
// and temporary folders. Children the process starts inherit all of it, including a proxy on a
// closed loopback port that every download to a host other than this machine goes to, so a program
// a test starts with built-in server names (the resource server's placeholder among them) never
// resolves a name or touches the network; downloads from the tests' own servers on 127.0.0.1 or
// localhost go straight there. GL counts as drawn by a graphics card ($LIVECOMPANION_GL_RENDERER names
// a hardware renderer) unless the caller named another.
#pragma once

#include <sys/types.h>
#include <string>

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

  // The test program's result, rc. Under the leak checker the check runs here, at the end of the
  // tests, rather than at exit: there, libraries' exit handlers end their threads while the checker's
  // tracer stops every thread, and the tracer can crash on a thread that is going away.
  static int Finish(int rc);

 private:
  std::string root_;
  pid_t owner_ = 0;
  // Bound and never listening: a connection to its port is refused at once, and no other process
  // can take the port while this one lives.
  int closedPort_ = -1;
  bool ready_ = false;
};
