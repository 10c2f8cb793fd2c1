#include "models/EffectItem.h"

#include <cwchar>
#include <fstream>

#include <json/json.h>

#include "core/TextConvert.h"
#include "edition.h"
#include "log.h"
#include "utils/CUrlDownloader.h"
#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/json_read.h"

namespace {

constexpr FlashElementName kFlashElementNames[] = {
    {kCategoryWidgets, L"Widget"},
    {kCategoryScenes, L"Scene"},
    {kCategorySubtitle, L"Subtitle"},
    {kCategoryMultiLineSubtitle, L"Multi-line Subtitle"},
    {kCategoryAiranimation, L"Atmosphere Animation"},
};

// Indexed by category; null where the category has no list.
constexpr const char* kListNames[] = {
    nullptr,        "ColorFilters",     nullptr, "Widgets",  "Scenes",
    "Suite",        "Headwear",         "Head",  "Face",     "Eye",
    "Mouth",        "Gesture",          "Mc",    "Music",    "Ambience",
    "Funny",        "Common",           "Game",  "Subtitle", nullptr,
    "Airanimation", "LiveEffectHotKey",
};
static_assert(sizeof(kListNames) / sizeof(kListNames[0]) == 22, "categories 0 to 21");

// The host is not part of the system; a deployment names its own in the settings file.
constexpr char kDefaultResourceServer[] = "https://res.example.com";

// A text member of an object member of the settings file; empty when missing. The settings store
// replaces its file by renaming, so a plain read sees a whole file.
std::string SettingText(const char* section, const char* key) {
  Json::Value root;
  const std::string path = Win32UserDataDir() + "/" EDITION_PROGRAM_NAME ".json";
  const JsonFileRead read = ReadJsonFile(path, &root, file_limits::kSettingsFileBytes);
  if (read == JsonFileRead::kTooLarge)
    LOGW("settings file '%s' refused: larger than a settings file may be", path.c_str());
  if (read != JsonFileRead::kOk || !root.isObject()) return {};
  const Json::Value& object = root[section];
  if (!object.isObject() || !object[key].isString()) return {};
  return object[key].asString();
}

std::string DownloadCaBundle() { return SettingText("tls", "caBundle"); }

// Every download of the program trusts the bundle the settings file names at the time (the engine
// reads the same key for its own); set as the program loads, before any download can run.
const bool g_caBundleSourceSet = [] {
  CUrlDownloader::SetDefaultCaBundleSource(&DownloadCaBundle);
  return true;
}();

}  // namespace

std::string GetResourceServer() {
  std::string server = SettingText("effects", "resourceServer");
  if (server.empty()) return kDefaultResourceServer;
  while (!server.empty() && server.back() == '/') server.pop_back();
  // Only an address of its own: no path, query or user part that would change what is fetched.
  const std::string scheme = "https://";
  if (server.compare(0, scheme.size(), scheme) != 0 || server.size() == scheme.size() ||
      server.find_first_of("/?#@\\ ", scheme.size()) != std::string::npos) {
    return kDefaultResourceServer;
  }
  return server;
}

std::string ResourceUrl(const std::string& serverPath) {
  if (serverPath.empty()) return {};
  return GetResourceServer() + serverPath;
}

const wchar_t* GetFlashElementName(EffectCategory category) {
  for (const FlashElementName& entry : kFlashElementNames) {
    if (entry.category == category) return entry.name;
  }
  return nullptr;
}

const char* EffectListName(EffectCategory category) {
  if (category < 1 || category > kCategoryLiveEffectHotKey) return nullptr;
  return kListNames[category];
}

std::string EffectServerFolder(EffectCategory category, bool package) {
  switch (category) {
    case kCategorySuite:
      return "VirtualDress/Suite";
    case kCategoryHeadwear:
      return "VirtualDress/Headwear";
    case kCategoryHead:
      return "VirtualDress/Head";
    case kCategoryFace:
      return "VirtualDress/Face";
    case kCategoryEye:
      return "VirtualDress/Eye";
    case kCategoryMc:
    case kCategoryMusic:
    case kCategoryAmbience:
    case kCategoryFunny:
      return package ? "Sounds" : EffectListName(category);
    case kCategoryWidgets:
    case kCategoryScenes:
    case kCategoryGame:
    case kCategorySubtitle:
    case kCategoryAiranimation:
      return EffectListName(category);
    default:
      return {};
  }
}

std::string EffectListServerPath(EffectCategory category) {
  const char* name = EffectListName(category);
  if (!name) return {};
  return std::string("/qnv2/lensfeed/EffectList/") + name + ".json";
}

std::string EffectFileServerPath(EffectCategory category, const std::wstring& localPath, bool package) {
  const std::string folder = EffectServerFolder(category, package);
  const size_t separator = localPath.find_last_of(L"\\/");
  const std::wstring file = separator == std::wstring::npos ? localPath : localPath.substr(separator + 1);
  if (folder.empty() || file.empty()) return {};
  std::string utf8;
  WideToUtf8(file.c_str(), utf8);
  return "/qnv2/lensfeed/Effects/" + folder + "/" + utf8;
}

bool IsSafeListText(const std::wstring& text) {
  if (text.empty()) return true;
  if (text[0] == L'/' || text[0] == L'\\') return false;
  if (text.size() >= 2 && text[1] == L':') return false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = text.size();
    if (text.compare(start, end - start, L"..") == 0) return false;
    start = end + 1;
  }
  return true;
}
