// The console runner against real child processes: stand-in scripts in a temporary folder.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "AdbStub.h"
#include "core/CConsoleRunner.h"

namespace {

std::wstring Wide(const std::string& s) { return Utf8ToWide(s); }

// Text that does not begin with a number gives 0. Callers must rule that out before kill(),
// because kill(0, ...) signals the whole process group, the test itself included.
DWORD ReadPid(const AdbFolder& dir, const std::string& name) {
  return static_cast<DWORD>(std::strtoul(dir.Read(name).c_str(), nullptr, 10));
}

TEST(CConsoleRunnerTest, CollectsBothStreamsAndTheExitCode) {
  AdbFolder dir;
  dir.WriteScript("echo out-line; echo err-line >&2; printf 'no-newline'; exit 3\n");
  CConsoleRunner runner;
  // The first argument is the file to start; the first word of the command line only fills the
  // program name, so args.txt begins with "devices".
  ASSERT_TRUE(runner.Run(Wide(dir / "adb"), L"adb devices -l"));
  EXPECT_EQ(runner.GetOutputText(), "out-line\nno-newline");
  EXPECT_EQ(runner.GetErrorText(), "err-line\n");
  EXPECT_EQ(runner.GetExitCode(), 3u);
  EXPECT_EQ(dir.Read("args.txt"), "devices\n-l\n");

  // The next run starts from empty texts.
  dir.WriteScript("exit 0\n");
  ASSERT_TRUE(runner.Run(Wide(dir / "adb"), L"adb kill-server"));
  EXPECT_EQ(runner.GetOutputText(), "");
  EXPECT_EQ(runner.GetErrorText(), "");
  EXPECT_EQ(runner.GetExitCode(), 0u);
}

TEST(CConsoleRunnerTest, OutputLargerThanAPipeIsReadWhileTheChildRuns) {
  AdbFolder dir;
  // 1 MiB on each stream: a runner that waits before reading would stall until its time-out.
  dir.WriteScript(
      "head -c 1048576 /dev/zero | tr '\\0' o\n"
      "head -c 1048576 /dev/zero | tr '\\0' e >&2\n");
  CConsoleRunner runner(20000);
  ASSERT_TRUE(runner.Run(Wide(dir / "adb"), L"adb devices"));
  EXPECT_EQ(runner.GetExitCode(), 0u);
  EXPECT_EQ(runner.GetOutputText(), std::string(1048576, 'o'));
  EXPECT_EQ(runner.GetErrorText(), std::string(1048576, 'e'));
}

TEST(CConsoleRunnerTest, ChildLeavingAProcessOnThePipeDoesNotHangTheRun) {
  AdbFolder dir;
  // Like "adb devices" starting its server: something outlives the command with the pipes open.
  dir.WriteScript(
      "echo 'List of devices attached'\n"
      "sleep 60 &\n"
      "echo $! > \"$here/grandchild.pid\"\n"
      "echo 'R58M device product:PD1 model:V1'\n"
      "exit 0\n");
  // The background sleep inherits both pipes, so they reach no end of file for 60 seconds. The run
  // has to finish on the child's exit, yet still collect what was written before it.
  CConsoleRunner runner(20000);
  ASSERT_TRUE(runner.Run(Wide(dir / "adb"), L"adb devices -l"));
  // Ended on its own, not at the time-out, with everything it wrote.
  EXPECT_EQ(runner.GetExitCode(), 0u);
  EXPECT_EQ(runner.GetOutputText(), "List of devices attached\nR58M device product:PD1 model:V1\n");
  DWORD grandchild = ReadPid(dir, "grandchild.pid");
  ASSERT_NE(grandchild, 0u);
  EXPECT_TRUE(Win32ProcessAlive(grandchild));  // the runner left it alone
  // Ends the sleep that the runner rightly spared, which would otherwise outlast the test.
  kill(static_cast<pid_t>(grandchild), SIGKILL);
}

TEST(CConsoleRunnerTest, TimeOutEndsOnlyTheStartedChild) {
  AdbFolder dir;
  dir.WriteScript(
      "sleep 60 &\n"
      "echo $! > \"$here/grandchild.pid\"\n"
      "echo $$ > \"$here/child.pid\"\n"
      "echo partial\n"
      "exec sleep 60\n");
  // Long enough for the script to write its pid files and "partial", far shorter than the
  // 60-second sleeps. The script's "exec" keeps the shell's pid for the last sleep, so child.pid
  // names the very process the runner started.
  CConsoleRunner runner(1500);
  ASSERT_TRUE(runner.Run(Wide(dir / "adb"), L"adb reverse tcp:1 tcp:1"));
  // A time-out still returns true from Run; only STILL_ACTIVE in place of an exit code tells it
  // from a normal end, and output read up to then is kept.
  EXPECT_EQ(runner.GetExitCode(), STILL_ACTIVE);
  EXPECT_EQ(runner.GetOutputText(), "partial\n");
  DWORD child = ReadPid(dir, "child.pid");
  DWORD grandchild = ReadPid(dir, "grandchild.pid");
  ASSERT_NE(child, 0u);
  ASSERT_NE(grandchild, 0u);
  EXPECT_FALSE(Win32ProcessAlive(child));
  EXPECT_TRUE(Win32ProcessAlive(grandchild));
  kill(static_cast<pid_t>(grandchild), SIGKILL);
}

TEST(CConsoleRunnerTest, CommandLineNeverReachesAShell) {
  AdbFolder dir;
  dir.WriteScript("exit 0\n");
  CConsoleRunner runner;
  ASSERT_TRUE(
      runner.Run(Wide(dir / "adb"), L"adb devices;touch${IFS}pwned1 $(touch pwned2) `touch pwned3` | touch pwned4"));
  // The line is split at blanks only: "$(touch pwned2)" arrives as the two arguments "$(touch" and
  // "pwned2)", with its special characters as plain text.
  EXPECT_EQ(dir.Read("args.txt"), "devices;touch${IFS}pwned1\n$(touch\npwned2)\n`touch\npwned3`\n|\ntouch\npwned4\n");
  for (const char* name : {"pwned1", "pwned2", "pwned3", "pwned4"}) {
    EXPECT_FALSE(std::filesystem::exists(dir / name)) << name;
  }
}

TEST(CConsoleRunnerTest, ProgramThatCannotStartGivesFalse) {
  AdbFolder dir;
  CConsoleRunner runner;
  EXPECT_FALSE(runner.Run(Wide(dir / "adb"), L"adb devices"));
  EXPECT_EQ(runner.GetOutputText(), "");
  // A child's exit status lies between 0 and 255 here, so this value cannot be mistaken for the
  // result of a program that ran.
  EXPECT_EQ(runner.GetExitCode(), 0xFFFFFFFFu);
}

}  // namespace
