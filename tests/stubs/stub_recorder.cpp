// Stands in for an outside program the assistant starts (the guard program, the updater): appends
// one line to "<its own path>.args" with its arguments separated by tabs, then exits with 0.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  char self[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  if (n <= 0) return 1;
  std::string line;
  for (int i = 0; i < argc; ++i) {
    if (i) line += '\t';
    line += argv[i];
  }
  FILE* out = std::fopen((std::string(self, static_cast<size_t>(n)) + ".args").c_str(), "a");
  if (!out) return 1;
  std::fprintf(out, "%s\n", line.c_str());
  std::fclose(out);
  return 0;
}
