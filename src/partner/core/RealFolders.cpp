/*
 * Walks and deletes folder trees by descriptor. Both the walk and the recursive removal enter a
 * folder through one helper, whose open refuses links, and then name single entries relative to
 * the descriptor it returned. An invalid descriptor carries a failed open back.
 */
#include "core/RealFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

UniqueFd::~UniqueFd() {
  if (m_fd >= 0) close(m_fd);
}

namespace {

UniqueFd OpenRealSubfolder(int parent, const std::string& name, bool make) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  UniqueFd folder(openat(parent, name.c_str(), kFlags));
  if (folder.ok() || errno != ENOENT || !make) return folder;
  // EEXIST means the name appeared after the first open; the second open still decides whether it
  // is a real folder.
  if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return UniqueFd();
  return UniqueFd(openat(parent, name.c_str(), kFlags));
}

}  // namespace

UniqueFd OpenRealFolder(int base, const std::filesystem::path& relative, bool make) {
  UniqueFd folder(dup(base));
  for (const std::filesystem::path& part : relative) {
    if (!folder.ok()) break;
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;  // a trailing separator
    if (name == ".." || name == "/") return UniqueFd();
    folder = OpenRealSubfolder(folder.get(), name, make);
  }
  return folder;
}

bool RemoveRealFolder(int parent, const std::string& name) {
  // Opened without following a link, as a folder: a link or a file of the name is not entered.
  UniqueFd folder = OpenRealSubfolder(parent, name, false);
  if (!folder.ok()) return false;
  std::vector<std::string> names;
  // closedir also closes the descriptor it was given, so the listing gets a duplicate and folder
  // stays usable for the removals below.
  const int listed = dup(folder.get());
  if (DIR* listing = listed >= 0 ? fdopendir(listed) : nullptr) {
    while (const dirent* entry = readdir(listing)) {
      const std::string entryName = entry->d_name;
      if (entryName != "." && entryName != "..") names.push_back(entryName);
    }
    closedir(listing);
  } else if (listed >= 0) {
    close(listed);
  }
  for (const std::string& entry : names) {
    if (!RemoveRealFolder(folder.get(), entry)) unlinkat(folder.get(), entry.c_str(), 0);
  }
  return unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}
