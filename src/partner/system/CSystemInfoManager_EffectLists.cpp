// The once-per-run refresh of the store's effect lists from the resource server.
#include <stdio.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <json/json.h>

#include "core/ShellUtilities.h"
#include "log.h"
#include "models/EffectItem.h"
#include "protocol/WindowMessages.h"
#include "system/CSystemInfoManager.h"
#include "utils/CUrlDownloader.h"
#include "win32/base.h"
#include "win32/file_limits.h"
#include "win32/json_read.h"

namespace {

// Download order; ColorFilters, Mouth, Common and LiveEffectHotKey are ours alone and never refreshed.
constexpr EffectCategory kRefreshedLists[] = {
    kCategoryAiranimation, kCategoryAmbience, kCategoryEye,      kCategoryFace,     kCategoryFunny,
    kCategoryGame,         kCategoryGesture,  kCategoryHead,     kCategoryHeadwear, kCategoryMc,
    kCategoryMusic,        kCategoryScenes,   kCategorySubtitle, kCategorySuite,    kCategoryWidgets,
};

// An error page or a cut body must never replace a list: only a file that reads as a list of that
// name does.
bool IsListFile(const std::string& path, const char* key) {
  Json::Value root;
  const JsonFileRead read = ReadJsonFile(path, &root, file_limits::kEffectListBytes);
  if (read == JsonFileRead::kTooLarge) LOGW("list '%s' refused: larger than an effect list may be", path.c_str());
  if (read != JsonFileRead::kOk || !root.isObject()) return false;
  const Json::Value& list = root[key];
  return list.isObject() && list["data"].isArray();
}

}  // namespace

void CSystemInfoManager::StartEffectListUpdate() {
  if (m_updateStarted) return;
  m_updateStarted = true;
  m_updateStop = false;
  m_updateThread = std::thread([this] { UpdateEffectLists(); });
}

void CSystemInfoManager::StopEffectListUpdate() {
  m_updateStop = true;
  {
    std::lock_guard<std::mutex> guard(m_updateLock);
    if (m_updateDownloader) m_updateDownloader->Stop();
  }
  if (m_updateThread.joinable()) m_updateThread.join();
}

void CSystemInfoManager::UpdateEffectLists() {
  CUrlDownloader downloader;
  downloader.SetTimeout(1);
  downloader.SetCancelFlag(&m_updateStop);
  {
    std::lock_guard<std::mutex> guard(m_updateLock);
    m_updateDownloader = &downloader;
  }
  std::wstring base;
  GetAppDataFolder(base);
  const std::string folder = WideToUtf8(base);
  Win32CreateDirectories(folder + "Temp");
  // A data folder without its lists (never seeded, or removed by hand) gets the server's.
  Win32CreateDirectories(folder + "EffectList");
  for (EffectCategory category : kRefreshedLists) {
    if (m_updateStop) break;
    const std::string name = EffectListName(category);
    const std::string temp = folder + "Temp/" + name + ".json";
    const std::string target = folder + "EffectList/" + name + ".json";
    const std::string url = ResourceUrl(EffectListServerPath(category));
    if (downloader.Start(Utf8ToWide(url).c_str(), Utf8ToWide(temp).c_str(), L"test") &&
        IsListFile(temp, name.c_str())) {
      // One rename: a panel reading the list sees the old file or the new one, never a part.
      if (rename(temp.c_str(), target.c_str()) != 0) OutputDebugStringA((" " + name + ".json  拷贝失败\n").c_str());
    } else {
      OutputDebugStringA((" " + name + ".json  下载失败\n").c_str());
    }
    unlink(temp.c_str());
  }
  rmdir((folder + "Temp").c_str());
  {
    std::lock_guard<std::mutex> guard(m_updateLock);
    m_updateDownloader = nullptr;
  }
  if (!m_updateStop) PostMessageW(m_mainWindow, UWM_EFFECT_LISTS_UPDATED, 0, 0);
}
