// The phone-camera tests run in network namespaces of their own (see PhoneNetwork.h) and on an X
// server of this test process's own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "PhoneNetwork.h"
#include "TestProcessWorld.h"
#include "duilib_testing/CPrivateXServer.h"

int main(int argc, char** argv) {
  bool listing = false;
  for (int i = 1; i < argc; ++i) listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  // Before any thread: the namespace of a thread is its own, and later threads take their creator's.
  if (!listing && !EnterPhoneNetwork()) return 1;
  TestProcessWorld world;
  if (!world.ready()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  DuiLib::CPrivateXServer server;
  if (!listing && !server.Start(1920, 1080)) {
    std::fprintf(stderr, "no private X server (Xvfb) could be started\n");
    return 1;
  }
  const int rc = RUN_ALL_TESTS();
  server.Stop();
  return TestProcessWorld::Finish(rc);
}
