#include "core/SeedDataFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>
#include <vector>

#include <json/json.h>

#include "log.h"
#include "win32/file_limits.h"
#include "win32/json_read.h"

namespace fs = std::filesystem;

namespace {

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) close(m_fd);
  }
  Fd(Fd&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
  Fd& operator=(Fd&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    return *this;
  }
  int get() const { return m_fd; }
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd;
};

// The folder `name` below the open folder `parent`, made when missing; a link or anything that is not
// a folder there is refused (an invalid descriptor), so nothing is ever written through it.
Fd OpenRealFolder(int parent, const std::string& name) {
  Fd folder(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (folder.ok() || errno != ENOENT) return folder;
  if (mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return Fd();
  return Fd(openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The folder of a relative path's file below the data folder, every step a real folder.
Fd OpenParentFolder(int data, const fs::path& relative) {
  Fd folder(dup(data));
  for (const fs::path& part : relative.parent_path()) {
    if (!folder.ok()) break;
    folder = OpenRealFolder(folder.get(), part.string());
  }
  return folder;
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
Fd MakeTemporary(int folder, const std::string& name, std::string* tempName) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    unsigned char random[6];
    if (getrandom(random, sizeof(random), 0) != static_cast<ssize_t>(sizeof(random))) return Fd();
    *tempName = "." + name + ".";
    for (unsigned char r : random) *tempName += kLetters[r % (sizeof(kLetters) - 1)];
    Fd fd(openat(folder, tempName->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.ok()) {
      flock(fd.get(), LOCK_EX);
      return fd;
    }
    if (errno != EEXIST) return Fd();
  }
  return Fd();
}

enum class Copy { kCopied, kPresent, kFailed };

// Copies the regular file source to name in folder unless something is there already: the bytes go
// to a temporary file that is then linked under the name, which fails instead of replacing.
Copy CopyIfMissing(const std::string& source, int folder, const std::string& name) {
  Fd in(open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!in.ok() || fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) return Copy::kFailed;
  std::string temp;
  Fd out = MakeTemporary(folder, name, &temp);
  if (!out.ok()) return Copy::kFailed;
  bool copied = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(in.get(), buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      copied = n == 0;
      break;
    }
    if (!WriteAll(out.get(), buffer, static_cast<size_t>(n))) {
      copied = false;
      break;
    }
  }
  Copy result = Copy::kFailed;
  if (copied && linkat(folder, temp.c_str(), folder, name.c_str(), 0) == 0)
    result = Copy::kCopied;
  else if (copied && errno == EEXIST)
    result = Copy::kPresent;  // another process was quicker
  unlinkat(folder, temp.c_str(), 0);
  return result;
}

// The record's lines: the paths seeded so far. Whole when every line of it was read: a record larger
// than a record may be (not read at all), cut short (its last line has no end), or garbled (a line
// that is no relative path of the content, such as the zeros a crash can leave) is not, and its
// readable lines are only some of what was seeded.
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
  return result;
}

// Every "path" + "effect" and "path" + "thumbnail" that the effect lists in folder name, as paths
// relative to the data folder.
void CollectListed(const Json::Value& value, std::set<std::string>* listed) {
  if (value.isArray()) {
    for (const Json::Value& element : value) CollectListed(element, listed);
    return;
  }
  if (!value.isObject()) return;
  const Json::Value& path = value["path"];
  for (const char* member : {"effect", "thumbnail"}) {
    const Json::Value& file = value[member];
    if (!path.isString() || !file.isString()) continue;
    std::string joined = path.asString() + file.asString();
    std::replace(joined.begin(), joined.end(), '\\', '/');
    listed->insert(fs::path(joined).lexically_normal().string());
  }
  for (const Json::Value& member : value) CollectListed(member, listed);
}

std::set<std::string> ListedFiles(const std::string& dataFolder) {
  std::set<std::string> listed;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(dataFolder) / "EffectList", error)) {
    if (entry.path().extension() != ".json" || !entry.is_regular_file(error)) continue;
    Json::Value root;
    if (ReadJsonFile(entry.path().string(), &root, file_limits::kEffectListBytes) == JsonFileRead::kOk)
      CollectListed(root, &listed);
  }
  return listed;
}

