// The per-user registry values: one JSON file, {"key": {"value name": "text", ...}, ...}. Key and value
// names match without regard to ASCII case, as the registry's do, and keep the case they were
// written with. Writers take an exclusive flock on a lock file beside it and replace the file whole
// (win32/file_replace.h), so readers need no lock and see the old or the new file, never a
// half-written one. Any thread of any process may call.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <json/json.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ascii_text.h"
#include "refused_file.h"
#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"
#include "win32/file_replace.h"
#include "win32/json_read.h"

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;
using Keys = std::vector<std::pair<std::string, Values>>;

template <typename T>
auto FindNoCase(std::vector<std::pair<std::string, T>>& list, std::string_view name) {
  auto it = list.begin();
  for (; it != list.end(); ++it) {
    if (EqualsNoCase(it->first, name)) break;
  }
  return it;
}

// ---- the file's shape: an object of objects of texts ----

// False for any other shape: such a file is not ours to read or to replace.
bool FromJson(const Json::Value& root, Keys* keys) {
  if (!root.isObject()) return false;
  for (auto k = root.begin(); k != root.end(); ++k) {
    if (!k->isObject()) return false;
    Values values;
    for (auto v = k->begin(); v != k->end(); ++v) {
      if (!v->isString()) return false;
      values.emplace_back(v.name(), v->asString());
    }
    keys->emplace_back(k.name(), std::move(values));
  }
  return true;
}

std::string Serialize(const Keys& keys) {
  Json::Value root(Json::objectValue);
  for (const auto& [key, values] : keys) {
    Json::Value& node = root[key] = Json::Value(Json::objectValue);
    for (const auto& [name, value] : values) node[name] = value;
  }
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "  ";
  builder["emitUTF8"] = true;  // texts go out as their bytes, as they came in
  return Json::writeString(builder, root) + "\n";
}

// ---- the file ----

enum class Load { kOk, kAbsent, kFailed };

Load LoadFile(const std::string& path, Keys* keys) {
  keys->clear();
  std::string text;
  switch (ReadRegularFile(path, &text, file_limits::kSettingsFileBytes)) {
    case RegularFileRead::kOk:
      break;
    case RegularFileRead::kAbsent:
      return Load::kAbsent;
    case RegularFileRead::kTooLarge:
      // As a file that does not parse: left alone, never replaced by one that lost its values.
      NoteRefusedFile(path, file_limits::kSettingsFileBytes);
      return Load::kFailed;
    case RegularFileRead::kFailed:
      return Load::kFailed;
  }
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return Load::kOk;  // empty: no values yet
  Json::Value root;
  if (!ParseJsonText(text, &root, JsonSyntax::kStrict)) return Load::kFailed;
  if (!FromJson(root, keys)) {
    keys->clear();
    return Load::kFailed;
  }
  return Load::kOk;
}

bool StoreFile(const std::string& path, const Keys& keys) {
  return ReplaceFileContents(path, Serialize(keys)) == FileReplaceResult::kOk;
}

// Holds the writers' lock for one read-change-write round; released (with the descriptor) when
// it goes out of scope.
class WriterLock {
 public:
  explicit WriterLock(const std::string& registryPath) {
    size_t slash = registryPath.find_last_of('/');
    if (slash != std::string::npos && !Win32CreateDirectories(registryPath.substr(0, slash))) return;
    fd_ = open((registryPath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    while (flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~WriterLock() {
    if (fd_ >= 0) close(fd_);
  }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;
  bool held() const { return fd_ >= 0; }
  // Removes what writers killed mid-write left beside the file: every writer holds this lock while
  // its temporary file exists, so none found under it is in use.
  void Sweep(const std::string& registryPath) {
    const size_t slash = registryPath.find_last_of('/');
    if (!held() || slash == std::string::npos) return;
    const std::string name = registryPath.substr(slash + 1);
    RemoveStaleReplacements(registryPath.substr(0, slash), [&](const std::string& file) { return file == name; });
  }

 private:
  int fd_ = -1;
};

}  // namespace

bool Win32RegSetString(const std::string& key, const std::string& name, const std::string& value) {
  std::string path = Win32RegistryPath();
  WriterLock lock(path);
  if (!lock.held()) return false;
  lock.Sweep(path);
  Keys keys;
  // A file we cannot read is left alone rather than replaced by one that lost its values.
  if (LoadFile(path, &keys) == Load::kFailed) return false;
  auto k = FindNoCase(keys, key);
  if (k == keys.end()) {
    keys.emplace_back(key, Values{});
    k = keys.end() - 1;
  }
  auto v = FindNoCase(k->second, name);
  if (v == k->second.end()) {
    k->second.emplace_back(name, value);
  } else {
    v->second = value;
  }
  return StoreFile(path, keys);
}

bool Win32RegGetString(const std::string& key, const std::string& name, std::string* value) {
  Keys keys;
  if (LoadFile(Win32RegistryPath(), &keys) != Load::kOk) return false;
  auto k = FindNoCase(keys, key);
  if (k == keys.end()) return false;
  auto v = FindNoCase(k->second, name);
  if (v == k->second.end()) return false;
  if (value) *value = v->second;
  return true;
}

// False when the value did not exist (or the file could not be changed).
bool Win32RegDeleteValue(const std::string& key, const std::string& name) {
  std::string path = Win32RegistryPath();
  WriterLock lock(path);
  if (!lock.held()) return false;
  lock.Sweep(path);
  Keys keys;
  if (LoadFile(path, &keys) != Load::kOk) return false;
  auto k = FindNoCase(keys, key);
  if (k == keys.end()) return false;
  auto v = FindNoCase(k->second, name);
  if (v == k->second.end()) return false;
  k->second.erase(v);
  if (k->second.empty()) keys.erase(k);
  return StoreFile(path, keys);
}

bool Win32RegListValueNames(const std::string& key, std::vector<std::string>* names) {
  Keys keys;
  if (LoadFile(Win32RegistryPath(), &keys) != Load::kOk) return false;
  auto k = FindNoCase(keys, key);
  if (k == keys.end()) return false;
  if (names) {
    names->clear();
    for (const auto& value : k->second) names->push_back(value.first);
  }
  return true;
}
