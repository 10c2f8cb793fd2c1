/*
 * Setters convert user values and record them under m_settingsLock; a pass copies them with
 * TakeSettings, pushes them into the filters with ApplySettings and turns newly chosen paths into
 * selections with TakeSelections. Process then rebuilds the pipeline and draws it, while
 * ProcessBuffer collects per-pixel stages, runs them in one sweep and applies mirror and key
 * afterwards. Both passes share the selections and filters, but each has its own ready flags, so
 * one pass loading its resources does not count for the other. Background pictures arrive from
 * m_backgroundDecoder, which the passes poll.
 */
#include "src/CColorEffects.h"

#include "log.h"
#include "src/ColourStyles.h"

CColorEffects::CColorEffects(HWND notifyWindow) : m_notifyWindow(notifyWindow) {
  // The order must stay that of ColourStyles(), since StyleNamed uses the index from
  // ColourStyleIndex directly on m_styles.
  for (const ColourStyleRow& row : ColourStyles()) m_styles.push_back(row.make());
}

CColorEffects::~CColorEffects() { Uninit(); }

// A repeated call with the same size does nothing; a new size starts every drawn filter over. The
// selections survive, and only the texture pass's ready flags are cleared, so the next Process
// loads for them again.
void CColorEffects::Init(int width, int height) {
  if (m_initialised && width == m_width && height == m_height) return;
  m_width = width;
  m_height = height;
  m_pipeline.Init();
  // Each filter's Init starts over from its kept fields (the chroma key binds its background
  // again); the styles lose their pictures, so the next texture pass loads the chosen one's again.
  for (CGPUBase* filter : Filters()) filter->Init();
  m_styleTextureReady = false;
  m_keyTextureReady = false;
  SetFilterSizes(width, height);
  m_initialised = true;
}

void CColorEffects::Uninit() {
  if (!m_initialised) return;
  m_pipeline.Uninit();
  for (CGPUBase* filter : Filters()) filter->Uninit();
  m_styleTextureReady = false;
  m_keyTextureReady = false;
  m_initialised = false;
}

// Null counts as an empty string. Choosing the same path and name again raises no pending flag, so
// the pictures are not reloaded.
void CColorEffects::SetStyleFilter(const char* resourcePath, const char* filterName) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  bool changed = false;
  auto keep = [&changed](std::string& kept, const char* given) {
    const char* value = given ? given : "";
    if (kept != value) {
      kept = value;
      changed = true;
    }
  };
  keep(m_stylePath, resourcePath);
  keep(m_styleName, filterName);
  // Both null means no style: the pass then finds no picture under an empty path and selects none.
  if (changed || (!resourcePath && !filterName)) m_stylePending = true;
}

// In this and the following adjustment setters, 0 gives the default of the matching Settings
// field, which is the neutral starting point. Here 25 gives 0.5.
void CColorEffects::SetHue(int v) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.hue = static_cast<float>(v / 50.0);
}

// Centred on 1: 50 gives 1.5 and -100 gives 0.
void CColorEffects::SetSaturation(int v) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.saturation = static_cast<float>(v / 100.0 + 1.0);
}

void CColorEffects::SetLuminance(int v) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.luminance = static_cast<float>(v / 200.0);
}

void CColorEffects::SetContrast(int v) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.contrast = static_cast<float>(v / 200.0 + 1.0);
}

// The sign is turned round: 100 gives 0.5 and -100 gives 1.5.
void CColorEffects::SetGamma(int v) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.gamma = static_cast<float>(1.0 - v / 200.0);
}

// 50 steps are 1000 kelvin around 5000: 50 gives 6000, -50 gives 4000.
void CColorEffects::SetTemperature(int v) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.kelvin = static_cast<float>((v / 50.0 + 5.0) * 1000.0);
}

void CColorEffects::SetTint(int v) {
  // The YIQ filter divides by 100 itself.
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.tint = static_cast<float>(v);
}

void CColorEffects::SetRed(int v) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.red = static_cast<float>(v / 100.0);
}

void CColorEffects::SetGreen(int v) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.green = static_cast<float>(v / 100.0);
}

void CColorEffects::SetBlue(int v) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.blue = static_cast<float>(v / 100.0);
}

