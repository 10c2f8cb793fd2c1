// The live effects panel: the store's live effects in five lists (four groups of sounds on the sound
// tab, the animations on the other), each cell downloading its effect at a click when it is not on
// disk yet and playing it otherwise; downloaded effects can be deleted again, any effect dragged onto
// a key of the hot-key board, and the user's own audio files imported into the shown group (kept in
// memory only, for this run). The hot-key board creates, places and shows it.
//
// Threads: UI thread, except the store downloaders' threads, which hand their cell changes to it.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "duilib/WindowImplBase.h"
#include "effects/CDraggingMgrCallBack.h"
#include "kit/CSkinnedWindow.h"
#include "models/CEffectTools.h"
#include "models/EffectItem.h"

class ISorvelStreams;
class CButtonLayoutUI;
class CLiveEffectEventHandler;
namespace DuiLib {
class CContainerUI;
class CPaintManagerUI;
}  // namespace DuiLib

class CLiveEffectWnd : public CSkinnedWindow, public CDraggingMgrCallBack {
 public:
  static constexpr SkinnedWindowKind kKind{L"LiveEffectWnd.xml", L"CLiveEffectWnd", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  // The lists in the order they are built: the animations, then Ambience, Funny, Mc and Music.
  static constexpr int kListCount = 5;
  struct ListInfo {
    EffectCategory category;
    const wchar_t* listLayout;
    const wchar_t* coverControl;
    const wchar_t* folder;
    const wchar_t* option;
    const wchar_t* guideEvent;
  };
  static const ListInfo kLists[kListCount];
  // The largest name buffer of the import dialog, in characters.
  static constexpr int kImportBufferChars = 520000;

  CLiveEffectWnd();
  ~CLiveEffectWnd() override;

  // The scroll-bar look that the board and the panel share.
  static void AddScrollBarStyle(DuiLib::CPaintManagerUI& manager);

  void SetMasterWnd(HWND masterWnd);
  void SetStreams(ISorvelStreams* streams);
  void SetEventHandler(CLiveEffectEventHandler* handler) { m_eventHandler = handler; }
  void SetBoardWnd(HWND boardWnd) { m_boardWnd = boardWnd; }
  // Builds the five lists and starts one store downloader per list; called once by the board.
  void InitEffectLists();
  void BuildList(EffectCategory category, bool scrollToEnd);
  void MarkUndownloaded(EffectCategory category);
  // A store update of the category, already read into its list: its cells are rebuilt.
  void OnStoreListUpdated(EffectCategory category);
  void DeleteEffect(const std::wstring& name);
  void ImportUserAudio();

  EffectCategory GetCurrentCategory() const { return m_currentCategory; }
  DuiLib::CContainerUI* GetListLayout(EffectCategory category) const;
  CButtonLayoutUI* FindCell(EffectCategory category, const wchar_t* name) const;
  CEffectTools* GetStoreHelper(EffectCategory category) const;
  const std::wstring& GetNoDownloadImage() const { return m_noDownloadImage; }

  // CDraggingMgrCallBack: the panel is only a drag source.
  bool OnBeginDrag(DuiLib::CButtonUI* floatButton, RECT* screenRect) override;
  DuiLib::CControlUI* GetDropTarget(const POINT*) override { return nullptr; }
  bool OnDrop(DuiLib::CControlUI*, DuiLib::CControlUI*) override { return false; }

  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  void OnClick(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

 protected:
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  static int ListIndex(EffectCategory category);
  CButtonLayoutUI* AddListCell(DuiLib::CContainerUI* layout, EffectCategory category, const EffectItem& item);
  // The panel's own cell of a control of one of its lists; null for any other control.
  CButtonLayoutUI* CellOf(DuiLib::CControlUI* control) const;
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  void SelectMainTab(bool animations);
  void PostToMaster(UINT message, WPARAM wParam) const;
  void StopStoreHelpers();

  DuiLib::CControlUI* m_mainTab = nullptr;
  DuiLib::CControlUI* m_audioTab = nullptr;
  DuiLib::CControlUI* m_slider = nullptr;
  DuiLib::CControlUI* m_openStore = nullptr;
  EffectCategory m_currentCategory;
  EffectCategory m_lastSoundCategory;
  CButtonLayoutUI* m_pressedCell = nullptr;
  std::unique_ptr<CEffectTools> m_storeHelpers[kListCount];
  std::wstring m_noDownloadImage;
  ISorvelStreams* m_streams = nullptr;
  CLiveEffectEventHandler* m_eventHandler = nullptr;
  HWND m_boardWnd = nullptr;
  // Names of effects whose remove button was clicked, deleted once the click is over.
  std::deque<std::wstring> m_deletesPending;
};
