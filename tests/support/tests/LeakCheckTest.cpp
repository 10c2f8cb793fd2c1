// The sanitizer run's leak check survives a thread whose run-time-loaded module has its
// thread-local block at the start of a memory page, just past the page's first 16 bytes. The checker's guess at the
// block's extent there reads a header that is not one, and its tracer crashes ("Tracer caught signal 11"); the run's
// options must keep it from guessing. A program holding the GL driver's thread-local blocks met this now and then.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProbeRun {
  int status = -1;
  std::string output;
};

ProbeRun RunProbe(int count) {
  ProbeRun run;
  int out[2];
  if (pipe(out) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string countText = std::to_string(count);
  std::vector<char*> argv{const_cast<char*>("./leak_check_tls_probe"),
                          const_cast<char*>("./libleak_check_tls_module.so"), countText.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, size_t(n));
  close(out[0]);
  if (spawned == 0) waitpid(pid, &run.status, 0);
  return run;
}

std::uintptr_t BlockAddress(const std::string& output) {
  const size_t at = output.find("block ");
  return at == std::string::npos ? 0 : std::uintptr_t(std::stoull(output.substr(at + 6), nullptr, 16));
}

}  // namespace

TEST(LeakCheck, SurvivesAThreadLocalBlockAtTheStartOfAPage) {
  // Each block before it moves the module's block one heap slot on; two pages' worth of slots
  // reach a page start whatever the loader took before.
  bool reached = false;
  for (int count = 0; count < 128 && !reached; ++count) {
    const ProbeRun run = RunProbe(count);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << "with " << count << ":\n" << run.output;
    ASSERT_NE(run.output.find("checked"), std::string::npos) << run.output;
    // The checker's guess applies where the block starts just past a page's first 16 bytes.
    reached = BlockAddress(run.output) % 4096 == 16;
  }
  EXPECT_TRUE(reached) << "no run put the module's block at a page start";
}
