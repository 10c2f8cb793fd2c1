#include "AssistantPaths.h"

#include <mutex>

#include "win32/base.h"

namespace assist {
namespace {

std::mutex g_lock;
std::string g_programFolder;  // under g_lock; empty: the executable's folder

}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_programFolder.empty()) return g_programFolder;
  }
  return Win32ExecutableDir();
}

void SetProgramFolderForTesting(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_programFolder = folder;
}

std::string DataFolder() { return Win32UserDataDir(); }

}  // namespace assist
