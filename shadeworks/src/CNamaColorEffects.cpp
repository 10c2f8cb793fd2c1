#include "src/CNamaColorEffects.h"

#include <GL/glew.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "log.h"
#include "shadeworks/ShadeworksMessages.h"
#include "src/BgrPixels.h"
#include "src/MakeupTexture.h"
#include "src/NamaBinding.h"
#include "src/TextConvert.h"
#include "wgl/glut.h"
#include "win32/file_limits.h"
#include "win32/file_read.h"
#include "win32/messages.h"

namespace {

// Changes smaller than this are not pushed.
constexpr double kChange = 0.01;
constexpr uint32_t kBeautyBits = CNamaColorEffects::kBitRed | CNamaColorEffects::kBitFaceShape |
                                 CNamaColorEffects::kBitBlur | CNamaColorEffects::kBitColor |
                                 CNamaColorEffects::kBitFilter | CNamaColorEffects::kBitEyeBright |
                                 CNamaColorEffects::kBitToothWhiten;

// (group, key, slot): group 0 holds the single items by key (1 old beauty, 2 beauty, 4 sticker,
// 6 AR, 7 makeup), group 5 the props by their index.
constexpr int kSlotRows[CNamaColorEffects::kItemSlots][3] = {{0, 1, 0}, {0, 2, 1}, {0, 4, 2}, {0, 6, 3},
                                                             {5, 3, 4}, {5, 2, 5}, {5, 4, 6}, {5, 5, 7},
                                                             {5, 6, 8}, {5, 1, 9}, {0, 7, 10}};

// Makeup intensity keys by wanted index: lip, blusher, eyebrow, eyeshadow.
const char* const kMakeupIntensityKeys[kMakeupParts] = {"makeup_intensity_lip", "makeup_intensity_blusher",
                                                        "makeup_intensity_eyeBrow", "makeup_intensity_eye"};
// Makeup picture keys of blusher, eyebrow and eyeshadow.
const char* const kMakeupTextureKeys[kMakeupPictures] = {"tex_blusher", "tex_brow", "tex_eye"};

// A slider value: below 5 counts as 0, above 95 as 100.
double Clamped(int value) { return value < 5 ? 0.0 : value > 95 ? 100.0 : static_cast<double>(value); }

bool Changed(double wanted, double pushed) { return std::fabs(wanted - pushed) > kChange; }

// The face-shape factors by face shape (all 1.0); an index outside the table counts 1.0.
double FaceShapeFactor(int shape) {
  static const double kFactors[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
  return shape >= 0 && shape < 8 ? kFactors[shape] : 1.0;
}

// The makeup pushes of textures and the lip colour need a handle the kit made as its makeup item.
bool MakeupInRange(int item) { return item >= 1 && item <= 11; }

const char* KitKey(BeautyParamId code) { return BeautyParamOf(code).kitKey; }

// A face-shape value that leaves the face as it is: within a change of its rest (for a rest of 0,
// anything below the change, which includes a value never set).
bool AtRest(const BeautyParam& row, double value) {
  const double rest = row.rest / 100.0;
  return value < rest + kChange && (row.rest == 0 || value > rest - kChange);
}

// The kit's value of a slider value by its row; false when the row ignores the value.
bool KitValue(const BeautyParam& row, int value, int faceShape, double* out) {
  const double clamped = Clamped(value);
  switch (row.scale) {
    case BeautyScale::kLevel:
      *out = clamped / row.divisor * row.factor * (row.faceShaped ? FaceShapeFactor(faceShape) : 1.0);
      return true;
    case BeautyScale::kSteps:
      *out = static_cast<double>(static_cast<int>(clamped) / static_cast<int>(row.divisor));
      return true;
    case BeautyScale::kSwitch:
    case BeautyScale::kFlag:
      *out = value != 0 ? row.factor : 0.0;
      return true;
    case BeautyScale::kIndex:
      *out = value;
      return value >= 0;
  }
  return false;
}

// The face shape and the face-warp version are whole numbers, and logged as such.
bool Whole(const BeautyParam& row) { return row.scale == BeautyScale::kIndex || row.scale == BeautyScale::kFlag; }

}  // namespace

CNamaColorEffects::CNamaColorEffects(HWND notifyWindow) : notifyWindow_(notifyWindow) {
  for (const auto& row : kSlotRows) slotLookup_[{row[0], row[1]}] = row[2];
}

CNamaColorEffects::~CNamaColorEffects() { ready_ = false; }

// ---- hosts and paths -----------------------------------------------------------------------------

void CNamaColorEffects::SetEventHandler(CNamaEffectEventHandler* sink) { sink_ = sink; }

void CNamaColorEffects::SetPaths(const wchar_t* trackerData, const wchar_t* kitLibrary, const wchar_t* beautyBundle,
                                 const wchar_t* makeupBundle) {
  std::lock_guard<std::mutex> guard(settingsLock_);
  // A text that does not fit is refused (and logged): the field keeps its path.
  if (trackerData) Utils::UnicodeToAnsi(trackerData, trackerPath_, kPathBytes);
  if (kitLibrary) Utils::UnicodeToAnsi(kitLibrary, libraryPath_, kPathBytes);
  if (beautyBundle) Utils::UnicodeToAnsi(beautyBundle, beautyPath_, kPathBytes);
  if (makeupBundle) Utils::UnicodeToAnsi(makeupBundle, makeupPath_, kPathBytes);
}

void CNamaColorEffects::SetOldBeautyPath(const wchar_t* oldBeautyBundle) {
  std::lock_guard<std::mutex> guard(settingsLock_);
  if (oldBeautyBundle) Utils::UnicodeToAnsi(oldBeautyBundle, oldBeautyPath_, kPathBytes);
}

void CNamaColorEffects::Post(UINT message, WPARAM wParam) { PostMessageW(notifyWindow_, message, wParam, 0); }

// ---- set-up and tear-down ------------------------------------------------------------------------

void CNamaColorEffects::Init() {
  Uninit();
  WglGlutInitWindowSize(1, 1);
  WglGlutInitWindowPosition(140, 140);
  WglGlutInitDisplayMode(WGL_GLUT_RGB | WGL_GLUT_DOUBLE);
  int argc = 1;
  char name[] = "OpenGL Window";
  char* argv[] = {name, nullptr};
  if (!WglGlutInit(&argc, argv)) {
    LOGE("no display for the face kit's window; the kit is not set up");
    return;
  }
  glutWindow_ = WglGlutCreateWindow("OpenGL Window");
  if (glutWindow_ == 0) {
    LOGE("the face kit's window cannot be made; the kit is not set up");
    return;
  }
  WglInitGlew();
  WglGlutHideWindow();
  SetUp();
}

void CNamaColorEffects::Uninit() {
  // The kit lets go of its GL state while the window's context is still current.
  TearDown();
  if (glutWindow_ != 0) {
    WglGlutDestroyWindow(glutWindow_);
    glutWindow_ = 0;
  }
}

void CNamaColorEffects::SetUp() {
  char library[kPathBytes];
  {
    std::lock_guard<std::mutex> guard(settingsLock_);
    std::memcpy(library, libraryPath_, sizeof(library));
  }
  if (LoadNama(library)) InitSDK();
}

bool CNamaColorEffects::ReadWholeFile(const char* path, std::vector<char>* bytes) {
  bool loaded = false;
  bytes->clear();
  // Only a regular file: a pipe at a bundle's path would hold the caller until some writer came.
  const int fd = path ? OpenRegularFile(path) : -1;
  FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (fd >= 0 && !file) close(fd);
  if (file) {
    if (std::fseek(file, 0, SEEK_END) == 0) {
      const long size = std::ftell(file);
      if (size > 0 && static_cast<uint64_t>(size) > file_limits::kFaceKitFileBytes) {
        LOGE("face-kit file '%s' refused: larger than a face-kit file may be", path);
      } else if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        try {
          bytes->resize(static_cast<size_t>(size));
          loaded = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
        } catch (const std::bad_alloc&) {
          loaded = false;
        }
      }
    }
    std::fclose(file);
  }
  if (!loaded) bytes->clear();
  if (sink_) sink_->OnLoadingFile(path, loaded);
  return loaded;
}

