/*
 * Answers the assistant's folders from the platform helpers, with one mutex-guarded override that
 * tests can set for the program folder.
 */
#include "core/AssistantPaths.h"

#include <ctime>
#include <mutex>

#include "edition.h"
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

std::string MeetingSdkLogFile(const std::string& sdkFolder, size_t maxLength) {
  const std::string data = Win32UserDataDir();
  // Cuts the last component off the user data folder to reach its parent: data "C:/R/App" gives a
  // folder starting "C:/R/". Data without a slash is kept whole.
  const std::string folder = data.substr(0, data.rfind('/')) + "/" EDITION_WORD_UPPER "LENSFEED/" + sdkFolder + "/";
  Win32CreateDirectories(folder);
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char name[16];
  // On a zero return the array's contents are unspecified, so it is emptied before being appended.
  if (std::strftime(name, sizeof(name), "%Y%m%d", &local) == 0) name[0] = '\0';
  return (folder + name + ".txt").substr(0, maxLength);
}

}  // namespace assist
