// Test helper: a program of a chosen name (a copy of sleep) that just waits, so windows can claim to
// belong to a process other than the test's own. Ended when the helper goes, or with the test
// process however that ends.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "TiedProcess.h"
#include "temp_folder.h"

class ForeignProcess {
 public:
  explicit ForeignProcess(const std::string& exeName) {
    const std::string path = folder_ / exeName;
    std::filesystem::copy_file("/bin/sleep", path);
    chmod(path.c_str(), 0700);
    process_.emplace(path, std::vector<std::string>{exeName, "600"});
  }
  ForeignProcess(const ForeignProcess&) = delete;
  ForeignProcess& operator=(const ForeignProcess&) = delete;
  long pid() const { return static_cast<long>(process_->pid()); }

 private:
  TempFolder folder_;
  std::optional<TiedProcess> process_;  // ended before its folder goes
};
