// Runs the pointer and keyboard tests on an X server of this process's own, so real input never
// crosses tests that run at the same time.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "TestProcessWorld.h"
#include "duilib_testing/CPrivateXServer.h"

int main(int argc, char** argv) {
  TestProcessWorld world;
  if (!world.ready()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  DuiLib::CPrivateXServer server;
  if (!::testing::GTEST_FLAG(list_tests) && !server.Start()) {
    std::fprintf(stderr, "no private X server (Xvfb): the tests that need one skip\n");
    unsetenv("DISPLAY");  // never the shared display: other tests move its pointer
  }
  const int rc = RUN_ALL_TESTS();
  server.Stop();
  return TestProcessWorld::Finish(rc);
}
