// The phone-camera tests run in network namespaces of their own (see PhoneNetwork.h) and on an X
// server of this test process's own.
#include <cstring>

#include "PhoneNetwork.h"
#include "private_x_main.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  // Before any thread: the namespace of a thread is its own, and later threads take their creator's.
  if (!listing && !EnterPhoneNetwork()) return 1;
  return RunTestsOnPrivateXServer(argc, argv);
}
