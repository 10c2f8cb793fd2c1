/*
 * Replaces a file by writing a temporary sibling, syncing it and renaming it over the target, so
 * readers see the old contents or the new, not a mixture. A failure before the rename removes the
 * sibling and leaves the target alone. Siblings left by a process that died midway are found by
 * their name pattern and deleted.
 */
#include "win32/file_replace.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace {

// write may take only part of the text, so the loop goes on from what is done and retries after a
// signal.
bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

FileReplaceResult ReplaceFileContents(const std::string& file, const std::string& text,
                                      const std::function<bool()>& beforeRename, int* errorNumber) {
  int ignored = 0;
  int& error = errorNumber ? *errorNumber : ignored;
  error = 0;
  // In the target's own folder, because rename cannot cross file systems.
  std::string temp = file + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return FileReplaceResult::kCannotCreate;
  }
  bool written = WriteAll(fd, text) && fsync(fd) == 0;
  // Saved before close, which could overwrite errno.
  if (!written) error = errno;
  if (close(fd) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    unlink(temp.c_str());
    return FileReplaceResult::kWriteFailed;
  }
  // The caller's last chance to stop, after the new contents are on disk and before the target
  // changes.
  if (beforeRename && !beforeRename()) {
    unlink(temp.c_str());
    return FileReplaceResult::kRefused;
  }
  if (rename(temp.c_str(), file.c_str()) != 0) {
    error = errno;
    unlink(temp.c_str());
    return FileReplaceResult::kRenameFailed;
  }
  return FileReplaceResult::kOk;
}

int RemoveStaleReplacements(const std::string& folder, const std::function<bool(const std::string&)>& ofFile) {
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  std::vector<std::string> stale;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // "<file>.XXXXXX": the six letters or digits mkostemp put in place of the X's.
    if (name.size() < 8 || name[name.size() - 7] != '.') continue;
    bool letters = true;
    for (size_t i = name.size() - 6; i < name.size(); ++i)
      letters = letters && std::isalnum(static_cast<unsigned char>(name[i]));
    if (!letters || !ofFile(name.substr(0, name.size() - 7))) continue;
    // Deleting waits until the listing is closed, so the folder does not change while it is read.
    stale.push_back(folder + "/" + name);
  }
  closedir(dir);
  int removed = 0;
  for (const std::string& path : stale) {
    struct stat st {};
    // lstat does not follow links, so a symbolic link with a matching name stays.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}
