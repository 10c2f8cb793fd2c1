/*
 * Builds the effects panel from its skin and keeps the strip of applied effects in step with the
 * pages that apply them. DoInit loads the skin, during which CreateControl makes the pages; the
 * master window and the streams are handed on to pages that already exist, so they have to be set
 * after it. Option changes switch pages, while clicks delete strip entries, clear everything or
 * put on a gesture. The list m_myEffects is the shared state: the strip is redrawn from it, and a
 * delete button's name carries the entry's index in it.
 */
#include "effects/CSpecialEffectsWnd.h"

#include <cwchar>

#include "core/CSettings.h"
#include "duilib/CButtonUI.h"
#include "duilib/CDialogBuilder.h"
#include "duilib/CHorizontalLayoutUI.h"
#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "duilib/CTabLayoutUI.h"
#include "duilib/CVerticalLayoutUI.h"
#include "effects/CCamFilterTab.h"
#include "effects/CCamSceneTab.h"
#include "effects/CCamStyleTab.h"
#include "effects/CCamWidgetTab.h"
#include "effects/CVirtualDressTab.h"
#include "effects/EffectPageTools.h"
#include "kit/CMessageRoutes.h"
#include "kit/COptionLayoutUI.h"
#include "kit/PageOptions.h"
#include "models/CEffectsDepository.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "shadeworks/FaceKitCodes.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

// Both flags belong to the process and not to one panel, so a panel built later does not repeat
// the first showing unless ResetFirstShowFlags is called.
bool g_virtualDressNotShown = true;
bool g_suiteGuideNotStarted = true;

// OnClick passes this length as a plain 14 to read the index, so the text and that number have to
// change together.
constexpr wchar_t kDelPrefix[] = L"btnDelMyEffect";  // 14 characters, then the entry's index
// The page option's name is exactly these 10 characters, and a cell's is longer, such as
// "optGesture0"; OnClick tells the two apart by length alone.
constexpr wchar_t kGestureOption[] = L"optGesture";  // the page's option; cells add their index
// Compared for equality, so any other version, a higher one included, is handled as the old face
// kit.
constexpr int kNewFaceKit = 6;
// The panel fills the main window's page area (its 660 pixels less the page options, their marker
// and the toggle row), so that the strip of applied effects below the pages shows every entry.
constexpr int kPanelHeight = 592;
// Every page keeps the strip's header in one place; the gesture page is shorter than the others.
constexpr int kPagesHeight = 380;

// The comparison ignores case, and a null class name matches nothing.
bool Is(LPCTSTR cls, const wchar_t* name) { return cls && CDuiString(cls).CompareNoCase(name) == 0; }

// The settings are read afresh at each call, so a changed version takes effect at the next strip
// refresh without any notice to the panel.
int FaceKitVersion() {
  GeneralSettings general{};
  CSettings::GetInstance()->GetGeneral(&general);
  return general.namaVersion;
}

// The corner values keep the left 32 and right 22 pixels unstretched; on a tag 131 wide the middle
// 77 are stretched. Gesture entries have no case here and get the plain picture.
const wchar_t* TagImage(EffectCategory category) {
  switch (category) {
    case kCategoryColorFilters:
      return L"file='img/myeffect_selected_filter.png' corner='32,0,22,0'";
    case kCategoryWidgets:
      return L"file='img/myeffect_selected_widget.png' corner='32,0,22,0'";
    case kCategoryScenes:
      return L"file='img/myeffect_selected_scene.png' corner='32,0,22,0'";
    case kCategorySuite:
      return L"file='img/myeffect_selected_suite.png' corner='32,0,22,0'";
    case kCategoryHeadwear:
      return L"file='img/myeffect_selected_headwear.png' corner='32,0,22,0'";
    case kCategoryHead:
      return L"file='img/myeffect_selected_head.png' corner='32,0,22,0'";
    case kCategoryFace:
      return L"file='img/myeffect_selected_face.png' corner='32,0,22,0'";
    case kCategoryEye:
      return L"file='img/myeffect_selected_eye.png' corner='32,0,22,0'";
    case kCategoryMouth:
      return L"file='img/myeffect_selected_mouth.png' corner='32,0,22,0'";
    default:
      return L"img/myeffect_selected.png";
  }
}

// Takes the gesture bundle off the face kit and forgets the choice, so that the next start does not
// put it on again; the cell, when given, is unchosen.
void TakeGestureOff(COptionUI* cell, ISorvelStreams* streams) {
  if (cell) cell->Selected(false, false);
  streams->LoadEffectItem(L"", ITEM_KIND_STICKER, 0);
  // The whole record is read, changed in one field and written back, so that the other
  // beautification settings survive.
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  // A zero first character is the mark for "no gesture" that RestoreGesture tests.
  record.gesture[0] = 0;
  CSettings::GetInstance()->SetBeautification(&record);
}

}  // namespace

