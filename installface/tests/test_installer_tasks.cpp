// The installer tasks run by a test installer: the older edition's removal and its folder, the
// checks, ending programs of the system, the module-in-use report, and the programs started for
// the firewall, the system modules and the certificate, each a recording program of the test's own.
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "InstallerTasks.h"
#include "InstallfaceTest.h"
#include "OutsideProgram.h"
#include "edition.h"

namespace installface_test {
namespace {

// The same 32 digits are planted below as a value name under this key, so the msiexec command line
// expected there is the one worked out in the unpacking test.
const std::string kUpgradeKey = "HKCR/Installer/UpgradeCodes/32BB43744E3184B43BC03F1A7B0070BA";
const std::wstring kProgramFolder = EDITION_WIDE(EDITION_PROGRAM_NAME);

// What the plug-in wrote to the debugger output while it lives.
class DebugOutput {
 public:
  // The sink keeps a bare pointer to this object, so the object must stay where it is while it
  // listens. Use one at a time: the destructor clears the sink and does not put an earlier one
  // back.
  DebugOutput() { Win32SetDebugSink(&DebugOutput::Take, this); }
  ~DebugOutput() { Win32SetDebugSink(nullptr, nullptr); }
  // Returns a copy made under the lock, so a test can keep one text and compare it with a later
  // one while output goes on being appended.
  std::string Text() {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  // Static, because the sink is a plain function and gets the object through its second argument.
  // The pieces are joined with nothing between them, so tests search the text for a phrase and do
  // not compare lines.
  static void Take(const char* text, void* self) {
    auto* out = static_cast<DebugOutput*>(self);
    std::lock_guard<std::mutex> lock(out->mutex_);
    out->text_ += text;
  }
  std::mutex mutex_;
  std::string text_;
};

class InstallerTasksTest : public InstallfaceTest {
 protected:
  // A fresh plug-in, as a new installer run has.
  void Restart() {
    // The fixture's own hooks are run by hand in the middle of a test. GoogleTest still calls
    // TearDown once at the end, which pairs with the SetUp made here.
    TearDown();
    SetUp();
  }
  // One path serves to find a program's recorded starts, to take the program away, and, with
  // ".args" added to the name, to drop its record.
  std::string Program(const std::string& name) { return system_ / name; }
};

TEST(InstallerTasksUnits, PackedProductCodesUnpackToTheirRegistryForm) {
  // The first three groups are reversed digit by digit: 32BB4374 gives 4734BB23, 4E31 gives 13E4,
  // 84B4 gives 4B48. The other sixteen digits are swapped within each pair: 3BC0 gives B30C, and
  // 3F1A7B0070BA gives F3A1B70007AB.
  EXPECT_EQ(installface::UninstallParametersOf(L"32BB43744E3184B43BC03F1A7B0070BA"),
            L"/x {4734BB23-13E4-4B48-B30C-F3A1B70007AB}");
  // Digits that are all different show each move, and the mixed letters show that the case of a
  // digit is carried over as it stands.
  EXPECT_EQ(installface::UninstallParametersOf(L"0123456789abcdefFEDCBA9876543210"),
            L"/x {76543210-ba98-fedc-EFCD-AB8967452301}");
  // A code one digit short or long, a letter that is no hex digit, and text with quotes and blanks
  // all give empty parameters, so none of it can become part of a command line.
  for (const wchar_t* notACode : {L"", L"32BB43744E3184B43BC03F1A7B0070B", L"32BB43744E3184B43BC03F1A7B0070BA0",
                                  L"32BB43744E3184B43BC03F1A7B0070BX", L"\"; rm -rf / #0000000000000000000"})
    EXPECT_EQ(installface::UninstallParametersOf(notACode), L"") << notACode;
}

TEST(InstallerTasksUnits, CommandTextsSplitByWindowsRules) {
  // Runs of blanks separate only once, and blanks at the ends make no empty argument. Quotes
  // inside a word are dropped and join its parts. Backslashes count only before a quote: \" is a
  // plain quote, while \\" is one backslash and the closing quote, so "c\\" gives c\. A pair of
  // quotes alone is an empty argument, and a doubled quote inside quotes is a plain one.
  // Characters that a shell would act on stay ordinary text.
  const struct {
    const wchar_t* line;
    std::vector<std::wstring> args;
  } cases[] = {
      {L"netsh advfirewall  firewall", {L"netsh", L"advfirewall", L"firewall"}},
      {L"  name=\"QUINTAR EXE\" dir=in ", {L"name=QUINTAR EXE", L"dir=in"}},
      {L"program=\"/opt/a b/x\"tail", {L"program=/opt/a b/xtail"}},
      {L"a\\\\b \\\"q\\\" \"c\\\\\" \"\"", {L"a\\\\b", L"\"q\"", L"c\\", L""}},
      {L"\"in \"\"quotes\"\" too\"", {L"in \"quotes\" too"}},
      {L"x; rm -rf / && echo $HOME `id`", {L"x;", L"rm", L"-rf", L"/", L"&&", L"echo", L"$HOME", L"`id`"}},
      {L"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(installface::SplitCommandLine(c.line), c.args) << c.line;
}

TEST_F(InstallerTasksTest, TheOlderEditionIsRemovedWithTheProductCodeOfItsUpgradeKey) {
  // Set before the first export runs, so that a start of msiexec finds the recording program in
  // the test's folder.
  ScopedEnv system("LIVECOMPANION_SYSTEM_DIR", SystemFolderWith({"msiexec"}).c_str());
  DebugOutput debug;
  // Without the key: one -1, and nothing to remove, so nothing is started.
  EXPECT_EQ(Run("CheckOldInstallationPackageOfKinmateRegKey"), std::vector<std::wstring>{L"-1"});
  EXPECT_EQ(RunInt("UnOldInstallationPackage"), -1);

  // Value names that are no product code are read but name nothing; the first code found counts.
  ASSERT_TRUE(Win32RegSetString(kUpgradeKey, "0-not-a-code", ""));
  ASSERT_TRUE(Win32RegSetString(kUpgradeKey, "32BB43744E3184B43BC03F1A7B0070BA", ""));
  ASSERT_TRUE(Win32RegSetString(kUpgradeKey, "4444444444444444444444444444444A", ""));
  // Far longer than a product code. Four value names give four results, one of them -1. At most
  // two of the names are codes, so a 0 says only that a name was read, not that it names a
  // product.
  ASSERT_TRUE(Win32RegSetString(kUpgradeKey, std::string(256, 'F'), ""));
  EXPECT_EQ(Run("CheckOldInstallationPackageOfKinmateRegKey"), (std::vector<std::wstring>{L"-1", L"0", L"0", L"0"}));
  EXPECT_EQ(RunInt("UnOldInstallationPackage"), 0);
  // The record is written by the started program itself and may come after the export has
  // returned, so the test waits for it and does not read at once.
  std::vector<Start> starts = WaitForStarts(Program("msiexec"), 1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args, (std::vector<std::string>{"msiexec", "/x", "{4734BB23-13E4-4B48-B30C-F3A1B70007AB}"}));
  EXPECT_NE(debug.Text().find("\"runas\" asked for msiexec"), std::string::npos) << debug.Text();

  // A key without values pushes nothing; without the program the start fails.
  Restart();
  // The registry file is written by hand because Win32RegSetString would add a value, and this
  // case needs a key that has none. The folder comes first, as ofstream creates no folders.
  ASSERT_TRUE(Win32CreateDirectories(std::filesystem::path(Win32RegistryPath()).parent_path()));
  std::ofstream(Win32RegistryPath()) << "{\"" << kUpgradeKey << "\": {}}\n";
  EXPECT_TRUE(Run("CheckOldInstallationPackageOfKinmateRegKey").empty());
  ASSERT_TRUE(Win32RegSetString(kUpgradeKey, "32BB43744E3184B43BC03F1A7B0070BA", ""));
  EXPECT_EQ(Run("CheckOldInstallationPackageOfKinmateRegKey"), std::vector<std::wstring>{L"0"});
  std::filesystem::remove(Program("msiexec"));
  // The check just above answered 0 for a real code, so this -1 comes from the failed start and
  // not from a lack of something to remove. A script sees the same -1 for both.
  EXPECT_EQ(RunInt("UnOldInstallationPackage"), -1);
}

TEST_F(InstallerTasksTest, OnlyTheOlderEditionsOwnFolderIsDeleted) {
  TempFolder root;
  const std::string old = root / WideToUtf8(kProgramFolder);
  const std::string outside = root / "outside";
  // Makes a file at the top, a file two folders down and a link that leads out of the tree. It
  // runs again before the last case, since the middle case deletes most of it. A failed ASSERT in
  // here leaves only the lambda, not the test.
  auto build = [&] {
    ASSERT_TRUE(Win32CreateDirectories(old + "/bin/plugins"));
    ASSERT_TRUE(Win32CreateDirectories(outside));
    std::ofstream(old + "/Installface.so") << "x";
    std::ofstream(old + "/bin/plugins/Lenspipe.so") << "x";
    std::ofstream(outside + "/keep.txt") << "keep";
    std::error_code error;
    // With the error_code argument a failure is reported by the assertion below and does not throw
    // out of the test.
    std::filesystem::create_directory_symlink(outside, old + "/bin/link", error);
    ASSERT_FALSE(error);
  };
  build();
  // Refused: nothing of the tree goes.
  for (const std::wstring& folder :
       {std::wstring(), Utf8ToWide(root.path()), std::wstring(L"/"), L"relative/" + kProgramFolder,
        Utf8ToWide(old) + L"/../" + kProgramFolder, Utf8ToWide(outside), Utf8ToWide(old + "/bin")}) {
    // The seven folders are wrong in different ways: empty, the parent, the root, a relative path,
    // a path through ".." although it ends at the right place, a folder of another name, and a
    // folder inside the right one. The first export hands the folder over, and DeleteKinmateFiles
    // then works without an argument.
    Run("GetOldInstallationPackagePath", {folder});
    Run("DeleteKinmateFiles");
    EXPECT_TRUE(std::filesystem::exists(old + "/bin/plugins/Lenspipe.so")) << WideToUtf8(folder);
  }
  // A path longer than 259 characters inside stays, and so does the folder holding it.
  const std::string deep = old + "/" + std::string(150, 'd') + "/" + std::string(150, 'e');
  ASSERT_TRUE(Win32CreateDirectories(deep));
  Run("GetOldInstallationPackagePath", {Utf8ToWide(old)});
  Run("DeleteKinmateFiles");
  EXPECT_TRUE(std::filesystem::exists(deep));
  // One entry that cannot be deleted does not stop the work: everything beside it still goes.
  EXPECT_FALSE(std::filesystem::exists(old + "/bin"));
  EXPECT_FALSE(std::filesystem::exists(old + "/Installface.so"));

  // The deep folder left by the case above would keep the program folder in place, and the last
  // check wants it gone altogether.
  std::filesystem::remove_all(old);
  build();
  // A slash at the end is accepted and names the same folder.
  Run("GetOldInstallationPackagePath", {Utf8ToWide(old) + L"/"});
  Run("DeleteKinmateFiles");
  EXPECT_FALSE(std::filesystem::exists(old));
  EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep") << "a link is removed, never followed";
}

// Deletion never follows a link: the install folder given as a link, and links to a folder, to a
// file and to nothing inside the folder, go as links, and what they point at stays.
TEST_F(InstallerTasksTest, LinksAreRemovedAsLinksAndWhatTheyPointAtStays) {
  TempFolder root;
  const std::string outside = root / "outside";
  const std::string folder = root / WideToUtf8(kProgramFolder);
  // Runs again for each case, so that a file lost in one round is back for the next and each
  // failure shows where it belongs.
  auto fill = [&] {
    ASSERT_TRUE(Win32CreateDirectories(outside + "/bin"));
    std::ofstream(outside + "/keep.txt") << "keep";
    std::ofstream(outside + "/bin/Lenspipe.so") << "keep";
  };
  // Compares the contents and not just the presence, at the top and one folder down, so a file
  // that was emptied counts as lost too.
  auto outsideKept = [&] {
    return ReadFile(outside + "/keep.txt") == "keep" && ReadFile(outside + "/bin/Lenspipe.so") == "keep";
  };
  // The slash matters: the system resolves "folder/" through the link to its target, so a deletion
  // that used the path as given would reach the outside folder.
  for (const std::wstring& suffix : {std::wstring(), std::wstring(L"/")}) {
    SCOPED_TRACE("the install folder is a link, given as \"" + WideToUtf8(Utf8ToWide(folder) + suffix) + "\"");
    fill();
    std::filesystem::create_directory_symlink(outside, folder);
    Run("GetOldInstallationPackagePath", {Utf8ToWide(folder) + suffix});
    Run("DeleteKinmateFiles");
    // symlink_status looks at the link itself, where a plain status call would report on the
    // folder behind it.
    EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(folder)));
    EXPECT_TRUE(outsideKept());
    // Returns false without complaint when the link has gone already. A link left by a failed
    // round would make the next create_directory_symlink throw.
    std::filesystem::remove(folder);
  }

  fill();
  ASSERT_TRUE(Win32CreateDirectories(folder + "/bin"));
  std::ofstream(folder + "/bin/own.so") << "x";
  std::filesystem::create_directory_symlink(outside, folder + "/folderLink");
  std::filesystem::create_directory_symlink(outside + "/bin", folder + "/bin/folderLink");
  std::filesystem::create_symlink(outside + "/keep.txt", folder + "/fileLink");
  // A plain exists() says false for a link to nothing. A deletion that asked that way would skip
  // the link and then fail on a bin folder that is not empty.
  std::filesystem::create_symlink(root / "nothing", folder + "/bin/danglingLink");
  Run("GetOldInstallationPackagePath", {Utf8ToWide(folder)});
  Run("DeleteKinmateFiles");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder)));
  EXPECT_TRUE(outsideKept());
}

