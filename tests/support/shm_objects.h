// The shared-memory objects that named mutexes and mappings of one run's namespace leave in
// /dev/shm, for tests that check a program's end removed every one.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace shm_test {

// A namespace no other test or run uses (valid for LIVECOMPANION_NAMESPACE).
inline std::string FreshNamespace(const char* prefix) {
  static std::atomic<int> next{0};
  return std::string(prefix) + std::to_string(getpid()) + "-" + std::to_string(next++);
}

// The names of the objects of this user in that namespace ("<uid>+<namespace>.<name>").
inline std::vector<std::string> ObjectsOfNamespace(const std::string& space) {
  const std::string prefix = std::to_string(geteuid()) + "+" + space + ".";
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
    const std::string name = entry.path().filename().string();
    if (name.compare(0, prefix.size(), prefix) == 0) names.push_back(name);
  }
  return names;
}

}  // namespace shm_test
