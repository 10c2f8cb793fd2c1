// The face-effects adapter (INamaEffects): loads the face kit by path, sets it up with its tracker
// data and bundles, keeps every wanted beauty, face-shape, makeup, filter, sticker, prop and AR
// setting, pushes the changes to the kit while it renders a texture (Render) or a 24-bit picture
// (Transform), captures the face data after each render and reports failures by posted window
// messages and the event sink.
//
// Threads (see INamaEffects): set-up, tear-down, both renders, Init and Uninit on the rendering
// thread (the processor's thread, or the thread of Init for an adapter used on its own), which alone
// calls the kit. The setters run on any thread and only record values: numbers and texts under the
// settings lock, the render bits as an atomic word, the AR queue under the AR queue lock. The face
// data has its own lock. The destructor runs after TearDown (or Uninit), when no other call runs.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "shadeworks/BeautyParams.h"
#include "shadeworks/FaceKitCodes.h"
#include "shadeworks/INamaEffects.h"
#include "src/CCritSec.h"
#include "src/NamaFaceData.h"
#include "win32/base.h"

// One column of the beauty parameter table, by code.
constexpr std::array<double, kBeautyParamSlots> BeautyParamColumn(double BeautyParam::*column) {
  std::array<double, kBeautyParamSlots> values{};
  for (const BeautyParam& row : kBeautyParams) values[row.code] = row.*column;
  return values;
}

class CNamaColorEffects : public INamaEffects {
 public:
  // Render bits: the effects that are active.
  enum RenderBit : uint32_t {
    kBitRed = 1,
    kBitFaceShape = 2,
    kBitBlur = 4,
    kBitColor = 8,
    kBitProps = 16,
    kBitSticker = 32,
    kBitAR = 64,
    kBitFilter = 128,
    kBitEyeBright = 256,
    kBitToothWhiten = 512,
    kBitTracking = 1024,
  };
  static constexpr int kItemSlots = 11;
  static constexpr int kPathBytes = 260;

  // notifyWindow receives the failure messages (null: the queue of the thread that posts).
  explicit CNamaColorEffects(HWND notifyWindow);
  ~CNamaColorEffects() override;
  CNamaColorEffects(const CNamaColorEffects&) = delete;
  CNamaColorEffects& operator=(const CNamaColorEffects&) = delete;

  void SetEventHandler(CNamaEffectEventHandler* sink) override;
  void SetPaths(const wchar_t* trackerData, const wchar_t* kitLibrary, const wchar_t* beautyBundle,
                const wchar_t* makeupBundle) override;
  void SetOldBeautyPath(const wchar_t* oldBeautyBundle) override;
  void Init() override;
  void Uninit() override;
  bool Transform(unsigned char* rgb24, int width, int height) override;
  void RefreshSettings() override;
  void SetItemFile(const wchar_t* pathOrName, int kind, int index) override;
  void SetBeautyParam(unsigned code, int value) override;
  void SetMakeup(int part, int intensity, const double rgba[4], const wchar_t* texturePath) override;
  int AddARItem(const wchar_t* bundlePath, int durationMs, int priority) override;
  int StopCurrentAR() override;
  void SetFaceTracking(bool on) override;
  void GetHeadRotation(float* a, float* b, float* c) override;
  void GetFaceRect(float* x0, float* y0, float* x1, float* y1) override;
  void GetLandmarks(void* out) override;
  const char* GetVersion() override;

  // Loads the kit and sets it up, on the thread whose GL context the kit will render in.
  void SetUp();
  // Releases the kit's items and state and unloads it. When it returns no call into the kit runs
  // and none follows until the next SetUp.
  void TearDown();
  bool IsReady() const { return ready_; }
  // The texture form of the render: *outTexture is the texture to use next (the input texture when
  // there was nothing to do). false: keep the unprocessed texture.
  bool Render(int* outTexture, int inTexture, int width, int height);
  // The active effects (RenderBit values).
  uint32_t GetRenderBits() const { return renderBits_.load(); }

