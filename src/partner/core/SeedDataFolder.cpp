#include "core/SeedDataFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "log.h"

namespace fs = std::filesystem;

namespace {

// Copies source to target only when target does not exist: the bytes go to a hidden temporary file
// that is then linked under the target name, which fails instead of replacing a file.
bool CopyIfMissing(const fs::path& source, const fs::path& target) {
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  close(fd);
  bool copied = fs::copy_file(source, temp, fs::copy_options::overwrite_existing, error) &&
                link(temp.c_str(), target.c_str()) == 0;
  unlink(temp.c_str());
  return copied;
}

}  // namespace

int SeedDataFolder(const std::string& contentFolder, const std::string& dataFolder) {
  std::error_code error;
  if (!fs::is_directory(contentFolder, error)) return 0;
  int copied = 0;
  for (auto it = fs::recursive_directory_iterator(contentFolder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (!it->is_regular_file(error) || it->is_symlink(error)) continue;
    const fs::path relative = fs::relative(it->path(), contentFolder, error);
    if (error || relative.empty()) continue;
    const fs::path target = fs::path(dataFolder) / relative;
    if (fs::exists(fs::symlink_status(target, error))) continue;
    if (CopyIfMissing(it->path(), target)) {
      ++copied;
    } else {
      LOGW("could not seed '%s'", target.string().c_str());
    }
  }
  return copied;
}
