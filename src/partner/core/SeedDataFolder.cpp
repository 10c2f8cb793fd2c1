#include "core/SeedDataFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/RealFolders.h"
#include "log.h"
#include "win32/file_limits.h"

namespace fs = std::filesystem;

namespace {

// The folder of a relative path's file below the data folder, every step a real folder, made when
// missing.
UniqueFd OpenParentFolder(int data, const fs::path& relative) {
  return OpenRealFolder(data, relative.parent_path(), true);
}

bool WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// ".<name>.XXXXXX" in the folder, made exclusively and locked while this process writes it, so the
// start-up sweep of a later process never takes it for one a killed process left.
UniqueFd MakeTemporary(int folder, const std::string& name, std::string* tempName) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random))) return UniqueFd();
    *tempName = "." + name + ".";
    for (unsigned char r : random) *tempName += kLetters[r % (sizeof(kLetters) - 1)];
    UniqueFd fd(openat(folder, tempName->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.ok()) {
      flock(fd.get(), LOCK_EX);
      return fd;
    }
    if (errno != EEXIST) return UniqueFd();
  }
  return UniqueFd();
}

enum class Copy { kCopied, kPresent, kFailed };

// Places the bytes `fill` writes under name in folder unless something is there already: they go to
// a temporary file that is then linked under the name, which fails instead of replacing, so the name
// holds them whole or not at all.
Copy PlaceIfMissing(int folder, const std::string& name, const std::function<bool(int out)>& fill) {
  std::string temp;
  UniqueFd out = MakeTemporary(folder, name, &temp);
  if (!out.ok()) return Copy::kFailed;
  const bool filled = fill(out.get());
  Copy result = Copy::kFailed;
  if (filled && linkat(folder, temp.c_str(), folder, name.c_str(), 0) == 0)
    result = Copy::kCopied;
  else if (filled && errno == EEXIST)
    result = Copy::kPresent;  // another process was quicker
  unlinkat(folder, temp.c_str(), 0);
  return result;
}

// Copies the regular file source to name in folder unless something is there already.
Copy CopyIfMissing(const std::string& source, int folder, const std::string& name) {
  UniqueFd in(open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!in.ok() || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Copy::kFailed;
  return PlaceIfMissing(folder, name, [&in](int out) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(in.get(), buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return n == 0;
      if (!WriteAll(out, buffer, static_cast<size_t>(n))) return false;
    }
  });
}

// The record's lines: the paths seeded so far. Whole when every line of it was read: a record larger
// than a record may be (not read at all), cut short (its last line has no end), or garbled (a line
// that is no relative path of the content, such as the zeros a crash can leave), or empty is not,
// and its readable lines cannot tell what was seeded.
struct Record {
  std::set<std::string> lines;
  bool whole = true;
};

bool IsRecordLine(std::string_view line) {
  if (line.empty() || line.front() == '/' || line.find('\0') != std::string_view::npos) return false;
  for (const fs::path& part : fs::path(line)) {
    if (part == "..") return false;
  }
  return true;
}

Record ReadRecord(int record) {
  Record result;
  struct stat st {};
  if (fstat(record, &st) != 0 || static_cast<uint64_t>(st.st_size) > file_limits::kSeededRecordBytes) {
    result.whole = false;
    return result;
  }
  std::string text;
  char buffer[16384];
  ssize_t n;
  while ((n = read(record, buffer, sizeof(buffer))) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + static_cast<size_t>(n) > file_limits::kSeededRecordBytes) {
      result.whole = false;
      break;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line(text.data() + start, end - start);
    if (IsRecordLine(line))
      result.lines.emplace(line);
    else
      result.whole = false;
  }
  if (start != text.size()) result.whole = false;  // a last line cut short
  // A start records what it seeds as it goes, so a record naming nothing is one cut to nothing.
  if (result.lines.empty()) result.whole = false;
  return result;
}

// Whether the open folder (the data folder's "EffectList") holds an effect list, in *held: then a
// start has seeded the data folder before, at least up to its lists, which a start copies last.
// False when the folder cannot be listed.
bool HoldsAnEffectList(int listFolder, bool* held) {
  const int copy = dup(listFolder);
  DIR* listing = copy >= 0 ? fdopendir(copy) : nullptr;
  if (!listing) {
    if (copy >= 0) close(copy);
    return false;
  }
  *held = false;
  while (const dirent* entry = readdir(listing)) {
    const std::string_view name = entry->d_name;
    // Hidden names are our own temporaries.
    if (name.front() != '.' && name.size() > 5 && name.substr(name.size() - 5) == ".json") {
      *held = true;
      break;
    }
  }
  closedir(listing);
  return true;
}

bool IsListFile(const fs::path& relative) {
  return relative.parent_path() == fs::path(kSeededRecord).parent_path() && relative.extension() == ".json";
}