void CNamaColorEffects::InitSDK() {
  if (ready_) return;
  const NamaFunctions& kit = Nama();
  const char* version = kit.fuGetVersion ? kit.fuGetVersion() : nullptr;
  LOGI("相芯SDK Version = %s", version ? version : "");
  std::snprintf(version_, sizeof(version_), "%s", version ? version : "");

  char tracker[kPathBytes], beauty[kPathBytes], oldBeauty[kPathBytes], makeup[kPathBytes];
  {
    std::lock_guard<std::mutex> guard(settingsLock_);
    std::memcpy(tracker, trackerPath_, sizeof(tracker));
    std::memcpy(beauty, beautyPath_, sizeof(beauty));
    std::memcpy(oldBeauty, oldBeautyPath_, sizeof(oldBeauty));
    std::memcpy(makeup, makeupPath_, sizeof(makeup));
  }
  std::vector<char> bytes;
  if (!ReadWholeFile(tracker, &bytes)) {
    LOGE("相芯v3.bundle加载失败！");
    Post(UWM_SHADEWORKS_BUNDLE_LOAD_FAILED, 0);
    return;
  }
  // The tracker data, its size, a reserved null; this kit needs no authorisation package.
  if (kit.fuSetup(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, 0) == 0) {
    LOGE("相芯SDK初始化(fuSetup)失败！");
    Post(UWM_SHADEWORKS_SETUP_FAILED, 0);
    return;
  }
  if (ReadWholeFile(oldBeauty, &bytes)) {
    oldBeautyItem_ = kit.fuCreateItemFromPackage(bytes.data(), static_cast<int>(bytes.size()));
  } else {
    LOGE("相芯加载OldBeautification失败！");
    oldBeautyItem_ = -1;
  }
  if (!ReadWholeFile(beauty, &bytes)) {
    LOGE("相芯加载Beautification失败！");
    Post(UWM_SHADEWORKS_BEAUTY_ERROR, 0);
    return;
  }
  beautyItem_ = kit.fuCreateItemFromPackage(bytes.data(), static_cast<int>(bytes.size()));
  if (version_[0] < '6') {
    newKit_ = false;
    makeupItem_ = -1;
  } else {
    newKit_ = true;
    if (!ReadWholeFile(makeup, &bytes)) {
      LOGE("相芯加载LightMakeup失败！");
      Post(UWM_SHADEWORKS_MAKEUP_LOAD_FAILED, 0);
      return;
    }
    makeupItem_ = kit.fuCreateItemFromPackage(bytes.data(), static_cast<int>(bytes.size()));
  }
  ClearCrossParams();
  Params(beautyItem_, "filter_name", "origin");
  Paramd(oldBeautyItem_ >= 0 ? oldBeautyItem_ : beautyItem_, KitKey(BEAUTY_COLOR_LEVEL), 0.0);
  Paramd(beautyItem_, KitKey(BEAUTY_RED_LEVEL), 0.0);
  Paramd(beautyItem_, "use_old_blur", 0.0);
  static constexpr std::pair<BeautyParamId, double> kStart[] = {
      {BEAUTY_CHEEK_THINNING, 0.0},
      {BEAUTY_CHEEK_V, 0.0},
      {BEAUTY_CHEEK_NARROW, 0.0},
      {BEAUTY_CHEEK_SMALL, 0.0},
      {BEAUTY_CHEEK_OVAL, 0.0},
      {BEAUTY_EYE_ENLARGING, 0.0},
      {BEAUTY_FACE_SHAPE_ON, 0.0},
      {BEAUTY_FACE_SHAPE, 0.0},
      {BEAUTY_EYE_BRIGHT, 0.0},
      {BEAUTY_TOOTH_WHITEN, 0.0},
      {BEAUTY_FOREHEAD, 0.5},
      {BEAUTY_CHIN, 0.5},
      // 0, the neutral nose the adapter starts from, so that the kit and the pushed copy agree.
      {BEAUTY_NOSE, 0.0},
      {BEAUTY_MOUTH, 0.5},
      {BEAUTY_BLUR_BLEND_RATIO, 1.0},
      {BEAUTY_SKIN_DETECT, 0.0},
      {BEAUTY_HEAVY_BLUR, 0.0},
      {BEAUTY_FACEWARP_VERSION, 1.0}};
  for (const auto& [code, value] : kStart) Paramd(beautyItem_, KitKey(code), value);
  // The new kit holds its starting values, not what an earlier kit was given: the first render
  // pushes every wanted value that differs from them, as after construction.
  pushed_ = Pushed();
  ready_ = true;
}