TEST_F(InstallerTasksTest, ChecksOfPathsFilesAndProcesses) {
  // The program's name counts wherever it stands in the path: as a folder with more behind it, or
  // as the end of a longer name such as "live" and the program's name together.
  const struct {
    std::wstring path;
    int pushed;
  } paths[] = {{L"/opt/" + kProgramFolder + L"/bin", 0},
               {L"/opt/live" + kProgramFolder, 0},
               {L"/opt/quintarcam", -1},
               {L"", -1}};
  for (const auto& p : paths) {
    // The path is handed over by one export and judged by the other, so the two are called as a
    // pair for every row.
    Run("GetCurrentInstallationPackagePath", {p.path});
    EXPECT_EQ(RunInt("CheckCurrentInstallPath"), p.pushed) << WideToUtf8(p.path);
  }

  EXPECT_EQ(RunInt("CheckEffectFileExist"), -1);
  // An ofstream makes the file but not its folder, so the user data folder has to be there first.
  ASSERT_TRUE(Win32CreateDirectories(Win32UserDataDir()));
  std::ofstream(Win32UserDataDir() + "/Effects.xml") << "<Effects/>";
  EXPECT_EQ(RunInt("CheckEffectFileExist"), 0);

  TempFolder programs;
  EXPECT_EQ(RunInt("Check360ProcessExist"), -1);
  RunningProgram other(programs.path(), "360Tray");
  ASSERT_TRUE(other.ready());
  EXPECT_EQ(RunInt("Check360ProcessExist"), -1) << "the name is compared with its letter case";
  // The program with the other letter case is still running, so this also shows that a near miss
  // does not hide the right one.
  RunningProgram tray(programs.path(), "360tray");
  ASSERT_TRUE(tray.ready());
  EXPECT_EQ(RunInt("Check360ProcessExist"), 0);

  Run("UpdateEnvironment");
  // Lets the installer window handle what is waiting for it before the received messages are
  // counted.
  NsisTestHost::Pump();
  const auto changes = Host().ReceivedBy(Host().InstallerWindow(), WM_WININICHANGE);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].wParam, 0u);
  // The pointer is read after the export has returned, so the text it names must outlive the call.
  // It is narrow text, not wide.
  EXPECT_STREQ(reinterpret_cast<const char*>(changes[0].lParam), "Environment");
}

