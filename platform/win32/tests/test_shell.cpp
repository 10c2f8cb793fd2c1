// The shell's open call: the desktop's opener, found in PATH and handed the target as its one
// argument, and the recorder tests put in its place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "win32/messages.h"
#include "win32/shell.h"

namespace {

intptr_t Code(HINSTANCE result) { return reinterpret_cast<intptr_t>(result); }

TEST(Shell, TheOpenerIsStartedDirectlyWithTheTargetAsItsOneArgument) {
  TempFolder folder;
  // A stub opener that writes the arguments it got, one a line, then marks that it is done (shell
  // built-ins only: PATH holds nothing else).
  const std::string opener = folder.Write("xdg-open",
                                          "#!/bin/sh\n"
                                          "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$0.args\"; done\n"
                                          ": > \"$0.done\"\n");
  chmod(opener.c_str(), 0755);
  ScopedEnv path("PATH", (folder.path() + "/missing:" + folder.path()).c_str());
  // Quotes and a semicolon stay text: nothing reads the target as a command.
  const std::wstring target = Utf8ToWide(folder / "Records/it's; a \"folder\"");
  EXPECT_GT(Code(ShellExecuteW(nullptr, L"explore", target.c_str(), nullptr, nullptr, SW_SHOWMAXIMIZED)), 32);
  const std::string done = opener + ".done";
  std::error_code error;
  const ULONGLONG deadline = GetTickCount64() + 60000;
  while (!std::filesystem::exists(done, error) && GetTickCount64() < deadline) Sleep(2);
  ASSERT_TRUE(std::filesystem::exists(done));
  EXPECT_EQ(ReadFile(opener + ".args"), WideToUtf8(target) + "\n");

  EXPECT_EQ(Code(ShellExecuteW(nullptr, L"print", target.c_str(), nullptr, nullptr, 1)), SE_ERR_NOASSOC);
  ScopedEnv nowhere("PATH", (folder.path() + "/missing").c_str());
  EXPECT_EQ(Code(ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, 1)), SE_ERR_FNF);
}

TEST(Shell, ARecorderSeesEachCallAndStartsNothing) {
  std::vector<Win32ShellCall> calls;
  Win32SetShellRecorder(
      [](const Win32ShellCall& call, void* context) -> intptr_t {
        static_cast<std::vector<Win32ShellCall>*>(context)->push_back(call);
        return 33;
      },
      &calls);
  ScopedEnv path("PATH", "");
  EXPECT_EQ(Code(ShellExecuteW(nullptr, L"explore", L"/data/Records/Videos", nullptr, nullptr, SW_SHOWMAXIMIZED)), 33);
  Win32SetShellRecorder(nullptr, nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, L"explore");
  EXPECT_EQ(calls[0].file, L"/data/Records/Videos");
  EXPECT_EQ(calls[0].parameters, L"");
  EXPECT_EQ(calls[0].show, SW_SHOWMAXIMIZED);
}

}  // namespace