// The regular files below the content folder, as relative paths, the effect lists last; links are
// skipped.
std::vector<fs::path> ShippedFiles(const std::string& contentFolder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(contentFolder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_symlink(error) || !it->is_regular_file(error)) continue;
    // Lexically: a relative path worked out through a link could climb out of the data folder.
    const fs::path relative = it->path().lexically_relative(contentFolder);
    if (relative.empty() || *relative.begin() == ".." || relative.string().find('\n') != std::string::npos) continue;
    files.push_back(relative);
  }
  std::sort(files.begin(), files.end());
  // The lists last: a first start ended before them leaves none, and the next start is a first one.
  std::stable_partition(files.begin(), files.end(), [](const fs::path& file) { return !IsListFile(file); });
  return files;
}

}  // namespace

int SeedDataFolder(const std::string& contentFolder, const std::string& dataFolder) {
  std::error_code error;
  if (!fs::is_directory(contentFolder, error)) return 0;
  UniqueFd data(open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!data.ok() && errno == ENOENT && fs::create_directories(dataFolder, error))
    data = UniqueFd(open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const fs::path recordPath(kSeededRecord);
  UniqueFd recordFolder = data.ok() ? OpenParentFolder(data.get(), recordPath) : UniqueFd();
  if (!recordFolder.ok()) {
    LOGW("could not seed '%s': its folders cannot be made", dataFolder.c_str());
    return 0;
  }
  const std::string recordName = recordPath.filename().string();
  UniqueFd record(
      openat(recordFolder.get(), recordName.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  bool recorded = record.ok();
  Record read;
  struct stat st {};
  if (recorded && fstat(record.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    read = ReadRecord(record.get());
    if (!read.whole) {
      LOGW("the record '%s' cannot be read whole; it is kept as '%s.bad' and a new one is made", kSeededRecord,
           kSeededRecord);
      const std::string aside = recordName + ".bad";
      if (renameat(recordFolder.get(), recordName.c_str(), recordFolder.get(), aside.c_str()) != 0) {
        LOGW("could not seed '%s': the record '%s' cannot be set aside", dataFolder.c_str(), kSeededRecord);
        return 0;
      }
      record = UniqueFd();
      read = Record();
      recorded = false;
    }
  }
  // Without a whole record, what the user deleted cannot be told from what was never seeded. A folder
  // that holds an effect list was seeded before (a start copies the lists last), and its user may have
  // deleted any shipped file since: none is copied, and a record naming every one is placed whole.
  // A folder without a list is a first start's, or one a first start left before its end: every
  // missing file is copied.
  if (!recorded) {
    bool listsHeld = false;
    if (!HoldsAnEffectList(recordFolder.get(), &listsHeld)) {
      LOGW("could not seed '%s': its folder '%s' cannot be listed", dataFolder.c_str(),
           recordPath.parent_path().c_str());
      return 0;
    }
    if (listsHeld) {
      std::string lines;
      for (const fs::path& relative : ShippedFiles(contentFolder)) lines += relative.string() + "\n";
      const Copy placed = PlaceIfMissing(recordFolder.get(), recordName,
                                         [&lines](int out) { return WriteAll(out, lines.data(), lines.size()); });
      if (placed == Copy::kCopied)
        LOGI("'%s' holds effect lists but had no whole record of its seeding: no missing file is copied",
             dataFolder.c_str());
      else
        LOGW("could not seed '%s': the record '%s' cannot be kept", dataFolder.c_str(), kSeededRecord);
      return 0;
    }
    // Made before anything is copied, so that a start ended midway leaves what it did recorded.
    record = UniqueFd(
        openat(recordFolder.get(), recordName.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  }
  if (!record.ok() || fstat(record.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    LOGW("could not seed '%s': the record '%s' cannot be kept", dataFolder.c_str(), kSeededRecord);
    return 0;
  }
  auto note = [&record](const std::string& key) {
    const std::string line = key + "\n";
    if (!WriteAll(record.get(), line.data(), line.size())) LOGW("could not record the seeding of '%s'", key.c_str());
  };

  int copied = 0;
  for (const fs::path& relative : ShippedFiles(contentFolder)) {
    const std::string key = relative.string();
    if (read.lines.count(key)) continue;
    UniqueFd folder = OpenParentFolder(data.get(), relative);
    if (!folder.ok()) {
      LOGW("could not seed '%s': a folder on its way is missing or not a real folder", key.c_str());
      continue;
    }
    const std::string name = relative.filename().string();
    // Whatever the data folder has at the name (a link too) is the user's and stays as it is.
    Copy result = Copy::kPresent;
    if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      result = errno != ENOENT ? Copy::kFailed
                               : CopyIfMissing((fs::path(contentFolder) / relative).string(), folder.get(), name);
    if (result == Copy::kFailed) {
      LOGW("could not seed '%s'", key.c_str());
      continue;
    }
    if (result == Copy::kCopied) ++copied;
    note(key);
  }
  return copied;
}
