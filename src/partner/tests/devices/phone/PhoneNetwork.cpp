/*
 * Builds a two-ended test network by running command-line tools as child processes, and starts and
 * controls an ffmpeg child at either end. EnterPhoneNetwork has to succeed before a pusher is
 * started from the phone's side, because it sets the holder's pid, from which the namespace path
 * is built. Setup commands are waited for one by one, while a pusher keeps running until it ends
 * or is killed.
 */
#include "PhoneNetwork.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

constexpr char kOwnEnd[] = "lcphone0";
constexpr char kPhoneEnd[] = "lcphone1";

pid_t g_holder = 0;  // the child whose namespace is the phone's

std::string PhoneNamespace() { return "/proc/" + std::to_string(g_holder) + "/ns/net"; }

// Returns the child's pid without waiting, or 0 if it could not be started. The strings are copied
// because argv needs writable pointers, which stay valid until posix_spawnp returns.
pid_t Spawn(const std::vector<std::string>& args, bool quiet) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool Step(const std::vector<std::string>& args) {
  if (RunProgram(args) == 0) return true;
  std::string line;
  for (const std::string& a : args) line += a + " ";
  std::fprintf(stderr, "phone network: failed: %s\n", line.c_str());
  return false;
}

// A child in a fresh network namespace that lives as long as this process.
pid_t StartHolder() {
  int ready[2];
  if (pipe(ready) != 0) return 0;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The kernel kills the holder when the thread that forked it ends. The parent check after it
    // covers a parent that died before this request took effect.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
    const char ok = unshare(CLONE_NEWNET) == 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    for (;;) pause();
  }
  // With the parent's write end closed, read returns 0 instead of blocking if the child dies
  // before reporting.
  close(ready[1]);
  char ok = '0';
  const bool read1 = pid > 0 && read(ready[0], &ok, 1) == 1;
  close(ready[0]);
  return read1 && ok == '1' ? pid : 0;
}

}  // namespace

int RunProgram(const std::vector<std::string>& args) {
  const pid_t pid = Spawn(args, false);
  if (pid <= 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  // A program ended by a signal has no exit code and gives -1 too.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Listens(const char* address, int port) {
  in_addr addr{};
  inet_pton(AF_INET, address, &addr);
  char local[32];
  std::snprintf(local, sizeof local, "%08X:%04X", addr.s_addr, port);
  std::ifstream table("/proc/self/net/tcp");
  std::string line;
  std::getline(table, line);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, localAddress, remote, state;
    fields >> slot >> localAddress >> remote >> state;
    // State 0A is TCP_LISTEN; connections accepted on the same port show other states.
    if (localAddress == local && state == "0A") return true;
  }
  return false;
}

bool EnterPhoneNetwork() {
  if (unshare(CLONE_NEWNET) != 0) {
    std::perror("phone network: unshare");
    return false;
  }
  g_holder = StartHolder();
  if (g_holder <= 0) {
    std::fprintf(stderr, "phone network: no namespace for the phone\n");
    return false;
  }
  const std::string holder = std::to_string(g_holder);
  const std::string own = std::string(kTestAddress) + "/24";
  const std::string phone = std::string(kPhoneAddress) + "/24";
  const std::string ns = "--net=" + PhoneNamespace();
  // Order matters: both veth ends start in this namespace, and the phone's end gets its address
  // only after the move, since changing namespace drops addresses. The first failure stops the
  // chain.
  return Step({"ip", "link", "set", "lo", "up"}) &&
         Step({"ip", "link", "add", kOwnEnd, "type", "veth", "peer", "name", kPhoneEnd}) &&
         Step({"ip", "addr", "add", own, "dev", kOwnEnd}) && Step({"ip", "link", "set", kOwnEnd, "up"}) &&
         Step({"ip", "link", "set", kPhoneEnd, "netns", holder}) &&
         Step({"nsenter", ns, "ip", "addr", "add", phone, "dev", kPhoneEnd}) &&
         Step({"nsenter", ns, "ip", "link", "set", kPhoneEnd, "up"}) &&
         Step({"nsenter", ns, "ip", "link", "set", "lo", "up"});
}

PhonePusher::PhonePusher(const std::string& address, int port, const std::string& colour, bool fromPhoneSide,
                         Kind kind) {
  std::vector<std::string> args;
  // nsenter replaces itself with ffmpeg, so pid_ is the pusher's own and signals reach it
  // directly.
  if (fromPhoneSide) args = {"nsenter", "--net=" + PhoneNamespace()};
  const std::string target = address + ":" + std::to_string(port);
  std::vector<std::string> ffmpeg = {"ffmpeg",    "-hide_banner",
                                     "-loglevel", "quiet",
                                     "-nostdin",  "-re",
                                     "-f",        "lavfi",
                                     "-i",        "color=c=" + colour + ":size=320x240:rate=25",
                                     "-f",        "lavfi",
                                     "-i",        "sine=frequency=1000:sample_rate=44100"};
  if (kind == Kind::kStream) {
    ffmpeg.insert(ffmpeg.end(), {"-c:v", "flv1", "-q:v", "3", "-c:a", "aac", "-ac", "2", "-f", "flv",
                                 "rtmp://" + target + "/live/phone"});
  } else {
    // Bytes that are no RTMP handshake: an MPEG transport stream sent straight to the port.
    ffmpeg.insert(ffmpeg.end(), {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts", "tcp://" + target});
  }
  args.insert(args.end(), ffmpeg.begin(), ffmpeg.end());
  pid_ = Spawn(args, true);
}

PhonePusher::~PhonePusher() { End(); }

void PhonePusher::Pause() {
  // A stopped process keeps its socket open, so the connection stays up but falls silent.
  if (pid_ > 0) kill(pid_, SIGSTOP);
}

void PhonePusher::End() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  kill(pid_, SIGCONT);
  waitpid(pid_, nullptr, 0);
  // Once collected, the pid may be reused; clearing it makes a later End, such as the
  // destructor's, do nothing.
  pid_ = 0;
}

bool PhonePusher::Ended() {
  // WNOHANG yields 0 while the child runs or is paused. A pusher that never started also counts as
  // ended.
  if (pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = 0;
  return pid_ <= 0;
}
