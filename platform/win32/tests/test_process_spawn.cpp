// Starting children without a shell, the process snapshot, and ending a process only when it is the
// executable meant.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "win32/base.h"
#include "win32/messages.h"

namespace {

// Gives the full path of the first executable match in PATH, skipping empty entries, or an empty
// string when PATH is unset or nothing matches. Callers assert on the empty result before
// spawning.
std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

TEST(ProcessSpawnTest, ExitCodesOfEndedAndKilledChildren) {
  std::string sh = FindInPath("sh");
  ASSERT_FALSE(sh.empty());
  HANDLE child = Win32SpawnProcess(sh, {"sh", "-c", "exit 7"}, -1, -1);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(Win32ChildExitCode(child, &code));
  EXPECT_EQ(code, 7u);
  CloseHandle(child);

  DWORD pid = 0;
  // exec replaces the shell with sleep, so pid and the kill below reach sleep itself and not a
  // shell that would leave it running.
  child = Win32SpawnProcess(sh, {"sh", "-c", "exec sleep 60"}, -1, -1, &pid);
  ASSERT_NE(child, nullptr);
  EXPECT_TRUE(Win32ProcessAlive(pid));
  ASSERT_TRUE(Win32ChildExitCode(child, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(child, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(Win32KillChild(child));
  EXPECT_EQ(WaitForSingleObject(child, 10000), WAIT_OBJECT_0);
  ASSERT_TRUE(Win32ChildExitCode(child, &code));
  // A child ended by a signal reports 128 plus the signal number, as shells do: SIGKILL is 9,
  // which gives 137.
  EXPECT_EQ(code, 128u + 9u);
  EXPECT_TRUE(Win32KillChild(child));  // already ended
  CloseHandle(child);

  TempFolder dir;
  EXPECT_EQ(Win32SpawnProcess(dir / "missing", {}, -1, -1), nullptr);
  // Read straight after the failed spawn, before another call can replace the error.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(Win32KillChild(nullptr));
}

TEST(ProcessSpawnTest, SnapshotStartsWithAPlaceholderAndNamesExecutables) {
  TempFolder dir;
  std::string sleep = FindInPath("sleep");
  ASSERT_FALSE(sleep.empty());
  std::filesystem::copy_file(sleep, dir / "a-rather-long-program-name");
  DWORD pid = 0;
  // The first argument is "x", so the name expected below can come neither from the command line
  // nor, at 26 characters, from the kernel's shortened one.
  HANDLE child = Win32SpawnProcess(dir / "a-rather-long-program-name", {"x", "60"}, -1, -1, &pid);
  ASSERT_NE(child, nullptr);

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, nullptr);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  ASSERT_TRUE(Process32FirstW(snapshot, &entry));
  // The first entry is a placeholder with process id 0 and no name. The loop therefore starts with
  // Process32NextW and looks at real processes.
  EXPECT_EQ(entry.th32ProcessID, 0u);
  EXPECT_STREQ(entry.szExeFile, L"");
  bool foundChild = false, foundSelf = false;
  while (Process32NextW(snapshot, &entry)) {
    if (entry.th32ProcessID == pid) {
      foundChild = true;
      // The full file name, not the 15-character command name.
      EXPECT_STREQ(entry.szExeFile, L"a-rather-long-program-name");
      EXPECT_EQ(entry.th32ParentProcessID, GetCurrentProcessId());
    }
    if (entry.th32ProcessID == GetCurrentProcessId()) foundSelf = true;
  }
  // The loop ends on any FALSE; this error tells the normal end of the list from a failure.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(foundChild);
  EXPECT_TRUE(foundSelf);
  CloseHandle(snapshot);

  Win32KillChild(child);
  WaitForSingleObject(child, 10000);
  CloseHandle(child);
}

// Whether a snapshot taken now lists the process.
bool Listed(DWORD pid) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  bool found = false;
  // The loop has to stop at a match, since found is assigned anew for each entry and the next one
  // would reset it.
  for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry))
    found = entry.th32ProcessID == pid;
  CloseHandle(snapshot);
  return found;
}

