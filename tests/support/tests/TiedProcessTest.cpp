// Programs a test starts end with the test process, whichever way it ends; what the program gets of
// the test process's descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "TiedProcess.h"
#include "temp_folder.h"
#include "xvfb_display.h"

namespace {

// Far longer than any test: a program still there at the end was not ended by the tie.
constexpr int kEndBoundMs = 60000;

int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

// True once the process behind `pidfd` has ended (whoever its parent is).
bool Ends(int pidfd, int boundMs = kEndBoundMs) {
  pollfd p{pidfd, POLLIN, 0};
  int n;
  do {
    n = poll(&p, 1, boundMs);
  } while (n < 0 && errno == EINTR);
  return n > 0;
}

pid_t ParentOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::istringstream rest(stat.substr(stat.rfind(')') + 1));
  char state = 0;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

// A forked copy of this test process that runs `start`, sends back the process id it returns and
// waits to be killed; killed at the end of the test at the latest.
class Owner {
 public:
  explicit Owner(const std::function<pid_t()>& start) {
    int report[2];
    if (pipe(report) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(report[0]);
      const pid_t started = start();
      if (write(report[1], &started, sizeof started) != sizeof started) _exit(1);
      for (;;) pause();
    }
    close(report[1]);
    if (pid_ > 0 && read(report[0], &started_, sizeof started_) != sizeof started_) started_ = -1;
    close(report[0]);
  }
  ~Owner() { Kill(SIGKILL); }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  pid_t started() const { return started_; }
  void Kill(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  pid_t started_ = -1;
};

// The process at the other end of the X connection: the server.
pid_t ServerOf(Display* display) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return -1;
  return peer.pid;
}

}  // namespace

TEST(TiedProcess, AnXServerEndsWithTheTestProcessThatStartedItKilledWithoutWarning) {
  Owner owner([] {
    auto* display = new XvfbDisplay(640, 480, {{0, 0, 640, 480}});  // never destroyed: the owner is killed
    return display->ok() ? ServerOf(display->control()) : -1;
  });
  ASSERT_GT(owner.started(), 0);
  const int pidfd = OpenPidfd(owner.started());
  ASSERT_GE(pidfd, 0);
  owner.Kill(SIGKILL);
  EXPECT_TRUE(Ends(pidfd));
  close(pidfd);
}

TEST(TiedProcess, TheProgramEndsHoweverItsOwnerOrItsKeeperEnds) {
  const struct {
    const char* how;
    std::function<void(Owner& owner, pid_t program)> end;
  } cases[] = {
      {"owner killed", [](Owner& owner, pid_t) { owner.Kill(SIGKILL); }},
      {"owner aborted", [](Owner& owner, pid_t) { owner.Kill(SIGABRT); }},
      {"keeper killed", [](Owner&, pid_t program) { kill(ParentOf(program), SIGKILL); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Owner owner([] { return (new TiedProcess("sleep", {"sleep", "600"}))->pid(); });
    ASSERT_GT(owner.started(), 0);
    const int pidfd = OpenPidfd(owner.started());
    ASSERT_GE(pidfd, 0);
    c.end(owner, owner.started());
    EXPECT_TRUE(Ends(pidfd));
    close(pidfd);
  }
}

TEST(TiedProcess, StopReturnsWithTheProgramGone) {
  TiedProcess sleeper("sleep", {"sleep", "600"});
  ASSERT_TRUE(sleeper.started());
  const int pidfd = OpenPidfd(sleeper.pid());
  ASSERT_GE(pidfd, 0);
  sleeper.Stop();
  EXPECT_TRUE(Ends(pidfd, 0));
  EXPECT_FALSE(sleeper.started());
  close(pidfd);
  sleeper.Stop();
}

TEST(TiedProcess, AProgramThatCannotRunIsNotStarted) {
  TempFolder folder;
  const std::string plain = folder.Write("plain", "#!/bin/sh\nexit 0\n");  // not executable
  for (const std::string& program : {std::string("lc-no-such-program"), folder / "missing", plain}) {
    SCOPED_TRACE(program);
    TiedProcess p(program, {"x"});
    EXPECT_FALSE(p.started());
    EXPECT_EQ(p.pid(), -1);
  }
}

TEST(TiedProcess, TheProgramGetsItsRedirectsAndNothingElseOfTheTestProcess) {
  int given[2], other[2];
  ASSERT_EQ(pipe2(given, O_CLOEXEC), 0);
  ASSERT_EQ(pipe(other), 0);  // inheritable, as a pipe made for another child may be
  TiedProcess writer("sh", {"sh", "-c", "echo to-four >&4; exec sleep 600"}, {{given[1], 4}});
  ASSERT_TRUE(writer.started());
  close(given[1]);
  char text[16] = {};
  ASSERT_GT(read(given[0], text, sizeof text - 1), 0);
  EXPECT_STREQ(text, "to-four\n");
  // Neither the keeper nor the program holds the other pipe's write end: closing ours ends it.
  close(other[1]);
  pollfd p{other[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kEndBoundMs), 1);
  EXPECT_EQ(read(other[0], text, sizeof text), 0);
  close(other[0]);
  close(given[0]);
}