void CNamaColorEffects::TearDown() {
  // Handles of the kit being released must not reach the next kit.
  itemCache_.clear();
  {
    std::lock_guard<Utils::CCritSec> guard(arLock_);
    arHandle_ = 0;
  }
  const NamaFunctions& kit = Nama();
  if (ready_) {
    if (kit.fuDestroyAllItems) kit.fuDestroyAllItems();
    ready_ = false;
    if (newKit_ && kit.fuDestroyLibData) kit.fuDestroyLibData();
  }
  if (renderTexture_ != 0) {
    const GLuint texture = static_cast<GLuint>(renderTexture_);
    glDeleteTextures(1, &texture);
    renderTexture_ = 0;
  }
  UnloadNama();
}

// ---- kit pushes ------------------------------------------------------------------------------------

void CNamaColorEffects::Paramd(int item, const char* key, double value) {
  const NamaFunctions& kit = Nama();
  if (kit.fuItemSetParamd) kit.fuItemSetParamd(item, key, value);
}

void CNamaColorEffects::Params(int item, const char* key, const char* value) {
  const NamaFunctions& kit = Nama();
  if (kit.fuItemSetParams) kit.fuItemSetParams(item, key, value);
}

int CNamaColorEffects::SkinItem() const { return newKit_ && oldBeautyItem_ >= 0 ? oldBeautyItem_ : beautyItem_; }