CSpecialEffectsWnd::CSpecialEffectsWnd(CPaintManagerUI* manager) : m_manager(manager) {}

CSpecialEffectsWnd::~CSpecialEffectsWnd() {
  // The notifier is taken back only if BuildPageSkin reported it as added.
  if (m_manager && m_notifierAdded) m_manager->RemoveNotifier(this);
  // Parked tags were detached from the strip, so no container deletes them any more and the panel
  // has to.
  for (CControlUI* tag : m_oldTags) delete tag;
}

void CSpecialEffectsWnd::ResetFirstShowFlags() {
  g_virtualDressNotShown = true;
  g_suiteGuideNotStarted = true;
}

// The named controls are looked up only after the skin is built, since they do not exist before.
// If the build fails, the lookups are skipped, and the methods that use those controls test them
// for null.
void CSpecialEffectsWnd::DoInit() {
  if (!BuildPageSkin(this, m_manager, L"SpecialEffectsWnd.xml", 440, kPanelHeight, &m_notifierAdded)) return;
  for (const wchar_t* name :
       {L"optCamFilter", L"optScene", L"optWidget", L"optVirtualDress", L"optGesture", L"optCamStyle"}) {
    StyleSubPageOption(FindControlAs<CControlUI>(m_manager, this, name));
    // The test is made while the scene option is handled, when the filters' option has been styled
    // already; hiding it therefore comes last.
    if (std::wcscmp(name, L"optScene") == 0 && FaceKitVersion() != kNewFaceKit) {
      // The old face kit has no colour filters: their option goes and the scene option takes its place,
      // where the row of options puts it once the filters' option is hidden (a place of its own would
      // lie over another option in this skin).
      if (CControlUI* filter = FindControlAs<CControlUI>(m_manager, this, L"optCamFilter")) filter->SetVisible(false);
    }
  }
  m_clearEffectBtn = FindControlAs<CControlUI>(m_manager, this, L"clearEffectBtn");
  m_storeEffectBtn = FindControlAs<CControlUI>(m_manager, this, L"storeEffectBtn");
  if (m_storeEffectBtn) m_storeEffectBtn->SetVisible(false);
  m_myEffectsWndTab = FindControlAs<CControlUI>(m_manager, this, L"mySpecialEffectsWndTab");
  m_pagesTab = FindControlAs<CTabLayoutUI>(m_manager, this, L"SpecialEffectsWndTab");
  // Loads the gesture list now, because RestoreGesture looks the saved gesture up in it and gives
  // up if the name is not found.
  RefreshStorePage(kCategoryGesture);
}

// Called by the skin builder for class names it does not know itself; null tells it that the class
// is not one of the panel's either. The page pointers kept here are for calls only: the destructor
// does not delete the pages.
CControlUI* CSpecialEffectsWnd::CreateControl(LPCTSTR pstrClass) {
  if (Is(pstrClass, L"tabCamFilter")) {
    m_filterTab = new CCamFilterTab(m_manager);
    m_filterTab->SetEffectEventHandler(this);
    return m_filterTab;
  }
  if (Is(pstrClass, L"tabScene")) {
    m_sceneTab = new CCamSceneTab(m_manager);
    m_sceneTab->SetEffectEventHandler(this);
    return m_sceneTab;
  }
  if (Is(pstrClass, L"tabWidget")) {
    m_widgetTab = new CCamWidgetTab(m_manager);
    m_widgetTab->SetEffectEventHandler(this);
    return m_widgetTab;
  }
  if (Is(pstrClass, L"tabVirtualDress")) {
    m_virtualDressTab = new CVirtualDressTab(m_manager);
    m_virtualDressTab->SetEffectEventHandler(this);
    return m_virtualDressTab;
  }
  if (Is(pstrClass, L"tabCamStyle")) {
    m_styleTab = new CCamStyleTab(m_manager);
    m_styleTab->SetEffectEventHandler(this);
    // The style page lies outside the tab layout's switching, so it starts hidden and is shown by
    // its option in OnSelectChanged.
    m_styleTab->SetVisible(false);
    return m_styleTab;
  }
  if (Is(pstrClass, L"tabGesture")) {
    CDialogBuilder builder;
    // The panel is passed as the callback again, so custom classes inside Gesture.xml would also
    // come through this method.
    m_gesturePage = builder.Create(L"Gesture.xml", nullptr, this, m_manager);
    if (m_gesturePage) {
      m_gesturePage->SetFixedHeight(330);
      m_gesturePage->SetFixedWidth(440);
    }
    return m_gesturePage;
  }
  return nullptr;
}

