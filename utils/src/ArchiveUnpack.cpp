#include "utils/ArchiveUnpack.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "win32/file_read.h"

namespace utils {
namespace {

bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// An archive entry that may be written below the unpack folder: relative, no ".." part, no drive
// or stream colon, not a link.
bool IsSafeEntry(const std::string& name, const unz_file_info64& info) {
  if (name.empty() || name[0] == '/' || name.find(':') != std::string::npos) return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  const bool unixMade = (info.version >> 8) == 3;
  const unsigned mode = static_cast<unsigned>(info.external_fa >> 16);
  return !(unixMade && (mode & S_IFMT) == S_IFLNK);
}

enum class EntryWrite { kWritten, kFailed, kOverBudget };

// Writes the archive's current entry to path as a new regular file (a link there is not
// followed), counting its bytes into *bytes. Fails, with no file left, when the entry cannot be
// read whole or written, or when it unpacks to more than budget bytes.
EntryWrite ExtractEntry(unzFile zip, const std::string& path, uint64_t budget, uint64_t* bytes,
                        const std::atomic<bool>* stop) {
  *bytes = 0;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return EntryWrite::kFailed;
  unlink(path.c_str());
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  EntryWrite result = fd >= 0 ? EntryWrite::kWritten : EntryWrite::kFailed;
  std::vector<char> buffer(65536);
  while (result == EntryWrite::kWritten && !Stopped(stop)) {
    const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n == 0) break;
    if (n < 0) {
      result = EntryWrite::kFailed;
      break;
    }
    *bytes += static_cast<uint64_t>(n);
    if (*bytes > budget) {
      result = EntryWrite::kOverBudget;
      break;
    }
    for (int done = 0; result == EntryWrite::kWritten && done < n;) {
      const ssize_t w = write(fd, buffer.data() + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0)
        result = EntryWrite::kFailed;
      else
        done += static_cast<int>(w);
    }
  }
  if (Stopped(stop) && result == EntryWrite::kWritten) result = EntryWrite::kFailed;
  // A CRC mismatch shows here (unless the entry was left unread).
  if (unzCloseCurrentFile(zip) != UNZ_OK && result == EntryWrite::kWritten) result = EntryWrite::kFailed;
  if (fd >= 0 && close(fd) != 0 && result == EntryWrite::kWritten) result = EntryWrite::kFailed;
  if (result != EntryWrite::kWritten && fd >= 0) unlink(path.c_str());
  return result;
}

// Creates the folders of relative (a '/'-separated path) below folder, one level at a time.
bool MakeFolders(const std::string& folder, const std::string& relative) {
  size_t end = 0;
  while (end != std::string::npos) {
    end = relative.find('/', end + 1);
    const std::string path = folder + "/" + relative.substr(0, end);
    if (path.back() == '/') continue;
    if (mkdir(path.c_str(), 0700) == 0) continue;
    struct stat st {};
    if (errno != EEXIST || lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// Every entry of the open archive into folder.
void UnpackEntries(unzFile zip, const std::string& folder, uint64_t maxBytes, const std::atomic<bool>* stop,
                   UnpackResult* result) {
  uint64_t total = 0;
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    if (Stopped(stop)) {
      result->status = UnpackResult::kStopped;
      return;
    }
    unz_file_info64 info{};
    char raw[1024];
    if (unzGetCurrentFileInfo64(zip, &info, raw, sizeof(raw), nullptr, 0, nullptr, 0) != UNZ_OK) return;
    if (info.size_filename >= sizeof(raw)) continue;
    std::string name(raw);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (!IsSafeEntry(name, info)) {
      result->refused.push_back(raw);
      continue;
    }
    if (name.back() == '/') {
      MakeFolders(folder, name);
      continue;
    }
    const size_t parent = name.rfind('/');
    if (parent != std::string::npos && !MakeFolders(folder, name.substr(0, parent))) {
      result->failed.push_back(raw);
      continue;
    }
    // The size the archive gives refuses most oversized entries before a byte is written; the
    // count while writing holds whatever the archive claims.
    if (info.uncompressed_size > maxBytes - total) {
      result->status = UnpackResult::kTooLarge;
      return;
    }
    uint64_t bytes = 0;
    const EntryWrite written = ExtractEntry(zip, folder + "/" + name, maxBytes - total, &bytes, stop);
    if (written == EntryWrite::kOverBudget) {
      result->status = UnpackResult::kTooLarge;
      return;
    }
    if (written == EntryWrite::kFailed) {
      if (Stopped(stop)) {
        result->status = UnpackResult::kStopped;
        return;
      }
      result->failed.push_back(raw);
      continue;
    }
    total += bytes;
    result->written.push_back(name);
  }
}

// Puts the finished folder `temp` at `folder`: a missing or empty folder is simply replaced; a
// folder with content (an older unpacking, or another process's copy) is swapped out in one step
// and then removed.
bool PlaceFolder(const std::string& temp, const std::string& folder) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (rename(temp.c_str(), folder.c_str()) == 0) return true;
    if (errno != ENOTEMPTY && errno != EEXIST) return false;
    if (renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) == 0) {
      RemoveTree(temp);  // now the older folder
      return true;
    }
    if (errno == ENOENT) continue;  // the other folder went away meanwhile
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the exchange: move the older folder aside first.
    const std::string aside = temp + ".old";
    if (rename(folder.c_str(), aside.c_str()) != 0 && errno != ENOENT) return false;
    const bool placed = rename(temp.c_str(), folder.c_str()) == 0;
    RemoveTree(aside);
    if (placed) return true;
  }
  return false;
}

