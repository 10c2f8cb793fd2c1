// The colour stage on a 1280 x 720 frame: the texture pass with every effect on (lookup style, RGB,
// YIQ and saturation adjustments, double mirror, chroma key) beside the same pass with nothing on,
// which is a plain copy of the frame into the result texture; and the buffer pass (RGB and
// saturation adjustments, double mirror) beside a memcpy of the frame.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchFrame.h"
#include "gdiplus/CImage.h"
#include "src/CColorEffects.h"

namespace {

using benchframe::Frame;
using benchframe::kFrameBytes;
using benchframe::kHeight;
using benchframe::kWidth;
using benchframe::Texture;

// An identity lookup picture in a temporary folder, removed with the object.
class LookupFile {
 public:
  LookupFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "colour-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder_ = pattern;
    path_ = (folder_ / "lookup.png").string();
    CImage image;
    image.Create(512, 512, 24);
    for (int y = 0; y < 512; ++y) {
      for (int x = 0; x < 512; ++x) {
        auto* p = static_cast<uint8_t*>(image.GetPixelAddress(x, 511 - y));
        const int tile = (y / 64) * 8 + x / 64;
        p[0] = static_cast<uint8_t>(tile * 255 / 63);
        p[1] = static_cast<uint8_t>((y % 64) * 255 / 63);
        p[2] = static_cast<uint8_t>((x % 64) * 255 / 63);
      }
    }
    image.Save(Utf8ToWide(path_).c_str());
  }
  ~LookupFile() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::filesystem::path folder_;
  std::string path_;
};

void TexturePass(benchmark::State& state, bool everything) {
  LookupFile lookup;
  const std::vector<uint8_t> frame = Frame();
  const GLuint input = Texture(frame);
  const GLuint background = Texture(frame);
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_PINGPONG, GL_RGB);
  ResultTextureRecord record;
  record.texture = CGLObjectFactory::CreateTexture();
  Utils::CCritSec lock;
  {
    CColorEffects effects(nullptr);
    effects.Init(kWidth, kHeight);
    effects.SetResultTarget(&record, &lock);
    if (everything) {
      effects.SetStyleFilter(lookup.path().c_str(), nullptr);
      effects.SetRed(10);
      effects.SetContrast(20);
      effects.SetGamma(-10);
      effects.SetHue(20);
      effects.SetTemperature(30);
      effects.SetSaturation(40);
      effects.SetDoubleMirror(1);
      effects.SetChromaKeyBackground("background.swf");
      effects.SetChromaKeyBackgroundTexture(background);
      effects.SetChromaKeyEnabled(1);
    }
    effects.Process(input, kWidth, kHeight, fbo);  // loads the pictures outside the timing
    for (auto _ : state) {
      // The pass ends by waiting for the GPU to finish the result, so each frame is complete.
      benchmark::DoNotOptimize(effects.Process(input, kWidth, kHeight, fbo));
    }
    // Full-frame draws per pass, the one into the result texture included.
    state.counters["passes"] = effects.LastPassCount();
    effects.Uninit();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
  if (everything) state.SetLabel("vs BM_TexturePassFrameCopy");
  CGLObjectFactory::DestroyFBO(fbo);
  const GLuint textures[] = {input, background, record.texture};
  glDeleteTextures(3, textures);
}

void BM_TexturePassFrameCopy(benchmark::State& state) { TexturePass(state, false); }
void BM_TexturePassColourEffects(benchmark::State& state) { TexturePass(state, true); }

void BM_BufferFrameCopy(benchmark::State& state) {
  const std::vector<uint8_t> from = Frame();
  std::vector<uint8_t> to(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}

void BM_BufferPassColourEffects(benchmark::State& state) {
  std::vector<uint8_t> frame = Frame();
  CColorEffects effects(nullptr);
  effects.SetRed(10);
  effects.SetContrast(20);
  effects.SetGamma(-10);
  effects.SetSaturation(40);
  effects.SetDoubleMirror(1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(effects.ProcessBuffer(frame.data(), kWidth, kHeight));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
  state.SetLabel("vs BM_BufferFrameCopy");
}

BENCHMARK(BM_TexturePassFrameCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TexturePassColourEffects)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferFrameCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferPassColourEffects)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
