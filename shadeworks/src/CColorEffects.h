// The colour stage of the GPU processor (IColorEffect): per frame it chains the selected colour
// style, the RGB, YIQ and saturation adjustments that are active, the double mirror and the
// chroma-key blend, and copies the chain's output into the processor's result texture under the
// processor's lock.
//
// The buffer pass runs the same stages in the same order on a picture in main memory: the style,
// the RGB, YIQ and saturation adjustments in one pass over the picture, then the double mirror and
// the chroma key. A style or background chosen is taken by whichever pass comes next and then
// holds for both; each pass loads the pictures it needs (textures, or decoded pictures) itself.
//
// Threads: the IColorEffect setters may run on any thread (the user-interface thread) while a pass
// runs: they only record the wanted settings under a small lock of their own, and each pass takes
// a copy at its start and hands the values to its filters, so filters and GL objects are touched
// only on the processor's thread. Init, Uninit, SetResultTarget and both passes run on that thread
// (Init, Uninit and the texture pass with its GL context current; the buffer pass needs one only
// for an animated chroma-key background, whose texture it reads back). A chroma-key background
// picture is decoded on a thread of its own from the moment it is chosen: until it is there the
// passes key with the background they had (none at first), and never wait for it.
// When Uninit returns, every filter's program, quad and style pictures are gone and no pass draws
// until the next Init. The destructor runs on the processor's thread after Uninit (or with the
// context current); no setter may run during or after it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shadeworks/IColorEffect.h"
#include "src/CBackgroundDecoder.h"
#include "src/CCritSec.h"
#include "src/CGPUChromaKeyBlendFilter.h"
#include "src/CGPUColourMapFilter.h"
#include "src/CGPUDoubleMirrorFilter.h"
#include "src/CGPURgbSpaceFilter.h"
#include "src/CGPUStyleFilter.h"
#include "src/CGPUYiqSpaceFilter.h"
#include "src/CGPUYuvSpaceFilter.h"
#include "src/GPUImageFilterPipeline.h"
#include "src/ResultTextureRecord.h"
#include "win32/base.h"

class IFBO;

class CColorEffects : public IColorEffect {
 public:
  explicit CColorEffects(HWND notifyWindow);
  ~CColorEffects() override;
  CColorEffects(const CColorEffects&) = delete;
  CColorEffects& operator=(const CColorEffects&) = delete;

  void Init(int width, int height) override;
  void Uninit() override;
  void SetStyleFilter(const char* resourcePath, const char* filterName) override;
  void SetHue(int v) override;
  void SetSaturation(int v) override;
  void SetLuminance(int v) override;
  void SetContrast(int v) override;
  void SetGamma(int v) override;
  void SetTemperature(int v) override;
  void SetTint(int v) override;
  void SetRed(int v) override;
  void SetGreen(int v) override;
  void SetBlue(int v) override;
  void SetDoubleMirror(int on) override;
  void SetChromaKeyBackground(const char* path) override;
  void SetChromaKeyColor(float r, float g, float b) override;
  void SetChromaKeyThreshold(float x) override;
  void SetChromaKeySmoothing(float x) override;
  void SetChromaKeyColorMatch(float x) override;
  void SetChromaKeyEnabled(int on) override;
  void SetChromaKeyBackgroundTexture(unsigned texture) override;

  // The processor's result texture record and lock, handed over once in its Init (not owned).
  void SetResultTarget(ResultTextureRecord* record, Utils::CCritSec* lock);
  // The texture pass through the processor's frame-buffer object; always true. Nothing is drawn
  // before Init.
  bool Process(unsigned texture, int width, int height, IFBO* fbo);
  // The buffer pass on a 24-bit bottom-up picture: the style, the adjustments, the double mirror
  // (switch 1) and the chroma key, as the texture pass draws them. Always true.
  bool ProcessBuffer(unsigned char* pixels, int width, int height);
  // Full-frame draws of the last texture pass, its copy into the result included.
  int LastPassCount() const { return m_pipeline.LastPassCount(); }
  // Blocks until the chroma-key background picture chosen last is decoded (or found undecodable),
  // so that the next pass of each kind takes it. For tests and benchmarks.
  void WaitForChromaKeyBackground();

 private:
  // What the setters record; the passes work from a copy.
  struct Settings {
    float red = 0.0f, green = 0.0f, blue = 0.0f;
    float contrast = 1.0f, luminance = 0.0f, gamma = 1.0f;
    float hue = 0.0f, kelvin = 5000.0f, tint = 0.0f;
    float saturation = 1.0f;
    float keyRed = 0.0f, keyGreen = 0.8f, keyBlue = 0.0f;
    float threshold = 0.3f, smoothing = 0.1f, colorMatch = 0.0f;
    uint8_t doubleMirror = 0;
    uint8_t chromaKeyOn = 0;
  };
  struct Snapshot {
    Settings settings;
    bool stylePending = false;
    std::string stylePath, styleName;
    bool backgroundPending = false;
    std::string backgroundPath;
    unsigned backgroundTexture = 0;
  };
  Snapshot TakeSettings();
  void ApplySettings(const Settings& settings);
  // A style or background chosen since the last pass becomes the selection of both passes.
  void TakeSelections(const Snapshot& snapshot);
  std::vector<CGPUBase*> Filters();
  void SetFilterSizes(int width, int height);
  CGPUStyleFilter* StyleNamed(const std::string& path, const std::string& name);
  // The decoded picture of the chroma-key background selected (m_keyPath): false while it is still
  // decoding; true with the picture, or with null when it cannot be decoded.
  bool TakeDecodedBackground(std::shared_ptr<const BgrPicture>* picture);

  HWND m_notifyWindow;
  int m_width = 0;
  int m_height = 0;
  bool m_initialised = false;
  GPUImageFilterPipeline m_pipeline;
  // One filter of each registered colour style, in the registry's order.
  std::vector<std::unique_ptr<CGPUStyleFilter>> m_styles;
  CGPUDoubleMirrorFilter m_doubleMirrorFilter;
  CGPURgbSpaceFilter m_rgbFilter;
  CGPUYiqSpaceFilter m_yiqFilter;
  CGPUYuvSpaceFilter m_yuvFilter;
  // The texture pass draws the three adjustments above in one pass; they keep its values.
  CGPUColourMapFilter m_colourMapFilter{m_rgbFilter, m_yiqFilter, m_yuvFilter};
  CGPUChromaKeyBlendFilter m_chromaKeyFilter;
  // The selections, on the processor's thread only, and whether each pass has loaded what it needs
  // of them (a failed load is not tried again until the selection changes, or for the textures
  // until Init starts over).
  CGPUChromaKeyBlendFilter* m_chromaKey = nullptr;
  std::string m_keyPath;
  unsigned m_keyTexture = 0;
  bool m_keyTextureReady = false;
  bool m_keyBufferReady = false;
  CGPUStyleFilter* m_style = nullptr;
  std::string m_styleResourcePath;
  bool m_styleTextureReady = false;
  bool m_styleBufferReady = false;

  // Guards everything below; held only to record or copy settings.
  std::mutex m_settingsLock;
  Settings m_settings;
  std::string m_stylePath;
  std::string m_styleName;
  bool m_stylePending = false;
  std::string m_chromaKeyPath;
  unsigned m_chromaKeyTexture = 0;
  bool m_backgroundPending = false;

  // Decodes the chosen background pictures; destroyed first, so its thread ends before the filters go.
  CBackgroundDecoder m_backgroundDecoder;
};