// Reaches only the pages that exist at the time of the call. Until it is called with a window,
// PostGuide posts nothing.
void CSpecialEffectsWnd::SetMasterWnd(HWND master) {
  m_master = master;
  if (m_sceneTab) m_sceneTab->SetMasterWnd(master);
  if (m_widgetTab) m_widgetTab->SetMasterWnd(master);
  if (m_virtualDressTab) m_virtualDressTab->SetMasterWnd(master);
  if (m_filterTab) m_filterTab->SetOwnerWindow(master);
  if (m_styleTab) m_styleTab->SetOwnerWindow(master);
}

// Without streams no gesture can be put on or restored, and RemoveMyEffectAt leaves the strip's
// entry in place.
void CSpecialEffectsWnd::SetStreams(ISorvelStreams* streams) {
  m_streams = streams;
  if (m_filterTab) m_filterTab->SetStreams(streams);
  if (m_styleTab) m_styleTab->SetStreams(streams);
  if (m_sceneTab) m_sceneTab->SetStreams(streams);
  if (m_widgetTab) m_widgetTab->SetStreams(streams);
  if (m_virtualDressTab) m_virtualDressTab->SetStreams(streams);
}

void CSpecialEffectsWnd::Notify(TNotifyUI& msg) {
  // A hidden panel ignores all notifications, so neither page changes nor clicks are acted on
  // until it is visible.
  if (!IsVisible()) return;
  if (msg.sType.CompareNoCase(DUI_MSGTYPE_SELECTCHANGED) == 0)
    OnSelectChanged(msg);
  else if (msg.sType.CompareNoCase(DUI_MSGTYPE_CLICK) == 0)
    OnClick(msg);
}

// Switches the page and sizes the area that holds it in one step. The page numbers are positions
// in the tab layout: 0 filters, 1 scenes, 2 widgets, 3 dress and 6 gestures.
void CSpecialEffectsWnd::SelectPage(int page, int height) {
  if (m_pagesTab) m_pagesTab->SelectItem(page);
  if (m_myEffectsWndTab) m_myEffectsWndTab->SetFixedHeight(height);
}

// Portrait means strictly narrower than high: 1080 by 1920 posts the portrait bit, while a square
// output, or a size left at 0 by 0 for want of streams, posts the landscape one. The message is
// posted, so the caller does not wait for the guide.
void CSpecialEffectsWnd::PostGuide(unsigned landscapeBit, unsigned portraitBit) {
  if (!m_master) return;
  SIZE output{};
  if (m_streams) m_streams->GetOutputSize(&output);
  PostMessageW(m_master, UWM_START_GUIDE, output.cx < output.cy ? portraitBit : landscapeBit, 0);
}

void CSpecialEffectsWnd::OnSelectChanged(TNotifyUI& msg) {
  if (!msg.pSender) return;
  const CDuiString& name = msg.pSender->GetName();
  // Choosing a page option unselects the one before it, which reports a change too: only the option
  // that became selected switches the page. The style option is one of the group and reports both
  // ways: unselected by another option, it gives the pages their place back.
  auto* changed = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
  // An option without the Option interface passes this test, and the style option is let through
  // in both states because its branch handles being unselected.
  if (name != L"optCamStyle" && changed && !changed->IsSelected()) return;
  if (name == L"optCamFilter") {
    SelectPage(0, kPagesHeight);
    if (m_filterTab) {
      m_filterTab->ResetSliders();
      m_filterTab->ShowFilterValues();
    }
    ShowMyEffectsArea(true);
  } else if (name == L"optScene") {
    SelectPage(1, kPagesHeight);
    ShowMyEffectsArea(true);
    PostGuide(kGuideScenes, kGuideScenesVer);
  } else if (name == L"optWidget") {
    SelectPage(2, kPagesHeight);
    ShowMyEffectsArea(true);
    PostGuide(kGuideWidgets, kGuideWidgetsVer);
  } else if (name == L"optVirtualDress") {
    SelectPage(3, kPagesHeight);
    ShowMyEffectsArea(true);
    PostGuide(kGuideSuite, kGuideSuiteVer);
  } else if (name == L"optGesture") {
    SelectPage(6, kPagesHeight);
    ShowMyEffectsArea(true);
  } else if (name == L"optCamStyle") {
    // The styles are reached through their own option: it shows the (otherwise hidden) style page
    // in place of the pages of the tab layout.
    auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
    // Exactly one of the two is shown: selecting the option shows the styles and hides the tab
    // layout, unselecting it does the reverse.
    const bool show = option && option->IsSelected();
    if (m_styleTab) m_styleTab->SetVisible(show);
    if (m_pagesTab) m_pagesTab->SetVisible(!show);
  }
  const bool pageOption = name == L"optCamFilter" || name == L"optScene" || name == L"optWidget" ||
                          name == L"optVirtualDress" || name == L"optGesture";
  // A hidden tab layout is the sign that the style view is up. Choosing scenes then has already
  // switched the hidden layout to page 1, and this block makes it visible again.
  if (pageOption && m_pagesTab && !m_pagesTab->IsVisible()) {
    // Another page option ends the style view.
    if (auto* style = FindControlAs<COptionUI>(m_manager, this, L"optCamStyle")) style->Selected(false, false);
    if (m_styleTab) m_styleTab->SetVisible(false);
    m_pagesTab->SetVisible(true);
  }
}

