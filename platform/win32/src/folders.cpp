// Per-user folders after the XDG base-directory rules. Any thread may call; the environment is read
// on every call.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "edition.h"
#include "win32/base.h"

namespace {

std::string HomeDir() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  long max = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(max > 0 ? static_cast<size_t>(max) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return {};
}

// The XDG variable when it holds an absolute path (the rules say to ignore a relative one), else
// the home folder followed by the fallback.
std::string XdgBase(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (value && value[0] == '/') return value;
  return HomeDir() + fallback;
}

}  // namespace

// No trailing '/'; the folder is not created here.
std::string Win32UserDataDir() {
  return XdgBase("XDG_DATA_HOME", "/.local/share") + "/" EDITION_WORD "/" EDITION_PROGRAM_NAME;
}

std::string Win32RegistryPath() { return XdgBase("XDG_CONFIG_HOME", "/.config") + "/" EDITION_WORD "/registry.json"; }

bool Win32CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Create each missing level from the top; another process may create one at the same moment.
  size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    std::string part = path.substr(0, pos);
    if (part.empty() || part.back() == '/') continue;
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    }
  }
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
