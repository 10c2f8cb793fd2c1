// The main of a benchmark program whose windows need an X server: a per-run namespace and folders of
// its own, and a private virtual X server for as long as the benchmarks run.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "TestProcessWorld.h"
#include "duilib_testing/CPrivateXServer.h"

int main(int argc, char** argv) {
  TestProcessWorld world;
  if (!world.ready()) return 1;
  DuiLib::CPrivateXServer server;
  if (!server.Start(1920, 1080)) {
    std::fprintf(stderr, "no virtual X server (Xvfb)\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
