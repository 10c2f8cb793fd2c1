// One effect list in memory: its items by name, their display order and the list's version, read
// from and written back to its JSON list file in the "EffectList" folder of the per-user data folder.
// Items whose texts would leave that folder ("..", a root, a drive) are refused when read.
//
// Threads: the tables are guarded by the loader's own lock, so the store's threads may read while
// the UI thread changes the list; every load and save holds "json_manager_mutex".
#pragma once

#include <map>
#include <mutex>
#include <string>

#include <json/json.h>

#include "models/EffectItem.h"

class CEffectLoaderXML {
 public:
  CEffectLoaderXML();
  virtual ~CEffectLoaderXML();
  CEffectLoaderXML(const CEffectLoaderXML&) = delete;
  CEffectLoaderXML& operator=(const CEffectLoaderXML&) = delete;

  // Reads "EffectList/<file>" below the per-user data folder into the tables (not emptied first:
  // positions 0..n-1 are overwritten, items added or replaced by name). Keeps what it held when the
  // file cannot be read; nothing for a null file name.
  virtual void Load(const char* key, const wchar_t* file);
  // Read-modify-write of the category's list file; never creates the file.
  virtual void Save(EffectCategory category);

  // The per-user data folder followed by the category's list file; only the folder for categories
  // without a list.
  static void GetListFilePath(EffectCategory category, wchar_t out[MAX_PATH]);
  // The list name as UTF-8; out untouched for categories without a list.
  static void GetListKey(EffectCategory category, char* out);

  int GetCount() const;
  int FindIndex(const wchar_t* name) const;
  void GetName(int position, std::wstring& out) const;
  void GetShowName(int position, std::wstring& out) const;
  void GetEffectPath(int position, std::wstring& out) const;
  void GetThumbnail(int position, std::wstring& out) const;
  void GetEffectPathByName(const std::wstring& name, std::wstring& out) const;
  bool GetItemByName(const std::wstring& name, EffectItem& out) const;
  bool GetItemByIndex(int position, EffectItem& out) const;
  // The config version of the last load (valid while the loader lives and no load runs).
  const wchar_t* GetVersion() const { return m_version; }

  bool AddItem(const EffectItem& item);
  void SetItem(int position, const wchar_t* name, const EffectItem& item);
  // Drops the item and closes its gap in the order; with deleteFile its package is deleted when it
  // lies in the per-user data folder (the thumbnail stays).
  void RemoveItem(const std::wstring& name, bool deleteFile);
  bool SwapItems(const std::wstring& first, const std::wstring& second);

 protected:
  // The per-user data folder, ending with '/'.
  static std::wstring DataFolder();
  // "EffectList/<file>" below it.
  static std::wstring ListFile(const wchar_t* file);
  // Joins the folder and the parts into a fixed field; false when a part would leave the folder or
  // the joined text does not fit.
  static bool JoinDataPath(const std::wstring& folder, const std::wstring& middle, const std::wstring& file,
                           wchar_t out[MAX_PATH]);

  // A member of a list entry as wide text cut to `limit` characters; empty when missing.
  static std::wstring ReadListText(const Json::Value& entry, const char* member, int limit);

  // Callers hold m_lock.
  const EffectItem* ItemAt(int position) const;

  mutable std::recursive_mutex m_lock;
  std::map<std::wstring, EffectItem> m_items;
  std::map<int32_t, std::wstring> m_order;
  wchar_t m_version[32] = {};
};
