// The special-effects panel of the main window: hosts the colour filter, scene, widget, virtual
// dress, gesture and (hidden) colour style pages in one tab layout, and above them the user's
// applied-effects strip (one tag with a delete button per entry, and a button that clears all). It is
// the applied-effects handler of every page it hosts; the main window reaches the pages through it.
//
// Threads: the UI thread only.
#pragma once

#include <string>
#include <vector>

#include "duilib/CContainerUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/UIDefine.h"
#include "models/CEffectEventHandler.h"
#include "models/CEffectLoaderXML.h"
#include "models/CMyEffectList.h"
#include "win32/base.h"

namespace DuiLib {
class CTabLayoutUI;
}
class CCamFilterTab;
class CCamSceneTab;
class CCamStyleTab;
class CCamWidgetTab;
class CVirtualDressTab;
class CMessageRoutes;
class ISorvelStreams;

class CSpecialEffectsWnd : public DuiLib::CContainerUI,
                           public DuiLib::INotifyUI,
                           public DuiLib::IDialogBuilderCallback,
                           public CEffectEventHandler {
 public:
  // Guide event bits posted with UWM_START_GUIDE (landscape, portrait).
  static constexpr unsigned kGuideScenes = 0x100, kGuideScenesVer = 0x200;
  static constexpr unsigned kGuideWidgets = 0x400, kGuideWidgetsVer = 0x800;
  static constexpr unsigned kGuideSuite = 0x2000, kGuideSuiteVer = 0x4000;

  explicit CSpecialEffectsWnd(DuiLib::CPaintManagerUI* manager);
  ~CSpecialEffectsWnd() override;

  void DoInit() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  int OnAddMyEffect(const MyEffectEntry* entry) override;
  int OnRemoveMyEffect(const MyEffectEntry* entry) override;

  void SetMasterWnd(HWND master);
  void SetStreams(ISorvelStreams* streams);
  // The main window's messages this panel handles, added to its table.
  void AddRoutes(CMessageRoutes& routes);

  // The main window's calls.
  void ShowVirtualDressFirst();
  void StartFirstGuide();
  void RestoreEffects();
  void SetWidgetCanvasSize(int width, int height);
  void OnOutputSizeChanged(int width, int height, bool landscape);
  void ReloadStoreLists();
  // The page of one store list (3 widgets, 4 scenes, 5 to 10 virtual dress, 11 gestures) is built
  // anew from the list as it stands; other categories show nothing here.
  void ReloadStoreList(EffectCategory category);
  // A store update of one category, already read into its list: the category's page shows the
  // items it gained (3 widgets, 4 scenes, 5 to 10 virtual dress, 11 gestures; the colour filters
  // are our own list, not the store's).
  void AddUpdatedStoreItems(EffectCategory category);
  void DeleteSelectedEffect(EffectCategory category);
  void ApplyVirtualDress(bool arGiftPlaying);
  void SaveWidgetPositions();
  void MoveWidget(int index, const POINT* point);
  // The shown name of the colour filter at that list index (out: MAX_PATH characters).
  bool GetFilterShowName(int index, wchar_t* out) const;

  // The strip and its list.
  void RemoveMyEffectAt(const MyEffectEntry& entry, int index, bool keepSelection);
  void ClearAllEffects();
  void RefreshMyEffects();
  void ShowMyEffectsArea(bool show);
  const CMyEffectList& GetMyEffects() const { return m_myEffects; }

  CCamFilterTab* GetFilterTab() const { return m_filterTab; }
  CCamSceneTab* GetSceneTab() const { return m_sceneTab; }
  CCamWidgetTab* GetWidgetTab() const { return m_widgetTab; }
  CCamStyleTab* GetStyleTab() const { return m_styleTab; }
  CVirtualDressTab* GetVirtualDressTab() const { return m_virtualDressTab; }

  // Process-wide first-selection flags, for a fresh panel in tests.
  static void ResetFirstShowFlags();

 private:
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  void OnClick(DuiLib::TNotifyUI& msg);
  void OnGestureClick(DuiLib::TNotifyUI& msg);
  // The stored gesture put on again, with its strip entry and its cell chosen.
  void RestoreGesture();
  // The cell of the strip's gesture chosen (without an event) after the page was built anew.
  void SelectStripGesture();
  void RefreshStorePage(EffectCategory category);
  void BuildGesturePage();
  void SelectPage(int page, int height);
  void PostGuide(unsigned landscapeBit, unsigned portraitBit);

  DuiLib::CPaintManagerUI* m_manager;
  DuiLib::CControlUI* m_clearEffectBtn = nullptr;
  DuiLib::CControlUI* m_storeEffectBtn = nullptr;
  DuiLib::CControlUI* m_myEffectsWndTab = nullptr;
  DuiLib::CTabLayoutUI* m_pagesTab = nullptr;
  CCamFilterTab* m_filterTab = nullptr;
  CCamSceneTab* m_sceneTab = nullptr;
  CCamWidgetTab* m_widgetTab = nullptr;
  CVirtualDressTab* m_virtualDressTab = nullptr;
  CCamStyleTab* m_styleTab = nullptr;
  DuiLib::CControlUI* m_gesturePage = nullptr;
  CEffectLoaderXML m_gestures;
  CMyEffectList m_myEffects;
  HWND m_master = nullptr;
  ISorvelStreams* m_streams = nullptr;
  bool m_notifierAdded = false;
  // Tags of the strip taken out by a rebuild. A tag's delete button is the sender of the click that
  // rebuilds the strip, and the window's other notifiers still read it: the tags go at a later
  // rebuild, outside that click, or with the window.
  std::vector<DuiLib::CControlUI*> m_oldTags;
  bool m_inStripClick = false;
};
