// Load and unload of the shared library: the module's own file name becomes the log tag, and the
// process-wide set-up of PushcastEntry runs.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "log.h"
#include "src/PushcastEntry.h"

namespace {

__attribute__((constructor)) void PushcastLoaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&PushcastLoaded), &info) && info.dli_fname) {
    std::string path = info.dli_fname;
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    LogSetTag(name.substr(0, 31).c_str());
  }
  pushcast::LibraryInit();
}

__attribute__((destructor)) void PushcastUnloaded() { pushcast::LibraryUninit(); }

}  // namespace
