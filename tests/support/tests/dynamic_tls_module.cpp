// A module loaded at run time with a thread-local block of its own: the loader gives each thread
// that block on its first use, from the heap, through __tls_get_addr.
namespace {
thread_local char block[40];
}

extern "C" __attribute__((visibility("default"))) char* DynamicTlsBlock() { return block; }
