// The beauty pass of one 1280 x 720 camera frame, on the GPU path (the camera's picture decoded into
// the processor's work texture through its upload buffer, then the processor's texture pass) and on the
// CPU path (the camera's raw frame, the processor's buffer pass, the processed frame given back),
// beside a plain upload of the same frame into a texture in the same run. The camera is the synthetic
// MJPEG camera; the face kit is the stand-in module beside the program, with smoothing and whitening on.
// The GPU pass includes the camera's fixed 3 ms pause after each decode.
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/base/CFrameBuffer.h"
#include "core/sources/CCamera.h"
#include "shadeworks/CProcessorFactory.h"
#include "texelcore/CGLObjectFactory.h"
#include "wgl/wgl.h"
#include "win32/base.h"

namespace {

constexpr int kWidth = 1280, kHeight = 720;

// One hidden GL context, current on the benchmark thread.
bool GLReady() {
  static const bool ready = [] {
    HDC dc = WglCreateHiddenDC(16, 16);
    HGLRC rc = dc ? wglCreateContext(dc) : nullptr;
    return rc && wglMakeCurrent(dc, rc) && WglInitGlew() == 0;
  }();
  return ready;
}

// The kit's bundles in a temporary folder, a processor set up for 1280 x 720 with beauty on, and the
// synthetic camera opened at 1280 x 720 with a landscape target of the same size.
class BeautyRig {
 public:
  BeautyRig() {
    std::string pattern = (std::filesystem::temp_directory_path() / "beauty-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) folder_ = pattern;
    for (const char* name : {"v3.bundle", "face_beautification.bundle", "face_makeup.bundle"})
      std::ofstream(folder_ / name) << name;
    processor_ = CProcessorFactory::CreateShadeworks(nullptr);
    INamaEffects* kit = processor_->GetNamaEffects();
    kit->SetPaths(Path("v3.bundle").c_str(), Utf8ToWide(Win32ExecutableDir() + "/nama-6-0.so").c_str(),
                  Path("face_beautification.bundle").c_str(), Path("face_makeup.bundle").c_str());
    processor_->Init(kWidth, kHeight);
    kit->SetBeautyParam(3, 50);
    kit->SetBeautyParam(2, 40);

    CameraConfigs config{};
    std::wcsncpy(config.name, cap::kTestPatternCameraName, 255);
    std::wcsncpy(config.format, L"MJPEG", 63);
    config.width = kWidth;
    config.height = kHeight;
    config.fps = 30;
    camera_.SetFps(30);
    opened_ = camera_.Open(&config);
    const RECT target{0, 0, kWidth, kHeight};
    camera_.SetTargetRect(&target);
    for (int i = 0; i < 200 && opened_ && !camera_.HasNewFrame(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ~BeautyRig() {
    camera_.Close(false);
    processor_->Uninit();
    CProcessorFactory::DestroyShadeworks(processor_);
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  bool ok() const { return opened_; }
  IShadeworks* processor() { return processor_; }
  CCamera& camera() { return camera_; }

 private:
  std::wstring Path(const char* name) const { return Utf8ToWide((folder_ / name).string()); }
  std::filesystem::path folder_;
  IShadeworks* processor_ = nullptr;
  CCamera camera_{nullptr};
  bool opened_ = false;
};

void BM_BeautyPassGpu(benchmark::State& state) {
  if (!GLReady()) return state.SkipWithError("no GL context (run under xvfb-run)");
  BeautyRig rig;
  if (!rig.ok()) return state.SkipWithError("camera did not open");
  IShadeworks* processor = rig.processor();
  int w = 0, h = 0;
  rig.camera().DecodeToTexture(processor->GetTexture(), processor->GetPBO(), &w, &h, processor->GetSwapRedBlue() == 1);
  if (w != kWidth || h != kHeight || !processor->ProcessTexture(processor->GetTexture(), w, h, kWidth, kHeight))
    return state.SkipWithError("face kit not ready");
  for (auto _ : state) {
    rig.camera().DecodeToTexture(processor->GetTexture(), processor->GetPBO(), &w, &h,
                                 processor->GetSwapRedBlue() == 1);
    processor->ProcessTexture(processor->GetTexture(), w, h, kWidth, kHeight);
  }
  state.SetLabel("vs BM_PlainTextureUpload");
}
BENCHMARK(BM_BeautyPassGpu)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BeautyPassCpu(benchmark::State& state) {
  if (!GLReady()) return state.SkipWithError("no GL context (run under xvfb-run)");
  BeautyRig rig;
  if (!rig.ok()) return state.SkipWithError("camera did not open");
  CFrameBuffer raw, processed;
  processed.width = kWidth;
  processed.height = kHeight;
  CFrameBuffer::Allocate(&processed);
  rig.camera().GetRawFrame(&raw);
  if (raw.width != kWidth ||
      !rig.processor()->ProcessBuffer(raw.pixels, raw.width, raw.height, processed.pixels, kWidth, kHeight))
    return state.SkipWithError("face kit not ready");
  for (auto _ : state) {
    rig.camera().GetRawFrame(&raw);
    rig.processor()->ProcessBuffer(raw.pixels, raw.width, raw.height, processed.pixels, kWidth, kHeight);
    rig.camera().PutProcessedFrame(&processed);
  }
  state.SetLabel("vs BM_PlainTextureUpload");
}
BENCHMARK(BM_BeautyPassCpu)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same 1280 x 720 frame uploaded into a texture through a pixel buffer, finished on the GPU.
void BM_PlainTextureUpload(benchmark::State& state) {
  if (!GLReady()) return state.SkipWithError("no GL context (run under xvfb-run)");
  BeautyRig rig;
  CFrameBuffer raw;
  rig.camera().GetRawFrame(&raw);
  if (raw.width != kWidth) return state.SkipWithError("camera did not deliver");
  IPBO* pbo = CGLObjectFactory::CreatePBO(PBO_UNPACK, 24);
  pbo->Init(kWidth, kHeight);
  const unsigned texture = CGLObjectFactory::CreateTexture();
  const unsigned bytes = static_cast<unsigned>(FrameStride(kWidth, 24) * kHeight);
  for (auto _ : state) {
    pbo->UploadTextureFrom(texture, raw.pixels, bytes, GL_BGR);
    glFinish();
  }
  glDeleteTextures(1, &texture);
  CGLObjectFactory::DestroyPBO(pbo);
}
BENCHMARK(BM_PlainTextureUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
