// Stands in for a program of the installer's tests.
//   --wait           says "ready" on standard output, then waits until it is ended;
//   --hold <module>  loads the module first, then does the same;
//   anything else    records how it was started: one line "<working folder>\t<argv[0]>\t<argv[1]>..."
//                    appended to "<its own path>.args", then exits with 0.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void WaitToBeEnded() {
  std::puts("ready");
  std::fflush(stdout);
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--wait") == 0) WaitToBeEnded();
  if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
    if (!dlopen(argv[2], RTLD_NOW | RTLD_LOCAL)) {
      std::fprintf(stderr, "%s\n", dlerror());
      return 2;
    }
    WaitToBeEnded();
  }
  char self[PATH_MAX] = {};
  char folder[PATH_MAX] = {};
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0 || !getcwd(folder, sizeof folder)) return 1;
  std::string line = folder;
  for (int i = 0; i < argc; ++i) line += std::string("\t") + argv[i];
  line += "\n";
  // One write of the whole line, so a reader never sees half of it.
  FILE* out = std::fopen((std::string(self, static_cast<size_t>(n)) + ".args").c_str(), "a");
  if (!out) return 1;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fclose(out);
  return 0;
}
