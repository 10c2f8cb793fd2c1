// The numbered effect categories, the record of one listed effect, the colour record of the colour
// lists, the element-name groups of animated effects and the resource server's paths of lists,
// thumbnails and packages.
//
// Threads: any thread; nothing here keeps state.
#pragma once

#include <cstdint>
#include <string>

#include "win32/base.h"

// 1 to 21; see EffectListName for the categories that have a list.
using EffectCategory = int32_t;

constexpr EffectCategory kCategoryColorFilters = 1;
constexpr EffectCategory kCategoryWidgets = 3;
constexpr EffectCategory kCategoryScenes = 4;
constexpr EffectCategory kCategorySuite = 5;
constexpr EffectCategory kCategoryHeadwear = 6;
constexpr EffectCategory kCategoryHead = 7;
constexpr EffectCategory kCategoryFace = 8;
constexpr EffectCategory kCategoryEye = 9;
constexpr EffectCategory kCategoryMouth = 10;
constexpr EffectCategory kCategoryGesture = 11;
constexpr EffectCategory kCategoryMc = 12;
constexpr EffectCategory kCategoryMusic = 13;
constexpr EffectCategory kCategoryAmbience = 14;
constexpr EffectCategory kCategoryFunny = 15;
constexpr EffectCategory kCategoryCommon = 16;
constexpr EffectCategory kCategoryGame = 17;
constexpr EffectCategory kCategorySubtitle = 18;
constexpr EffectCategory kCategoryMultiLineSubtitle = 19;
constexpr EffectCategory kCategoryAiranimation = 20;
constexpr EffectCategory kCategoryLiveEffectHotKey = 21;

// One listed effect. All texts empty means "no such item".
struct EffectItem {
  wchar_t name[MAX_PATH];           // identity within its list, compared exactly
  wchar_t showName[MAX_PATH];       // shown to the user
  wchar_t effectPath[MAX_PATH];     // per-user data folder + "path" + "effect"
  wchar_t thumbnailPath[MAX_PATH];  // per-user data folder + "path" + "thumbnail"
};

// One colour filter or colour style; texts in the ANSI code page (UTF-8 in this build).
struct ColorItem {
  int32_t kind;               // 0 for "type" "0", 1 for "1", 2 otherwise
  char folderPath[MAX_PATH];  // per-user data folder + "path"
  char effectFile[MAX_PATH];  // "effect"
};

struct FlashElementName {
  int32_t category;
  wchar_t name[32];
};

// The group under which the engine keeps the animated elements of the category; null for
// categories without one.
const wchar_t* GetFlashElementName(EffectCategory category);

// The list name (file name without ".json", and the JSON key); null for 2, 19 and numbers outside
// 1 to 21.
const char* EffectListName(EffectCategory category);

// The server folder below "Effects/" of the category's packages (package = true) or thumbnails;
// empty for categories the store does not serve.
std::string EffectServerFolder(EffectCategory category, bool package);

// "/qnv2/lensfeed/EffectList/<list name>.json"; empty for categories without a list.
std::string EffectListServerPath(EffectCategory category);
// "/qnv2/lensfeed/Effects/<server folder>/<last component of localPath>"; empty when the category
// has no server folder or localPath names no file.
std::string EffectFileServerPath(EffectCategory category, const std::wstring& localPath, bool package);

// The resource server's address ("https://host[:port]", no trailing '/'): the text of
// "effects": {"resourceServer": ...} in the settings file, read at each call; a value that is not an
// https address gives the built-in placeholder, which a deployment replaces.
std::string GetResourceServer();
// The resource server's address followed by a server path of the functions above; empty for an
// empty path.
std::string ResourceUrl(const std::string& serverPath);

// True when a text read from a list may join the per-user data folder: no ".." component, no root
// and no drive, so the joined path stays inside the folder.
bool IsSafeListText(const std::wstring& text);