TEST_F(InstallerTasksTest, FirewallRulesAreRegisteredWithTheirCommandLines) {
  ScopedEnv system("LIVECOMPANION_SYSTEM_DIR", SystemFolderWith({"netsh"}).c_str());
  // The blank in the folder shows that a program path with a blank still arrives as one argument.
  const std::string folder = "/opt/Live Apps/" + WideToUtf8(kProgramFolder);
  const std::string assistRule = EDITION_WORD_UPPER "_LIVE_ASSIST_HTTP", appRule = EDITION_WORD_UPPER "_EXE";
  const std::string assist = folder + "/CastHelper", app = folder + "/" + EDITION_PROGRAM_NAME;
  // The delete comes before the add because netsh puts a second rule beside one of the same name
  // and does not replace it, so repeated installations would pile rules up.
  auto current = [&](const std::string& rule, const std::string& program) {
    return std::vector<std::vector<std::string>>{
        {"netsh", "advfirewall", "firewall", "delete", "rule", "name=" + rule, "dir=in", "program=" + program},
        {"netsh", "advfirewall", "firewall", "add", "rule", "name=" + rule, "dir=in", "program=" + program,
         "action=allow", "edge=yes"}};
  };
  // Windows before version 6 has no advfirewall commands, so the older form is used there, with a
  // single line for each program.
  auto legacy = [&](const std::string& rule, const std::string& program) {
    return std::vector<std::vector<std::string>>{
        {"netsh", "firewall", "add", "allowedprogram", program, rule, "ENABLE"}};
  };
  // 6.0 is the lowest version in the table that takes the newer commands, and 5.1 takes the older
  // ones. A version that is no number is treated like an old one.
  const struct {
    const char* version;  // null: not set, which reads as 10.0
    bool current;
  } versions[] = {{nullptr, true}, {"10.0", true}, {"6.0", true}, {"6.1", true}, {"5.1", false}, {"unknown", false}};
  Run("GetOldInstallationPackagePath", {Utf8ToWide(folder)});
  for (const auto& v : versions) {
    // The record grows with every run, so it is dropped before each version to leave only that
    // version's lines.
    std::filesystem::remove(Program("netsh.args"));
    ScopedEnv version("LIVECOMPANION_WINDOWS_VERSION", v.version);
    Run("RegisterFireWall");
    Run("RegisterProcessFireWall");
    std::vector<std::vector<std::string>> expected =
        v.current ? current(assistRule, assist) : legacy(assistRule, assist);
    // The program's lines follow the helper's, in the order of the two calls above, because the
    // comparison below depends on order.
    for (auto& line : v.current ? current(appRule, app) : legacy(appRule, app)) expected.push_back(line);
    // Each run was waited for, so every line is there already.
    std::vector<std::vector<std::string>> seen;
    for (const Start& start : StartsOf(Program("netsh"))) seen.push_back(start.args);
    EXPECT_EQ(seen, expected) << (v.version ? v.version : "unset");
  }
}

