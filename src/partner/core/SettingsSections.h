// How each section record of the settings file maps onto JSON: one reader and one writer per
// section, working on the whole file's root object. Readers never throw and never fail: a member
// that is absent or of the wrong type reads as 0, false, the empty text, or the section's default.
// Writers assign every key of their section and leave every other member as it was.
//
// Threads: any thread; the values belong to the caller.
#pragma once

#include <json/json.h>

#include "core/SettingsRecords.h"

// Section names as the file spells them.
namespace SettingsSection {
constexpr const char kConfig[] = "config";
constexpr const char kGeneral[] = "general";
constexpr const char kFlip[] = "flip";
constexpr const char kBeautificationScene[] = "beautificationScene";
constexpr const char kBeautification[] = "beautification";
constexpr const char kSubtitle[] = "subtitle";
constexpr const char kMultipleSubtitle[] = "multipleSubtitle";
constexpr const char kQrCode[] = "qrcode";
constexpr const char kGuidance[] = "guidance";
constexpr const char kMediaVolumes[] = "MediaVolumes";
constexpr const char kGuides[] = "guides";
constexpr const char kSpecialEffectsGuides[] = "specialEffectsGuides";
constexpr const char kRotateCamera[] = "RotateCamera";
constexpr const char kPartnerExitInformation[] = "partnerExitInformation";
constexpr const char kBrameGame[] = "bramegame";
constexpr const char kVirtualScene[] = "virtualScene";
constexpr const char kFont[] = "font";
}  // namespace SettingsSection

void ReadGeneralSection(const Json::Value& root, GeneralSettings* out);
void WriteGeneralSection(Json::Value& root, const GeneralSettings& in);

void ReadFlipSection(const Json::Value& root, FlipSettings* out);
void WriteFlipSection(Json::Value& root, const FlipSettings& in);

// Entries at or beyond count keep what *out held.
void ReadBeautificationSceneSection(const Json::Value& root, BeautificationSceneSettings* out);
void WriteBeautificationSceneSection(Json::Value& root, const BeautificationSceneSettings& in);

void ReadBeautificationSection(const Json::Value& root, BeautificationSettings* out);
void WriteBeautificationSection(Json::Value& root, const BeautificationSettings& in);

void ReadSubtitleSections(const Json::Value& root, SubtitleSettings* out);
void WriteSubtitleSections(Json::Value& root, const SubtitleSettings& in);

void ReadQrCodeSection(const Json::Value& root, QrCodeSettings* out);
void WriteQrCodeSection(Json::Value& root, const QrCodeSettings& in);

// Sources from the array's length (at most 3) on, and the layout's head, keep what *out held.
void ReadGuidanceSection(const Json::Value& root, GuidanceSettings* out);
// Writes the first count sources (count taken as 0 to 3) and drops array elements beyond them.
void WriteGuidanceSection(Json::Value& root, const GuidanceSettings& in);

void ReadMediaVolumesSection(const Json::Value& root, MediaVolumeSettings* out);
void WriteMediaVolumesSection(Json::Value& root, const MediaVolumeSettings& in);

void ReadGuidesSection(const Json::Value& root, GuideSettings* out);
void WriteGuidesSection(Json::Value& root, const GuideSettings& in);

void ReadSpecialEffectsGuidesSection(const Json::Value& root, SpecialEffectsGuideSettings* out);
void WriteSpecialEffectsGuidesSection(Json::Value& root, const SpecialEffectsGuideSettings& in);

void ReadRotateCameraSection(const Json::Value& root, int* out);
void WriteRotateCameraSection(Json::Value& root, int in);

void ReadPartnerExitSection(const Json::Value& root, int* out);
void WritePartnerExitSection(Json::Value& root, int in);

void ReadBrameGameSection(const Json::Value& root, BrameGameSettings* out);
void WriteBrameGameSection(Json::Value& root, const BrameGameSettings& in);

void ReadVirtualSceneSection(const Json::Value& root, VirtualSceneSettings* out);

// name: a buffer of kSettingsTextChars characters.
void ReadFontSection(const Json::Value& root, wchar_t* name);
void WriteFontSection(Json::Value& root, const wchar_t* name);

// The beauty preset file: the twenty skin and face values of a beautification record.
void ReadBeautyPresetValues(const Json::Value& root, BeautificationSettings* inout);
void WriteBeautyPresetValues(Json::Value& root, const BeautificationSettings& in);