// The regular files below the content folder, as relative paths; links are skipped.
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
  return files;
}

}  // namespace

int SeedDataFolder(const std::string& contentFolder, const std::string& dataFolder) {
  std::error_code error;
  if (!fs::is_directory(contentFolder, error)) return 0;
  Fd data(open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!data.ok() && errno == ENOENT && fs::create_directories(dataFolder, error))
    data = Fd(open(dataFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const fs::path recordPath(kSeededRecord);
  Fd recordFolder = data.ok() ? OpenParentFolder(data.get(), recordPath) : Fd();
  if (!recordFolder.ok()) {
    LOGW("could not seed '%s': its folders cannot be made", dataFolder.c_str());
    return 0;
  }
  const std::string recordName = recordPath.filename().string();
  Fd record(openat(recordFolder.get(), recordName.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  bool recorded = record.ok();
  Record read;
  struct stat st {};
  if (recorded && fstat(record.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    read = ReadRecord(record.get());
    if (!read.whole) {
      // What it lost cannot be told from files never seeded: this start seeds as for a folder seeded
      // before the record existed, into a new record that names every shipped file; the old one is
      // kept aside.
      LOGW("the record '%s' cannot be read whole; it is kept as '%s.bad' and a new one is made", kSeededRecord,
           kSeededRecord);
      const std::string aside = recordName + ".bad";
      if (renameat(recordFolder.get(), recordName.c_str(), recordFolder.get(), aside.c_str()) != 0) {
        LOGW("could not seed '%s': the record '%s' cannot be set aside", dataFolder.c_str(), kSeededRecord);
        return 0;
      }
      record = Fd();
      recorded = false;
    }
  }
  // Made before anything is copied, so that a first start ended midway is taken for one next time.
  if (!recorded)
    record =
        Fd(openat(recordFolder.get(), recordName.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (!record.ok() || fstat(record.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    LOGW("could not seed '%s': the record '%s' cannot be kept", dataFolder.c_str(), kSeededRecord);
    return 0;
  }
  const std::set<std::string>& seeded = read.lines;
  // A folder an earlier version seeded at every start holds everything it shipped but what its user
  // deleted since; files a later release adds are named by no list of that folder.
  const std::set<std::string> deletedIfMissing = recorded ? std::set<std::string>() : ListedFiles(dataFolder);

  int copied = 0;
  for (const fs::path& relative : ShippedFiles(contentFolder)) {
    const std::string key = relative.string();
    if (seeded.count(key)) {
      // A new record (in place of one not read whole) names again what the old one could tell.
      const std::string line = key + "\n";
      if (!recorded && !WriteAll(record.get(), line.data(), line.size()))
        LOGW("could not record the seeding of '%s'", key.c_str());
      continue;
    }
    Fd folder = OpenParentFolder(data.get(), relative);
    if (!folder.ok()) {
      LOGW("could not seed '%s': a folder on its way is missing or not a real folder", key.c_str());
      continue;
    }
    const std::string name = relative.filename().string();
    // Whatever the data folder has at the name (a link too) is the user's and stays as it is.
    Copy result = Copy::kPresent;
    if (fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      result = errno != ENOENT ? Copy::kFailed
               : deletedIfMissing.count(key)
                   ? Copy::kPresent
                   : CopyIfMissing((fs::path(contentFolder) / relative).string(), folder.get(), name);
    if (result == Copy::kFailed) {
      LOGW("could not seed '%s'", key.c_str());
      continue;
    }
    if (result == Copy::kCopied) ++copied;
    const std::string line = key + "\n";
    if (!WriteAll(record.get(), line.data(), line.size())) LOGW("could not record the seeding of '%s'", key.c_str());
  }
  return copied;
}
