// One plain record per section of the desktop application's settings file, fields named after
// the JSON keys. Texts are terminated UTF-16 buffers of fixed size. SubtitleSettings (sections
// "subtitle" and "multipleSubtitle") and GuidanceSettings ("guidance") are declared beside the
// code that uses them.
//
// Threads: plain data; whoever holds a record serialises its use.
#pragma once

#include <cstdint>

#include "core/GuidanceLayout.h"
#include "flairtext/SubtitleRecords.h"

constexpr int kSettingsTextChars = 260;    // texts keep at most 259 characters
constexpr int kSettingsVersionChars = 32;  // version texts keep at most 31 characters

// Section "general".
struct GeneralSettings {
  int32_t autorun;        // 1: start with the desktop session
  int32_t hideToNoteBar;  // 1: closing hides to the notification area
  int32_t cameraDistanceIndex;
  int32_t gpuAcceleration1;  // 1: GPU composition on
  int32_t isGuidanceMode;
  int32_t isCameraMove;  // the engine composes moving sources
  int32_t displayMode;   // 0 landscape, 1 portrait
  int32_t namaVersion;   // face-kit generation, 6 or 5
};

// Section "flip"; each 0 or 1.
struct FlipSettings {
  int32_t horizontalFlip;
  int32_t verticallyFlip;
  int32_t doubleMirrorFlip;
};

// One beauty preset of the list.
struct SceneInfo {
  wchar_t sceneName[kSettingsTextChars];
  wchar_t scenePath[kSettingsTextChars];
  wchar_t sceneText[kSettingsTextChars];
};

// Section "beautificationScene": the user's beauty presets.
struct BeautificationSceneSettings {
  static constexpr int kMaxScenes = 50;

  SceneInfo sceneInfo[kMaxScenes];
  int32_t count;  // valid entries
  wchar_t selectedName[kSettingsTextChars];
  int32_t showMaxNum;  // presets the beauty tab shows
};

struct WidgetInfo {
  wchar_t widgetName[kSettingsTextChars];
  int32_t x;
  int32_t y;
};

// One makeup part: the chosen preset and its five slider values.
struct MakeupInfo {
  int32_t index;
  int32_t value[5];
};

// Section "beautification".
struct BeautificationSettings {
  static constexpr int kMaxWidgets = 3;
  static constexpr int kMakeupParts = 4;  // lip, blush, eyebrow, eyeshadow
  // The colour filter page's first rows keep their strengths here (keys "filterValue0" and on); a
  // row after them is shown but cannot be applied.
  static constexpr int kFilterStrengthSlots = 5;

  int32_t enableWhitenessEffects;
  int32_t colorLevel;
  int32_t blurLevel;
  int32_t sharpnessValue;
  int32_t whitenessNum;
  int32_t slimValue;
  int32_t filterNum;
  int32_t filterValue[kFilterStrengthSlots];
  int32_t styleNum;
  int32_t styleValue;
  int32_t heavyBlurNum;
  wchar_t filterName[kSettingsTextChars];
  wchar_t styleName[kSettingsTextChars];
  wchar_t scene[kSettingsTextChars];
  wchar_t virtualDress[kSettingsTextChars];
  wchar_t virtualDressHeadwear[kSettingsTextChars];
  wchar_t virtualDressHead[kSettingsTextChars];
  wchar_t virtualDressFace[kSettingsTextChars];
  wchar_t virtualDressEye[kSettingsTextChars];
  wchar_t virtualDressMouth[kSettingsTextChars];
  wchar_t gesture[kSettingsTextChars];
  int32_t widgetCount;  // 0 to 3
  WidgetInfo widgetInfo[kMaxWidgets];
  MakeupInfo makeupInfo[kMakeupParts];
  int32_t enableNamaBeautyEffects;
  int32_t faceShape;
  int32_t cheekThinning;
  int32_t cheekV;
  int32_t cheekNarrow;
  int32_t cheekSmall;
  int32_t cheekOval;
  int32_t eyeEnlarging;
  int32_t redLevel;
  int32_t forehead;
  int32_t nose;
  int32_t facewarpVersion;
  int32_t mouth;
  int32_t chin;
  int32_t eyeBright;
  int32_t toothWhiten;
  int32_t redColorValue;
  int32_t greenColorValue;
  int32_t blueColorValue;
  int32_t redToBlue;
  int32_t brightnessValue;
  int32_t saturationValue;
  int32_t hueValue;
  int32_t contrastValue;
  int32_t gammaValue;
  int32_t temperatureValue;
};

// Section "MediaVolumes". The music flag's key is spelled "isEnalbeMediaVolume" on purpose: that is
// the key files carry.
struct MediaVolumeSettings {
  int32_t mediaVolume;
  bool isEnalbeMediaVolume;
  int32_t liveEffectVolume;
  bool isEnableLiveEffectVolume;
};

// Section "guides": the new-user guide events already shown, and for which program version.
struct GuideSettings {
  uint32_t OpenedStatus;
  wchar_t VersionNum[kSettingsVersionChars];  // "%d.%d.%d.%d"
};

// Section "specialEffectsGuides": per effect category, the list version whose guide was shown.
struct SpecialEffectsGuideSettings {
  wchar_t airanimationVersion[kSettingsVersionChars];
  wchar_t ambienceVersion[kSettingsVersionChars];
  wchar_t colorFiltersVersion[kSettingsVersionChars];
  wchar_t eyeVersion[kSettingsVersionChars];
  wchar_t faceVersion[kSettingsVersionChars];
  wchar_t funnyVersion[kSettingsVersionChars];
  wchar_t gameVersion[kSettingsVersionChars];
  wchar_t gestureVersion[kSettingsVersionChars];
  wchar_t headVersion[kSettingsVersionChars];
  wchar_t headwearVersion[kSettingsVersionChars];
  wchar_t mcVersion[kSettingsVersionChars];
  wchar_t musicVersion[kSettingsVersionChars];
  wchar_t scenesVersion[kSettingsVersionChars];
  wchar_t subtitleVersion[kSettingsVersionChars];
  wchar_t suiteVersion[kSettingsVersionChars];
  wchar_t widgetsVersion[kSettingsVersionChars];
};

// Section "bramegame": the partner game window.
struct BrameGameSettings {
  wchar_t brameGameSubtitle[kSettingsTextChars];
  wchar_t brameGameSelectedBkPicKey[kSettingsTextChars];
  int32_t brameGameSelectedBkPic;
  int32_t brameGameLayoutMode;  // 0, 1 or 2
  int32_t hasAudio;
  int32_t hasDelay;
};

// Section "virtualScene": the chroma-key virtual background (read only).
struct VirtualSceneSettings {
  wchar_t filePath[kSettingsTextChars];
  int32_t redValue;
  int32_t greenValue;
  int32_t blueValue;
  int32_t thresholdValue;
  int32_t smoothingValue;
};

// Section "qrcode": 1 means USB, anything else the network (QR code).
struct QrCodeSettings {
  int32_t gameQrCodeMode;
  int32_t qrCodeMode;
};