TEST_F(InstallerTasksTest, SystemModulesAndTheCertificateAreStartedWithTheirCommandLines) {
  const std::string system = SystemFolderWith({"regsvr32", "cmd"});
  TempFolder root;
  const std::string folder = root / WideToUtf8(kProgramFolder);
  ASSERT_TRUE(Win32CreateDirectories(folder));
  DebugOutput debug;
  {
    // Without a system folder there is nothing to register with and no program to start.
    ScopedEnv none("LIVECOMPANION_SYSTEM_DIR", nullptr);
    Run("RegisterFilter");
    // The folder handed over here outlives this block: the later RegisterCertificate uses it
    // without being told again.
    Run("GetOldInstallationPackagePath", {Utf8ToWide(folder)});
    Run("RegisterCertificate");
  }
  ScopedEnv configured("LIVECOMPANION_SYSTEM_DIR", system.c_str());
  Run("RegisterFilter");
  std::vector<Start> starts = WaitForStarts(Program("regsvr32"), 1);
  ASSERT_EQ(starts.size(), 1u);
  // Both modules go to one silent run of regsvr32, each with its full path in the system folder.
  EXPECT_EQ(starts[0].args, (std::vector<std::string>{"regsvr32", "/s", system + "/quartz.so", system + "/qedit.so"}));

  // The package's batch file by its full path, run in the install folder.
  Run("RegisterCertificate");
  starts = WaitForStarts(Program("cmd"), 1);
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0].args, (std::vector<std::string>{"cmd", "/c", folder + "/import_cert.bat"}));
  EXPECT_EQ(starts[0].folder, folder);
  EXPECT_NE(debug.Text().find("\"runas\" asked for cmd"), std::string::npos);
  EXPECT_NE(debug.Text().find("\"runas\" asked for regsvr32"), std::string::npos);
  // Before Windows 6 the shell's plain "open" serves.
  ScopedEnv older("LIVECOMPANION_WINDOWS_VERSION", "5.1");
  // Kept to compare after the next start: a second record shows that the program ran, and an
  // unchanged text shows that "runas" was not asked for.
  const std::string before = debug.Text();
  Run("RegisterFilter");
  EXPECT_EQ(WaitForStarts(Program("regsvr32"), 2).size(), 2u);
  EXPECT_EQ(debug.Text(), before);

  // A folder whose batch path would not fit the 259-character parameters starts nothing.
  Run("GetOldInstallationPackagePath", {L"/" + std::wstring(260, L'p')});
  Run("RegisterCertificate");
  Run("StartGuardAssistantProcess");
  EXPECT_EQ(StartsOf(Program("cmd")).size(), 1u);
}