// Only the low byte is kept, so 256 counts as off.
void CColorEffects::SetDoubleMirror(int on) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.doubleMirror = static_cast<uint8_t>(on & 0xFF);
}

void CColorEffects::SetChromaKeyBackground(const char* path) {
  {
    std::lock_guard<std::mutex> hold(m_settingsLock);
    if (!path) {
      // An empty kept path deselects the chroma key at the next pass.
      m_chromaKeyPath.clear();
      m_backgroundPending = true;
      return;
    }
    // The same path again needs no new load. After a null the kept path is empty, so choosing the
    // old path once more does get through; if the decoder still holds that picture, it is handed
    // out without a second decode.
    if (m_chromaKeyPath == path) return;
    m_chromaKeyPath = path;
    m_backgroundPending = true;
  }
  // A picture is decoded off the processor's thread, from now on; the passes take it once it is
  // there. An animated background is the texture its player hands over.
  if (!CGPUChromaKeyBlendFilter::IsFlashPath(path)) m_backgroundDecoder.Request(path);
}

void CColorEffects::WaitForChromaKeyBackground() { m_backgroundDecoder.WaitForDecode(); }

// True means the question is settled, with null for a failure, so the caller sets its ready flag
// and stops asking. False leaves the flag down and the next pass asks again.
bool CColorEffects::TakeDecodedBackground(std::shared_ptr<const BgrPicture>* picture) {
  switch (m_backgroundDecoder.Take(m_keyPath, picture)) {
    case CBackgroundDecoder::State::kPending:
      return false;
    case CBackgroundDecoder::State::kReady:
      return true;
    case CBackgroundDecoder::State::kFailed:
      picture->reset();  // logged by the decoder
      return true;
  }
  return false;
}

void CColorEffects::SetChromaKeyColor(float r, float g, float b) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.keyRed = r;
  m_settings.keyGreen = g;
  m_settings.keyBlue = b;
}

void CColorEffects::SetChromaKeyThreshold(float x) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.threshold = x;
}

void CColorEffects::SetChromaKeySmoothing(float x) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.smoothing = x;
}

void CColorEffects::SetChromaKeyColorMatch(float x) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.colorMatch = x;
}

void CColorEffects::SetChromaKeyEnabled(int on) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  m_settings.chromaKeyOn = static_cast<uint8_t>(on & 0xFF);
}

// Zero and the texture already known are ignored, so a player may hand over the same name every
// frame without making the passes bind it anew.
void CColorEffects::SetChromaKeyBackgroundTexture(unsigned texture) {
  std::lock_guard<std::mutex> hold(m_settingsLock);
  if (texture != 0 && texture != m_chromaKeyTexture) {
    m_chromaKeyTexture = texture;
    m_backgroundPending = true;
  }
}

void CColorEffects::SetResultTarget(ResultTextureRecord* record, Utils::CCritSec* lock) {
  m_pipeline.SetResultTarget(record, lock);
}

// Values and pending flags are read, and the flags cleared, under one lock: a setter running just
// after raises its flag again for the next pass. The paths are copied only when pending, which
// spares the string copies on ordinary frames.
CColorEffects::Snapshot CColorEffects::TakeSettings() {
  Snapshot snapshot;
  std::lock_guard<std::mutex> hold(m_settingsLock);
  snapshot.settings = m_settings;
  snapshot.stylePending = m_stylePending;
  if (m_stylePending) {
    snapshot.stylePath = m_stylePath;
    snapshot.styleName = m_styleName;
    m_stylePending = false;
  }
  snapshot.backgroundPending = m_backgroundPending;
  if (m_backgroundPending) {
    snapshot.backgroundPath = m_chromaKeyPath;
    snapshot.backgroundTexture = m_chromaKeyTexture;
    m_backgroundPending = false;
  }
  return snapshot;
}