void CSpecialEffectsWnd::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.pSender == m_clearEffectBtn) {
    ClearAllEffects();
    return;
  }
  if (msg.pSender == m_storeEffectBtn) return;
  const CDuiString& name = msg.pSender->GetName();
  if (StartsWith(name, kDelPrefix)) {
    // For "btnDelMyEffect3" the text after the 14 characters gives entry 3 of m_myEffects.
    const int index = IndexAfterPrefix(name, 14);
    MyEffectEntry entry;
    // A strip older than the list names no entry: the click is dropped.
    if (!m_myEffects.GetAt(index, entry)) return;
    // The button being clicked sits inside one of the tags that RefreshMyEffects replaces. The
    // flag makes that refresh park the tags without deleting any, so the sender stays alive until
    // the click is over; the next refresh outside a click deletes them.
    m_inStripClick = true;
    RemoveMyEffectAt(entry, index, false);
    RefreshMyEffects();
    m_inStripClick = false;
    return;
  }
  // The length test leaves out the page option itself, whose name is the bare prefix and whose
  // change is handled in OnSelectChanged.
  if (StartsWith(name, kGestureOption) && name.size() > 10) OnGestureClick(msg);
}

void CSpecialEffectsWnd::OnGestureClick(TNotifyUI& msg) {
  // A gesture is a second face-kit bundle (slot 4), kept as the "gesture" choice and as an entry of
  // the strip, whose delete button takes it off (the cells form a group: a click keeps a cell chosen).
  auto* option = static_cast<COptionUI*>(msg.pSender->GetInterface(L"Option"));
  // The click arrives before the cell changes its state, so a selected cell means that this
  // gesture is already on and need not be loaded again.
  if (!option || !m_streams || option->IsSelected()) return;
  const int index = IndexAfterPrefix(msg.pSender->GetName(), 10);
  EffectItem item{};
  // The cell's number is its index in m_gestures, which holds because BuildGesturePage makes one
  // cell for each item in list order.
  if (!m_gestures.GetItemByIndex(index, item)) return;
  const MyEffectEntry entry{kCategoryGesture, index, item.showName, item.name};
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  m_streams->LoadEffectItem(item.effectPath, ITEM_KIND_STICKER, 0);
  // Copies at most kSettingsTextChars - 1 characters and fills the rest of that span with zeros,
  // so a short name leaves nothing of a longer earlier one behind.
  std::wcsncpy(record.gesture, item.name, kSettingsTextChars - 1);
  OnAddMyEffect(&entry);
  CSettings::GetInstance()->SetBeautification(&record);
}

void CSpecialEffectsWnd::ShowMyEffectsArea(bool show) {
  for (const wchar_t* name : {L"labelMyEffect", L"horiMyEffectDevideLine", L"titleLayoutMyEffect"}) {
    if (CControlUI* control = FindControlAs<CControlUI>(m_manager, this, name)) control->SetVisible(show);
  }
  // The store button stays hidden whichever way the area is switched.
  if (m_storeEffectBtn) m_storeEffectBtn->SetVisible(false);
}

// Only the first call in the process, or the first after ResetFirstShowFlags, jumps to the dress
// page. Later calls keep the user's page and just show the strip.
void CSpecialEffectsWnd::ShowVirtualDressFirst() {
  if (g_virtualDressNotShown) {
    g_virtualDressNotShown = false;
    SelectPage(3, kPagesHeight);
    if (auto* option = FindControlAs<COptionUI>(m_manager, this, L"optVirtualDress")) option->Selected(true, false);
  }
  ShowMyEffectsArea(true);
}