// Moves the files below the open folder `from` into the open folder `to`, folder by folder, without
// removing or replacing anything but a regular file of the same name: a folder is made when missing,
// and a place held by anything else (a folder where a file goes, a link, a file where a folder goes)
// keeps what it holds; its entries are added to skipped ('/'-separated, below prefix).
void MergeFolder(int from, int to, const std::string& prefix, std::vector<std::string>* skipped) {
  DIR* listing = fdopendir(dup(from));
  if (!listing) return;
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  while (const dirent* entry = readdir(listing)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) entries.emplace_back(name, S_ISDIR(st.st_mode));
  }
  closedir(listing);
  for (const auto& [name, isFolder] : entries) {
    struct stat there {};
    const bool taken = fstatat(to, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0;
    if (!isFolder) {
      if (!(taken && !S_ISREG(there.st_mode)) && renameat(from, name.c_str(), to, name.c_str()) == 0) continue;
      skipped->push_back(prefix + name);
      continue;
    }
    if (!taken && mkdirat(to, name.c_str(), 0700) != 0 && errno != EEXIST) {
      skipped->push_back(prefix + name + "/");
      continue;
    }
    const int source = openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int target = openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (source >= 0 && target >= 0)
      MergeFolder(source, target, prefix + name + "/", skipped);
    else
      skipped->push_back(prefix + name + "/");
    if (source >= 0) close(source);
    if (target >= 0) close(target);
  }
}

// Opens the archive and checks its entry count; null, with the result's status set, when it cannot
// be unpacked at all.
unzFile OpenArchive(const std::string& archive, uint64_t maxEntries, UnpackResult* result) {
  // The zip reader would wait without end for a writer of a pipe at the path.
  if (!IsRegularFile(archive)) return nullptr;
  unzFile zip = unzOpen64(archive.c_str());
  if (!zip) return nullptr;
  unz_global_info64 global{};
  if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
    unzClose(zip);
    return nullptr;
  }
  // The reader walks exactly this many entries.
  if (global.number_entry > maxEntries) {
    unzClose(zip);
    result->status = UnpackResult::kTooManyEntries;
    return nullptr;
  }
  return zip;
}

// Unpacks the open archive into a fresh hidden folder made from `pattern` (ending in "XXXXXX"),
// then lets place move it where it belongs. The temporary folder never outlives the call.
template <typename Place>
UnpackResult UnpackThroughTemporary(const std::string& archive, std::string pattern, uint64_t maxBytes,
                                    uint64_t maxEntries, const std::atomic<bool>* stop, Place place) {
  UnpackResult result;
  unzFile zip = OpenArchive(archive, maxEntries, &result);
  if (!zip) return result;
  if (!mkdtemp(pattern.data())) {
    unzClose(zip);
    return result;
  }
  const std::string& temp = pattern;
  // Locked while this call works in it, so that a start-up sweep never takes it for a killed one's.
  const int held = open(temp.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (held >= 0) flock(held, LOCK_EX);
  result.status = UnpackResult::kUnpacked;
  UnpackEntries(zip, temp, maxBytes, stop, &result);
  unzClose(zip);
  if (result.status == UnpackResult::kUnpacked && !place(temp)) result.status = UnpackResult::kCannotPlace;
  RemoveTree(temp);
  if (held >= 0) close(held);
  if (result.status != UnpackResult::kUnpacked) result.written.clear();
  return result;
}

}  // namespace

