// Registers or unregisters filter modules in this user's registry file through their own exports:
//   dshow_register [-u] <module.so> ...
// Exit status 0 when every module succeeded.
#include <cstdio>
#include <cstring>
#include <string>

#include "dshow/FilterRegistry.h"

int main(int argc, char** argv) {
  bool unregister = false;
  int status = 0;
  int modules = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0) {
      unregister = true;
      continue;
    }
    ++modules;
    const HRESULT hr = DShowRegisterModule(argv[i], unregister);
    if (FAILED(hr)) {
      std::fprintf(stderr, "%s: %s failed (0x%08X)\n", argv[i], unregister ? "unregistration" : "registration",
                   static_cast<unsigned>(hr));
      status = 1;
    }
  }
  if (modules == 0) {
    std::fprintf(stderr, "usage: %s [-u] module.so ...\n", argv[0]);
    return 2;
  }
  return status;
}