// The flag is cleared before posting, and PostGuide does nothing without a master window, so the
// window has to be set first or the single start is used up.
void CSpecialEffectsWnd::StartFirstGuide() {
  if (!g_suiteGuideNotStarted) return;
  g_suiteGuideNotStarted = false;
  PostGuide(kGuideSuite, kGuideSuiteVer);
}

// Puts the saved choices back through the pages that own them; it needs the skin built and the
// streams set, since RestoreGesture returns at once without streams.
void CSpecialEffectsWnd::RestoreEffects() {
  if (m_widgetTab) m_widgetTab->ReadWidgetSeting();
  if (m_filterTab) m_filterTab->ShowFilterValues();
  if (m_sceneTab) m_sceneTab->ReadSceneSetting();
  if (m_virtualDressTab) m_virtualDressTab->RestoreDress();
  RestoreGesture();
}

// Looks the saved name up in the loaded list, loads its bundle, adds the strip entry and then
// marks the cell. The saved record itself is only read.
void CSpecialEffectsWnd::RestoreGesture() {
  BeautificationSettings record{};
  CSettings::GetInstance()->GetBeautification(&record);
  if (!m_streams || record.gesture[0] == 0) return;
  // A gesture the list no longer holds has no package to put on: the strip does not claim it.
  const int index = m_gestures.FindIndex(record.gesture);
  EffectItem item{};
  if (index < 0 || !m_gestures.GetItemByIndex(index, item)) return;
  m_streams->LoadEffectItem(item.effectPath, ITEM_KIND_STICKER, 0);
  const MyEffectEntry entry{kCategoryGesture, index, item.showName, item.name};
  OnAddMyEffect(&entry);
  SelectStripGesture();
}

// Marks the cell of the strip's first gesture entry and stops there.
void CSpecialEffectsWnd::SelectStripGesture() {
  for (int i = 0; i < m_myEffects.GetCount(); ++i) {
    MyEffectEntry entry;
    if (!m_myEffects.GetAt(i, entry) || entry.category != kCategoryGesture) continue;
    // The cell is found by name and not by the entry's stored index, because a reloaded list may
    // have moved it: an item added at index 2 may now stand at 4. If the name is gone, no cell is
    // marked.
    const int index = m_gestures.FindIndex(entry.name.c_str());
    if (index < 0) return;
    const std::wstring name = kGestureOption + DecimalText(index);
    if (auto* option = FindControlAs<COptionUI>(m_manager, this, name.c_str())) option->Selected(true, false);
    return;
  }
}

void CSpecialEffectsWnd::SetWidgetCanvasSize(int width, int height) {
  if (m_widgetTab) m_widgetTab->SetCanvasSizeOnly(width, height);
}

// The scene option is offered only for outputs wider than high: 1920 by 1080 shows it, while 1080
// by 1080 and 1080 by 1920 hide it.
void CSpecialEffectsWnd::OnOutputSizeChanged(int width, int height, bool landscape) {
  if (m_sceneTab) m_sceneTab->OnOutputSizeChanged(landscape, width, height);
  if (m_widgetTab) m_widgetTab->SetCanvasSize(width, height);
  CControlUI* scene = FindControlAs<CControlUI>(m_manager, this, L"optScene");
  if (width > height) {
    if (scene) scene->SetVisible(true);
    return;
  }
  auto* sceneOption = dynamic_cast<COptionUI*>(scene);
  // If scenes are on show when the option is about to go, the panel leaves that page first;
  // otherwise the user would stay on a page whose option has vanished.
  if (sceneOption && sceneOption->IsSelected()) {
    if (m_pagesTab) m_pagesTab->SelectItem(0);
    // The area grows from 380 to 570 while the strip is hidden; the next SelectPage sets it back
    // to 380.
    if (m_myEffectsWndTab) m_myEffectsWndTab->SetFixedHeight(570);
    ShowMyEffectsArea(false);
    if (m_manager) {
      if (auto* whiteSlim = FindControlAs<COptionUI>(m_manager, L"optWhiteSlim")) whiteSlim->Selected(true, false);
    }
  }
  if (scene) scene->SetVisible(false);
}

// Suite alone stands for all the dress categories here, since ReloadStoreList rebuilds them
// together.
void CSpecialEffectsWnd::ReloadStoreLists() {
  for (EffectCategory category : {kCategoryScenes, kCategoryWidgets, kCategorySuite, kCategoryGesture})
    ReloadStoreList(category);
}