UnpackResult UnpackZipArchive(const std::string& archive, const std::string& folder, uint64_t maxBytes,
                              uint64_t maxEntries, const std::atomic<bool>* stop) {
  // Beside the target, so that the rename stays on one file system; hidden by its leading dot.
  const size_t slash = folder.rfind('/');
  const std::string parent = slash == std::string::npos ? "." : folder.substr(0, slash);
  const std::string base = slash == std::string::npos ? folder : folder.substr(slash + 1);
  if (base.empty()) return UnpackResult{};
  return UnpackThroughTemporary(archive, parent + "/." + base + ".XXXXXX", maxBytes, maxEntries, stop,
                                [&](const std::string& temp) { return PlaceFolder(temp, folder); });
}

namespace {

// Places the archive's files in base/folderName file by file (see UnpackZipArchiveBelow); the
// archive's entries lie below `inArchive` ("" or "<folder>/"), and written names keep that prefix.
UnpackResult MergeIntoOwnFolder(const std::string& archive, const std::string& base, const std::string& folderName,
                                const std::string& inArchive, uint64_t maxBytes, uint64_t maxEntries,
                                const std::atomic<bool>* stop) {
  std::string folder = base;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  struct stat st {};
  if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return UnpackResult{};
  // Anything but a plain name could name the base itself or a place beside it, and a hidden one
  // an unpacking's temporary.
  if (!IsPlainFolderName(folderName)) return UnpackResult{};
  std::vector<std::string> skipped;
  // Inside the base folder, so that every rename stays on one file system and below the base.
  UnpackResult result = UnpackThroughTemporary(
      archive, folder + "/.unpack.XXXXXX", maxBytes, maxEntries, stop, [&](const std::string& temp) {
        const int from = open((temp + "/" + inArchive).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (from < 0) return false;
        // The package's folder is made when missing; a link or a file at its name is never written through.
        const std::string place = folder + "/" + folderName;
        if (mkdir(place.c_str(), 0700) != 0 && errno != EEXIST) {
          close(from);
          return false;
        }
        const int to = open(place.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (to >= 0) MergeFolder(from, to, inArchive, &skipped);
        close(from);
        if (to < 0) return false;
        close(to);
        return true;
      });
  // Only what lies below the archive's folder was placed, and only where nothing else was.
  std::vector<std::string> placed;
  for (std::string& name : result.written) {
    if (name.compare(0, inArchive.size(), inArchive) != 0)
      result.refused.push_back(std::move(name));
    else if (std::any_of(skipped.begin(), skipped.end(), [&](const std::string& place) {
               return place == name || (place.back() == '/' && name.compare(0, place.size(), place) == 0);
             }))
      result.failed.push_back(std::move(name));
    else
      placed.push_back(std::move(name));
  }
  result.written = std::move(placed);
  return result;
}

}  // namespace

bool IsPlainFolderName(const std::string& name) {
  return !name.empty() && name[0] != '.' && name.find_first_of("/\\") == std::string::npos;
}

UnpackResult UnpackZipArchiveBelow(const std::string& archive, const std::string& base, const std::string& topFolder,
                                   uint64_t maxBytes, uint64_t maxEntries, const std::atomic<bool>* stop) {
  if (!IsPlainFolderName(topFolder)) return UnpackResult{};
  return MergeIntoOwnFolder(archive, base, topFolder, topFolder + "/", maxBytes, maxEntries, stop);
}

UnpackResult UnpackZipArchiveInto(const std::string& archive, const std::string& base, const std::string& folderName,
                                  uint64_t maxBytes, uint64_t maxEntries, const std::atomic<bool>* stop) {
  return MergeIntoOwnFolder(archive, base, folderName, "", maxBytes, maxEntries, stop);
}

bool ZipArchiveOpens(const std::string& path) {
  if (!IsRegularFile(path)) return false;
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return false;
  const bool ok = unzGoToFirstFile(zip) == UNZ_OK;
  unzClose(zip);
  return ok;
}

}  // namespace utils
