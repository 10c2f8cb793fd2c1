/*
 * Checks how module addresses are turned into file names, and how registry values are kept in a
 * JSON file. The registry tests go through a fixture that points the configuration folder at a
 * temporary one, then set, read, list and delete values by key path and name. Two of them fork:
 * the children inherit that environment, work on the same file and report through their exit
 * codes, since a failed expectation in a child would not reach the parent. Others write the file's
 * text directly to fix which layouts are accepted and which must be refused untouched.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"
#include "win32/base.h"
#include "win32/file_limits.h"

namespace {

// Needed for its address alone, which lies in the test executable, while OutputDebugStringA is
// expected in libwin32.so.
void LocalFunction() {}

TEST(Module, ExecutablePathCutAndTerminated) {
  char buf[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(n, std::strlen(buf));
  EXPECT_EQ(buf[0], '/');
  EXPECT_EQ(std::filesystem::path(buf), std::filesystem::canonical("/proc/self/exe"));
  EXPECT_EQ(std::string(buf), Win32ExecutablePath());
  EXPECT_EQ(Win32ExecutableDir() + "/" + std::filesystem::path(buf).filename().string(), buf);

  // The buffer is one byte longer than the size passed. With size 5, four characters and the
  // terminator fill small[0] to small[4], so an 'X' left in small[5] shows that nothing was
  // written past the size.
  char small[6];
  std::memset(small, 'X', sizeof(small));
  EXPECT_EQ(GetModuleFileNameA(nullptr, small, 5), 4u);
  EXPECT_EQ(std::string(small), std::string(buf, 4));
  EXPECT_EQ(small[5], 'X');

  wchar_t wide[MAX_PATH];
  // n counts bytes and this call counts wide characters, so the two agree for an ASCII path.
  EXPECT_EQ(GetModuleFileNameW(nullptr, wide, MAX_PATH), n);
  EXPECT_EQ(WideToUtf8(wide), buf);
  EXPECT_EQ(GetModuleFileNameW(nullptr, wide, 3), 2u);
  EXPECT_EQ(std::wstring(wide), Utf8ToWide(std::string(buf, 2)));
}

TEST(Module, AddressInsideAModuleNamesItsFile) {
  char lib[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(reinterpret_cast<HMODULE>(&OutputDebugStringA), lib, MAX_PATH), 0u);
  EXPECT_EQ(std::filesystem::path(lib).filename(), "libwin32.so");
  EXPECT_EQ(std::filesystem::path(lib).parent_path(), Win32ExecutableDir());
  char exe[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(reinterpret_cast<HMODULE>(&LocalFunction), exe, MAX_PATH), 0u);
  EXPECT_EQ(std::string(exe), Win32ExecutablePath());
  // An address on the stack belongs to no module. exe still holds the path from the call before,
  // so the empty string shows that a failed lookup clears the buffer.
  int onTheStack = 0;
  EXPECT_EQ(GetModuleFileNameA(&onTheStack, exe, MAX_PATH), 0u);
  EXPECT_STREQ(exe, "");
}

class Registry : public ::testing::Test {
 protected:
  TempFolder dir;
  // Declared after dir because it takes its path from it; members are destroyed in reverse, so the
  // variable is dealt with before the folder goes.
  ScopedEnv config{"XDG_CONFIG_HOME", dir.path().c_str()};
};

// ReadsFilesWrittenBefore spells this key out again in its file text, so the two must change
// together.
const char kRun[] = "HKCU/SOFTWARE/Microsoft/Windows/CurrentVersion/Run";

TEST_F(Registry, SetGetDelete) {
  std::string value;
  EXPECT_FALSE(Win32RegGetString(kRun, "App", &value));
  EXPECT_FALSE(Win32RegDeleteValue(kRun, "App"));
  EXPECT_TRUE(Win32RegSetString(kRun, "App", "/opt/app/bin/App"));
  EXPECT_TRUE(Win32RegSetString(kRun, "Other", "2"));
  // The same value name under another key: it must survive the delete of "App" under kRun further
  // down.
  EXPECT_TRUE(Win32RegSetString("HKLM/HARDWARE/x", "App", "elsewhere"));
  ASSERT_TRUE(Win32RegGetString(kRun, "App", &value));
  EXPECT_EQ(value, "/opt/app/bin/App");
  // Names match without case, as the registry's do; a set replaces.
  EXPECT_TRUE(Win32RegSetString("hkcu/software/microsoft/windows/currentversion/run", "APP", "new"));
  ASSERT_TRUE(Win32RegGetString(kRun, "app", &value));
  EXPECT_EQ(value, "new");
  // Had the set as "APP" added a second entry instead of replacing the first, the read after this
  // delete would still find one.
  EXPECT_TRUE(Win32RegDeleteValue(kRun, "App"));
  EXPECT_FALSE(Win32RegGetString(kRun, "App", &value));
  ASSERT_TRUE(Win32RegGetString(kRun, "Other", &value));
  EXPECT_EQ(value, "2");
  ASSERT_TRUE(Win32RegGetString("HKLM/HARDWARE/x", "App", &value));
  EXPECT_EQ(value, "elsewhere");
}

TEST_F(Registry, ValueNamesOfAKeyInNameOrder) {
  // The old content must be gone by the time a listing succeeds, as the exact comparison below
  // would show "stale" if names were appended.
  std::vector<std::string> names{"stale"};
  EXPECT_FALSE(Win32RegListValueNames("HKCR/Installer/UpgradeCodes/X", &names));
  // B2 is stored before A1, so the expected order cannot come from insertion. Its empty value
  // still counts as a value, and C3 under the sibling key must stay out of the list.
  ASSERT_TRUE(Win32RegSetString("HKCR/Installer/UpgradeCodes/X", "B2", ""));
  ASSERT_TRUE(Win32RegSetString("HKCR/Installer/UpgradeCodes/X", "A1", "v"));
  ASSERT_TRUE(Win32RegSetString("HKCR/Installer/UpgradeCodes/Other", "C3", ""));
  ASSERT_TRUE(Win32RegListValueNames("hkcr/installer/upgradecodes/x", &names));
  EXPECT_EQ(names, (std::vector<std::string>{"A1", "B2"}));
  // A key the file names without values exists and has none.
  std::ofstream(Win32RegistryPath()) << R"({"HKCR/Empty": {}})";
  ASSERT_TRUE(Win32RegListValueNames("HKCR/Empty", &names));
  EXPECT_TRUE(names.empty());
}

TEST_F(Registry, ValuesPersistAcrossProcesses) {
  // Covers what JSON has to escape (quotes, backslash, newline, tab, a control character) and
  // characters of three and four UTF-8 bytes. It is stored under the empty name, which is a valid
  // value name.
  const std::string text = "C:\"quoted\"\\back\nline\ttab \x01 中文 \U0001F600";
  ASSERT_TRUE(Win32RegSetString("HKCR/CLSID/{x}/InprocServer32", "", text));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A second process reads the file afresh and writes a value of its own.
    std::string seen;
    bool ok = Win32RegGetString("HKCR/CLSID/{x}/InprocServer32", "", &seen) && seen == text &&
              Win32RegSetString("HKCR/CLSID/{x}/InprocServer32", "child", "yes");
    // _exit skips destructors, so the child leaves the fixture's folder to the parent, which still
    // reads from it.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::string value;
  ASSERT_TRUE(Win32RegGetString("HKCR/CLSID/{x}/InprocServer32", "child", &value));
  EXPECT_EQ(value, "yes");
  // The child's write of "child" must have kept the value the parent stored before the fork.
  ASSERT_TRUE(Win32RegGetString("HKCR/CLSID/{x}/InprocServer32", "", &value));
  EXPECT_EQ(value, text);
  EXPECT_EQ(std::filesystem::status(Win32RegistryPath()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Three processes each store 25 values under one key, named "0-0" to "2-24". As they share one
// file, a writer that saved from an outdated read would drop values of the others, and the 75
// reads at the end would miss them.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 3;
  constexpr int kValues = 25;
  pid_t children[kWriters];
  for (int w = 0; w < kWriters; ++w) {
    children[w] = fork();
    ASSERT_GE(children[w], 0);
    if (children[w] == 0) {
      bool ok = true;
      for (int i = 0; i < kValues; ++i) {
        // The call stands before "&& ok" so that the remaining values are still written after one
        // failure.
        ok = Win32RegSetString("HKCU/T", std::to_string(w) + "-" + std::to_string(i), std::to_string(i)) && ok;
      }
      _exit(ok ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kValues; ++i) {
      std::string value;
      EXPECT_TRUE(Win32RegGetString("HKCU/T", std::to_string(w) + "-" + std::to_string(i), &value));
      EXPECT_EQ(value, std::to_string(i));
    }
  }
  // Only the file and its lock file remain: no temporary file is left behind.
  int entries = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(Win32RegistryPath()).parent_path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

TEST_F(Registry, FilesOfAnotherShapeAreNeitherReadNorOverwritten) {
  // An ofstream creates no folders, and no registry write has run yet that could have made this
  // one.
  ASSERT_TRUE(Win32CreateDirectories(std::filesystem::path(Win32RegistryPath()).parent_path()));
  // In order: cut off, nested too deep, a number as value, a string in place of a key's values, an
  // array at the top, a second object after the first, a trailing comma, and too large.
  const std::string files[] = {
      "{\"broken\": ",
      "{\"HKCU/A\": {\"b\": " + std::string(5000, '[') + std::string(5000, ']') + "}}",  // nested past the limit
      "{\"HKCU/A\": {\"b\": 1}}",
      "{\"HKCU/A\": \"b\"}",
      "[{\"HKCU/A\": {\"b\": \"c\"}}]",
      "{\"HKCU/A\": {\"b\": \"c\"}} {}",
      "{\"HKCU/A\": {\"b\": \"c\",}}",
      // Readable, but larger than a settings file may be.
      "{\"HKCU/A\": {\"b\": \"c\"}}" + std::string(file_limits::kSettingsFileBytes, ' '),
  };
  for (const std::string& text : files) {
    // Cut to 40 characters because two of the texts run to thousands.
    SCOPED_TRACE(text.substr(0, 40));
    { std::ofstream(Win32RegistryPath()) << text; }
    // Set and delete must fail too, even where "b" is plain to see in the text: writing back what
    // was understood would destroy the rest of the file.
    EXPECT_FALSE(Win32RegSetString("HKCU/A", "b", "c"));
    EXPECT_FALSE(Win32RegDeleteValue("HKCU/A", "b"));
    std::string value;
    EXPECT_FALSE(Win32RegGetString("HKCU/A", "b", &value));
    EXPECT_EQ(ReadFile(Win32RegistryPath()), text);
  }
}

// A file as the earlier writer laid it out, with the escapes any JSON writer may use: every value
// reads back, and a change keeps the others.
TEST_F(Registry, ReadsFilesWrittenBefore) {
  ASSERT_TRUE(Win32CreateDirectories(std::filesystem::path(Win32RegistryPath()).parent_path()));
  {
    std::ofstream(Win32RegistryPath(), std::ios::binary)
        << "{\n"
           "  \"HKCU/SOFTWARE/Microsoft/Windows/CurrentVersion/Run\": {\n"
           "    \"App\": \"/opt/app/bin/App --flag\",\n"
           "    \"Quoted\": \"say \\\"hi\\\" \\\\ C:\\/x\\u0001\\t\",\n"
           "    \"\": \"\xe4\xb8\xad \\u4e2d \\ud83d\\ude00\"\n"
           "  },\n"
           "  \"HKCR/CLSID/{x}/InprocServer32\": {}\n"
           "}\n";
  }
  struct Expected {
    const char* key;
    const char* name;
    std::string value;
  };
  const Expected values[] = {
      {kRun, "app", "/opt/app/bin/App --flag"},
      {kRun, "QUOTED", "say \"hi\" \\ C:/x\x01\t"},
      {kRun, "", "\xe4\xb8\xad \xe4\xb8\xad \xf0\x9f\x98\x80"},
  };
  for (const Expected& e : values) {
    std::string value;
    ASSERT_TRUE(Win32RegGetString(e.key, e.name, &value)) << e.name;
    EXPECT_EQ(value, e.value) << e.name;
  }
  // The file lists this key with no values, so this adds the first one to an existing key.
  ASSERT_TRUE(Win32RegSetString("HKCR/CLSID/{x}/InprocServer32", "ThreadingModel", "Both"));
  for (const Expected& e : values) {
    std::string value;
    ASSERT_TRUE(Win32RegGetString(e.key, e.name, &value)) << e.name;
    EXPECT_EQ(value, e.value) << e.name;
  }
  std::string value;
  ASSERT_TRUE(Win32RegGetString("hkcr/clsid/{X}/inprocserver32", "threadingmodel", &value));
  EXPECT_EQ(value, "Both");
}

}  // namespace
