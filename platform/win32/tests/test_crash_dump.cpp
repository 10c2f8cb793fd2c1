/*
 * Starts win32_crash_child as a separate process, lets it die by a signal, and checks its exit
 * code and the dump left behind. Parent and child each work out the data folder with
 * Win32UserDataDir, so both must see the same environment.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "temp_folder.h"
#include "win32/crash.h"
#include "win32/messages.h"

namespace {

TEST(CrashDump, AFaultInAChildWritesTheDumpItsProgramNamedInTheDataFolder) {
  struct Case {
    const char* dumpName;
    const char* how;
    int signal;
  };
  const std::string data = Win32UserDataDir();
  ASSERT_TRUE(Win32CreateDirectories(data));
  for (const Case& c : {Case{"QuintarCam.dmp", "fault", SIGSEGV}, Case{"Other.dmp", "abort", SIGABRT},
                        Case{"QuintarCam.dmp", "replace", SIGSEGV}}) {
    SCOPED_TRACE(c.how);
    const std::string dump = data + "/" + c.dumpName;
    const std::string marker = data + "/replaced-filter-ran";
    // An older dump is replaced whole.
    std::ofstream(dump) << std::string(1 << 20, 'o');
    // A marker left by an earlier run would fail the last check of this case.
    std::filesystem::remove(marker);

    HANDLE child = Win32SpawnProcess(Win32ExecutableDir() + "/win32_crash_child",
                                     {"win32_crash_child", c.dumpName, c.how}, -1, -1);
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(WaitForSingleObject(child, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(Win32ChildExitCode(child, &code));
    CloseHandle(child);
    // SIGSEGV is 11, so 139; SIGABRT is 6, so 134. The child's own returns, 2 for a failed setup
    // and 3 for a non-null previous filter, fail here too.
    EXPECT_EQ(code, 128u + c.signal) << "the child ends as the signal ends it";

    const std::string text = ReadFile(dump);
    EXPECT_EQ(text.rfind("crash dump\nsignal " + std::to_string(c.signal) + "\n", 0), 0u) << text.substr(0, 200);
    // The old file was a megabyte of the letter o, so a run of them means its tail survived.
    EXPECT_EQ(text.find("ooo"), std::string::npos);
    EXPECT_NE(text.find("\nstack\n"), std::string::npos);
    EXPECT_NE(text.find("/win32_crash_child\n"), std::string::npos) << "the modules list the program";
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a filter set after the lock must never run";
  }
}

TEST(CrashDump, AFolderThatCannotTakeTheDumpStillEndsTheProcessBySignal) {
  TempFolder folder;
  // The dump's folder is a file: the dump cannot be created, and the crash still ends the child.
  folder.Write("blocked", "");
  ScopedEnv data("XDG_DATA_HOME", (folder / "blocked").c_str());
  HANDLE child = Win32SpawnProcess(Win32ExecutableDir() + "/win32_crash_child",
                                   {"win32_crash_child", "QuintarCam.dmp", "fault"}, -1, -1);
  ASSERT_NE(child, nullptr);
  ASSERT_EQ(WaitForSingleObject(child, INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(Win32ChildExitCode(child, &code));
  CloseHandle(child);
  // This also shows that Win32InstallCrashDump succeeded with the blocked folder, since the child
  // returns 2 otherwise.
  EXPECT_EQ(code, 128u + SIGSEGV);
}

}  // namespace