TEST_F(InstallerTasksTest, RunningProgramsOfTheSystemAreEndedByName) {
  TempFolder programs;
  // Pairs each export with the one program name it looks for. Each row is tried first with nothing
  // running and then with that program running.
  const struct {
    const char* exportName;
    std::string program;
  } cases[] = {{"KillAnchorAssistantProcess", EDITION_WORD "rozo"},
               {"KillGuardAssistantProcess", EDITION_GUARD_NAME},
               {"KillADBProcess", "adb"},
               {"KillAssistantProcess", "CastHelper"}};
  for (const auto& c : cases) {
    EXPECT_TRUE(Run(c.exportName).empty()) << c.exportName << ": nothing runs, nothing is pushed";
    RunningProgram running(programs.path(), c.program);
    // The program must be up under its own name before the export looks for it, or the kill could
    // find nothing.
    ASSERT_TRUE(running.ready());
    EXPECT_EQ(RunInt(c.exportName), 0) << c.exportName;
    // Tells a program that was killed from one that ended by itself.
    EXPECT_TRUE(running.EndedByKill()) << c.exportName;
  }
  EXPECT_TRUE(Host().MessageBoxes().empty());

  // Only the first of two of one name; and never one of another run, whatever its name.
  RunningProgram first(programs.path(), "adb");
  RunningProgram second(programs.path(), "adb");
  std::unique_ptr<RunningProgram> elsewhere;
  {
    std::string own;
    ASSERT_TRUE(Win32RunNamespace(&own));
    ScopedEnv otherRun(kWin32NamespaceVariable, (own + "-other").c_str());
    // The variable is set only while this program starts, so the program belongs to another run
    // while the plug-in stays in the test's own. It is held by a pointer because it must live on
    // after the block has put the variable back.
    elsewhere = std::make_unique<RunningProgram>(programs.path(), "CastHelper");
  }
  ASSERT_TRUE(first.ready() && second.ready() && elsewhere->ready());
  EXPECT_EQ(RunInt("KillADBProcess"), 0);
  // Which of the two goes first is not promised, so only the number still running is checked.
  EXPECT_EQ(first.Running() + second.Running(), 1);
  EXPECT_EQ(RunInt("KillADBProcess"), 0);
  EXPECT_TRUE(first.EndedByKill() && second.EndedByKill());
  // A CastHelper is running, but in the other run, so the export behaves as if there were none and
  // pushes nothing.
  EXPECT_TRUE(Run("KillAssistantProcess").empty());
  EXPECT_TRUE(elsewhere->Running());
}