void CNamaColorEffects::SetBits(uint32_t bits, bool on) {
  if (on) {
    renderBits_.fetch_or(bits);
  } else {
    renderBits_.fetch_and(~bits);
  }
}

// ---- parameters ------------------------------------------------------------------------------------

void CNamaColorEffects::SetBeautyParam(unsigned code, int value) {
  std::lock_guard<std::mutex> guard(settingsLock_);
  SetBeautyParamLocked(code, value);
}

void CNamaColorEffects::SetBeautyParamLocked(unsigned code, int value) {
  const BeautyParam* row = FindBeautyParam(code);
  auto& params = wanted_.params;
  const int faceShape = static_cast<int>(params[BEAUTY_FACE_SHAPE]);
  double v = 0.0;
  if (!row || !KitValue(*row, value, faceShape, &v)) return;
  if (row->code == BEAUTY_FACE_SHAPE) {
    // The values scaled by the face shape's factor take the new shape's.
    const double ratio = FaceShapeFactor(value) / FaceShapeFactor(faceShape);
    for (const BeautyParam& shaped : kBeautyParams)
      if (shaped.faceShaped) params[shaped.code] *= ratio;
  }
  params[row->code] = v;
  switch (row->bitRule) {
    case BeautyBit::kLevel:
      SetBits(row->bit, v >= kChange);
      break;
    case BeautyBit::kFaceShape:
      ApplyFaceShapeRule();
      break;
    case BeautyBit::kSwitch:
      SetBits(row->bit, value != 0);
      break;
    case BeautyBit::kNone:
      break;
  }
}

void CNamaColorEffects::ApplyFaceShapeRule() {
  uint32_t bit = 0;
  bool shaped = false;
  for (const BeautyParam& row : kBeautyParams) {
    if (row.bitRule != BeautyBit::kFaceShape) continue;
    bit = row.bit;
    shaped = shaped || !AtRest(row, wanted_.params[row.code]);
  }
  SetBits(bit, shaped);
}

int CNamaColorEffects::ItemFor(BeautyItem item) const {
  switch (item) {
    case BeautyItem::kSkin:
      return SkinItem();
    case BeautyItem::kOldBeauty:
      return oldBeautyItem_ >= 0 ? oldBeautyItem_ : beautyItem_;
    case BeautyItem::kBeauty:
      break;
  }
  return beautyItem_;
}

void CNamaColorEffects::SetMakeup(int part, int intensity, const double rgba[4], const wchar_t* texturePath) {
  if (makeupItem_.load() < 0) return;
  const double v = Clamped(intensity) / 100.0;
  if (part == MAKEUP_LIP) {
    std::lock_guard<std::mutex> guard(settingsLock_);
    wanted_.makeup[part - MAKEUP_LIP] = v;
    // A null colour keeps the stored one.
    if (rgba) std::copy(rgba, rgba + 4, wanted_.lipColor);
    // The kit is called only from the rendering thread: the colour goes out with the next render.
    if (texturePath) wanted_.lipColorPending = true;
  } else if (part >= MAKEUP_BLUSH && part <= MAKEUP_EYESHADOW) {
    const int picture = MakeupPictureOf(static_cast<MakeupPart>(part));
    char ansi[kPathBytes];
    const bool havePath = texturePath && Utils::UnicodeToAnsi(texturePath, ansi, kPathBytes);
    std::lock_guard<std::mutex> guard(settingsLock_);
    if (havePath) {
      wanted_.makeupPaths[picture] = ansi;
      wanted_.picturePending[picture] = true;
    }
    wanted_.makeup[part - MAKEUP_LIP] = v;
  }
}

CNamaColorEffects::Wanted CNamaColorEffects::TakeWanted(bool takePending) {
  std::lock_guard<std::mutex> guard(settingsLock_);
  Wanted copy = wanted_;
  if (takePending) {
    wanted_.lipColorPending = false;
    std::fill(std::begin(wanted_.picturePending), std::end(wanted_.picturePending), false);
  }
  return copy;
}

