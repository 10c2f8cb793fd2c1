/*
 * Fills a map of list loaders once, then serves lookups, saves, repeated reads and deletions
 * through it. GetInstance loads the lists before it hands out the object, and the other operations
 * find their loader by category, treating a category outside the load order as having no list. The
 * first load and a later re-read both go through LoadListFile, which derives the file name from
 * the category.
 */
#include "models/CEffectsDepository.h"

#include <string>

#include "core/TextConvert.h"
#include "models/EffectPackages.h"
#include "protocol/WindowMessages.h"
#include "win32/messages.h"

namespace {

void LoadListFile(CEffectLoaderXML& loader, EffectCategory category) {
  const char* name = EffectListName(category);
  std::wstring file;
  Utf8ToWide(name, file);
  file += L".json";
  loader.Load(name, file.c_str());
}

}  // namespace

CEffectsDepository::CEffectsDepository() = default;
CEffectsDepository::~CEffectsDepository() = default;

CEffectsDepository* CEffectsDepository::GetInstance() {
  static CEffectsDepository instance;
  instance.Load();
  return &instance;
}

void CEffectsDepository::Load() {
  // A second thread that arrives during the first load waits here until it is complete.
  std::call_once(m_loadOnce, [this] {
    static constexpr EffectCategory kLoadOrder[] = {
        kCategoryScenes,       kCategoryWidgets,  kCategoryGesture, kCategorySuite, kCategoryHeadwear,
        kCategoryHead,         kCategoryFace,     kCategoryEye,     kCategoryMouth, kCategoryCommon,
        kCategoryFunny,        kCategoryAmbience, kCategoryMc,      kCategoryMusic, kCategoryLiveEffectHotKey,
        kCategoryAiranimation, kCategoryGame,     kCategorySubtitle};
    for (EffectCategory category : kLoadOrder) {
      auto loader = std::make_unique<CEffectLoaderXML>();
      LoadListFile(*loader, category);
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

bool CEffectsDepository::ReadListUpdate(EffectCategory category) {
  CEffectLoaderXML* loader = GetLoader(category);
  if (!loader) return false;
  // Reads into the loader already in the map, so pointers handed out by GetLoader stay valid.
  LoadListFile(*loader, category);
  return true;
}

void CEffectsDepository::DeleteEffect(const wchar_t* name, EffectCategory category) {
  CEffectLoaderXML* loader = GetLoader(category);
  if (loader && name) {
    // Common's packages stay; any other package is deleted only where it is its own.
    EffectItem item{};
    // Must run before RemoveItem: the item's record is looked up in the list, and the package is
    // found from that record.
    if (category != kCategoryCommon && loader->GetItemByName(name, item)) DeleteEffectPackage(item, category);
    loader->RemoveItem(name, false);
  }
  PostMessageW(m_owner.load(), UWM_EFFECT_LIST_RELOAD, static_cast<WPARAM>(category), 0);
}
