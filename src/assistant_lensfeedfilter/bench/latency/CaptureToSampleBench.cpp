// How late a camera picture reaches a client of the desktop application's camera device: the
// synthetic camera (1280 x 720 at 30 pictures a second) stamps each picture with its capture time
// as a block code (capture.h), the engine composes it into its output on the GPU path or on the
// CPU path, and a DirectShow client of `Lensfeed64` takes 1280 x 960 samples at 30 a second and
// reads the code back. Each picture counts once, at the first sample that shows it.
//
// Figures per path: "median_ms" and "p95_ms" of capture to sample, "pictures" the pictures read,
// "decoded" the share of samples whose code was read. The goal: a median of at most two frame
// intervals (66 ms) on the CPU path. A run lasts 20 s (LATENCY_BENCH_SECONDS overrides).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TestProcessWorld.h"
#include "capture/capture.h"
#include "device_test_support.h"
#include "dshow/CVideoCaptureClient.h"
#include "dshow/FilterRegistry.h"
#include "duilib_testing/CPrivateXServer.h"
#include "edition.h"
#include "partner_streams/CSorvelStreamsFactory.h"
#include "partner_streams/CameraConfigs.h"
#include "partner_streams/ELayoutMode.h"
#include "preview_windows.h"

namespace {

constexpr int kCamW = 1280, kCamH = 720, kFps = 30;
constexpr int kSampleW = 1280, kSampleH = 960;
constexpr int kFormat1280x960At30 = 13;  // the device's format table
const wchar_t kCamera[] = L"Latency Camera";
const std::wstring kDesktopCamera = EDITION_WIDE(EDITION_COMPANION_CAMERA_TITLE);

int Seconds() {
  const char* s = getenv("LATENCY_BENCH_SECONDS");
  const int v = s ? atoi(s) : 0;
  return v > 0 ? v : 20;
}

int Stride(int width) { return ((width * 24 + 31) / 32) * 4; }

// Where a point of the camera picture lands in a sample. The engine fits the camera picture into
// its output and the device fits the output into the sample; how each fits (a centred crop that
// covers, or a picture that fits inside) is found from the first sample whose code reads.
struct Mapping {
  bool cover = true;  // camera to sample: a centred crop (else the whole picture inside, centred)
  void Map(double x, double y, double* sx, double* sy) const {
    const double sw = static_cast<double>(kSampleW) / kCamW, sh = static_cast<double>(kSampleH) / kCamH;
    const double s = cover ? std::max(sw, sh) : std::min(sw, sh);
    *sx = kSampleW / 2.0 + (x - kCamW / 2.0) * s;
    *sy = kSampleH / 2.0 + (y - kCamH / 2.0) * s;
  }
};

// The stamp of a sample (bottom-up rows), false when its code does not read.
bool ReadStamp(const std::vector<uint8_t>& data, const Mapping& m, uint32_t* ms) {
  const int stride = Stride(kSampleW);
  if (data.size() < static_cast<size_t>(stride) * kSampleH) return false;
  return cap::read_time_stamp(
      kCamW, kCamH,
      [&](double x, double y) {
        double sx = 0, sy = 0;
        m.Map(x, y, &sx, &sy);
        const int px = static_cast<int>(sx), py = static_cast<int>(sy);
        if (px < 0 || px >= kSampleW || py < 0 || py >= kSampleH) return 128;  // outside: no code
        const uint8_t* p = &data[static_cast<size_t>(kSampleH - 1 - py) * stride + static_cast<size_t>(px) * 3];
        return (p[0] + p[1] + p[2]) / 3;
      },
      ms);
}

double Percentile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

void BM_CaptureToSample720p30(benchmark::State& state) {
  const bool gpu = state.range(0) != 0;
  state.SetLabel(gpu ? "GPU path" : "CPU path");
  for (auto _ : state) {
    TempFolder dir;
    ScopedEnv config{"XDG_CONFIG_HOME", (dir / "config").c_str()};
    CopyInto(BinDir() + "/x64/Lensfeed64.so", dir / "x64/Lensfeed64.so");
    CopyInto(BinDir() + "/Skin/img/LensfeedBk.png", dir / "Skin/img/LensfeedBk.png");
    if (DShowRegisterModule(dir / "x64/Lensfeed64.so", false) != S_OK) {
      state.SkipWithError("the camera device did not register");
      return;
    }
    cap::SyntheticCameraSpec spec;
    spec.name = kCamera;
    spec.id = L"synthetic:latency";
    spec.formats = {{L"YUY2", kCamW, kCamH, kFps}};
    spec.stampTime = true;
    const std::vector<cap::SyntheticCameraSpec> saved = cap::get_synthetic_cameras();
    cap::set_synthetic_cameras({spec});

    preview_test::PreviewWindows windows(320, 240);
    ISorvelStreams* engine = CSorvelStreamsFactory::Create(windows.main(), windows.preview());
    if (!engine) {
      state.SkipWithError("no engine");
      return;
    }
    engine->SetAcceleration(gpu);
    engine->SetLayoutMode(LAYOUT_FULL);
    engine->ApplyCameraConfig(kCamera, kCamW, kCamH, kFps);
    CameraConfigs camera{};
    wcsncpy(camera.name, kCamera, 255);
    wcsncpy(camera.format, L"YUY2", 63);
    camera.width = kCamW;
    camera.height = kCamH;
    camera.fps = kFps;
    engine->OpenCamera(&camera);
    engine->StartOutputThread();
    preview_test::WaitUntil([&] { return engine->HasFirstFrame(); });
    engine->StartComposeThread();

    CVideoCaptureClient client;
    if (client.Open(kDesktopCamera) != S_OK || client.SetFormat(kFormat1280x960At30) != S_OK ||
        client.Connect() != S_OK || client.Run() != S_OK) {
      state.SkipWithError("the camera device did not run");
      CSorvelStreamsFactory::Destroy(engine);
      cap::set_synthetic_cameras(saved);
      return;
    }

    // Until the first code reads (the camera opens meanwhile), then for the run's length.
    Mapping mapping;
    bool found = false;
    std::vector<double> latencies;
    uint32_t last = 0;
    int samples = 0, decoded = 0;
    const ULONGLONG start = GetTickCount64();
    ULONGLONG end = start + 60000;
    VideoCaptureSample sample;
    while (GetTickCount64() < end) {
      if (!client.TakeSample(&sample, 1000)) continue;
      uint32_t ms = 0;
      if (!found) {
        for (const bool cover : {true, false}) {
          Mapping m;
          m.cover = cover;
          if (!found && ReadStamp(sample.data, m, &ms)) {
            mapping = m;
            found = true;
            end = GetTickCount64() + static_cast<ULONGLONG>(Seconds()) * 1000;
          }
        }
        continue;
      }
      ++samples;
      if (!ReadStamp(sample.data, mapping, &ms)) continue;
      ++decoded;
      if (ms == last) continue;  // the same picture again
      last = ms;
      latencies.push_back(static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(sample.arrivalMs) - ms)));
    }
    client.Close();
    CSorvelStreamsFactory::Destroy(engine);
    cap::set_synthetic_cameras(saved);
    if (latencies.empty()) {
      state.SkipWithError("no sample showed a readable code");
      return;
    }
    state.counters["median_ms"] = Percentile(latencies, 0.5);
    state.counters["p95_ms"] = Percentile(latencies, 0.95);
    state.counters["pictures"] = static_cast<double>(latencies.size());
    state.counters["decoded"] = samples ? static_cast<double>(decoded) / samples : 0;
    state.counters["fit"] = mapping.cover ? 1 : 0;
  }
}
BENCHMARK(BM_CaptureToSample720p30)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
