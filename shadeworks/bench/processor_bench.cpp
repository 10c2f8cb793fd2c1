// One full processor pass on a 1280 x 720 frame: geometry (a mirror), the face kit (smoothing and
// whitening) and the colour effects (an RGB adjustment and saturation), on the texture path (the
// result copied out as the engine's output thread does) beside a plain texture copy, and on the
// buffer path beside a memcpy of the frame. The face kit is the module beside the program.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchFrame.h"
#include "shadeworks/CProcessorFactory.h"
#include "src/CGPUBase.h"
#include "src/WaitForGPU.h"
#include "texelcore/CGLObjectFactory.h"
#include "win32/base.h"

namespace {

using benchframe::Frame;
using benchframe::kFrameBytes;
using benchframe::kHeight;
using benchframe::kWidth;
using benchframe::Texture;

// The kit's bundles in a temporary folder, removed with the object.
class KitBundles {
 public:
  KitBundles() {
    std::string pattern = (std::filesystem::temp_directory_path() / "processor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder_ = pattern;
    for (const char* name : {"v3.bundle", "face_beautification.bundle", "face_makeup.bundle"}) {
      std::ofstream(folder_ / name) << name;
    }
  }
  ~KitBundles() {
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  std::wstring Path(const char* name) const { return Utf8ToWide((folder_ / name).string()); }

 private:
  std::filesystem::path folder_;
};

// A processor set up for 1280 x 720 with every stage doing work.
class Processor {
 public:
  Processor() : processor_(CProcessorFactory::CreateShadeworks(nullptr)) {
    INamaEffects* kit = processor_->GetNamaEffects();
    kit->SetPaths(bundles_.Path("v3.bundle").c_str(), Utf8ToWide(Win32ExecutableDir() + "/nama-6-0.so").c_str(),
                  bundles_.Path("face_beautification.bundle").c_str(), bundles_.Path("face_makeup.bundle").c_str());
    processor_->Init(kWidth, kHeight);
    processor_->GetGeometryEffects()->SetMirror(1, 0);
    kit->SetBeautyParam(3, 50);
    kit->SetBeautyParam(2, 40);
    processor_->GetColorEffect()->SetRed(10);
    processor_->GetColorEffect()->SetSaturation(20);
  }
  ~Processor() {
    processor_->Uninit();
    CProcessorFactory::DestroyShadeworks(processor_);
  }
  IShadeworks* operator->() { return processor_; }

 private:
  KitBundles bundles_;
  IShadeworks* processor_;
};

void BM_ProcessorTexturePass(benchmark::State& state) {
  Processor processor;
  const GLuint input = Texture(Frame());
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  const GLuint output = CGLObjectFactory::CreateTexture();
  if (!processor->ProcessTexture(input, kWidth, kHeight, kWidth, kHeight)) state.SkipWithError("face kit not ready");
  for (auto _ : state) {
    processor->ProcessTexture(input, kWidth, kHeight, kWidth, kHeight);
    int w = 0, h = 0;
    fbo->Bind(kWidth, kHeight);
    processor->CopyResultToTexture(output, &w, &h, fbo);
    fbo->Unbind();
  }
  state.SetLabel("vs BM_ProcessorPlainTextureCopy");
  CGLObjectFactory::DestroyFBO(fbo);
  glDeleteTextures(1, &output);
  glDeleteTextures(1, &input);
}
BENCHMARK(BM_ProcessorTexturePass)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame drawn once into another texture, finished on the GPU: what the output thread's copy
// alone costs.
void BM_ProcessorPlainTextureCopy(benchmark::State& state) {
  const GLuint input = Texture(Frame());
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_SINGLE, GL_RGB);
  const GLuint output = CGLObjectFactory::CreateTexture();
  CGPUBase copy;
  copy.Init();
  for (auto _ : state) {
    fbo->Bind(kWidth, kHeight);
    glBindTexture(GL_TEXTURE_2D, output);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kWidth, kHeight, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    fbo->AttachTexture(output);
    copy.Draw(input, false);
    fbo->RestoreTexture();
    Utils::WaitForGPU();
    fbo->Unbind();
  }
  copy.Uninit();
  CGLObjectFactory::DestroyFBO(fbo);
  glDeleteTextures(1, &output);
  glDeleteTextures(1, &input);
}
BENCHMARK(BM_ProcessorPlainTextureCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessorBufferPass(benchmark::State& state) {
  Processor processor;
  const std::vector<uint8_t> src = Frame();
  std::vector<uint8_t> dst(kFrameBytes);
  if (!processor->ProcessBuffer(src.data(), kWidth, kHeight, dst.data(), kWidth, kHeight)) {
    state.SkipWithError("face kit not ready");
  }
  for (auto _ : state) {
    processor->ProcessBuffer(src.data(), kWidth, kHeight, dst.data(), kWidth, kHeight);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetLabel("vs BM_ProcessorFrameMemcpy");
}
BENCHMARK(BM_ProcessorBufferPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessorFrameMemcpy(benchmark::State& state) {
  const std::vector<uint8_t> src = Frame();
  std::vector<uint8_t> dst(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), kFrameBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ProcessorFrameMemcpy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
