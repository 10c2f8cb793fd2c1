// The main of every test program.
#include <gmock/gmock.h>

#include "TestProcessWorld.h"

int main(int argc, char** argv) {
  TestProcessWorld world;
  if (!world.ready()) return 1;
  ::testing::InitGoogleMock(&argc, argv);
  return TestProcessWorld::Finish(RUN_ALL_TESTS());
}
