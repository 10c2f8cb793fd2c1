// One composed frame of the assistant's picture at its default output size (540 x 960): the
// synthetic camera scaled into the whole frame, two pictures laid over it (one seen by the other
// co-hosts, one only here) and the game program's picture blended over the finished output; beside
// it, a plain copy of a frame of the same size, measured in the same run.
//
// Figures: the time of each per frame; their ratio is what composing costs over copying.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "capture/capture.h"
#include "core/CGame.h"
#include "core/CSourceStreamManager.h"
#include "tests/PictureFixtures.h"
#include "win32/base.h"

namespace {

constexpr int kWidth = 540, kHeight = 960;
constexpr size_t kFrameBytes = size_t(kWidth) * 3 * kHeight;

std::string WritePicture(const std::string& path, int w, int h, uint8_t red) {
  picture_fixture::SolidPicture(path, w, h, 30, 60, red, 200);  // blended, not copied
  return path;
}

FlashOperationRecord Picture(const std::string& path, const char* key, int x, int y, uint8_t seenByOthers) {
  FlashOperationRecord r = picture_fixture::PlaySource(path, key, 0, x, y);
  r.view_to_other = seenByOthers;
  return r;
}

struct Scene {
  std::string folder;
  HANDLE game = nullptr;
  CSourceStreamManager sources;
  std::vector<UserRect> rects;

  Scene() {
    std::string pattern = (std::filesystem::temp_directory_path() / "assistant-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data()) ? pattern : std::filesystem::temp_directory_path().string();
    // The game program writes its picture while it runs (it ends with this process).
    game = Win32SpawnProcess(Win32ExecutableDir() + "/VantryGame", {"VantryGame"}, -1, -1);
    CGame::GetInstance()->SetRunning(true);
    sources.SetFrameRate(30);
    sources.OpenCamera(cap::kTestPatternCameraName, kWidth, kHeight, 30);
    sources.AddPlaySource(Picture(WritePicture(folder + "/a.png", 160, 90, 200), "a", 40, 120, 1));
    sources.AddPlaySource(Picture(WritePicture(folder + "/b.png", 120, 120, 90), "b", 300, 600, 0));
    UserRect whole;
    whole.w = kWidth;
    whole.h = kHeight;
    whole.visible = 1;
    whole.kind = 2;
    rects = {whole};
    // Until the camera's and the game's first pictures are in, a pass draws less.
    std::vector<uint8_t> frame(kFrameBytes);
    for (int i = 0; i < 2000; ++i) {
      sources.ComposeFrame(frame.data(), kWidth, kHeight, rects);
      const uint8_t* game = frame.data() + size_t(kHeight - 1 - 300) * kWidth * 3 + 100 * 3;
      if (sources.IsCameraRunning() && game[2] == 200 && game[0] == 10) break;
      Sleep(5);
    }
  }
  ~Scene() {
    CGame::GetInstance()->SetRunning(false);
    if (game) {
      Win32KillChild(game);
      WaitForSingleObject(game, 5000);
      CloseHandle(game);
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

void BM_ComposeFrame(benchmark::State& state) {
  Scene& scene = TheScene();
  std::vector<uint8_t> frame(kFrameBytes);
  for (auto _ : state) {
    scene.sources.ComposeFrame(frame.data(), kWidth, kHeight, scene.rects);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

void BM_PlainCopy(benchmark::State& state) {
  std::vector<uint8_t> source(kFrameBytes, 7), frame(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(frame.data(), source.data(), kFrameBytes);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

}  // namespace

BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComposeFrame)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