void CNamaColorEffects::PushMakeupPicture(int picture, const std::string& path, const Wanted& wanted,
                                          bool pushIntensity) {
  const NamaFunctions& kit = Nama();
  const int makeup = makeupItem_.load();
  std::shared_ptr<MakeupTexture> texture = LoadMakeupTexture(path.c_str());
  // A picture that cannot be decoded is skipped: the kit keeps the previous one.
  if (!texture || !MakeupInRange(makeup) || !kit.fuCreateTexForItem) return;
  if (pushIntensity) Paramd(makeup, kMakeupIntensityKeys[picture + 1], wanted.makeup[picture + 1]);
  kit.fuCreateTexForItem(makeup, kMakeupTextureKeys[picture], texture->Pixels(), texture->Width(), texture->Height());
}

void CNamaColorEffects::ClearCrossParams() {
  if (!newKit_ || oldBeautyItem_ < 0) return;
  // The beauty item leaves the skin effects to the old-beauty item,
  for (BeautyParamId code : {BEAUTY_COLOR_LEVEL, BEAUTY_RED_LEVEL, BEAUTY_BLUR_LEVEL})
    Paramd(beautyItem_, KitKey(code), 0.0);
  Params(beautyItem_, "filter_name", "origin");
  Paramd(beautyItem_, KitKey(BEAUTY_FILTER_LEVEL), 0.0);
  // and the old-beauty item, at rest, leaves the face to the beauty item.
  static constexpr BeautyParamId kFace[] = {
      BEAUTY_FACE_SHAPE_ON, BEAUTY_FACE_SHAPE, BEAUTY_CHEEK_THINNING, BEAUTY_CHEEK_V,    BEAUTY_CHEEK_NARROW,
      BEAUTY_CHEEK_SMALL,   BEAUTY_CHEEK_OVAL, BEAUTY_EYE_ENLARGING,  BEAUTY_EYE_BRIGHT, BEAUTY_TOOTH_WHITEN,
      BEAUTY_FOREHEAD,      BEAUTY_CHIN,       BEAUTY_NOSE,           BEAUTY_MOUTH};
  for (BeautyParamId code : kFace) Paramd(oldBeautyItem_, KitKey(code), BeautyParamRest(code) / 100.0);
}

void CNamaColorEffects::UpdateSettings() {
  Wanted w = TakeWanted(true);
  Pushed& p = pushed_;
  const NamaFunctions& kit = Nama();
  const int makeup = makeupItem_.load();

  ClearCrossParams();
  if (makeup > 0) {
    Paramd(makeup, "is_makeup_on", 1.0);
    Paramd(makeup, "makeup_intensity", 1.0);
  }
  // What SetMakeup asked to send at once.
  if (w.lipColorPending && MakeupInRange(makeup) && kit.fuItemSetParamdv) {
    kit.fuItemSetParamdv(makeup, "makeup_lip_color", w.lipColor, 4);
  }
  for (int i = 0; i < kMakeupPictures; ++i) {
    if (w.picturePending[i]) PushMakeupPicture(i, w.makeupPaths[i], w, false);
  }
  if (w.filterName != p.filterName) {
    if (w.filterName.empty()) {
      Params(SkinItem(), "filter_name", "origin");
      {
        std::lock_guard<std::mutex> guard(settingsLock_);
        SetBeautyParamLocked(BEAUTY_COLOR_LEVEL, 0);
      }
      w.params[BEAUTY_COLOR_LEVEL] = 0.0;
    } else {
      Params(SkinItem(), "filter_name", w.filterName.c_str());
      Paramd(SkinItem(), KitKey(BEAUTY_FILTER_LEVEL), w.params[BEAUTY_FILTER_LEVEL]);
    }
    p.filterName = w.filterName;
  }
  const char* const kMakeupLabels[kMakeupParts] = {"lip level", "blush level", "eye brow", "eyeshadow level"};
  for (const BeautyParam& row : kBeautyParams) {
    // The makeup intensities go between the item's settings and the levels, eyeshadow before
    // eyebrow; without a makeup item only the copies follow.
    if (row.code == BEAUTY_COLOR_LEVEL) {
      for (int part : {0, 1, 3, 2}) {
        if (!Changed(w.makeup[part], p.makeup[part])) continue;
        LOGI("%s value=%.2f", kMakeupLabels[part], w.makeup[part]);
        if (makeup >= 0) Paramd(makeup, kMakeupIntensityKeys[part], w.makeup[part]);
        p.makeup[part] = w.makeup[part];
      }
    }
    const double wanted = w.params[row.code];
    double& pushed = p.params[row.code];
    if (!Changed(wanted, pushed)) continue;
    if (Whole(row)) {
      LOGI("%s value=%d", row.label, static_cast<int>(wanted));
    } else {
      LOGI("%s value=%.2f", row.label, wanted);
    }
    Paramd(ItemFor(row.item), row.kitKey, wanted);
    pushed = wanted;
  }
}

