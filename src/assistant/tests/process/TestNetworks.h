// Network namespaces of one test run, each joined to the test's own namespace by a veth pair with
// fixed test addresses, so programs can talk as across machines without any other address. Names
// and addresses come from the test process's id, so two runs side by side do not meet; what a run
// that died left behind is removed by the next one.
//
// Threads: a network namespace belongs to a thread. `InNetwork` runs a call on a thread of its own
// inside a namespace; a program started there, and every connection made there, stays inside.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace process_test {

class TestNetworks {
 public:
  TestNetworks() = default;
  TestNetworks(const TestNetworks&) = delete;
  TestNetworks& operator=(const TestNetworks&) = delete;
  ~TestNetworks() {
    for (int fd : fds_) close(fd);
    for (size_t i = 0; i < fds_.size(); ++i) Ip({"netns", "delete", Name(static_cast<int>(i))});
  }

  // Makes `count` namespaces (at most 60); false with the failing step in `error`.
  bool Create(int count, std::string* error) {
    SweepDeadRuns();
    for (int i = 0; i < count; ++i) {
      const std::string ns = Name(i), host = Link(i, 'h'), peer = Link(i, 'p');
      const std::vector<std::vector<std::string>> steps = {
          {"netns", "add", ns},
          {"link", "add", host, "type", "veth", "peer", "name", peer},
          {"link", "set", peer, "netns", ns},
          {"addr", "add", HostAddress(i) + "/30", "dev", host},
          {"link", "set", host, "up"},
          {"-n", ns, "addr", "add", PeerAddress(i) + "/30", "dev", peer},
          {"-n", ns, "link", "set", peer, "up"},
          {"-n", ns, "link", "set", "lo", "up"},
          // Every test address is reached through this namespace.
          {"-n", ns, "route", "add", Subnet() + "/24", "via", HostAddress(i)},
      };
      for (const auto& step : steps) {
        if (!Ip(step)) {
          std::string text = "ip";
          for (const auto& a : step) text += " " + a;
          if (error) *error = text + " failed";
          return false;
        }
      }
      const int fd = open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        if (error) *error = "cannot open namespace " + ns;
        return false;
      }
      fds_.push_back(fd);
    }
    return true;
  }

  int Fd(int i) const { return fds_.at(static_cast<size_t>(i)); }
  // This namespace's end of pair i, and the other namespace's.
  std::string HostAddress(int i) const { return Subnet() + "." + std::to_string(4 * i + 1); }
  std::string PeerAddress(int i) const { return Subnet() + "." + std::to_string(4 * i + 2); }

 private:
  static std::string Subnet() {
    const unsigned pid = static_cast<unsigned>(getpid());
    return "10." + std::to_string(64 + (pid >> 8) % 128) + "." + std::to_string(pid & 255);
  }
  static std::string Prefix(pid_t pid) { return "lc" + std::to_string(pid); }
  static std::string Name(int i) { return Prefix(getpid()) + "n" + std::to_string(i); }
  static std::string Link(int i, char side) { return Prefix(getpid()) + side + std::to_string(i); }

  static bool Ip(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"ip"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "ip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Namespaces named for a test process that no longer runs.
  static void SweepDeadRuns() {
    DIR* dir = opendir("/run/netns");
    if (!dir) return;
    std::vector<std::string> stale;
    while (dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.rfind("lc", 0) != 0) continue;
      const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str() + 2));
      if (pid > 0 && name.rfind(Prefix(pid) + "n", 0) == 0 && kill(pid, 0) != 0 && errno == ESRCH)
        stale.push_back(name);
    }
    closedir(dir);
    for (const auto& name : stale) Ip({"netns", "delete", name});
  }

  std::vector<int> fds_;
};

// Runs f on a thread of its own inside the network namespace `fd` (here when fd < 0).
template <typename F>
auto InNetwork(int fd, F f) -> decltype(f()) {
  if (fd < 0) return f();
  std::packaged_task<decltype(f())()> task([&] {
    if (setns(fd, CLONE_NEWNET) != 0) std::perror("setns");
    return f();
  });
  auto result = task.get_future();
  std::thread(std::move(task)).join();
  return result.get();
}

}  // namespace process_test
