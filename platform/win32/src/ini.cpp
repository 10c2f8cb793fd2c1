// INI profile reads with Windows' rules. The file is read afresh on every call, so a change on disk
// shows at once; the readers hold no state and any thread may call them.
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "ascii_text.h"
#include "refused_file.h"
#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A file larger than an INI file may be reads as absent: every value takes its default.
bool ReadWholeFile(const char* path, std::string* text) {
  switch (ReadRegularFile(path, text, file_limits::kIniFileBytes)) {
    case RegularFileRead::kOk:
      return true;
    case RegularFileRead::kTooLarge:
      NoteRefusedFile(path, file_limits::kIniFileBytes);
      return false;
    case RegularFileRead::kAbsent:
    case RegularFileRead::kFailed:
      return false;
  }
  return false;
}

// The value of key in section (names without case), trimmed and unquoted; nullopt when the file,
// the section or the key is absent. A key line without '=' has an empty value.
std::optional<std::string> LookUp(const char* path, std::string_view section, std::string_view key) {
  std::string text;
  if (!path || !ReadWholeFile(path, &text)) return std::nullopt;
  std::string_view rest(text);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  section = Trim(section);
  key = Trim(key);
  bool inSection = false;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = Trim(rest.substr(0, end));
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      size_t close = line.find(']');
      std::string_view name = line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      inSection = EqualsNoCase(Trim(name), section);
      continue;
    }
    if (!inSection) continue;
    size_t eq = line.find('=');
    std::string_view name = Trim(line.substr(0, eq));
    if (!EqualsNoCase(name, key)) continue;
    std::string_view value = eq == std::string_view::npos ? std::string_view() : Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

// Optional blanks, an optional sign and decimal digits; 0 when there are no digits. Wraps like a
// 32-bit integer instead of overflowing.
int ParseInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  uint32_t value = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10u + static_cast<uint32_t>(s[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

// The text a string read returns: the value, or the default with trailing blanks removed.
std::string StringOrDefault(const char* section, const char* key, const char* defaultValue, const char* path) {
  std::optional<std::string> value;
  if (section && key) value = LookUp(path, section, key);
  if (value) return *value;
  std::string_view def = defaultValue ? defaultValue : "";
  while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
  return std::string(def);
}

template <typename Char>
DWORD CopyCut(const std::basic_string<Char>& text, Char* out, DWORD size) {
  if (!out || size == 0) return 0;
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(out, text.data(), n * sizeof(Char));
  out[n] = Char(0);
  return static_cast<DWORD>(n);
}

std::string ToUtf8(const wchar_t* text) { return WideToUtf8(text); }

}  // namespace

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* path) {
  if (!section || !key) return static_cast<UINT>(defaultValue);
  std::optional<std::string> value = LookUp(path, section, key);
  // An empty value reads as absent, as on Windows.
  if (!value || value->empty()) return static_cast<UINT>(defaultValue);
  return static_cast<UINT>(ParseInt(*value));
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* out, DWORD size,
                               const char* path) {
  return CopyCut(StringOrDefault(section, key, defaultValue, path), out, size);
}

UINT GetPrivateProfileIntW(const wchar_t* section, const wchar_t* key, int defaultValue, const wchar_t* path) {
  if (!section || !key || !path) return static_cast<UINT>(defaultValue);
  return GetPrivateProfileIntA(ToUtf8(section).c_str(), ToUtf8(key).c_str(), defaultValue, ToUtf8(path).c_str());
}

DWORD GetPrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue, wchar_t* out,
                               DWORD size, const wchar_t* path) {
  std::string def = defaultValue ? ToUtf8(defaultValue) : std::string();
  std::string s = section ? ToUtf8(section) : std::string();
  std::string k = key ? ToUtf8(key) : std::string();
  std::string p = path ? ToUtf8(path) : std::string();
  std::string value = StringOrDefault(section ? s.c_str() : nullptr, key ? k.c_str() : nullptr, def.c_str(),
                                      path ? p.c_str() : nullptr);
  return CopyCut(Utf8ToWide(value), out, size);
}