void CNamaColorEffects::PushAllSettings() {
  const Wanted w = TakeWanted(false);
  const NamaFunctions& kit = Nama();
  const int makeup = makeupItem_.load();
  ClearCrossParams();
  if (makeup > 0) {
    Paramd(makeup, "is_makeup_on", 1.0);
    Paramd(makeup, "makeup_intensity", 1.0);
  }
  if (!w.filterName.empty()) {
    Params(SkinItem(), "filter_name", w.filterName.c_str());
    Paramd(SkinItem(), KitKey(BEAUTY_FILTER_LEVEL), w.params[BEAUTY_FILTER_LEVEL]);
  }
  for (const BeautyParam& row : kBeautyParams) {
    // The filter level goes only with its filter's name, above.
    if (row.code != BEAUTY_FILTER_LEVEL) Paramd(ItemFor(row.item), row.kitKey, w.params[row.code]);
  }
  for (int i = 0; i < kMakeupPictures; ++i) {
    if (!w.makeupPaths[i].empty()) PushMakeupPicture(i, w.makeupPaths[i], w, true);
  }
  if (MakeupInRange(makeup)) {
    if (kit.fuItemSetParamdv) kit.fuItemSetParamdv(makeup, "makeup_lip_color", w.lipColor, 4);
    Paramd(makeup, kMakeupIntensityKeys[0], w.makeup[0]);
  }
}

void CNamaColorEffects::RefreshSettings() { resetRequest_ = true; }

// ---- item files, AR queue ------------------------------------------------------------------------

void CNamaColorEffects::SetItemFile(const wchar_t* pathOrName, int kind, int index) {
  if (kind < ITEM_KIND_FILTER || kind > ITEM_KIND_PROP || !pathOrName) return;
  char ansi[kPathBytes];
  // Refused (and logged) when it does not fit: the item keeps what it had.
  if (!Utils::UnicodeToAnsi(pathOrName, ansi, kPathBytes)) return;
  std::lock_guard<std::mutex> guard(settingsLock_);
  const bool named = ansi[0] != '\0';
  if (kind == ITEM_KIND_FILTER) {
    wanted_.filterName = ansi;
    SetBits(kBitFilter, named);
  } else if (kind == ITEM_KIND_STICKER) {
    stickerPath_ = ansi;
    SetBits(kBitSticker, named);
  } else {
    props_[index] = ansi;
    const bool any = std::any_of(props_.begin(), props_.end(), [](const auto& e) { return !e.second.empty(); });
    SetBits(kBitProps, any);
  }
}

int CNamaColorEffects::AddARItem(const wchar_t* bundlePath, int durationMs, int priority) {
  char ansi[kPathBytes];
  if (!bundlePath || !Utils::UnicodeToAnsi(bundlePath, ansi, kPathBytes)) return 0;
  ArRecord record{ansi, static_cast<int64_t>(durationMs), priority};
  std::lock_guard<Utils::CCritSec> guard(arLock_);
  auto before = std::find_if(arQueue_.begin(), arQueue_.end(),
                             [&](const ArRecord& queued) { return queued.priority < priority; });
  arQueue_.insert(before, std::move(record));
  // Under the queue's lock, so that the render that finds the queue empty cannot clear it after.
  SetBits(kBitAR, true);
  return 0;
}

int CNamaColorEffects::StopCurrentAR() {
  std::lock_guard<Utils::CCritSec> guard(arLock_);
  arDuration_ = 0;
  return 0;
}

void CNamaColorEffects::SetFaceTracking(bool on) { SetBits(kBitTracking, on); }

int CNamaColorEffects::CreateItemFromFile(const std::string& path) {
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0) return 0;
  std::vector<char> bytes;
  if (!ReadWholeFile(path.c_str(), &bytes)) {
    OutputDebugStringA("load prop data failed.\r\n");
    // Nothing readable is no package: the kit is not handed empty or partial data.
    return 0;
  }
  const NamaFunctions& kit = Nama();
  return kit.fuCreateItemFromPackage ? kit.fuCreateItemFromPackage(bytes.data(), static_cast<int>(bytes.size())) : 0;
}

