#include "core/StaleSaves.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/AutostartEntry.h"
#include "core/CJsonManager.h"
#include "core/JsonParser.h"
#include "edition.h"
#include "utils/CameraJson.h"
#include "win32/base.h"

namespace {

bool IsJson(const std::string& name) { return name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0; }

// ".<name>.XXXXXX", maybe followed by ".old": the six letters or digits that mkostemp, mkdtemp or
// our own temporary names put in place of the X's.
bool IsTemporaryName(std::string name) {
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0) name.resize(name.size() - 4);
  if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.') return false;
  for (size_t i = name.size() - 6; i < name.size(); ++i) {
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

// Removes the temporary file or folder at path unless a live process holds its lock.
bool RemoveIfUnheld(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) return false;
  const bool folder = S_ISDIR(st.st_mode);
  const int fd = open(path.c_str(), (folder ? O_DIRECTORY : O_NONBLOCK) | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  bool removed = false;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    std::error_code error;
    removed = folder ? std::filesystem::remove_all(path, error) > 0 : unlink(path.c_str()) == 0;
  }
  close(fd);
  return removed;
}

// The temporaries in folder, and with below set in its folders too (never through a link, never
// into a temporary folder).
int RemoveTemporariesIn(const std::string& folder, bool below) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const bool temporary = IsTemporaryName(it->path().filename().string());
    if (temporary) found.push_back(it->path().string());
    if (temporary || !below) it.disable_recursion_pending();
  }
  int removed = 0;
  for (const std::string& path : found) removed += RemoveIfUnheld(path) ? 1 : 0;
  return removed;
}

}  // namespace

int RemoveStaleSaves() {
  const std::string data = Win32UserDataDir();
  int removed = 0;
  {
    // The settings file and the beauty presets are written under the settings store's mutex.
    JsonParser settings;
    removed += settings.RemoveStaleSaves(
        data, [](const std::string& name) { return IsJson(name) && name != camera_json::kFileName; });
    // The autostart entry is written by the general section's setter, under the same mutex.
    const std::string entry = AutostartEntryPath(EDITION_PROGRAM_NAME);
    const size_t slash = entry.find_last_of('/');
    if (slash != std::string::npos) {
      removed += settings.RemoveStaleSaves(entry.substr(0, slash),
                                           [&](const std::string& name) { return name == entry.substr(slash + 1); });
    }
  }
  {
    CJsonManager files;
    removed += files.RemoveStaleSaves(data, [](const std::string& name) { return name == camera_json::kFileName; });
    removed += files.RemoveStaleSaves(data + "/EffectList", IsJson);
    removed += files.RemoveStaleSaves(data + "/DevicePropertyPage", IsJson);
  }
  return removed;
}

int RemoveLeftoverTemporaries() {
  const std::string data = Win32UserDataDir();
  int removed = RemoveTemporariesIn(data + "/EffectList", false);
  removed += RemoveTemporariesIn(data + "/Effects", true);
  removed += RemoveTemporariesIn(data + "/VR", false);
  // The list refresh downloads into "Temp" and renames each list into place; it runs once per start,
  // after this sweep, in the one running program.
  const std::string refresh = data + "/Temp";
  removed += RemoveTemporariesIn(refresh, false);
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(refresh, error)) {
    const std::string name = entry.path().filename().string();
    if (IsJson(name) && entry.is_regular_file(error) && !entry.is_symlink(error) && unlink(entry.path().c_str()) == 0)
      ++removed;
  }
  rmdir(refresh.c_str());  // when it is empty
  return removed;
}