// The pending flag is consumed by whichever pass runs first, so the ready flags of both passes are
// cleared here; otherwise the other pass would keep the old pictures.
void CColorEffects::TakeSelections(const Snapshot& snapshot) {
  if (snapshot.stylePending) {
    CGPUStyleFilter* style = StyleNamed(snapshot.stylePath, snapshot.styleName);
    // The tables of a style no longer chosen are large; the texture pass's pictures stay cached.
    if (m_style && m_style != style) m_style->ReleaseBufferResources();
    m_style = style;
    m_styleResourcePath = snapshot.stylePath;
    m_styleTextureReady = false;
    m_styleBufferReady = false;
  }
  if (snapshot.backgroundPending) {
    // All background paths share one filter; the pointer only says whether the key is selected.
    m_chromaKey = snapshot.backgroundPath.empty() ? nullptr : &m_chromaKeyFilter;
    m_keyPath = snapshot.backgroundPath;
    m_keyTexture = snapshot.backgroundTexture;
    m_keyTextureReady = false;
    m_keyBufferReady = false;
  }
}

// Must run before the passes ask IsActive, which has to answer for this frame's values.
void CColorEffects::ApplySettings(const Settings& s) {
  m_rgbFilter.SetRed(s.red);
  m_rgbFilter.SetGreen(s.green);
  m_rgbFilter.SetBlue(s.blue);
  m_rgbFilter.SetContrast(s.contrast);
  m_rgbFilter.SetLuminance(s.luminance);
  m_rgbFilter.SetGamma(s.gamma);
  m_yiqFilter.SetHue(s.hue);
  m_yiqFilter.SetTemperature(s.kelvin);
  m_yiqFilter.SetTint(s.tint);
  m_yuvFilter.SetSaturation(s.saturation);
  m_chromaKeyFilter.SetColor(s.keyRed, s.keyGreen, s.keyBlue);
  m_chromaKeyFilter.SetThreshold(s.threshold);
  m_chromaKeyFilter.SetSmoothing(s.smoothing);
  m_chromaKeyFilter.SetColorMatch(s.colorMatch);
}

// The filters the texture pass draws (the three adjustments draw through the colour map).
std::vector<CGPUBase*> CColorEffects::Filters() {
  std::vector<CGPUBase*> filters;
  for (const auto& style : m_styles) filters.push_back(style.get());
  filters.insert(filters.end(), {&m_doubleMirrorFilter, &m_colourMapFilter, &m_chromaKeyFilter});
  return filters;
}

void CColorEffects::SetFilterSizes(int width, int height) {
  m_chromaKeyFilter.SetSize(width, height);
  m_rgbFilter.SetSize(width, height);
  m_yiqFilter.SetSize(width, height);
  m_yuvFilter.SetSize(width, height);
}

CGPUStyleFilter* CColorEffects::StyleNamed(const std::string& path, const std::string& name) {
  // An empty path with no name is "no style"; a name no style has selects none.
  if (name.empty() && path.empty()) return nullptr;
  // A path without a name still reaches this lookup; a negative index means no style has that
  // name.
  const int index = ColourStyleIndex(name);
  return index < 0 ? nullptr : m_styles[static_cast<size_t>(index)].get();
}

namespace {

void LogStyleOff(const std::string& path, bool loaded) {
  // Each picture missing was logged by the style itself.
  if (!loaded) LOGE("colour style under \"%s\" is off: its pictures cannot be loaded", path.c_str());
}

}  // namespace

