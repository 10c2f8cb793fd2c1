#include "roomservice/SdkLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace roomwire {

void AppendSdkLog(const std::string& path, const std::string& line) {
  if (path.empty()) return;
  struct stat st {};
  const std::string file = stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? path + "/standin.log" : path;
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  // One write of O_APPEND: lines of two threads never interleave.
  (void)!write(fd, text.data(), text.size());
  close(fd);
}

}  // namespace roomwire
