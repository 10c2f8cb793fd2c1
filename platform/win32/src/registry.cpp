// The per-user registry values: one JSON file, {"key": {"value name": "text", ...}, ...}. Key and value
// names match without regard to ASCII case, as the registry's do, and keep the case they were
// written with. Writers take an exclusive flock on a lock file beside it and replace the file
// atomically (temporary file, fsync, rename), so readers need no lock and see the old or the new
// file, never a half-written one. Any thread of any process may call.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "win32/base.h"
#include "ascii_text.h"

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

// ---- a reader and writer for exactly this file's shape ----

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  bool ParseFile(Keys* keys) {
    keys->clear();
    if (!Expect('{')) return false;
    if (Peek('}')) return ParseEnd();
    for (;;) {
      std::string key;
      Values values;
      if (!ParseString(&key) || !Expect(':') || !ParseValues(&values)) return false;
      keys->emplace_back(std::move(key), std::move(values));
      if (Peek('}')) return ParseEnd();
      if (!Expect(',')) return false;
    }
  }

 private:
  bool ParseEnd() {
    ++i_;
    SkipBlanks();
    return i_ == s_.size();
  }

  bool ParseValues(Values* values) {
    if (!Expect('{')) return false;
    if (Peek('}')) {
      ++i_;
      return true;
    }
    for (;;) {
      std::string name, value;
      if (!ParseString(&name) || !Expect(':') || !ParseString(&value)) return false;
      values->emplace_back(std::move(name), std::move(value));
      if (Peek('}')) {
        ++i_;
        return true;
      }
      if (!Expect(',')) return false;
    }
  }

  bool ParseString(std::string* out) {
    if (!Expect('"')) return false;
    while (i_ < s_.size()) {
      char c = s_[i_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out->push_back(c);
        continue;
      }
      if (i_ >= s_.size()) return false;
      char e = s_[i_++];
      switch (e) {
        case '"': case '\\': case '/': out->push_back(e); break;
        case 'b': out->push_back('\b'); break;
        case 'f': out->push_back('\f'); break;
        case 'n': out->push_back('\n'); break;
        case 'r': out->push_back('\r'); break;
        case 't': out->push_back('\t'); break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(&cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            uint32_t low = 0;
            if (s_.substr(i_, 2) != "\\u") return false;
            i_ += 2;
            if (!Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return false;
          }
          *out += WideToUtf8(std::wstring(1, static_cast<wchar_t>(cp)));
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  bool Hex4(uint32_t* out) {
    if (i_ + 4 > s_.size()) return false;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<uint32_t>(c - 'A' + 10);
      else return false;
    }
    *out = v;
    return true;
  }

  void SkipBlanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
  }
  bool Peek(char c) {
    SkipBlanks();
    return i_ < s_.size() && s_[i_] == c;
  }
  bool Expect(char c) {
    if (!Peek(c)) return false;
    ++i_;
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
};

void AppendQuoted(std::string& out, const std::string& text) {
  out.push_back('"');
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof(esc), "\\u%04x", u);
      out += esc;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

std::string Serialize(const Keys& keys) {
  std::string out = "{";
  for (size_t k = 0; k < keys.size(); ++k) {
    out += k ? ",\n  " : "\n  ";
    AppendQuoted(out, keys[k].first);
    out += ": {";
    const Values& values = keys[k].second;
    for (size_t v = 0; v < values.size(); ++v) {
      out += v ? ",\n    " : "\n    ";
      AppendQuoted(out, values[v].first);
      out += ": ";
      AppendQuoted(out, values[v].second);
    }
    out += values.empty() ? "}" : "\n  }";
  }
  out += keys.empty() ? "}\n" : "\n}\n";
  return out;
}

// ---- the file ----

enum class Load { kOk, kAbsent, kFailed };

Load LoadFile(const std::string& path, Keys* keys) {
  keys->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Load::kAbsent : Load::kFailed;
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return Load::kFailed;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (text.find_first_not_of(" \t\r\n") == std::string::npos) return Load::kOk;  // empty: no values yet
  return Parser(text).ParseFile(keys) ? Load::kOk : Load::kFailed;
}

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

bool StoreFile(const std::string& path, const Keys& keys) {
  std::string temp = path + "." + std::to_string(getpid()) + ".tmp";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, Serialize(keys)) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.c_str(), path.c_str()) == 0) return true;
  unlink(temp.c_str());
  return false;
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

 private:
  int fd_ = -1;
};

}  // namespace

bool Win32RegSetString(const std::string& key, const std::string& name, const std::string& value) {
  std::string path = Win32RegistryPath();
  WriterLock lock(path);
  if (!lock.held()) return false;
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