void CSpecialEffectsWnd::ReloadStoreList(EffectCategory category) {
  if (category == kCategoryScenes && m_sceneTab) {
    m_sceneTab->InitStore();
    // The playing scene's new cell is chosen again, as the widget and dress pages do theirs: an
    // unchosen cell of a playing scene would ignore the click meant to take it off.
    for (int i = 0; i < m_myEffects.GetCount(); ++i) {
      MyEffectEntry entry;
      if (!m_myEffects.GetAt(i, entry) || entry.category != kCategoryScenes) continue;
      if (COptionLayoutUI* cell = m_sceneTab->FindCell(entry.name)) cell->Selected(true, true);
    }
  } else if (category == kCategoryWidgets && m_widgetTab) {
    m_widgetTab->InitStore();
    // Reading the saved widgets comes after InitStore, so that it works on the new cells and not
    // on those just replaced.
    m_widgetTab->ReadWidgetSeting();
  } else if (category >= kCategorySuite && category <= kCategoryMouth && m_virtualDressTab) {
    // The dress page holds the six lists together.
    m_virtualDressTab->InitStores();
    m_virtualDressTab->RestoreDress();
  } else if (category == kCategoryGesture) {
    RefreshStorePage(kCategoryGesture);
  }
}

// Unlike ReloadStoreList, this hands the update to the page of that category alone, and a dress
// update keeps its own category; only the gesture page is rebuilt whole.
void CSpecialEffectsWnd::AddUpdatedStoreItems(EffectCategory category) {
  if (category == kCategoryGesture) {
    // The page's own list reads its file again as it is built.
    RefreshStorePage(kCategoryGesture);
    return;
  }
  const bool dress = category >= kCategorySuite && category <= kCategoryMouth;
  if (category != kCategoryWidgets && category != kCategoryScenes && !dress) return;
  if (category == kCategoryWidgets && m_widgetTab)
    m_widgetTab->AddUpdatedItems();
  else if (category == kCategoryScenes && m_sceneTab)
    m_sceneTab->AddUpdatedItems();
  else if (dress && m_virtualDressTab)
    m_virtualDressTab->AddUpdatedItems(category);
}

// Each page knows its own chosen item, so only the page is picked here. Filters and gestures match
// no branch and nothing is deleted for them.
void CSpecialEffectsWnd::DeleteSelectedEffect(EffectCategory category) {
  if (category == kCategoryWidgets && m_widgetTab)
    m_widgetTab->DeleteChosenItem();
  else if (category == kCategoryScenes && m_sceneTab)
    m_sceneTab->DeleteChosenItem();
  else if (category >= kCategorySuite && category <= kCategoryMouth && m_virtualDressTab)
    m_virtualDressTab->DeleteChosenItem();
}

void CSpecialEffectsWnd::ApplyVirtualDress(bool arGiftPlaying) {
  // The gift takes the dress's place on the face while it plays; the dress comes back after it.
  if (m_virtualDressTab) m_virtualDressTab->ApplyAllDress(!arGiftPlaying);
}

void CSpecialEffectsWnd::SaveWidgetPositions() {
  if (m_widgetTab) m_widgetTab->SaveWidgetPositions();
}

void CSpecialEffectsWnd::MoveWidget(int index, const POINT* point) {
  if (m_widgetTab) m_widgetTab->MoveWidget(index, point);
}

// Also false when there is no filter page, in which case the buffer is not written.
bool CSpecialEffectsWnd::GetFilterShowName(int index, wchar_t* out) const {
  return m_filterTab && m_filterTab->GetFilterShowName(index, out);
}

// Answers 0 when the entry was added or only a redraw was asked for with null, 1 when the strip
// already holds it and 2 when the list refuses it. The strip is redrawn only when it gained an
// entry or was asked to.
int CSpecialEffectsWnd::OnAddMyEffect(const MyEffectEntry* entry) {
  if (!entry) {
    RefreshMyEffects();
    return 0;
  }
  if (m_myEffects.Contains(*entry)) return 1;
  // This category is answered with 0 like a success but gets no entry in the strip.
  if (entry->category == 2) return 0;
  if (!m_myEffects.Add(*entry)) return 2;
  RefreshMyEffects();
  return 0;
}

