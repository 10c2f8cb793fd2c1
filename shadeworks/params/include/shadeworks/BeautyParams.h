// The beauty and face-shape parameters of the face kit, once for every side that names them: the
// desktop application's pages send a code and a slider value (through the engine's SetBeautyParam),
// and the face-effects adapter decodes the value by the code's row, keeps it, and pushes it to the
// kit under the row's key. The rows stand in the order the adapter pushes them.
//
// Header-only, no state: included by the GPU library and by the programs that send the codes,
// neither of which links the other for it.
#pragma once

#include <cstdint>

// The first argument of SetBeautyParam.
enum BeautyParamId : unsigned {
  BEAUTY_FILTER_LEVEL = 1,
  BEAUTY_COLOR_LEVEL = 2,
  BEAUTY_BLUR_LEVEL = 3,
  BEAUTY_CHEEK_THINNING = 4,
  BEAUTY_CHEEK_V = 5,
  BEAUTY_CHEEK_NARROW = 6,
  BEAUTY_CHEEK_SMALL = 7,
  BEAUTY_CHEEK_OVAL = 8,
  BEAUTY_EYE_ENLARGING = 9,
  BEAUTY_FACE_SHAPE_ON = 10,
  BEAUTY_RED_LEVEL = 11,
  BEAUTY_FACE_SHAPE = 12,
  BEAUTY_FOREHEAD = 13,
  BEAUTY_CHIN = 14,
  BEAUTY_NOSE = 15,
  BEAUTY_MOUTH = 16,
  BEAUTY_EYE_BRIGHT = 17,
  BEAUTY_TOOTH_WHITEN = 18,
  BEAUTY_BLUR_BLEND_RATIO = 19,
  BEAUTY_HEAVY_BLUR = 20,
  BEAUTY_SKIN_DETECT = 21,
  BEAUTY_NONSKIN_BLUR_SCALE = 22,
  BEAUTY_FACEWARP_VERSION = 23,
};
constexpr unsigned kBeautyParamSlots = 24;  // arrays indexed by code; 0 is unused

// How a slider value becomes the kit's value. A clamped value is 0 below 5 and 100 above 95.
enum class BeautyScale {
  kLevel,   // clamped / divisor x factor (x the face shape's factor where faceShaped)
  kSteps,   // the whole number of divisors in the clamped value
  kSwitch,  // factor when the value is not 0, else 0
  kFlag,    // 1 or 0, a setting of the item rather than an effect
  kIndex,   // the value itself, a whole number; a negative one is ignored
};

// The kit item that takes the value.
enum class BeautyItem {
  kSkin,       // the old-beauty item with the new kit when it has one, else the beauty item
  kOldBeauty,  // the old-beauty item whenever one exists, else the beauty item
  kBeauty,
};

// How the value sets its render bit.
enum class BeautyBit {
  kNone,
  kLevel,      // set while the value is 0.01 or more
  kFaceShape,  // set while any face-shape value is away from its rest
  kSwitch,     // set while the slider value is not 0
};

struct BeautyParam {
  BeautyParamId code;
  const char* kitKey;
  const char* label;  // the value's name in the adapter's log
  BeautyItem item;
  BeautyScale scale;
  double divisor;
  double factor;
  bool faceShaped;
  uint32_t bit;  // the adapter's render bit, 0 for none
  BeautyBit bitRule;
  // The slider value a page sends while beauty is off; for a face-shape value, rest / 100 is the
  // kit's value that leaves the face as it is.
  int rest;
  double wanted;  // the adapter's value before any call
  double pushed;  // what the adapter counts as pushed before its first render
};

