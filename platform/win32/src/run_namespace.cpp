// The run's namespace: LIVECOMPANION_NAMESPACE keeps the named objects, queues and process lookups of
// one run (a test program, the processes it starts) apart from every other run's on the machine.
// Read on every call: tests change it at run time.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "win32/base.h"

namespace {

constexpr size_t kMaxNamespaceLength = 32;

bool NamespaceCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool ValidNamespace(const std::string& value) {
  if (value.size() > kMaxNamespaceLength) return false;
  for (char c : value) {
    if (!NamespaceCharacter(c)) return false;
  }
  return true;
}

}  // namespace

bool Win32RunNamespace(std::string* value) {
  const char* raw = std::getenv(kWin32NamespaceVariable);
  std::string text = raw ? raw : "";
  if (!ValidNamespace(text)) {
    // Said once per process: every named object, queue and process lookup refuses from here on.
    static std::once_flag said;
    std::call_once(said, [] {
      std::fprintf(stderr,
                   "%s is refused: it must be 1 to %zu of the characters A-Z a-z 0-9 _ -; named objects, "
                   "queues and process lookups fail while it is set so\n",
                   kWin32NamespaceVariable, kMaxNamespaceLength);
    });
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (value) *value = text;
  return true;
}

bool Win32UserTag(std::string* tag) {
  std::string name;
  if (!Win32RunNamespace(&name)) return false;
  // '+' never follows the digits of a plain tag, so no namespaced name equals a plain one; and a
  // namespace holds no '.', the character that ends the tag in an object name.
  *tag = std::to_string(static_cast<unsigned long>(geteuid()));
  if (!name.empty()) *tag += "+" + name;
  return true;
}
