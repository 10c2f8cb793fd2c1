// What the plug-in's tests share: a test installer with a fresh copy of the plug-in, the test skin,
// script lines that return what the export pushed, the skin window's toolkit state, and the
// outside programs the tasks start (copies of a recording program in a system folder of the test's
// own) and the running programs they end.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CSkinEngine.h"
#include "duilib_testing/CUITestDriver.h"
#include "nsis_testing/NsisTestHost.h"
#include "temp_folder.h"
#include "win32/base.h"
#include "win32/messages.h"

namespace installface_test {

inline std::string BinFolder() { return Win32ExecutableDir(); }
inline std::wstring SkinFolder() { return Utf8ToWide(BinFolder() + "/installface_test_data/skin"); }

// One start of a recording program: its working folder and its arguments (argv[0] first).
struct Start {
  std::string folder;
  std::vector<std::string> args;
};

// The starts a recording program saw, in order.
inline std::vector<Start> StartsOf(const std::string& program) {
  std::vector<Start> starts;
  std::istringstream lines(ReadFile(program + ".args"));
  std::string line;
  while (std::getline(lines, line)) {
    Start start;
    std::istringstream fields(line);
    std::string field;
    std::getline(fields, start.folder, '\t');
    while (std::getline(fields, field, '\t')) start.args.push_back(field);
    starts.push_back(start);
  }
  return starts;
}

// Waits (bounded, generously) until the program has recorded `count` starts: programs started
// without waiting record on their own time.
inline std::vector<Start> WaitForStarts(const std::string& program, size_t count) {
  const ULONGLONG deadline = GetTickCount64() + 30000;
  std::vector<Start> starts = StartsOf(program);
  while (starts.size() < count && GetTickCount64() < deadline) {
    Sleep(5);
    starts = StartsOf(program);
  }
  return starts;
}

// A running program of the test's own under a given executable name: it waits until it is ended,
// holding a module when one is given. Ended (if still running) when the object goes.
class RunningProgram {
 public:
  RunningProgram(const std::string& folder, const std::string& name, const std::string& module = {}) {
    path_ = folder + "/" + name;
    // Two programs of one name share the file (a running program's file cannot be replaced).
    std::filesystem::copy_file(BinFolder() + "/installface_test_program", path_,
                               std::filesystem::copy_options::skip_existing);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    std::vector<std::string> args{name};
    if (module.empty())
      args.push_back("--wait");
    else
      args.insert(args.end(), {"--hold", module});
    child_ = Win32SpawnProcess(path_, args, out[1], -1, &pid_);
    close(out[1]);
    // It says "ready" once it runs (and holds its module).
    char said[6] = {};
    ready_ = child_ && read(out[0], said, 5) == 5 && std::string(said) == "ready";
    close(out[0]);
  }
  ~RunningProgram() {
    if (!child_) return;
    Win32KillChild(child_);
    WaitForSingleObject(child_, INFINITE);
    CloseHandle(child_);
  }
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  bool ready() const { return ready_; }
  DWORD pid() const { return pid_; }
  // Waits for the end (bounded) and tells whether SIGKILL ended it.
  bool EndedByKill() const {
    DWORD code = 0;
    return WaitForSingleObject(child_, 30000) == WAIT_OBJECT_0 && Win32ChildExitCode(child_, &code) && code == 128 + 9;
  }
  bool Running() const {
    DWORD code = 0;
    return Win32ChildExitCode(child_, &code) && code == STILL_ACTIVE;
  }

 private:
  std::string path_;
  HANDLE child_ = nullptr;
  DWORD pid_ = 0;
  bool ready_ = false;
};

class InstallfaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<NsisTestHost>(BinFolder() + "/Installface.so");
    ASSERT_EQ(host_->LoadError(), "");
  }
  void TearDown() override {
    driver_.reset();
    // The skin windows of the test go with it, so the next test starts with none.
    while (HWND skin = FindWindowExW(nullptr, nullptr, L"nsSETUPSkinEngine", nullptr)) DestroyWindow(skin);
    host_.reset();
  }

  NsisTestHost& Host() { return *host_; }
  // A script line; returns what it pushed, top first.
  std::vector<std::wstring> Run(const std::string& exportName, const std::vector<std::wstring>& args = {}) {
    EXPECT_TRUE(host_->Call(exportName, args)) << exportName;
    return host_->TakeStack();
  }
  // A script line that pushes one number.
  int RunInt(const std::string& exportName, const std::vector<std::wstring>& args = {}) {
    const std::vector<std::wstring> pushed = Run(exportName, args);
    EXPECT_EQ(pushed.size(), 1u) << exportName;
    return pushed.empty() ? -999 : std::stoi(pushed.front());
  }

  // The skin window made from the test skin; its handle as the script keeps it.
  HWND InitSkin(const std::wstring& layout = L"install.xml") {
    const int handle = RunInt("InitSETUPSkinEngine", {SkinFolder(), layout, L"wizardTab"});
    skinHandle_ = std::to_wstring(handle);
    return reinterpret_cast<HWND>(static_cast<intptr_t>(handle));
  }
  const std::wstring& SkinHandle() const { return skinHandle_; }
  // SETUPSendMessage to the skin window; returns what it pushed.
  std::vector<std::wstring> Send(const std::wstring& name, const std::wstring& wText = L"",
                                 const std::wstring& lText = L"") {
    return Run("SETUPSendMessage", {skinHandle_, name, wText, lText});
  }
  static DuiLib::CSkinEngine* Skin(HWND hwnd) {
    return static_cast<DuiLib::CSkinEngine*>(
        reinterpret_cast<DuiLib::CWindowWnd*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
  }
  // Shows the skin window and drives it by control name. The driver goes with DropUi, which a test
  // calls before it closes the window (the window's toolkit state goes with the window).
  void DropUi() { driver_.reset(); }
  DuiLib::CUITestDriver& Ui(HWND hwnd) {
    ShowWindow(hwnd, SW_SHOWNORMAL);
    driver_ = std::make_unique<DuiLib::CUITestDriver>(&Skin(hwnd)->GetPaintManager());
    driver_->PumpUntil([&] { return !GetUpdateNeeded(hwnd); });
    return *driver_;
  }

  // A system folder of the test's own holding recording programs under the given names.
  std::string SystemFolderWith(const std::vector<std::string>& programs) {
    for (const std::string& name : programs) {
      std::filesystem::copy_file(BinFolder() + "/installface_test_program", system_ / name,
                                 std::filesystem::copy_options::overwrite_existing);
    }
    return system_.path();
  }
  TempFolder system_;

 private:
  static bool GetUpdateNeeded(HWND hwnd) { return Skin(hwnd)->GetPaintManager().IsUpdateNeeded(); }

  std::unique_ptr<NsisTestHost> host_;
  std::unique_ptr<DuiLib::CUITestDriver> driver_;
  std::wstring skinHandle_;
};

}  // namespace installface_test
