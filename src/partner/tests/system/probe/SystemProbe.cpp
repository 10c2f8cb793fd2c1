// A second program for the system tests, started from a folder of the test's own (module paths come
// from the executable's folder):
//   probe guard <assistant>  starts the guard through the system information manager; exit 0 when started
//   probe spin               burns processor time until ended (the assistant's stand-in)
//   probe sleep              waits until ended (a program whose priority is changed)
//   probe status             prints the status texts of its first pass, one a line
// Called by the guard program's name, it writes its arguments, one a line, to "guard-args.txt" beside
// itself (the guard's stand-in).
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "edition.h"
#include "system/CSystemInfoManager.h"
#include "win32/base.h"

int main(int argc, char** argv) {
  const std::string self = Win32ExecutablePath();
  if (self.size() >= std::strlen(EDITION_GUARD_NAME) &&
      self.compare(self.size() - std::strlen(EDITION_GUARD_NAME), std::string::npos, EDITION_GUARD_NAME) == 0) {
    const std::string out = Win32ExecutableDir() + "/guard-args.txt";
    const std::string part = out + ".part";
    FILE* f = std::fopen(part.c_str(), "w");
    if (!f) return 1;
    for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return std::rename(part.c_str(), out.c_str()) == 0 ? 0 : 1;  // whole or not at all
  }
  if (argc == 3 && std::strcmp(argv[1], "guard") == 0) {
    CSystemInfoManager manager(nullptr);
    return manager.StartGuardDaemon(Utf8ToWide(argv[2]).c_str()) ? 0 : 1;
  }
  if (argc == 2 && std::strcmp(argv[1], "status") == 0) {
    CSystemInfoManager manager(nullptr);
    int systemLoad = 0, ownLoad = 0;
    wchar_t texts[4][CSystemInfoManager::kTextChars];
    manager.GetStatusTexts(systemLoad, texts[0], ownLoad, texts[1], texts[2], texts[3]);
    for (const auto& text : texts) std::printf("%s\n", WideToUtf8(text).c_str());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "spin") == 0) {
    for (unsigned long counter = 0;; ++counter) asm volatile("" : : "r"(counter));
  }
  if (argc == 2 && std::strcmp(argv[1], "sleep") == 0) {
    for (;;) pause();
  }
  return 2;
}
