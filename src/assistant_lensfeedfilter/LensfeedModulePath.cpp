#include "LensfeedModulePath.h"

#include <mutex>

#include "win32/base.h"

namespace {

// Made on first use: DllMain records the path from the module's initialisers, which may run before
// the namespace-scope objects of this file are constructed.
struct ModulePath {
  std::mutex lock;
  std::wstring path;
};
ModulePath& Stored() {
  static ModulePath stored;
  return stored;
}

}  // namespace

void LensfeedSetModulePath(const std::wstring& path) {
  ModulePath& stored = Stored();
  std::lock_guard<std::mutex> lock(stored.lock);
  stored.path = path.substr(0, MAX_PATH - 1);
}

std::wstring LensfeedGetModulePath() {
  ModulePath& stored = Stored();
  std::lock_guard<std::mutex> lock(stored.lock);
  return stored.path;
}

std::wstring LensfeedModuleFolder(int up) {
  std::wstring folder = LensfeedGetModulePath();
  for (int cut = 0; cut <= up; ++cut) {
    const size_t slash = folder.find_last_of(L'/');
    if (slash == std::wstring::npos) return {};
    folder.resize(slash);
  }
  return folder;
}