TEST_F(InstallerTasksTest, AProcessHoldingAProductModuleIsReportedAndCanBeEnded) {
  TempFolder root;
  // As the processes' maps name it, links resolved.
  const std::string real = std::filesystem::canonical(root.path()).string();
  const std::string install = real + "/" + WideToUtf8(kProgramFolder), elsewhere = real + "/elsewhere";
  ASSERT_TRUE(Win32CreateDirectories(install) && Win32CreateDirectories(elsewhere));
  const std::string module = BinFolder() + "/installface_test_module.so";
  // Copies and not links: a process's maps show the resolved path, so links would all read as the
  // same module. The two spellings of Lenspipe.so need a file system that tells letter case apart,
  // as copy_file throws when its target exists.
  for (const std::string& copy :
       {install + "/Lenspipe.so", install + "/lenspipe.so", elsewhere + "/Lenspipe.so", install + "/Other.so"})
    std::filesystem::copy_file(module, copy);
  Run("GetOldInstallationPackagePath", {Utf8ToWide(install)});
  // The module's file is in the folder, but no process has loaded it, and only loading counts.
  EXPECT_EQ(RunInt("DetectionOfDLLOccupiedByProcess"), -1);

  // Not counted: the module of another folder, the name in another letter case, another module.
  TempFolder programs;
  RunningProgram fromElsewhere(programs.path(), "camviewer", elsewhere + "/Lenspipe.so");
  RunningProgram lowerCase(programs.path(), "camrecorder", install + "/lenspipe.so");
  RunningProgram other(programs.path(), "camplayer", install + "/Other.so");
  ASSERT_TRUE(fromElsewhere.ready() && lowerCase.ready() && other.ready());
  EXPECT_EQ(RunInt("DetectionOfDLLOccupiedByProcess"), -1);
  EXPECT_TRUE(Run("KillOtherProcess").empty()) << "nothing found yet";

  RunningProgram holder(programs.path(), "streamstudio", install + "/Lenspipe.so");
  ASSERT_TRUE(holder.ready());
  EXPECT_EQ(RunInt("DetectionOfDLLOccupiedByProcess"), 0);
  const std::vector<Win32MessageBoxCall> boxes = Host().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"Lenspipe.so 已在 streamstudio 中打开，请关闭 streamstudio 并重试。");
  EXPECT_EQ(boxes[0].caption, L"");
  // The box has just an OK button and asks nothing. Ending the program is a separate step that the
  // script takes with KillOtherProcess.
  EXPECT_EQ(boxes[0].type, MB_OK);
  EXPECT_TRUE(holder.Running()) << "reported, not ended";

  // Takes no name: it ends the process that the detection before it found, and the three near
  // misses go on running.
  EXPECT_EQ(RunInt("KillOtherProcess"), 0);
  EXPECT_TRUE(holder.EndedByKill());
  EXPECT_TRUE(fromElsewhere.Running() && lowerCase.Running() && other.Running());
  EXPECT_EQ(Host().MessageBoxes().size(), 1u) << "ended without a complaint";
}

}  // namespace
}  // namespace installface_test