// Removes the first entry of the category that has the given name; an empty name matches any entry
// of the category. The answer is 0 whether or not something was found.
int CSpecialEffectsWnd::OnRemoveMyEffect(const MyEffectEntry* entry) {
  if (!entry) return 0;
  for (int i = 0; i < m_myEffects.GetCount(); ++i) {
    MyEffectEntry listed;
    if (!m_myEffects.GetAt(i, listed) || listed.category != entry->category) continue;
    if (!entry->name.empty() && listed.name != entry->name) continue;
    RemoveMyEffectAt(listed, i, true);
    RefreshMyEffects();
    // One entry per call: the removal shifts the later indices, so the loop must not go on
    // counting.
    break;
  }
  return 0;
}

// The index must be the entry's present place in m_myEffects. The entry should be a copy, as GetAt
// gives the callers, because a reference into the list would not survive the RemoveAt at the end.
void CSpecialEffectsWnd::RemoveMyEffectAt(const MyEffectEntry& entry, int index, bool keepSelection) {
  if (!m_streams) return;
  // The gesture page's cell of that index; null when the page does not show it.
  auto GestureCell = [this](int cell) {
    return FindControlAs<COptionUI>(m_manager, this, (kGestureOption + DecimalText(cell)).c_str());
  };
  switch (entry.category) {
    case kCategoryColorFilters:
      if (m_filterTab) m_filterTab->ClearFilter(entry.index, 1, keepSelection);
      break;
    case kCategoryWidgets:
      if (m_widgetTab) m_widgetTab->RemoveWidget(entry.name, entry.category, keepSelection);
      break;
    case kCategoryScenes:
      if (m_sceneTab) m_sceneTab->RemoveScene(entry.name, entry.category, keepSelection);
      break;
    case kCategoryGesture:
      // The gesture page came after the strip's other tabs: its entry goes like the clear button's.
      TakeGestureOff(keepSelection ? nullptr : GestureCell(entry.index), m_streams);
      break;
    default:
      if (entry.category >= kCategorySuite && entry.category <= kCategoryMouth && m_virtualDressTab)
        m_virtualDressTab->ClearPart(entry.category, keepSelection);
      break;
  }
  // A category that none of the cases handles still loses its strip entry here.
  m_myEffects.RemoveAt(index);
  if (m_widgetTab) m_widgetTab->SaveWidgetPositions();
}

// Takes off every listed effect through its page, then empties the list in one go. Nothing is
// removed from the list inside the loop, so the indices stay valid.
void CSpecialEffectsWnd::ClearAllEffects() {
  // The gesture page's cell of that index; null when the page does not show it.
  auto GestureCell = [this](int cell) {
    return FindControlAs<COptionUI>(m_manager, this, (kGestureOption + DecimalText(cell)).c_str());
  };
  if (m_streams) {
    for (int i = 0; i < m_myEffects.GetCount(); ++i) {
      MyEffectEntry entry;
      if (!m_myEffects.GetAt(i, entry)) continue;
      switch (entry.category) {
        case kCategoryColorFilters:
          if (m_filterTab) m_filterTab->ClearFilter(entry.index, 1, true);
          break;
        case kCategoryWidgets:
          m_streams->LimitFlairtexts(GetFlashElementName(kCategoryWidgets), 0);
          if (m_widgetTab) m_widgetTab->RemoveAllWidgets();
          break;
        case kCategoryScenes:
          m_streams->LimitFlairtexts(GetFlashElementName(kCategoryScenes), 0);
          if (m_sceneTab) m_sceneTab->RemoveScene(entry.name, entry.category, true);
          break;
        case kCategoryGesture:
          TakeGestureOff(GestureCell(entry.index), m_streams);
          break;
        default:
          if (entry.category >= kCategorySuite && entry.category <= kCategoryMouth && m_virtualDressTab)
            m_virtualDressTab->ClearPart(entry.category, true);
          break;
      }
    }
  }
  // Outside the test for streams, so the list and the strip are emptied even when there was
  // nothing to take the effects off.
  m_myEffects.RemoveAll();
  RefreshMyEffects();
}

