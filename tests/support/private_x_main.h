// The main of the test programs that run their tests on an X server of their own, so that their
// windows never meet those of tests running beside them.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

#include "TestProcessWorld.h"
#include "duilib_testing/CPrivateXServer.h"

inline int RunTestsOnPrivateXServer(int argc, char** argv) {
  TestProcessWorld world;
  if (!world.ready()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  DuiLib::CPrivateXServer server;
  if (!::testing::GTEST_FLAG(list_tests) && !server.Start(1920, 1080)) {
    std::fprintf(stderr, "no private X server (Xvfb) could be started\n");
    return 1;
  }
  const int rc = RUN_ALL_TESTS();
  server.Stop();
  return TestProcessWorld::Finish(rc);
}
