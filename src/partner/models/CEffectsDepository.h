// The process's effect lists of the store: one loader per list, loaded at the first use and kept
// until the program ends, handed to every panel and to the store downloader.
//
// Threads: the loader map is filled once, inside the first GetInstance on the UI thread, and only
// read afterwards, so any thread may look a loader up; the loaders guard themselves.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "models/CEffectLoaderXML.h"

class CEffectsDepository {
 public:
  // A depository of its own (the program uses GetInstance); it loads its lists on Load().
  CEffectsDepository();
  virtual ~CEffectsDepository();
  CEffectsDepository(const CEffectsDepository&) = delete;
  CEffectsDepository& operator=(const CEffectsDepository&) = delete;

  // The process-wide object; the first call loads every list before it returns.
  static CEffectsDepository* GetInstance();

  // Loads the lists unless they were loaded before.
  void Load();
  // The window that receives UWM_EFFECT_LIST_RELOAD (the main window).
  void SetOwnerWindow(HWND owner) { m_owner.store(owner); }
  // Null for categories without a list; valid until the program ends.
  CEffectLoaderXML* GetLoader(EffectCategory category) const;
  // Writes the category's list back to its file; nothing for a category without a loader.
  void SaveList(EffectCategory category);
  // Reads the category's list file again into its loader, so items the file gained since the start
  // join the list (items it lost stay until they are deleted). False without a loader.
  bool ReadListUpdate(EffectCategory category);
  // Drops the effect from its list (its package is deleted, except for the Common list, and only
  // where it is its own: DeleteEffectPackage) and posts UWM_EFFECT_LIST_RELOAD with the category to
  // the owner window, whose answer saves the list.
  void DeleteEffect(const wchar_t* name, EffectCategory category);

 private:
  std::atomic<HWND> m_owner{nullptr};
  std::once_flag m_loadOnce;
  bool m_loaded = false;
  std::map<EffectCategory, std::unique_ptr<CEffectLoaderXML>> m_loaders;
};
