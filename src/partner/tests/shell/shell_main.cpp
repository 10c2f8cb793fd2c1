// The desktop application's process tests run it on an X server of this test process's own, so its
// windows never meet those of tests running beside them.
#include "private_x_main.h"

int main(int argc, char** argv) { return RunTestsOnPrivateXServer(argc, argv); }