 private:
  // Wanted settings, written by the setters and read by the renders, under settingsLock_.
  struct Wanted {
    // The beauty parameters by code, as the kit takes them (the face shape and the face-warp
    // version as whole numbers).
    std::array<double, kBeautyParamSlots> params = BeautyParamColumn(&BeautyParam::wanted);
    // Makeup intensities: lip, blusher, eyebrow, eyeshadow.
    double makeup[kMakeupParts] = {0.0, 0.0, 0.0, 0.0};
    double lipColor[4] = {0.0, 0.0, 0.0, 0.0};
    std::string filterName;
    // Picture paths of blusher, eyebrow and eyeshadow.
    std::string makeupPaths[kMakeupPictures];
    // Kit pushes asked for by SetMakeup, made by the next render on the rendering thread.
    bool lipColorPending = false;
    bool picturePending[kMakeupPictures] = {false, false, false};
  };
  // The values last pushed to the kit (rendering thread only).
  struct Pushed {
    std::array<double, kBeautyParamSlots> params = BeautyParamColumn(&BeautyParam::pushed);
    double makeup[kMakeupParts] = {-1.0, -1.0, -1.0, -1.0};
    std::string filterName;
  };
  struct ArRecord {
    std::string path;
    int64_t durationMs = 0;
    int priority = 0;
  };

  void InitSDK();
  void UpdateSettings();
  void PushAllSettings();
  void ClearCrossParams();
  // Stores the value of a code and updates the render bits; settingsLock_ held.
  void SetBeautyParamLocked(unsigned code, int value);
  // Sets the face-shape bit unless every face-shape value is at its rest; settingsLock_ held.
  void ApplyFaceShapeRule();
  // The kit item a parameter goes to.
  int ItemFor(BeautyItem item) const;
  Wanted TakeWanted(bool takePending);
  void FillItemSlots();
  int RunArStep();
  int CachedItem(const std::string& path);
  int CreateItemFromFile(const std::string& path);
  bool ReadWholeFile(const char* path, std::vector<char>* bytes);
  bool CheckRenderError();
  bool Settle(int width, int height);
  void Post(UINT message, WPARAM wParam);
  int SkinItem() const;
  void SetBits(uint32_t bits, bool on);
  // Kit pushes that skip a kit which is not bound.
  void Paramd(int item, const char* key, double value);
  void Params(int item, const char* key, const char* value);
  void PushMakeupPicture(int part, const std::string& path, const Wanted& wanted, bool pushIntensity);

  // Hosts.
  HWND notifyWindow_;
  CNamaEffectEventHandler* sink_ = nullptr;
  bool errorReported_ = false;
  int glutWindow_ = 0;

  // Kit paths (ANSI), under settingsLock_.
  char trackerPath_[kPathBytes] = {};
  char libraryPath_[kPathBytes] = {};
  char beautyPath_[kPathBytes] = {};
  char oldBeautyPath_[kPathBytes] = {};
  char makeupPath_[kPathBytes] = {};

  // Kit state (rendering thread; makeupItem_ is also read by SetMakeup).
  int beautyItem_ = 0;
  int oldBeautyItem_ = -1;
  std::atomic<int> makeupItem_{0};
  bool ready_ = false;
  bool newKit_ = false;
  char version_[kPathBytes] = {};

  std::atomic<uint32_t> renderBits_{0};
  int slots_[kItemSlots] = {};
  std::map<std::pair<int, int>, int> slotLookup_;

  // Render state (rendering thread).
  int frame_ = 0;
  int renderTexture_ = 0;
  std::vector<unsigned char> scratch_;

  // Settle state (rendering thread; resetRequest_ also set by RefreshSettings).
  int lastWidth_ = 0;
  int lastHeight_ = 0;
  long lastAccepted_ = 0;
  long trackingWaitStart_ = 0;
  bool deviceLostDone_ = false;
  std::atomic<bool> resetRequest_{false};

  NamaFaceData faceData_;

  // Wanted settings, item files (sticker path, prop map by index) and kit paths.
  std::mutex settingsLock_;
  Wanted wanted_;
  std::string stickerPath_;
  std::map<int, std::string> props_;
  Pushed pushed_;

  // Item cache of the sticker and props, path to handle (rendering thread).
  std::map<std::string, int> itemCache_;

  // The AR queue and the playing item, under arLock_.
  Utils::CCritSec arLock_;
  std::vector<ArRecord> arQueue_;
  int64_t arStart_ = 0;
  int64_t arDuration_ = 0;
  int arHandle_ = 0;
  std::string arPath_;
  uint64_t arTurn_ = 0;
};