TEST(ProcessSpawnTest, ASnapshotListsOnlyTheProcessesOfTheRunsNamespace) {
  TempFolder dir;
  std::string sleep = FindInPath("sleep");
  ASSERT_FALSE(sleep.empty());
  std::filesystem::copy_file(sleep, dir / "CastHelper");
  // The process id in the names keeps test runs going on at the same time out of each other's
  // namespaces.
  const std::string mine = "mine" + std::to_string(getpid()), other = "other" + std::to_string(getpid());
  struct Child {
    std::string space;  // empty: started without one
    bool emptyValue;    // started with the variable set to ""
    DWORD pid = 0;
    HANDLE handle = nullptr;
  };
  std::vector<Child> children = {{mine, false}, {other, false}, {"", false}, {"", true}};
  for (Child& c : children) {
    // Set before the spawn, because a child takes its environment at the start, and dropped at the
    // end of each turn so the next child gets its own setting.
    ScopedEnv env(kWin32NamespaceVariable, c.emptyValue ? "" : c.space.empty() ? nullptr : c.space.c_str());
    c.handle = Win32SpawnProcess(dir / "CastHelper", {"CastHelper", "60"}, -1, -1, &c.pid);
    ASSERT_NE(c.handle, nullptr);
  }
  // Run as "mine", the first child alone of the four may be listed. Run without a namespace, the
  // third and fourth are listed, so a variable set to "" counts the same as none.
  for (const std::string& own : {mine, std::string()}) {
    ScopedEnv env(kWin32NamespaceVariable, own.empty() ? nullptr : own.c_str());
    for (const Child& c : children)
      EXPECT_EQ(Listed(c.pid), c.space == own) << "'" << own << "' sees '" << c.space << "'";
    EXPECT_TRUE(Listed(GetCurrentProcessId()));  // whatever this process was started with
  }
  for (const Child& c : children) {
    Win32KillChild(c.handle);
    WaitForSingleObject(c.handle, 10000);
    CloseHandle(c.handle);
  }
}

TEST(ProcessSpawnTest, AChildMayStartInAFolderOfItsOwn) {
  TempFolder dir;
  const std::string pwd = FindInPath("pwd");
  ASSERT_FALSE(pwd.empty());
  // Runs pwd with its output on a pipe and returns what it printed, or a fixed text when the pipe
  // or the child could not be made.
  auto folderOf = [&](const char* folder) {
    int out[2];
    if (pipe(out) != 0) return std::string("no pipe");
    HANDLE child = Win32SpawnProcess(pwd, {"pwd", "-P"}, out[1], -1, nullptr, folder);
    // The parent's copy of the write end must go before reading: while it is open, read would
    // never see the end of the output. If no child started, no writer is left and the loop ends at
    // once.
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    if (!child) return std::string("not started");
    WaitForSingleObject(child, INFINITE);
    CloseHandle(child);
    return text;
  };
  // pwd -P prints the path with links resolved, so the expected one must be resolved as well.
  const std::string real = std::filesystem::canonical(dir.path()).string();
  EXPECT_EQ(folderOf(real.c_str()), real + "\n");
  EXPECT_EQ(folderOf(nullptr), std::filesystem::current_path().string() + "\n");
  EXPECT_EQ(folderOf((dir / "absent").c_str()), "not started");
}

TEST(ProcessSpawnTest, TerminateOnlyTheProcessOfThatImage) {
  TempFolder dir;
  std::string sleep = FindInPath("sleep");
  ASSERT_FALSE(sleep.empty());
  std::filesystem::copy_file(sleep, dir / "mine");
  // Both copies have the same content, so refusing "other" shows that the file itself is compared
  // and not its bytes.
  std::filesystem::copy_file(sleep, dir / "other");
  DWORD pid = 0;
  HANDLE child = Win32SpawnProcess(dir / "mine", {"mine", "60"}, -1, -1, &pid);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Win32ProcessImagePath(pid), dir / "mine");

  EXPECT_FALSE(Win32TerminateProcessOfImage(pid, dir / "other", 1000));
  EXPECT_FALSE(Win32TerminateProcessOfImage(pid, dir / "absent", 1000));
  // The calling process is refused even though the image given is its own.
  EXPECT_FALSE(Win32TerminateProcessOfImage(GetCurrentProcessId(), Win32ExecutablePath(), 0));
  // A wait of zero only polls: the child must still be running after the refused calls.
  EXPECT_EQ(WaitForSingleObject(child, 0), WAIT_TIMEOUT);

  // Through a link to the same file it is still the same image.
  std::filesystem::create_symlink(dir / "mine", dir / "link");
  EXPECT_TRUE(Win32TerminateProcessOfImage(pid, dir / "link", 5000));
  EXPECT_EQ(WaitForSingleObject(child, 60000), WAIT_OBJECT_0);
  CloseHandle(child);
  // The child has ended and been waited for, so its old id no longer matches the image it had.
  EXPECT_FALSE(Win32TerminateProcessOfImage(pid, dir / "mine", 0));  // gone
}

}  // namespace
