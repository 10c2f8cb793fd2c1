// Loads the thread-local module, makes `count` heap blocks of the loader's size first so that the
// module's block lands further on in the heap, then runs the leak check and says where the block
// was. Usage: leak_check_tls_probe <module> <count>
#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <module> <count>\n", argv[0]);
    return 2;
  }
  void* module = dlopen(argv[1], RTLD_NOW);
  auto* block = module ? reinterpret_cast<char* (*)()>(dlsym(module, "DynamicTlsBlock")) : nullptr;
  if (!block) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  std::vector<void*> before;
  for (long i = std::strtol(argv[2], nullptr, 10); i > 0; --i) before.push_back(std::malloc(40));
  std::printf("block %p\n", static_cast<void*>(block()));
  std::fflush(stdout);
  __lsan_do_leak_check();
  std::printf("checked\n");
  for (void* p : before) std::free(p);
  return 0;
}