int CNamaColorEffects::CachedItem(const std::string& path) {
  auto it = itemCache_.find(path);
  if (it != itemCache_.end()) return it->second;
  const int handle = CreateItemFromFile(path);
  itemCache_[path] = handle;
  return handle;
}

int CNamaColorEffects::RunArStep() {
  struct Ended {
    int handle = 0;
    std::string path;
    int queued = 0;
  } ended;
  bool started = false;
  std::string startPath;
  int left = 0;
  uint64_t turn = 0;
  {
    std::lock_guard<Utils::CCritSec> guard(arLock_);
    const int64_t now = ClockMs();
    if (now - arStart_ > arDuration_) {
      if (arHandle_ != 0) {
        ended = {arHandle_, arPath_, static_cast<int>(arQueue_.size())};
        arHandle_ = 0;
      }
      if (arQueue_.empty()) {
        SetBits(kBitAR, false);
      } else {
        ArRecord next = std::move(arQueue_.front());
        arQueue_.erase(arQueue_.begin());
        arDuration_ = next.durationMs;
        arStart_ = now;
        arPath_ = next.path;
        startPath = std::move(next.path);
        left = static_cast<int>(arQueue_.size());
        turn = ++arTurn_;
        started = true;
      }
    }
  }
  // The kit and the sink are called with the lock released.
  const NamaFunctions& kit = Nama();
  if (ended.handle != 0) {
    if (kit.fuDestroyItem) kit.fuDestroyItem(ended.handle);
    if (sink_) sink_->OnStopPlayingAR(ended.path.c_str(), ended.queued);
  }
  if (started) {
    // Not through the item cache: each AR item is made for its turn and destroyed after it.
    const int handle = CreateItemFromFile(startPath);
    {
      std::lock_guard<Utils::CCritSec> guard(arLock_);
      if (arTurn_ == turn) arHandle_ = handle;
    }
    if (sink_) sink_->OnStartPlayingAR(startPath.c_str(), left);
  }
  std::lock_guard<Utils::CCritSec> guard(arLock_);
  return arHandle_;
}

void CNamaColorEffects::FillItemSlots() {
  std::fill(std::begin(slots_), std::end(slots_), 0);
  const uint32_t bits = renderBits_.load();
  if (bits & kBeautyBits) {
    if (newKit_ && oldBeautyItem_ >= 0) slots_[0] = oldBeautyItem_;
    slots_[1] = beautyItem_;
  }
  if (bits & kBitSticker) {
    std::string sticker;
    {
      std::lock_guard<std::mutex> guard(settingsLock_);
      sticker = stickerPath_;
    }
    if (!sticker.empty()) slots_[2] = CachedItem(sticker);
  }
  if (bits & kBitAR) {
    slots_[3] = RunArStep();
  } else if (bits & kBitProps) {
    std::map<int, std::string> props;
    {
      std::lock_guard<std::mutex> guard(settingsLock_);
      props = props_;
    }
    for (const auto& [index, path] : props) {
      auto slot = slotLookup_.find({5, index});
      // Only the indices 1 to 6 have a slot; others are kept but not drawn.
      if (path.empty() || slot == slotLookup_.end()) continue;
      slots_[slot->second] = CachedItem(path);
    }
  }
  if (makeupItem_.load() > 0) slots_[10] = makeupItem_.load();
}

// ---- renders --------------------------------------------------------------------------------------

bool CNamaColorEffects::CheckRenderError() {
  const NamaFunctions& kit = Nama();
  const int code = kit.fuGetSystemError ? kit.fuGetSystemError() : 0;
  if (code == 0) return false;
  const char* text = kit.fuGetSystemErrorString ? kit.fuGetSystemErrorString(code) : nullptr;
  if (!text) text = "";
  LOGE("相芯渲染fuRenderItems ErrorString：%s", text);
  if (sink_) sink_->OnError(code, text);
  if (!errorReported_) {
    errorReported_ = true;
    Post(UWM_SHADEWORKS_BEAUTY_ERROR, static_cast<WPARAM>(code));
  }
  return true;
}

