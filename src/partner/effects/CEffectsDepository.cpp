/*
 * Owns one loader per effect category and fills them all within the first GetInstance call.
 * Lookups, saves and deletions then go through GetLoader, which gives null for a category that is
 * not in the map.
 */
#include "CEffectsDepository.h"

#include <string>

#include "TextConvert.h"
#include "protocol/WindowMessages.h"
#include "win32/messages.h"

CEffectsDepository::CEffectsDepository() = default;
CEffectsDepository::~CEffectsDepository() = default;

CEffectsDepository* CEffectsDepository::GetInstance() {
  static CEffectsDepository instance;
  // Only the first call does the loading; a thread that arrives meanwhile waits in call_once until
  // the lists are complete.
  instance.Load();
  return &instance;
}

void CEffectsDepository::Load() {
  std::call_once(m_loadOnce, [this] {
    static constexpr EffectCategory kLoadOrder[] = {
        kCategoryScenes, kCategoryWidgets, kCategoryGesture, kCategorySuite, kCategoryHeadwear, kCategoryHead,
        kCategoryFace, kCategoryEye, kCategoryMouth, kCategoryCommon, kCategoryFunny, kCategoryAmbience,
        kCategoryMc, kCategoryMusic, kCategoryLiveEffectHotKey, kCategoryAiranimation, kCategoryGame,
        kCategorySubtitle};
    for (EffectCategory category : kLoadOrder) {
      // The list name serves twice: as the name given to the loader and, with .json added, as its
      // file name.
      const char* name = EffectListName(category);
      std::wstring file;
      Utf8ToWide(name, file);
      file += L".json";
      auto loader = std::make_unique<CEffectLoaderXML>();
      loader->Load(name, file.c_str());
      m_loaders[category] = std::move(loader);
    }
    m_loaded = true;
  });
}

CEffectLoaderXML* CEffectsDepository::GetLoader(EffectCategory category) const {
  auto found = m_loaders.find(category);
  return found == m_loaders.end() ? nullptr : found->second.get();
}

void CEffectsDepository::SaveList(EffectCategory category) {
  if (CEffectLoaderXML* loader = GetLoader(category)) loader->Save(category);
}

void CEffectsDepository::DeleteEffect(const wchar_t* name, EffectCategory category) {
  CEffectLoaderXML* loader = GetLoader(category);
  if (loader && name) loader->RemoveItem(name, category != kCategoryCommon);
  // Posted even when no loader or name was found, so the reload request does not depend on a
  // removal.
  PostMessageW(m_owner.load(), UWM_EFFECT_LIST_RELOAD, static_cast<WPARAM>(category), 0);
}
