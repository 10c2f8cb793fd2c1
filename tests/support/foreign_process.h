// Test helper: a program of a chosen name (a copy of sleep) that just waits, so windows can claim to
// belong to a process other than the test's own. Ended and reaped when the helper goes.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"
#include "win32/base.h"

class ForeignProcess {
 public:
  explicit ForeignProcess(const std::string& exeName) {
    const std::string path = folder_ / exeName;
    std::filesystem::copy_file("/bin/sleep", path);
    chmod(path.c_str(), 0700);
    process_ = Win32SpawnProcess(path, {exeName, "600"}, -1, -1, &pid_);
  }
  ~ForeignProcess() {
    if (!process_) return;
    Win32KillChild(process_);
    WaitForSingleObject(process_, INFINITE);
    CloseHandle(process_);
  }
  ForeignProcess(const ForeignProcess&) = delete;
  ForeignProcess& operator=(const ForeignProcess&) = delete;
  long pid() const { return static_cast<long>(pid_); }

 private:
  TempFolder folder_;
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};
