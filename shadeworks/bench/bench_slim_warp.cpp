// The slim warp on a 1280 x 720 frame at level 100 into a 1280 x 720 target, squeeze and strips:
// the texture pass (finished on the GPU every frame) beside a pass-through draw of the same frame
// into a frame buffer, and the buffer pass beside a memcpy of the frame, each measured in the same
// run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/BenchFrame.h"
#include "src/CGPUBase.h"
#include "src/CGeometryEffects.h"

namespace {

using benchframe::kFrameBytes;
using benchframe::kHeight;
using benchframe::kWidth;

// Baseline that SlimTexturePass names in its label. Texture, frame buffer and copy.Init come
// before the loop, so their cost stays out of the time per frame.
void BM_SlimTextureFrameCopy(benchmark::State& state) {
  // The temporary pixel vector may die at the end of this statement, because glTexImage2D has read
  // the pixels by the time it returns.
  const GLuint input = benchframe::Texture(benchframe::Frame());
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_PINGPONG, GL_RGB);
  CGPUBase copy;
  copy.Init();
  for (auto _ : state) {
    fbo->Bind(kWidth, kHeight);
    copy.Draw(input, false);
    benchmark::DoNotOptimize(fbo->SwapTexture(kWidth, kHeight));
    fbo->Unbind();
    // Blocks until the draw is complete; without it the loop would mostly time the queueing of GL
    // commands.
    glFinish();
  }
  copy.Uninit();
  CGLObjectFactory::DestroyFBO(fbo);
  glDeleteTextures(1, &input);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}

// Body of both texture benchmarks; mode goes straight to SetSlimMode. The inner scope ends the
// life of effects, after its Uninit, before the frame buffer and input texture it worked with are
// released.
void SlimTexturePass(benchmark::State& state, int mode) {
  const GLuint input = benchframe::Texture(benchframe::Frame());
  IFBO* fbo = CGLObjectFactory::CreateFBO(FBO_PINGPONG, GL_RGB);
  {
    CGeometryEffects effects(nullptr);
    effects.Init(kWidth, kHeight);
    effects.SetSlimLevel(100);
    effects.SetSlimMode(mode);
    int out = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(effects.Process(&out, input, kWidth, kHeight, kWidth, kHeight, fbo));
      glFinish();
    }
    effects.Uninit();
  }
  CGLObjectFactory::DestroyFBO(fbo);
  glDeleteTextures(1, &input);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
  // The reporter strips "vs " and looks for a run with this exact name or this name followed by
  // "/". Renaming the baseline without changing this text drops the ratio row silently.
  state.SetLabel("vs BM_SlimTextureFrameCopy");
}

void BM_SlimTextureSqueeze(benchmark::State& state) { SlimTexturePass(state, 0); }
void BM_SlimTextureStrips(benchmark::State& state) { SlimTexturePass(state, 1); }

void BM_SlimBufferFrameCopy(benchmark::State& state) {
  const std::vector<uint8_t> from = benchframe::Frame();
  std::vector<uint8_t> to(kFrameBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kFrameBytes);
    benchmark::DoNotOptimize(to.data());
    // Makes the compiler assume the written bytes are read, so it cannot drop the repeated
    // identical copies.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
}

// Unlike SlimTexturePass, this calls neither Init nor Uninit. Source and target are separate
// buffers, so each iteration warps the same unaltered frame.
void SlimBufferPass(benchmark::State& state, int mode) {
  const std::vector<uint8_t> from = benchframe::Frame();
  std::vector<uint8_t> to(kFrameBytes);
  CGeometryEffects effects(nullptr);
  effects.SetSlimLevel(100);
  effects.SetSlimMode(mode);
  for (auto _ : state) {
    benchmark::DoNotOptimize(effects.ProcessBuffer(from.data(), kWidth, kHeight, to.data(), kWidth, kHeight));
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFrameBytes));
  state.SetLabel("vs BM_SlimBufferFrameCopy");
}

void BM_SlimBufferSqueeze(benchmark::State& state) { SlimBufferPass(state, 0); }
void BM_SlimBufferStrips(benchmark::State& state) { SlimBufferPass(state, 1); }

// UseRealTime measures wall-clock time, which includes waiting in glFinish, and adds "/real_time"
// to the run name. A command-line filter that leaves out a baseline also removes the ratio rows
// that depend on it.
BENCHMARK(BM_SlimTextureFrameCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlimTextureSqueeze)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlimTextureStrips)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlimBufferFrameCopy)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlimBufferSqueeze)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlimBufferStrips)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