bool CNamaColorEffects::Settle(int width, int height) {
  const long now = ClockMs();
  auto accept = [&] {
    lastWidth_ = width;
    lastHeight_ = height;
    resetRequest_ = false;
    deviceLostDone_ = false;
    trackingWaitStart_ = 0;
    lastAccepted_ = now;
    return true;
  };
  if (lastWidth_ == 0 || lastHeight_ == 0) return accept();
  if (width == lastWidth_ && height == lastHeight_ && !resetRequest_) {
    // Also ends a sequence begun by frames of another size: its marks would hold back the next
    // sequence's rebuild and let its first frame with a face through at once. The reset request
    // is left alone: one asked since the test above belongs to the next frame.
    deviceLostDone_ = false;
    trackingWaitStart_ = 0;
    lastAccepted_ = now;
    return true;
  }
  const long elapsed = now - lastAccepted_;
  const NamaFunctions& kit = Nama();
  // Once per sequence, however long ago the last frame was accepted: the kit rebuilds its state and
  // takes every setting again.
  if (!deviceLostDone_) {
    deviceLostDone_ = true;
    if (kit.fuOnDeviceLost) kit.fuOnDeviceLost();
    PushAllSettings();
  }
  if (elapsed <= 400) return false;
  frame_ = 0;
  if (elapsed > 2000) return accept();
  if (!kit.fuIsTracking || kit.fuIsTracking() == 0) return false;
  if (trackingWaitStart_ == 0) {
    trackingWaitStart_ = now;
    return false;
  }
  if (now - trackingWaitStart_ <= 100) return false;
  return accept();
}

bool CNamaColorEffects::Transform(unsigned char* rgb24, int width, int height) {
  if (!ready_ || renderBits_.load() == 0) return true;
  if (!rgb24 || width < 1 || height < 1) return false;
  const NamaFunctions& kit = Nama();
  if (!kit.fuRenderItemsEx) return false;
  UpdateSettings();
  FillItemSlots();

  const size_t needed = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
  if (scratch_.size() < needed) {
    try {
      std::vector<unsigned char>(needed).swap(scratch_);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  // In memory order (the picture is not turned over): blue, green, red become red, green, blue, 255.
  BgrPixels::ToRgbQuads(rgb24, width, height, scratch_.data());
  ++frame_;
  kit.fuRenderItemsEx(0, scratch_.data(), 4, scratch_.data(), width, height, frame_, slots_, kItemSlots);
  if (!CheckRenderError()) faceData_.Capture(false);
  if (!Settle(width, height)) return false;
  // Output format 0 puts blue, green, red first.
  BgrPixels::FromQuads(scratch_.data(), width, height, rgb24);
  return true;
}

bool CNamaColorEffects::Render(int* outTexture, int inTexture, int width, int height) {
  if (!outTexture) return false;
  if (!ready_ || renderBits_.load() == 0 || inTexture == 0) {
    *outTexture = inTexture;
    return true;
  }
  const NamaFunctions& kit = Nama();
  if (!kit.fuRenderItems) {
    *outTexture = inTexture;
    return false;
  }
  UpdateSettings();
  FillItemSlots();
  ++frame_;
  const int result = kit.fuRenderItems(inTexture, nullptr, width, height, frame_, slots_, kItemSlots);
  // Only the kit's own texture is deleted at tear-down, never the caller's.
  if (result != inTexture) renderTexture_ = result;
  *outTexture = result;
  if (!CheckRenderError()) faceData_.Capture(true);
  return Settle(width, height);
}

// ---- face data -------------------------------------------------------------------------------------

void CNamaColorEffects::GetHeadRotation(float* a, float* b, float* c) {
  float q[4];
  faceData_.GetRotation(q);
  const float q0 = q[0], q1 = q[1], q2 = q[2], q3 = q[3];
  if (a) *a = std::atan2(2.0f * (q2 * q3 + q0 * q1), q0 * q0 - q1 * q1 - q2 * q2 + q3 * q3);
  if (b) *b = std::asin(std::clamp(2.0f * (q0 * q2 - q1 * q3), -1.0f, 1.0f));
  if (c) *c = std::atan2(2.0f * (q1 * q2 + q0 * q3), q0 * q0 + q1 * q1 - q2 * q2 - q3 * q3);
}

void CNamaColorEffects::GetFaceRect(float* x0, float* y0, float* x1, float* y1) {
  float rect[4];
  faceData_.GetRect(rect);
  if (x0) *x0 = rect[0];
  if (y0) *y0 = rect[1];
  if (x1) *x1 = rect[2];
  if (y1) *y1 = rect[3];
}

void CNamaColorEffects::GetLandmarks(void* out) {
  if (!out) return;
  float snapshot[NamaFaceData::kSnapshotFloats];
  faceData_.GetSnapshot(snapshot);
  std::memcpy(out, snapshot, sizeof(snapshot));
}

const char* CNamaColorEffects::GetVersion() { return version_; }
