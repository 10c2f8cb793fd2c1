// The GPU library's benchmark program: one hidden GL context current on the main thread for every
// benchmark, the usual table, then each frame time beside its baseline measured in the same run.
// A benchmark names its baseline with state.SetLabel("vs BM_Baseline"); the baseline is a plain
// copy of the same frame (memcpy on the CPU, a pass-through draw on the GPU).
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "wgl/wgl.h"

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.iterations > 0 && !run.error_occurred && run.run_type == Run::RT_Iteration) {
        results.push_back(
            {run.benchmark_name(), run.report_label, run.real_accumulated_time / static_cast<double>(run.iterations)});
      }
    }
  }
  struct Result {
    std::string name, label;
    double seconds;
  };
  std::vector<Result> results;
};

// The result of the benchmark function called name (its run name may carry "/real_time").
const RatioReporter::Result* Find(const std::vector<RatioReporter::Result>& results, const std::string& name) {
  for (const auto& r : results) {
    if (r.name == name || r.name.rfind(name + "/", 0) == 0) return &r;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  HDC dc = WglCreateHiddenDC(16, 16);
  HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
  if (!rc || !wglMakeCurrent(dc, rc) || WglInitGlew() != 0) {
    std::fprintf(stderr, "no GL context: run under xvfb-run\n");
    return 1;
  }
  std::printf("GL: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-44s %12s %-30s %12s %8s\n", "per 1280x720 frame", "us/frame", "baseline", "us/frame", "ratio");
  for (const auto& r : reporter.results) {
    if (r.label.rfind("vs ", 0) != 0) continue;
    const auto* base = Find(reporter.results, r.label.substr(3));
    if (!base || base->seconds <= 0) continue;
    std::printf("%-44s %12.1f %-30s %12.1f %8.2f\n", r.name.c_str(), r.seconds * 1e6, base->name.c_str(),
                base->seconds * 1e6, r.seconds / base->seconds);
  }
  benchmark::Shutdown();
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
  WglReleaseDC(dc);
  return 0;
}
