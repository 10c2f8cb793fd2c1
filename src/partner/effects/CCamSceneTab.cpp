/*
 * Plays a scene over the whole picture, picked by a click on its cell and remembered by name in
 * the beauty record of the settings. Clicks reach OnSelChanged through the base page, which also
 * finds the cell and builds the element. StartScene starts it under the item's name, the same name
 * that later stops it. ReadSceneSetting replays the stored name, and an output change stops the
 * scene and may start it again at the new size.
 */
#include "effects/CCamSceneTab.h"

#include <cwchar>

#include "core/CSettings.h"
#include "effects/EffectPageTools.h"
#include "kit/COptionLayoutUI.h"
#include "models/CEffectEventHandler.h"
#include "models/CEffectLoaderXML.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"

using namespace DuiLib;

namespace {

constexpr CCamStoreTab::Look kSceneLook{
    L"CamScene.xml", L"titleLayoutScene", L"Scenes", kCategoryScenes, 80, 180, 142, L"optScene", true, true};

}  // namespace

CCamSceneTab::CCamSceneTab(CPaintManagerUI* manager) : CCamStoreTab(manager, kSceneLook) {}

void CCamSceneTab::StartScene(const EffectItem& item, const char* missingText) {
  if (!m_streams) return;
  // The config owns a heap FlashInfo from MakeElement, so it must end in FreeFlashPackageConfig.
  // The rectangle is the whole canvas: 1920 x 1080 gives {0, 0, 1920, 1080}.
  FlashPackageConfig config = MakeElement(item, RECT{0, 0, m_canvasWidth, m_canvasHeight});
  if (!EffectFileExists(item.effectPath)) OutputDebugStringA(missingText);
  m_streams->StartFlairtext(item.name, GetFlashElementName(kCategoryScenes), &config, 1, 0, 0, false, 0);
  FreeFlashPackageConfig(&config);
}

void CCamSceneTab::OnSelChanged(TNotifyUI& msg) {
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  COptionLayoutUI* cell = ClickedCell(msg);
  if (!cell || !m_loader) return;
  // The click arrives before the option flips: this is its state before the click.
  const bool wasSelected = cell->IsSelected();
  EffectItem item{};
  m_loader->GetItemByName(cell->GetName(), item);
  // A scene not yet downloaded is only queued; returning before the block below keeps the current
  // scene playing and stored.
  if (!EffectFileExists(item.effectPath)) {
    QueueDownload(item);
    cell->Selected(false, true);
    return;
  }
  const MyEffectEntry entry = EntryOf(item);
  if (record.scene[0] != 0 && !wasSelected) {
    if (m_streams) m_streams->StopFlairtext(record.scene);
    if (COptionLayoutUI* stored = FindCell(record.scene)) stored->Selected(false, true);
  }
  if (m_handler) {
    const int result = wasSelected ? m_handler->OnRemoveMyEffect(&entry) : m_handler->OnAddMyEffect(&entry);
    // The record still holds the scene's name here, so going on to the save would store a scene
    // just taken off.
    if (wasSelected && result == 0) return;
    if (result == 1) return;
    if (result == 2) cell->Selected(false, true);
  }
  if (m_streams) {
    if (IsGameLayoutMode(m_streams->GetLayoutMode())) {
      cell->SetToolTip(kGameLayoutTip);
    } else {
      StartScene(
          item,
          "CCamSceneTab::OnSelChanged(TNotifyUI& msg) StartFlairtext flash \xE4\xB8\x8D\xE5\xAD\x98\xE5\x9C\xA8\n");
    }
  }
  std::wcsncpy(record.scene, item.name, kSettingsTextChars - 1);
  CSettings::GetInstance()->SetBeautification(&record);
}

void CCamSceneTab::ReadSceneSetting() {
  if (!m_loader) return;
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  if (record.scene[0] == 0) return;
  EffectItem item{};
  m_loader->GetItemByName(record.scene, item);
  const MyEffectEntry entry = EntryOf(item);
  if (m_handler) m_handler->OnAddMyEffect(&entry);
  StartScene(item, "ReadSceneSetting StartFlairtext flash \xE4\xB8\x8D\xE5\xAD\x98\xE5\x9C\xA8\n");
  if (COptionLayoutUI* cell = FindCell(item.name)) cell->Selected(true, true);
}

void CCamSceneTab::RemoveScene(const std::wstring& name, EffectCategory category, bool keepSelected) {
  // The name alone would not do: an effect of another category must not clear the stored scene.
  if (category != kCategoryScenes) return;
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  if (m_streams) m_streams->StopFlairtext(name.c_str());
  COptionLayoutUI* cell = FindCell(name);
  if (cell && !keepSelected) cell->Selected(false, true);
  record.scene[0] = 0;
  CSettings::GetInstance()->SetBeautification(&record);
}

void CCamSceneTab::OnOutputSizeChanged(bool restart, int width, int height) {
  // Kept even without a streams object, because StartScene takes the scene's rectangle from these
  // fields.
  m_canvasWidth = width;
  m_canvasHeight = height;
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  if (!m_streams) return;
  // The rectangle is handed over at the start, so a new size needs a stop and a fresh start.
  // Without restart the stored name stays for a later call.
  m_streams->StopFlairtext(record.scene);
  if (restart) ReadSceneSetting();
}