// Works in three steps: delete the tags parked earlier, detach and park the present ones, then
// build new tags from m_myEffects. A tag thus lives until the refresh after the one that replaced
// it.
void CSpecialEffectsWnd::RefreshMyEffects() {
  auto* strip = FindControlAs<CContainerUI>(m_manager, this, L"titleLayoutMyEffect");
  if (!strip) return;
  if (!m_inStripClick) {
    for (CControlUI* tag : m_oldTags) delete tag;
    m_oldTags.clear();
  }
  while (strip->GetCount() > 0) {
    CControlUI* tag = strip->GetItemAt(0);
    // With automatic destruction on, RemoveAt would delete the tag, which may hold the button
    // whose click is running. It is switched back on at once, so that the strip deletes the tags
    // it still holds when it goes itself.
    strip->SetAutoDestroy(false);
    strip->RemoveAt(0);
    strip->SetAutoDestroy(true);
    tag->SetVisible(false);
    m_oldTags.push_back(tag);
  }
  const bool filtersShown = FaceKitVersion() == kNewFaceKit;
  for (int i = 0; i < m_myEffects.GetCount(); ++i) {
    MyEffectEntry entry;
    if (!m_myEffects.GetAt(i, entry) || entry.text.empty() || entry.name.empty()) continue;
    // On the old face kit a filter entry stays in the list but gets no tag.
    if (entry.category == kCategoryColorFilters && !filtersShown) continue;
    auto* tag = new CHorizontalLayoutUI;
    tag->ApplyAttributeList(L"width=\"131\" height=\"26\" padding=\"0,5,18,0\" bkimage=\"img/myeffect_selected.png\"");
    tag->SetEnabled(true);
    // Replaces the picture from the attribute list with the one of the entry's category.
    tag->SetBkImage(TagImage(entry.category));
    auto* label = new CLabelUI;
    label->ApplyAttributeList(L"width=\"85\" height=\"25\" padding=\"32,0,0,0\" float=\"false\" align=\"center\"");
    label->SetText(entry.text.c_str());
    label->SetVisible(true);
    label->SetFont(1);
    label->SetTextColor(0xFF626160);
    auto* remove = new CButtonUI;
    // The number is the place in m_myEffects and not in the strip: when entry 0 is a skipped
    // filter, the first tag shown carries "btnDelMyEffect1".
    remove->SetName((kDelPrefix + DecimalText(i)).c_str());
    remove->SetVisible(true);
    remove->SetEnabled(true);
    remove->ApplyAttributeList(L"width=\"24\" height=\"25\" float=\"false\"");
    tag->Add(label);
    tag->Add(remove);
    strip->Add(tag);
  }
}

void CSpecialEffectsWnd::RefreshStorePage(EffectCategory category) {
  if (category != kCategoryGesture) return;
  // The order matters: building makes new, unselected cells, and only then can the playing
  // gesture's cell be marked again.
  BuildGesturePage();
  SelectStripGesture();
}

void CSpecialEffectsWnd::BuildGesturePage() {
  auto* page = FindControlAs<CContainerUI>(m_manager, this, L"GestureTab");
  // Without the container the list is not loaded either, so m_gestures keeps what it held before.
  if (!page) return;
  page->RemoveAll();
  // The page shows the store's gesture list.
  m_gestures.Load("Gesture", L"Gesture.json");
  for (int i = 0; i < m_gestures.GetCount(); ++i) {
    std::wstring thumbnail, name;
    m_gestures.GetThumbnail(i, thumbnail);
    // The name users read where the list gives one; the item's name otherwise.
    m_gestures.GetShowName(i, name);
    // The fallback matters for the label only; the strip entry is made from the item's own fields.
    if (name.empty()) m_gestures.GetName(i, name);
    auto* cell = new CVerticalLayoutUI;
    // The height of 177 is the option's 142 plus the label's 35.
    cell->ApplyAttributeList(L"enabled=\"true\" width=\"80\" height=\"177\"");
    auto* option = new COptionUI;
    option->ApplyAttributeList(
        L"height=\"142\" width=\"80\" group=\"gesture\" normalimage=\"img/quintar_round_corner_cover.png\" "
        L"selectedimage=\"img/quintar_round_corner_cover_border.png\"");
    // No item may be skipped in this loop without changing the numbering, since OnGestureClick
    // turns the number straight back into a list index.
    option->SetName((kGestureOption + DecimalText(i)).c_str());
    option->SetBkImage(thumbnail.c_str());
    option->SetBkColor(0xFF393939);
    auto* label = new CLabelUI;
    label->ApplyAttributeList(L"enabled=\"true\" width=\"80\" height=\"35\" textcolor=\"#FF000000\" align=\"center\"");
    label->SetText(name.c_str());
    label->SetFont(1);
    label->SetTextColor(0xFF626160);
    cell->Add(option);
    cell->Add(label);
    page->Add(cell);
  }
}

void CSpecialEffectsWnd::AddRoutes(CMessageRoutes& routes) {
  // A non-zero first parameter means that the gift is playing, which takes the dress off; zero
  // brings it back. The handler holds a bare pointer to the panel, so the route must not be used
  // after the panel is gone.
  routes.AddMessage(UWM_STREAMS_AR_STATE, this, [this](WPARAM playing, LPARAM) { ApplyVirtualDress(playing != 0); });
}
