/*
 * Turns a command text or an argument list into a child process from the system folder.
 * RunCommandLine splits its text with SplitCommandLine and passes the first argument as the name
 * to StartProgram, which checks the name, spawns the child and then either waits for it or stores
 * its handle in a list shared by later starts. Each start first closes the stored handles whose
 * children have ended.
 */
#include "OutsideProgram.h"

#include <cstdlib>

#include "win32/base.h"

namespace installface {

namespace {

// Children started without waiting: each is let go once it has ended, at a later start.
std::vector<HANDLE>& Unwaited() {
  static auto* children = new std::vector<HANDLE>;
  return *children;
}

// The zero time-out only asks whether a child has ended, so a running one does not hold up the new
// start. erase returns the next element, so the iterator is advanced by hand only when a handle is
// kept.
void ReleaseEnded() {
  std::vector<HANDLE>& children = Unwaited();
  for (auto it = children.begin(); it != children.end();) {
    if (WaitForSingleObject(*it, 0) == WAIT_OBJECT_0) {
      CloseHandle(*it);
      it = children.erase(it);
    } else {
      ++it;
    }
  }
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::string SystemFolder() {
  const char* folder = std::getenv("LIVECOMPANION_SYSTEM_DIR");
  return folder ? folder : "";
}

bool WindowsVersion(int* major, int* minor) {
  const char* text = std::getenv("LIVECOMPANION_WINDOWS_VERSION");
  if (!text) {
    *major = 10;
    *minor = 0;
    return true;
  }
  // Two decimal numbers joined by a dot, nothing else.
  auto number = [](const char* p, char** end) -> long {
    // strtol alone would accept leading blanks and a sign; this test refuses them, and an empty
    // text too.
    if (*p < '0' || *p > '9') return -1;
    const long v = std::strtol(p, end, 10);
    return v > 0xFFFF ? -1 : v;
  };
  char* end = nullptr;
  const long a = number(text, &end);
  // The sign is tested first, as end is not set when no digit was found. "10" fails for want of a
  // dot, and both outputs stay unwritten.
  if (a < 0 || *end != '.') return false;
  const long b = number(end + 1, &end);
  if (b < 0 || *end != '\0') return false;
  *major = static_cast<int>(a);
  *minor = static_cast<int>(b);
  return true;
}

std::vector<std::wstring> SplitCommandLine(const std::wstring& line) {
  std::vector<std::wstring> args;
  size_t i = 0;
  const size_t n = line.size();
  while (i < n && IsBlank(line[i])) ++i;
  while (i < n) {
    std::wstring arg;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(line[i]))) {
      if (line[i] == L'\\') {
        size_t backslashes = 0;
        while (i < n && line[i] == L'\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && line[i] == L'"') {
          // Three backslashes and a quote give one backslash and a literal quote; after two, the
          // quote is left for the next turn.
          arg.append(backslashes / 2, L'\\');
          if (backslashes % 2) {
            arg += L'"';
            ++i;
          }
        } else {
          arg.append(backslashes, L'\\');
        }
      } else if (line[i] == L'"') {
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg += L'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    // Pushed even when empty, so a bare "" stays an argument.
    args.push_back(arg);
    while (i < n && IsBlank(line[i])) ++i;
  }
  return args;
}

bool StartProgram(const std::wstring& name, const std::vector<std::wstring>& args, const StartOptions& options) {
  ReleaseEnded();
  if (options.elevated) {
    OutputDebugStringW((L"Installface: \"runas\" asked for " + name +
                        L"; there is no elevation here, it runs with this user's rights\n")
                           .c_str());
  }
  const std::string folder = SystemFolder();
  const std::string program = WideToUtf8(name);
  // A name is one file of the system folder, never a path elsewhere.
  if (folder.empty() || program.empty() || program.find('/') != std::string::npos || program == "." || program == "..")
    return false;
  std::vector<std::string> argv{program};
  for (const std::wstring& a : args) argv.push_back(WideToUtf8(a));
  HANDLE child = Win32SpawnProcess(folder + "/" + program, argv, -1, -1, nullptr,
                                   options.folder.empty() ? nullptr : options.folder.c_str());
  if (!child) return false;
  if (options.wait) {
    WaitForSingleObject(child, INFINITE);
    CloseHandle(child);
  } else {
    Unwaited().push_back(child);
  }
  // Reports the start alone: a waited child's exit code is not read.
  return true;
}

bool RunCommandLine(const std::wstring& commandLine, const StartOptions& options) {
  std::vector<std::wstring> args = SplitCommandLine(commandLine);
  if (args.empty()) return false;
  // A copy, because erase moves the next argument into the first place.
  const std::wstring name = args.front();
  args.erase(args.begin());
  return StartProgram(name, args, options);
}

}  // namespace installface
