/*
 * Moves settings records and beauty preset values between C++ structs and a JSON tree, driven by
 * constant tables. A table row joins a JSON key to a value kind and a byte offset in the record,
 * and the same table serves the reader and the writer of a section, so adding one row makes a
 * member both load and save. Readers look their section up under the root and fill the caller's
 * record; writers fetch the section for writing and assign into it. Sections that hold lists add
 * loops bounded by the record's array sizes. The functions share nothing but the constant tables,
 * so they need no order of calls among themselves.
 */
#include "core/SettingsSections.h"

#include <cstddef>

#include "core/JsonFields.h"

namespace {

// The member's name becomes the JSON key through #f, so renaming a struct member also changes the
// key that is looked up in existing files. The row holds only a kind and an offset, not the
// member's C++ type: the kind chosen here has to match the declaration, here int32_t.
#define INT_FIELD(R, f) \
  FieldSpec { #f, FieldKind::kInt, offsetof(R, f) }
// For uint32_t members such as colours and OpenedStatus, whose values may use the top bit and
// would not fit a signed field.
#define UINT_FIELD(R, f) \
  FieldSpec { #f, FieldKind::kUInt, offsetof(R, f) }
// For members declared as C++ bool. Flags declared as int32_t, such as autorun, belong in
// INT_FIELD because the two types differ in size.
#define BOOL_FIELD(R, f) \
  FieldSpec { #f, FieldKind::kBool, offsetof(R, f) }
// The capacity counts characters, not bytes: a 260 character array gives 260, a VersionNum gives
// 32. The member must be a true array; for a pointer, sizeof would measure the pointer.
#define TEXT_FIELD(R, f) \
  FieldSpec { #f, FieldKind::kText, offsetof(R, f), sizeof(R::f) / sizeof(wchar_t) }
// The 0 fills the slot that TEXT_FIELD uses for its capacity, so that d lands in the slot after
// it, the default for an absent key.
#define INT_FIELD_OR(R, f, d) \
  FieldSpec { #f, FieldKind::kInt, offsetof(R, f), 0, d }
// Element i of an int32 array, under the array's name followed by i.
#define INT_ELEMENT(R, f, i) \
  FieldSpec { #f #i, FieldKind::kInt, offsetof(R, f) + (i) * sizeof(int32_t) }

namespace S = SettingsSection;

// ---- general, flip ----

const FieldSpec kGeneralFields[] = {
    INT_FIELD(GeneralSettings, autorun),
    INT_FIELD(GeneralSettings, hideToNoteBar),
    INT_FIELD(GeneralSettings, cameraDistanceIndex),
    INT_FIELD_OR(GeneralSettings, gpuAcceleration1, 1),
    INT_FIELD(GeneralSettings, isGuidanceMode),
    INT_FIELD(GeneralSettings, displayMode),
    INT_FIELD(GeneralSettings, isCameraMove),
    INT_FIELD_OR(GeneralSettings, namaVersion, 6),
};

// All three members are plain integers with no default of their own, so a file without the section
// reads as no flip at all.
const FieldSpec kFlipFields[] = {
    INT_FIELD(FlipSettings, horizontalFlip),
    INT_FIELD(FlipSettings, verticallyFlip),
    INT_FIELD(FlipSettings, doubleMirrorFlip),
};

// ---- beautificationScene ----

const FieldSpec kSceneEntryFields[] = {
    TEXT_FIELD(SceneInfo, sceneName),
    TEXT_FIELD(SceneInfo, scenePath),
    TEXT_FIELD(SceneInfo, sceneText),
};

// ---- beautification ----

const FieldSpec kBeautificationFields[] = {
    INT_FIELD(BeautificationSettings, enableWhitenessEffects),
    INT_FIELD(BeautificationSettings, colorLevel),
    INT_FIELD(BeautificationSettings, blurLevel),
    INT_FIELD(BeautificationSettings, sharpnessValue),
    INT_FIELD(BeautificationSettings, whitenessNum),
    INT_FIELD(BeautificationSettings, slimValue),
    INT_FIELD(BeautificationSettings, filterNum),
    INT_ELEMENT(BeautificationSettings, filterValue, 0),
    INT_ELEMENT(BeautificationSettings, filterValue, 1),
    INT_ELEMENT(BeautificationSettings, filterValue, 2),
    INT_ELEMENT(BeautificationSettings, filterValue, 3),
    INT_ELEMENT(BeautificationSettings, filterValue, 4),
    INT_FIELD(BeautificationSettings, styleNum),
    INT_FIELD(BeautificationSettings, styleValue),
    INT_FIELD(BeautificationSettings, heavyBlurNum),
    TEXT_FIELD(BeautificationSettings, filterName),
    TEXT_FIELD(BeautificationSettings, styleName),
    TEXT_FIELD(BeautificationSettings, scene),
    TEXT_FIELD(BeautificationSettings, virtualDress),
    TEXT_FIELD(BeautificationSettings, virtualDressHeadwear),
    TEXT_FIELD(BeautificationSettings, virtualDressHead),
    TEXT_FIELD(BeautificationSettings, virtualDressFace),
    TEXT_FIELD(BeautificationSettings, virtualDressEye),
    TEXT_FIELD(BeautificationSettings, virtualDressMouth),
    TEXT_FIELD(BeautificationSettings, gesture),
    INT_FIELD(BeautificationSettings, widgetCount),
    INT_FIELD(BeautificationSettings, enableNamaBeautyEffects),
    INT_FIELD(BeautificationSettings, faceShape),
    INT_FIELD(BeautificationSettings, cheekThinning),
    INT_FIELD(BeautificationSettings, cheekV),
    INT_FIELD(BeautificationSettings, cheekNarrow),
    INT_FIELD(BeautificationSettings, cheekSmall),
    INT_FIELD(BeautificationSettings, cheekOval),
    INT_FIELD(BeautificationSettings, eyeEnlarging),
    INT_FIELD(BeautificationSettings, redLevel),
    INT_FIELD(BeautificationSettings, forehead),
    INT_FIELD(BeautificationSettings, nose),
    INT_FIELD(BeautificationSettings, facewarpVersion),
    INT_FIELD(BeautificationSettings, mouth),
    INT_FIELD(BeautificationSettings, chin),
    INT_FIELD(BeautificationSettings, eyeBright),
    INT_FIELD(BeautificationSettings, toothWhiten),
    INT_FIELD(BeautificationSettings, redColorValue),
    INT_FIELD(BeautificationSettings, greenColorValue),
    INT_FIELD(BeautificationSettings, blueColorValue),
    INT_FIELD(BeautificationSettings, redToBlue),
    INT_FIELD(BeautificationSettings, brightnessValue),
    INT_FIELD(BeautificationSettings, saturationValue),
    INT_FIELD(BeautificationSettings, hueValue),
    INT_FIELD(BeautificationSettings, contrastValue),
    INT_FIELD(BeautificationSettings, gammaValue),
    INT_FIELD(BeautificationSettings, temperatureValue),
};

// Offsets count from the start of one WidgetInfo, so callers pass the address of a single array
// element and not that of the whole record.
const FieldSpec kWidgetFields[] = {
    TEXT_FIELD(WidgetInfo, widgetName),
    INT_FIELD(WidgetInfo, x),
    INT_FIELD(WidgetInfo, y),
};

// Each makeup part keeps its preset index under a key of its own; the values are "value0" to "value4".
const char* const kMakeupIndexKeys[BeautificationSettings::kMakeupParts] = {"lipIndex", "blushIndex", "eyebrowIndex",
                                                                            "eyeshadowIndex"};
// Holds only the keys that all four parts share; the index is left out because its key differs
// from part to part. The offsets count from one MakeupInfo: value[3] lies after index and three
// values, at 4 + 3 * 4 = 16, under the key "value3".
const FieldSpec kMakeupValueFields[] = {
    INT_ELEMENT(MakeupInfo, value, 0), INT_ELEMENT(MakeupInfo, value, 1), INT_ELEMENT(MakeupInfo, value, 2),
    INT_ELEMENT(MakeupInfo, value, 3), INT_ELEMENT(MakeupInfo, value, 4),
};

// ---- subtitle, multipleSubtitle ----

const FieldSpec kSubtitleFields[] = {
    BOOL_FIELD(SubtitleSettings, enableFontBold),    BOOL_FIELD(SubtitleSettings, enableFontTilt),
    BOOL_FIELD(SubtitleSettings, enableFontLine),    INT_FIELD(SubtitleSettings, subtitleFontFormat),
    INT_FIELD(SubtitleSettings, subtitleFontSize),   INT_FIELD(SubtitleSettings, subtitleRollSpeed),
    INT_FIELD(SubtitleSettings, subtitleTextHeight), INT_FIELD(SubtitleSettings, rollDirection),
    BOOL_FIELD(SubtitleSettings, enableCommonType),  BOOL_FIELD(SubtitleSettings, enablePkType),
    UINT_FIELD(SubtitleSettings, fontColor),         UINT_FIELD(SubtitleSettings, fontbackgroundcolor),
    TEXT_FIELD(SubtitleSettings, edittext),          BOOL_FIELD(SubtitleSettings, enableOpenSubtitle),
    TEXT_FIELD(SubtitleSettings, selectedTemplate),  INT_FIELD(SubtitleSettings, isRolling),
    INT_FIELD(SubtitleSettings, singleStartPosX),    INT_FIELD(SubtitleSettings, singleStartPosY),
    INT_FIELD(SubtitleSettings, basePointX),         INT_FIELD(SubtitleSettings, basePointY),
    INT_FIELD(SubtitleSettings, singleFontType),     INT_FIELD(SubtitleSettings, singleFontBkType),
};

// Fills the same SubtitleSettings record as kSubtitleFields but from another section. The two
// tables name no member in common, so neither read overwrites the other's result.
const FieldSpec kMultipleSubtitleFields[] = {
    INT_FIELD(SubtitleSettings, isMultipleSubtitle),
    INT_FIELD(SubtitleSettings, subtitleMultipleFontFormat),
    INT_FIELD(SubtitleSettings, subtitleMultipleFontSize),
    UINT_FIELD(SubtitleSettings, fontColorMultiple),
    UINT_FIELD(SubtitleSettings, fontbackgroundcolorMultiple),
    TEXT_FIELD(SubtitleSettings, edittextMultiple),
    INT_FIELD(SubtitleSettings, multipleBasePointX),
    INT_FIELD(SubtitleSettings, multipleBasePointY),
    INT_FIELD(SubtitleSettings, multipleFontType),
    INT_FIELD(SubtitleSettings, multipleFontBkType),
};

// ---- qrcode, guidance ----

const FieldSpec kQrCodeFields[] = {
    INT_FIELD(QrCodeSettings, gameQrCodeMode),
    INT_FIELD(QrCodeSettings, qrCodeMode),
};

// Describes one element of the "guidance" array. The number of sources has no key here, since the
// array's length carries it.
const FieldSpec kGuidanceSourceFields[] = {
    INT_FIELD(GuidanceSource, type),  TEXT_FIELD(GuidanceSource, name),  UINT_FIELD(GuidanceSource, sid),
    INT_FIELD(GuidanceSource, show),  INT_FIELD(GuidanceSource, left),   INT_FIELD(GuidanceSource, top),
    INT_FIELD(GuidanceSource, right), INT_FIELD(GuidanceSource, bottom),
};

// ---- MediaVolumes, guides, specialEffectsGuides ----

const FieldSpec kMediaVolumeFields[] = {
    INT_FIELD(MediaVolumeSettings, mediaVolume),
    BOOL_FIELD(MediaVolumeSettings, isEnalbeMediaVolume),
    INT_FIELD(MediaVolumeSettings, liveEffectVolume),
    BOOL_FIELD(MediaVolumeSettings, isEnableLiveEffectVolume),
};

// OpenedStatus is unsigned in the record, hence the unsigned kind. The version text is kept as
// text and is not parsed here.
const FieldSpec kGuideFields[] = {
    UINT_FIELD(GuideSettings, OpenedStatus),
    TEXT_FIELD(GuideSettings, VersionNum),
};

// A category's version that the file lacks reads as the empty text, which therefore stands for "no
// guide shown yet" as well as for a missing section.
const FieldSpec kSpecialEffectsGuideFields[] = {
    TEXT_FIELD(SpecialEffectsGuideSettings, airanimationVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, ambienceVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, colorFiltersVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, eyeVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, faceVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, funnyVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, gameVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, gestureVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, headVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, headwearVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, mcVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, musicVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, scenesVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, subtitleVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, suiteVersion),
    TEXT_FIELD(SpecialEffectsGuideSettings, widgetsVersion),
};

// ---- RotateCamera, partnerExitInformation, bramegame, virtualScene, font ----

const FieldSpec kRotateCameraFields[] = {FieldSpec{"rotateCameraValue", FieldKind::kInt, 0}};
// The record is a bare int rather than a struct, so the only field lies at offset 0 and its key
// has to be written out.
const FieldSpec kPartnerExitFields[] = {FieldSpec{"partnerExitInformation", FieldKind::kInt, 0}};
// The record is the caller's character buffer itself. There is no struct member to measure, so the
// capacity is stated by hand and must agree with the buffer that callers of the font functions
// pass.
const FieldSpec kFontFields[] = {FieldSpec{"name", FieldKind::kText, 0, kSettingsTextChars}};

// The layout mode is taken as stored; no range check is applied to it in this table or in the
// reader.
const FieldSpec kBrameGameFields[] = {
    TEXT_FIELD(BrameGameSettings, brameGameSubtitle),
    TEXT_FIELD(BrameGameSettings, brameGameSelectedBkPicKey),
    INT_FIELD(BrameGameSettings, brameGameSelectedBkPic),
    INT_FIELD(BrameGameSettings, brameGameLayoutMode),
    INT_FIELD(BrameGameSettings, hasAudio),
    INT_FIELD(BrameGameSettings, hasDelay),
};

// Red and blue fall back to 0, while green, threshold and smoothing have defaults of their own, so
// an absent section still yields a complete set of values. Row order is free because the offset
// decides where a value goes: blueValue stands before greenValue here but after it in the record.
const FieldSpec kVirtualSceneFields[] = {
    TEXT_FIELD(VirtualSceneSettings, filePath),
    INT_FIELD(VirtualSceneSettings, redValue),
    INT_FIELD(VirtualSceneSettings, blueValue),
    INT_FIELD_OR(VirtualSceneSettings, greenValue, 85),
    INT_FIELD_OR(VirtualSceneSettings, thresholdValue, 30),
    INT_FIELD_OR(VirtualSceneSettings, smoothingValue, 10),
};

// ---- beauty preset file ----

struct PresetKey {
  // Name of the object directly under the preset file's root that holds the key.
  const char* object;
  // Key inside that object. It is spelled apart from the record's member, which is why presets
  // cannot use the FieldSpec macros.
  const char* key;
  // Byte offset of an int32_t in BeautificationSettings; the preset functions read and write
  // exactly that type there.
  size_t offset;
};
// Ties a preset key to a member of another name, for example "tooth" to toothWhiten and "slim" to
// slimValue. The member must be an int32_t, since nothing in the row records its type.
#define PRESET(o, k, f) \
  PresetKey { o, k, offsetof(BeautificationSettings, f) }
// Decides what a preset covers. Members without a row, such as the filter, widget and makeup
// choices, are neither changed by loading a preset nor stored in one.
const PresetKey kPresetKeys[] = {
    PRESET("skin", "enable", enableWhitenessEffects),
    PRESET("skin", "color_level", colorLevel),
    PRESET("skin", "blur_level", blurLevel),
    PRESET("skin", "red_level", redLevel),
    PRESET("face", "enable", enableNamaBeautyEffects),
    PRESET("face", "shape", faceShape),
    PRESET("face", "cheek_thinning", cheekThinning),
    PRESET("face", "cheek_v", cheekV),
    PRESET("face", "cheek_narrow", cheekNarrow),
    PRESET("face", "cheek_small", cheekSmall),
    PRESET("face", "cheek_oval", cheekOval),
    PRESET("face", "eye_enlarging", eyeEnlarging),
    PRESET("face", "eye_bright", eyeBright),
    PRESET("face", "slim", slimValue),
    PRESET("face", "forehead", forehead),
    PRESET("face", "nose", nose),
    PRESET("face", "mouth", mouth),
    PRESET("face", "chin", chin),
    PRESET("face", "tooth", toothWhiten),
    PRESET("beautification", "facewarpVersion", facewarpVersion),
};
#undef PRESET

}  // namespace

// ---- general, flip ----

void ReadGeneralSection(const Json::Value& root, GeneralSettings* out) {
  // Must run before the check below, which looks at the value it has just stored.
  ReadFields(JsonMember(root, S::kGeneral), kGeneralFields, out);
  // The table's default of 6 serves a file without the key; this line serves a file that has the
  // key but with 0 or a negative number.
  if (out->namaVersion <= 0) out->namaVersion = 6;  // no face kit generation below 5 exists
}

void WriteGeneralSection(Json::Value& root, const GeneralSettings& in) {
  // Writes the record as it stands: the correction of namaVersion belongs to reading and is not
  // repeated here.
  WriteFields(JsonObjectForWrite(root, S::kGeneral), kGeneralFields, &in);
}

void ReadFlipSection(const Json::Value& root, FlipSettings* out) {
  ReadFields(JsonMember(root, S::kFlip), kFlipFields, out);
}

void WriteFlipSection(Json::Value& root, const FlipSettings& in) {
  WriteFields(JsonObjectForWrite(root, S::kFlip), kFlipFields, &in);
}

// ---- beautificationScene ----

void ReadBeautificationSceneSection(const Json::Value& root, BeautificationSceneSettings* out) {
  const Json::Value& section = JsonMember(root, S::kBeautificationScene);
  // The field keeps the file's number unchanged and the limit sits in the loop below: with a
  // stored 70, count is 70 while 50 entries are filled. Code that walks sceneInfo by count needs
  // the same bound.
  out->count = JsonToInt(JsonMember(section, "count")).value_or(0);
  out->showMaxNum = JsonToInt(JsonMember(section, "showMaxNum")).value_or(0);
  // The array may be shorter than count says. With count 3 and one element, entries 1 and 2 are
  // still visited and read as empty texts.
  const Json::Value& list = JsonMember(section, "sceneInfo");
  // The count compares as unsigned, bounded by the record's capacity.
  for (uint32_t i = 0; i < static_cast<uint32_t>(out->count) && i < BeautificationSceneSettings::kMaxScenes; ++i) {
    // As unsigned, a count of -1 becomes 4294967295, so the loop then stops at the capacity of 50
    // rather than at once.
    ReadFields(JsonElement(list, i), kSceneEntryFields, &out->sceneInfo[i]);
  }
  ReadTextField(JsonMember(section, "selectedName"), out->selectedName, kSettingsTextChars);
}

void WriteBeautificationSceneSection(Json::Value& root, const BeautificationSceneSettings& in) {
  Json::Value& section = JsonObjectForWrite(root, S::kBeautificationScene);
  // Elements beyond count stay in the file; readers go by count.
  for (int i = 0; i < in.count && i < BeautificationSceneSettings::kMaxScenes; ++i) {
    // Fetched inside the loop so that a record without scenes does not touch "sceneInfo" at all;
    // later passes get the same array again.
    Json::Value& list = JsonArrayForWrite(section, "sceneInfo");
    WriteFields(JsonObjectElementForWrite(list, static_cast<Json::ArrayIndex>(i)), kSceneEntryFields, &in.sceneInfo[i]);
  }
  section["selectedName"] = TextFieldValue(in.selectedName, kSettingsTextChars);
  // This number hides leftovers: if the file held five elements and count is 3, elements 0 to 2
  // are rewritten, 3 and 4 remain, and the next read stops after three.
  section["count"] = in.count;
  section["showMaxNum"] = in.showMaxNum;
}

// ---- beautification ----

void ReadBeautificationSection(const Json::Value& root, BeautificationSettings* out) {
  const Json::Value& section = JsonMember(root, S::kBeautification);
  // Covers the flat keys only. The nested widget and makeup lists follow by hand, as a FieldSpec
  // row describes a single value.
  ReadFields(section, kBeautificationFields, out);
  const Json::Value& widgets = JsonMember(section, "widgetInfo");
  // Visits every slot whatever widgetCount says, so a slot without an element in the file is reset
  // to an empty name and zeros instead of keeping old contents.
  for (int i = 0; i < BeautificationSettings::kMaxWidgets; ++i) {
    ReadFields(JsonElement(widgets, static_cast<Json::ArrayIndex>(i)), kWidgetFields, &out->widgetInfo[i]);
  }
  const Json::Value& makeup = JsonMember(section, "makeupInfo");
  for (int i = 0; i < BeautificationSettings::kMakeupParts; ++i) {
    // The position in the array tells the part: element 2 is the eyebrow, so its index comes from
    // "eyebrowIndex" and its sliders from "value0" to "value4" of that same element.
    const Json::Value& entry = JsonElement(makeup, static_cast<Json::ArrayIndex>(i));
    out->makeupInfo[i].index = JsonToInt(JsonMember(entry, kMakeupIndexKeys[i])).value_or(0);
    ReadFields(entry, kMakeupValueFields, &out->makeupInfo[i]);
  }
}

void WriteBeautificationSection(Json::Value& root, const BeautificationSettings& in) {
  Json::Value& section = JsonObjectForWrite(root, S::kBeautification);
  WriteFields(section, kBeautificationFields, &in);
  Json::Value& widgets = JsonArrayForWrite(section, "widgetInfo");
  for (int i = 0; i < BeautificationSettings::kMaxWidgets; ++i) {
    // Writes all three slots, including those beyond widgetCount, so the array in the file mirrors
    // the record slot for slot.
    WriteFields(JsonObjectElementForWrite(widgets, static_cast<Json::ArrayIndex>(i)), kWidgetFields, &in.widgetInfo[i]);
  }
  Json::Value& makeup = JsonArrayForWrite(section, "makeupInfo");
  for (int i = 0; i < BeautificationSettings::kMakeupParts; ++i) {
    Json::Value& entry = JsonObjectElementForWrite(makeup, static_cast<Json::ArrayIndex>(i));
    // Must use the same key order as the reader. Reordering kMakeupIndexKeys would make both look
    // for a part's index in another part's element and lose the stored choice.
    entry[kMakeupIndexKeys[i]] = in.makeupInfo[i].index;
    WriteFields(entry, kMakeupValueFields, &in.makeupInfo[i]);
  }
}

// ---- subtitle, multipleSubtitle ----

void ReadSubtitleSections(const Json::Value& root, SubtitleSettings* out) {
  // One record is spread over two sections, and both reads are needed to fill it. If one section
  // is missing, its members take their fallbacks while the other's are still loaded.
  ReadFields(JsonMember(root, S::kSubtitle), kSubtitleFields, out);
  ReadFields(JsonMember(root, S::kMultipleSubtitle), kMultipleSubtitleFields, out);
}

void WriteSubtitleSections(Json::Value& root, const SubtitleSettings& in) {
  WriteFields(JsonObjectForWrite(root, S::kSubtitle), kSubtitleFields, &in);
  WriteFields(JsonObjectForWrite(root, S::kMultipleSubtitle), kMultipleSubtitleFields, &in);
}

// ---- qrcode, guidance ----

void ReadQrCodeSection(const Json::Value& root, QrCodeSettings* out) {
  ReadFields(JsonMember(root, S::kQrCode), kQrCodeFields, out);
}

void WriteQrCodeSection(Json::Value& root, const QrCodeSettings& in) {
  WriteFields(JsonObjectForWrite(root, S::kQrCode), kQrCodeFields, &in);
}

void ReadGuidanceSection(const Json::Value& root, GuidanceSettings* out) {
  const Json::Value& list = JsonMember(root, S::kGuidance);
  // This section is an array, not an object. The type test matters because size() in JsonCpp also
  // counts the members of an object, which would otherwise pass for a number of sources.
  Json::ArrayIndex length = list.isArray() ? list.size() : 0;
  // Compares before narrowing to int, so a huge length cannot turn negative: 2 stays 2, 5 becomes
  // 3.
  int n = length < GuidanceLayout::kMaxSources ? static_cast<int>(length) : GuidanceLayout::kMaxSources;
  for (int i = 0; i < n; ++i) {
    ReadFields(JsonElement(list, static_cast<Json::ArrayIndex>(i)), kGuidanceSourceFields, &out->sources[i]);
  }
  // Set even when the section is absent, so a count left in the record from before cannot survive;
  // it then becomes 0.
  out->count = n;
}

void WriteGuidanceSection(Json::Value& root, const GuidanceSettings& in) {
  // Brings the count into the range of the sources array before it is used as a bound and as the
  // new length: -1 gives 0, 7 gives 3.
  int count = in.count < 0 ? 0 : (in.count > GuidanceLayout::kMaxSources ? GuidanceLayout::kMaxSources : in.count);
  // No sources and no section yet: the file gets none (a first run without a layout).
  if (count == 0 && !JsonMember(root, S::kGuidance).isArray()) return;
  // Also reached with a count of 0 when the array already exists. The loop then does nothing and
  // the resize empties the array, which is how removing the last source gets saved.
  Json::Value& list = JsonArrayForWrite(root, S::kGuidance);
  for (int i = 0; i < count; ++i) {
    WriteFields(JsonObjectElementForWrite(list, static_cast<Json::ArrayIndex>(i)), kGuidanceSourceFields,
                &in.sources[i]);
  }
  // The array's length is the count: a source the user removed must not come back at the next read.
  list.resize(static_cast<Json::ArrayIndex>(count));
}

// ---- MediaVolumes, guides, specialEffectsGuides ----

void ReadMediaVolumesSection(const Json::Value& root, MediaVolumeSettings* out) {
  ReadFields(JsonMember(root, S::kMediaVolumes), kMediaVolumeFields, out);
}

void WriteMediaVolumesSection(Json::Value& root, const MediaVolumeSettings& in) {
  WriteFields(JsonObjectForWrite(root, S::kMediaVolumes), kMediaVolumeFields, &in);
}

void ReadGuidesSection(const Json::Value& root, GuideSettings* out) {
  ReadFields(JsonMember(root, S::kGuides), kGuideFields, out);
}

void WriteGuidesSection(Json::Value& root, const GuideSettings& in) {
  WriteFields(JsonObjectForWrite(root, S::kGuides), kGuideFields, &in);
}

void ReadSpecialEffectsGuidesSection(const Json::Value& root, SpecialEffectsGuideSettings* out) {
  ReadFields(JsonMember(root, S::kSpecialEffectsGuides), kSpecialEffectsGuideFields, out);
}

void WriteSpecialEffectsGuidesSection(Json::Value& root, const SpecialEffectsGuideSettings& in) {
  WriteFields(JsonObjectForWrite(root, S::kSpecialEffectsGuides), kSpecialEffectsGuideFields, &in);
}

// ---- RotateCamera, partnerExitInformation, bramegame, virtualScene, font ----

void ReadRotateCameraSection(const Json::Value& root, int* out) {
  // The int itself is the record, matching the table's single row at offset 0.
  ReadFields(JsonMember(root, S::kRotateCamera), kRotateCameraFields, out);
}

void WriteRotateCameraSection(Json::Value& root, int in) {
  // The address of the by-value parameter serves as the record; it is needed only until this call
  // returns.
  WriteFields(JsonObjectForWrite(root, S::kRotateCamera), kRotateCameraFields, &in);
}

void ReadPartnerExitSection(const Json::Value& root, int* out) {
  // Section and key have the same name, so the value sits one level down, at
  // root["partnerExitInformation"]["partnerExitInformation"].
  ReadFields(JsonMember(root, S::kPartnerExitInformation), kPartnerExitFields, out);
}

void WritePartnerExitSection(Json::Value& root, int in) {
  WriteFields(JsonObjectForWrite(root, S::kPartnerExitInformation), kPartnerExitFields, &in);
}

void ReadBrameGameSection(const Json::Value& root, BrameGameSettings* out) {
  ReadFields(JsonMember(root, S::kBrameGame), kBrameGameFields, out);
}

void WriteBrameGameSection(Json::Value& root, const BrameGameSettings& in) {
  WriteFields(JsonObjectForWrite(root, S::kBrameGame), kBrameGameFields, &in);
}

void ReadVirtualSceneSection(const Json::Value& root, VirtualSceneSettings* out) {
  // With the section absent this yields red 0, green 85, blue 0, threshold 30 and smoothing 10.
  ReadFields(JsonMember(root, S::kVirtualScene), kVirtualSceneFields, out);
}

void ReadFontSection(const Json::Value& root, wchar_t* name) {
  // Passes the buffer's address, not the address of the parameter: the text is written at offset 0
  // of what the pointer points to. The reader may fill up to kSettingsTextChars characters, so a
  // smaller buffer would be overrun.
  ReadFields(JsonMember(root, S::kFont), kFontFields, name);
}

void WriteFontSection(Json::Value& root, const wchar_t* name) {
  WriteFields(JsonObjectForWrite(root, S::kFont), kFontFields, name);
}

// ---- beauty preset file ----

void ReadBeautyPresetValues(const Json::Value& root, BeautificationSettings* inout) {
  for (const PresetKey& k : kPresetKeys) {
    // A key or object missing from the preset sets its member to 0 rather than leaving the old
    // value. A preset holding only {"skin": {"blur_level": 4}} gives blurLevel 4 and sets the
    // other nineteen members to 0.
    int32_t value = JsonToInt(JsonMember(JsonMember(root, k.object), k.key)).value_or(0);
    *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(inout) + k.offset) = value;
  }
}

void WriteBeautyPresetValues(Json::Value& root, const BeautificationSettings& in) {
  for (const PresetKey& k : kPresetKeys) {
    // Goes through a char pointer because the offset counts bytes; adding it to the record pointer
    // would step by whole records.
    int32_t value = *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(&in) + k.offset);
    // Fetches the object anew for each row, so rows with the same object name add their keys side
    // by side in it.
    JsonObjectForWrite(root, k.object)[k.key] = value;
  }
}
