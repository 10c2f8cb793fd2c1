// The test skins, copied beside the test program.
#pragma once

#include <unistd.h>

#include <climits>
#include <string>

#include "win32/base.h"

inline std::wstring TestSkinFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  std::string p(buf, static_cast<size_t>(n > 0 ? n : 0));
  return Utf8ToWide(p.substr(0, p.rfind('/') + 1) + "duilib_test_skin/");
}
