#include "core/AutostartEntry.h"

#include <unistd.h>

#include <cerrno>

#include "win32/base.h"
#include "win32/file_replace.h"

namespace {

// The XDG configuration folder, as the registry file's location already resolves it:
// <config home>/<edition>/registry.json.
std::string ConfigHome() {
  std::string path = Win32RegistryPath();
  for (int i = 0; i < 2; ++i) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    path.resize(slash);
  }
  return path;
}

// One Exec argument: double-quoted, with the characters the quoting rules reserve escaped by a
// backslash; then the backslashes of the whole value escaped once more, as every string value of a
// desktop entry is, and '%' doubled, as field codes use it.
bool QuoteExecArgument(const std::string& argument, std::string* out) {
  std::string quoted = "\"";
  for (char c : argument) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) return false;
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  out->clear();
  for (char c : quoted) {
    if (c == '\\')
      out->append("\\\\");
    else if (c == '%')
      out->append("%%");
    else
      out->push_back(c);
  }
  return true;
}

}  // namespace

std::string AutostartEntryPath(const std::string& program) {
  return ConfigHome() + "/autostart/" + program + ".desktop";
}

bool WriteAutostartEntry(const std::string& program, const std::string& executable) {
  std::string exec;
  if (executable.empty() || !QuoteExecArgument(executable, &exec)) return false;
  std::string folder = ConfigHome() + "/autostart";
  if (!Win32CreateDirectories(folder)) return false;
  std::string text = "[Desktop Entry]\nType=Application\nName=" + program + "\nExec=" + exec +
                     "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
  return ReplaceFileContents(AutostartEntryPath(program), text) == FileReplaceResult::kOk;
}

bool RemoveAutostartEntry(const std::string& program) {
  return unlink(AutostartEntryPath(program).c_str()) == 0 || errno == ENOENT;
}
