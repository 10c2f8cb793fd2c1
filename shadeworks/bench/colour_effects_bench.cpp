// The colour stage on a 1280 x 720 frame: the texture pass with every effect on (lookup style, RGB,
// YIQ and saturation adjustments, double mirror, chroma key) beside the same pass with nothing on,
// which is a plain copy of the frame into the result texture; and the buffer pass beside a memcpy of
// the frame: the RGB and saturation adjustments with the double mirror, each style alone, the
// lookup style with the hue, temperature and saturation (one pass over the frame), and the chroma
// key over a picture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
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

// A 24-bit picture file of width x height whose pixel (x, y from the top) is pixel(x, y) (blue,
// green, red).
template <typename PixelFn>
void SavePicture(const std::string& path, int width, int height, PixelFn pixel) {
  CImage image;
  image.Create(width, height, 24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixel(static_cast<uint8_t*>(image.GetPixelAddress(x, y)), x, y);
  }
  image.Save(Utf8ToWide(path).c_str());
}

// An identity lookup picture, a black-and-white one, the three pictures of each picture style and a background, in a
// temporary folder removed with the object.
class StyleFiles {
 public:
  StyleFiles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "colour-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder_ = pattern;
    SavePicture(path(), 512, 512, [](uint8_t* p, int x, int yTop) {
      const int y = 511 - yTop;
      const int tile = (y / 64) * 8 + x / 64;
      p[0] = static_cast<uint8_t>(tile * 255 / 63);
      p[1] = static_cast<uint8_t>((y % 64) * 255 / 63);
      p[2] = static_cast<uint8_t>((x % 64) * 255 / 63);
    });
    SavePicture(monoPath(), 512, 512, [](uint8_t* p, int x, int yTop) {
      const int y = 511 - yTop;
      const double grey = 0.299 * (x % 64) / 63.0 + 0.587 * (y % 64) / 63.0 + 0.114 * ((y / 64) * 8 + x / 64) / 63.0;
      p[0] = p[1] = p[2] = static_cast<uint8_t>(grey * 255.0 + 0.5);
    });
    auto ramp = [](uint8_t* p, int x, int y) {
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(255 - x);
      p[2] = static_cast<uint8_t>(x / 2 + y);
    };
    for (const char* name : {"hudsonBackground.png", "overlayMap.png", "hudsonMap.png", "valenciaMap.png",
                             "valenciaGradientMap.png", "background.png"})
      SavePicture(folder() + name, 256, 64, ramp);
  }
  ~StyleFiles() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  std::string path() const { return (folder_ / "lookup.png").string(); }
  std::string monoPath() const { return (folder_ / "mono.png").string(); }
  std::string folder() const { return folder_.string() + "/"; }

 private:
  std::filesystem::path folder_;
};

void TexturePass(benchmark::State& state, bool everything) {
  StyleFiles lookup;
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

// The buffer pass with the effects set chosen, after one pass outside the timing (which loads the
// style's pictures and builds its tables).
void BufferPass(benchmark::State& state, const std::function<void(CColorEffects&, const StyleFiles&)>& set) {
  StyleFiles files;
  std::vector<uint8_t> frame = Frame();
  const std::vector<uint8_t> original = frame;
  CColorEffects effects(nullptr);
  set(effects, files);
  effects.ProcessBuffer(frame.data(), kWidth, kHeight);
  for (auto _ : state) {
    // The same picture every time, as a camera's frames come in: a keyed frame fed back would key
    // differently.
    state.PauseTiming();
    std::memcpy(frame.data(), original.data(), kFrameBytes);
    state.ResumeTiming();
    benchmark::DoNotOptimize(effects.ProcessBuffer(frame.data(), kWidth, kHeight));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
  state.SetLabel("vs BM_BufferFrameCopy");
}

void BM_BufferPassLookupStyle(benchmark::State& state) {
  BufferPass(state, [](CColorEffects& e, const StyleFiles& f) { e.SetStyleFilter(f.path().c_str(), nullptr); });
}

void BM_BufferPassHudsonStyle(benchmark::State& state) {
  BufferPass(state,
             [](CColorEffects& e, const StyleFiles& f) { e.SetStyleFilter(f.folder().c_str(), "HudsonFilter"); });
}

void BM_BufferPassValenciaStyle(benchmark::State& state) {
  BufferPass(state,
             [](CColorEffects& e, const StyleFiles& f) { e.SetStyleFilter(f.folder().c_str(), "ValenciaFilter"); });
}

void BM_BufferPassHueAndTemperature(benchmark::State& state) {
  BufferPass(state, [](CColorEffects& e, const StyleFiles&) {
    e.SetHue(20);
    e.SetTemperature(30);
  });
}

// What a user sets on a fresh start with the picture-quality page's recommended values and a lookup
// filter: the style, contrast, luminance, saturation, gamma, hue and temperature in one pass.
void LookupAndAdjustments(CColorEffects& e, const std::string& lookup) {
  e.SetStyleFilter(lookup.c_str(), nullptr);
  e.SetContrast(15);
  e.SetLuminance(13);
  e.SetSaturation(11);
  e.SetGamma(30);
  e.SetHue(20);
  e.SetTemperature(8);
}

void BM_BufferPassLookupAndAdjustments(benchmark::State& state) {
  BufferPass(state, [](CColorEffects& e, const StyleFiles& f) { LookupAndAdjustments(e, f.path()); });
}

// The same with a black-and-white lookup filter, whose every pixel comes out grey.
void BM_BufferPassMonoAndAdjustments(benchmark::State& state) {
  BufferPass(state, [](CColorEffects& e, const StyleFiles& f) { LookupAndAdjustments(e, f.monoPath()); });
}

void BM_BufferPassChromaKey(benchmark::State& state) {
  BufferPass(state, [](CColorEffects& e, const StyleFiles& f) {
    e.SetChromaKeyBackground((f.folder() + "background.png").c_str());
    e.SetChromaKeyColor(0.5f, 0.5f, 0.5f);
    e.SetChromaKeyThreshold(0.1f);
    e.SetChromaKeySmoothing(0.1f);
    e.SetChromaKeyEnabled(1);
  });
}

BENCHMARK(BM_TexturePassFrameCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TexturePassColourEffects)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferFrameCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferPassColourEffects)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferPassLookupStyle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferPassHudsonStyle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferPassValenciaStyle)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferPassHueAndTemperature)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferPassLookupAndAdjustments)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferPassMonoAndAdjustments)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BufferPassChromaKey)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
