// The journeys run on an X server of their own; --compositor runs them under xcompmgr.
#include <cstring>

#include "JourneySupport.h"
#include "private_x_main.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--compositor") == 0) journeys::g_compositor = true;
  return RunTestsOnPrivateXServer(argc, argv);
}
