// A temporary folder holding a stand-in "adb": a shell script that answers like adb and writes the
// arguments of each call, one per line, to "args.txt" beside itself.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "temp_folder.h"

class AdbFolder : public TempFolder {
 public:
  std::wstring wpath() const { return std::wstring(path().begin(), path().end()); }

  // Writes "adb" with `body` after a line that records the arguments.
  void WriteScript(const std::string& body) const {
    std::string file = *this / "adb";
    {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out << "#!/bin/sh\n"
          << "here=$(dirname \"$0\")\n"
          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$here/args.txt\"\n"
          << body;
    }
    chmod(file.c_str(), 0755);
  }

  std::string Read(const std::string& name) const { return ReadFile(*this / name); }
};

inline std::string FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::string candidate = dir + "/" + name;
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}
