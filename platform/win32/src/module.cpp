// Module paths: the executable from /proc/self/exe, any other module from the loader's record of the
// shared object that holds the given address. Any thread may call.
#include <dlfcn.h>
#include <limits.h>
#include <link.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "win32/base.h"

namespace {

constexpr DWORD kErrorInsufficientBuffer = 122;
constexpr DWORD kErrorModNotFound = 126;

// The full path of the module; empty when it cannot be told.
std::string ModulePath(HMODULE module) {
  if (!module) return Win32ExecutablePath();
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(module, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map) return {};
  // The loader names the main program "" (or by its argv[0]): it is the executable.
  if (!map->l_name || map->l_name[0] == '\0') return Win32ExecutablePath();
  char resolved[PATH_MAX];
  if (realpath(map->l_name, resolved)) return resolved;
  return map->l_name;
}

}  // namespace

std::string Win32ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The executable's folder, without a trailing '/'.
std::string Win32ExecutableDir() {
  std::string path = Win32ExecutablePath();
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string path = ModulePath(module);
  if (path.empty()) {
    buffer[0] = '\0';
    SetLastError(kErrorModNotFound);
    return 0;
  }
  size_t n = path.size();
  if (n > size - 1) {
    n = size - 1;
    SetLastError(kErrorInsufficientBuffer);
  }
  std::memcpy(buffer, path.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size) {
  if (!buffer || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::wstring path = Utf8ToWide(ModulePath(module));
  if (path.empty()) {
    buffer[0] = L'\0';
    SetLastError(kErrorModNotFound);
    return 0;
  }
  size_t n = path.size();
  if (n > size - 1) {
    n = size - 1;
    SetLastError(kErrorInsufficientBuffer);
  }
  std::memcpy(buffer, path.data(), n * sizeof(wchar_t));
  buffer[n] = L'\0';
  return static_cast<DWORD>(n);
}