bool CColorEffects::Process(unsigned texture, int width, int height, IFBO* fbo) {
  // A changed frame size only updates the filters' sizes; no program or picture is made again.
  if (m_initialised && (width != m_width || height != m_height)) {
    m_width = width;
    m_height = height;
    SetFilterSizes(width, height);
  }
  // Leaves before TakeSettings, so choices made before Init stay pending for a later pass.
  if (!m_initialised) return true;

  const Snapshot snapshot = TakeSettings();
  ApplySettings(snapshot.settings);
  TakeSelections(snapshot);
  // The chain is rebuilt for each frame, and the order of the Add calls is the order of drawing.
  m_pipeline.Clear();
  if (m_style && !m_styleTextureReady) {
    m_style->LoadResources(m_styleResourcePath);
    // Set even when the load failed, so a missing picture is not looked for and logged on every
    // frame.
    m_styleTextureReady = true;
    LogStyleOff(m_styleResourcePath, m_style->HasPictures());
  }
  // A style whose pictures are not all there would sample whatever texture is left bound.
  if (m_style && m_style->HasPictures()) m_pipeline.Add(m_style);
  if (m_colourMapFilter.IsActive()) m_pipeline.Add(&m_colourMapFilter);
  if (snapshot.settings.doubleMirror != 0) m_pipeline.Add(&m_doubleMirrorFilter);
  if (m_chromaKey && !m_keyTextureReady) {
    std::shared_ptr<const BgrPicture> picture;
    if (CGPUChromaKeyBlendFilter::IsFlashPath(m_keyPath)) {
      m_chromaKeyFilter.SetBackgroundTexture(m_keyTexture);
      m_keyTextureReady = true;
    } else if (TakeDecodedBackground(&picture)) {
      // The local shared pointer keeps the picture alive during this call even if the decoder
      // replaces its own meanwhile.
      m_chromaKeyFilter.SetBackgroundPicture(m_keyPath, picture.get());
      m_keyTextureReady = true;
    }
  }
  // HasBackground keeps the key out of the chain until a first background is there; after a change
  // the earlier one goes on being used until the new one is decoded.
  if (m_chromaKey && m_chromaKey->HasBackground() && snapshot.settings.chromaKeyOn != 0) {
    m_pipeline.Add(m_chromaKey);
  }
  m_pipeline.ProcessTexture(texture, width, height, fbo);
  return true;
}

// Does not depend on Init. Settings and selections are taken before the picture is checked, so a
// call with a null picture still consumes the pending flags, and the selection holds for later
// calls.
bool CColorEffects::ProcessBuffer(unsigned char* pixels, int width, int height) {
  const Snapshot snapshot = TakeSettings();
  ApplySettings(snapshot.settings);
  TakeSelections(snapshot);
  if (!pixels || width < 1 || height < 1) return true;

  // The style and the three adjustments depend on the pixel alone (the curves styles also on its
  // place): one pass over the picture.
  ColourPixelStages stages;
  if (m_style) {
    if (!m_styleBufferReady) {
      m_style->LoadBufferResources(m_styleResourcePath);
      m_styleBufferReady = true;
      LogStyleOff(m_styleResourcePath, m_style->HasBufferPictures());
    }
    m_style->BufferStage(width, height, &stages);
  }
  // The stages keep pointers to these arrays, so they must live until RunColourPixelPass returns.
  // There are two sets because ChannelTables is given the RGB adjustment's tables as input while
  // it fills its own.
  uint8_t rgb[3][256], tables[3][256];
  if (m_rgbFilter.IsActive()) {
    m_rgbFilter.BufferTables(rgb);
    stages.rgb = rgb;
  }
  if (m_yiqFilter.IsActive()) {
    if (m_yiqFilter.PerChannel()) {
      // The temperature alone joins the RGB adjustment's byte tables.
      m_yiqFilter.ChannelTables(tables, stages.rgb);
      stages.rgb = tables;
    } else {
      // A YIQ setting that mixes channels cannot be put into one table per channel, so it stays a
      // separate stage.
      stages.yiq = &m_yiqFilter.BufferStage();
    }
  }
  if (m_yuvFilter.IsActive()) stages.saturation = &m_yuvFilter.BufferStage();
  RunColourPixelPass(pixels, width, height, stages);

  // Mirror and key come after the sweep because they work on the finished colours, in the same
  // order as the texture chain.
  if (snapshot.settings.doubleMirror == 1) m_doubleMirrorFilter.ProcessBuffer(pixels, width, height);
  if (m_chromaKey && snapshot.settings.chromaKeyOn != 0) {
    if (!m_keyBufferReady) {
      std::shared_ptr<const BgrPicture> picture;
      if (CGPUChromaKeyBlendFilter::IsFlashPath(m_keyPath)) {
        m_chromaKeyFilter.SetBufferBackground(m_keyPath, m_keyTexture);
        m_keyBufferReady = true;
      } else if (TakeDecodedBackground(&picture)) {
        // Ownership is shared here, since the filter needs the decoded pixels in later buffer
        // passes too.
        m_chromaKeyFilter.SetBufferBackgroundPicture(std::move(picture));
        m_keyBufferReady = true;
      }
    }
    m_chromaKeyFilter.ProcessBuffer(pixels, width, height);
  }
  return true;
}