inline constexpr BeautyParam kBeautyParams[] = {
    // code, key, label, item, scale, divisor, factor, faceShaped, bit, bitRule, rest, wanted, pushed
    {BEAUTY_FACEWARP_VERSION, "facewarp_version", "facewarp version", BeautyItem::kBeauty, BeautyScale::kFlag, 1, 1,
     false, 0, BeautyBit::kNone, 0, 1.0, 1.0},
    {BEAUTY_FACE_SHAPE, "face_shape", "face shape", BeautyItem::kBeauty, BeautyScale::kIndex, 1, 1, false, 0,
     BeautyBit::kNone, 0, 3.0, -1.0},
    {BEAUTY_COLOR_LEVEL, "color_level", "color level", BeautyItem::kSkin, BeautyScale::kLevel, 50, 1, false, 8,
     BeautyBit::kLevel, 0, 0.0, -1.0},
    {BEAUTY_FILTER_LEVEL, "filter_level", "filter level", BeautyItem::kOldBeauty, BeautyScale::kLevel, 100, 1, false,
     128, BeautyBit::kLevel, 0, 0.0, -1.0},
    {BEAUTY_BLUR_LEVEL, "blur_level", "blur level", BeautyItem::kSkin, BeautyScale::kSteps, 16, 1, false, 4,
     BeautyBit::kLevel, 0, -1.0, -1.0},
    {BEAUTY_RED_LEVEL, "red_level", "red level", BeautyItem::kSkin, BeautyScale::kLevel, 25, 1, false, 1,
     BeautyBit::kLevel, 0, -1.0, -1.0},
    {BEAUTY_CHEEK_THINNING, "cheek_thinning", "cheek thinning", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1.5,
     true, 2, BeautyBit::kFaceShape, 0, -1.0, -1.0},
    {BEAUTY_CHEEK_V, "cheek_v", "cheek v", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, false, 2,
     BeautyBit::kFaceShape, 0, 0.0, -1.0},
    {BEAUTY_CHEEK_NARROW, "cheek_narrow", "cheek narrow", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, false, 2,
     BeautyBit::kFaceShape, 0, 0.0, -1.0},
    {BEAUTY_CHEEK_SMALL, "cheek_small", "cheek small", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, false, 2,
     BeautyBit::kFaceShape, 0, 0.0, -1.0},
    {BEAUTY_CHEEK_OVAL, "cheek_oval", "cheek oval", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, false, 2,
     BeautyBit::kFaceShape, 0, 0.0, -1.0},
    {BEAUTY_EYE_ENLARGING, "eye_enlarging", "eye enlarging", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, true, 2,
     BeautyBit::kFaceShape, 0, 0.0, -1.0},
    {BEAUTY_FACE_SHAPE_ON, "face_shape_level", "face shape level", BeautyItem::kBeauty, BeautyScale::kSwitch, 1, 1,
     false, 2, BeautyBit::kSwitch, 0, 0.0, -1.0},
    {BEAUTY_EYE_BRIGHT, "eye_bright", "eye bright", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, false, 256,
     BeautyBit::kLevel, 0, 0.0, 0.0},
    {BEAUTY_TOOTH_WHITEN, "tooth_whiten", "tooth whiten", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, false, 512,
     BeautyBit::kLevel, 0, 0.0, 0.0},
    // Two-sided: 50 leaves the forehead, the chin and the mouth as they are.
    {BEAUTY_FOREHEAD, "intensity_forehead", "forehead", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, false, 2,
     BeautyBit::kFaceShape, 50, 0.5, 0.5},
    {BEAUTY_CHIN, "intensity_chin", "chin", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, false, 2,
     BeautyBit::kFaceShape, 50, 0.5, 0.5},
    {BEAUTY_NOSE, "intensity_nose", "nose", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, false, 2,
     BeautyBit::kFaceShape, 0, 0.0, 0.0},
    {BEAUTY_MOUTH, "intensity_mouth", "mouth", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1, false, 2,
     BeautyBit::kFaceShape, 50, 0.5, 0.5},
    {BEAUTY_SKIN_DETECT, "skin_detect", "skin detect", BeautyItem::kBeauty, BeautyScale::kSwitch, 1, 1, false, 0,
     BeautyBit::kNone, 0, 0.0, 0.0},
    {BEAUTY_HEAVY_BLUR, "heavy_blur", "heavy blur", BeautyItem::kBeauty, BeautyScale::kSwitch, 1, 1.5, false, 0,
     BeautyBit::kNone, 0, 0.0, 0.0},
    {BEAUTY_BLUR_BLEND_RATIO, "blur_blend_ratio", "blur blend radio", BeautyItem::kBeauty, BeautyScale::kLevel, 100, 1,
     false, 0, BeautyBit::kNone, 0, 1.0, 1.0},
    {BEAUTY_NONSKIN_BLUR_SCALE, "nonshin_blur_scale", "unonskin blur scale", BeautyItem::kBeauty, BeautyScale::kLevel,
     100, 1, false, 0, BeautyBit::kNone, 0, 1.0, 1.0},
};

// The row of a code; null for a code the kit does not take.
constexpr const BeautyParam* FindBeautyParam(unsigned code) {
  for (const BeautyParam& row : kBeautyParams)
    if (row.code == code) return &row;
  return nullptr;
}

constexpr const BeautyParam& BeautyParamOf(BeautyParamId code) { return *FindBeautyParam(code); }

constexpr int BeautyParamRest(BeautyParamId code) { return BeautyParamOf(code).rest; }

namespace beauty_params_detail {
constexpr bool EachCodeOnce() {
  for (unsigned code = 1; code < kBeautyParamSlots; ++code) {
    int rows = 0;
    for (const BeautyParam& row : kBeautyParams) rows += row.code == code;
    if (rows != 1) return false;
  }
  return sizeof(kBeautyParams) / sizeof(kBeautyParams[0]) == kBeautyParamSlots - 1;
}
}  // namespace beauty_params_detail
static_assert(beauty_params_detail::EachCodeOnce(), "every code from 1 to 23 has exactly one row");
