// What the scene and widget pages of the special-effects window share: a store page of picture cells
// for every item of one effect list (downloaded items first, undownloaded ones marked and fetched on
// a click), hover delete buttons, the confirmed deletion of a package and the rule that puts a
// deleted item's cell back among the undownloaded ones. The pages differ in what a click plays.
//
// Threads: the UI thread; the store downloader's threads hand their cell changes to it.
#pragma once

#include <string>

#include "duilib/CContainerUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/UIDefine.h"
#include "flairtext/SubtitleRecords.h"
#include "models/EffectItem.h"
#include "models/MyEffectEntry.h"
#include "win32/base.h"

class CEffectEventHandler;
class CEffectLoaderXML;
class CEffectTools;
class COptionLayoutUI;
class ISorvelStreams;

class CCamStoreTab : public DuiLib::CContainerUI, public DuiLib::INotifyUI, public DuiLib::IDialogBuilderCallback {
 public:
  struct Look {
    const wchar_t* skin;
    const wchar_t* listControl;
    const wchar_t* listName;
    EffectCategory category;
    int cellWidth, cellHeight, optionHeight;
    const wchar_t* userData;
    bool coverFallback;        // a missing thumbnail shows the default cover
    bool clearTooltipOnLeave;  // leaving a cell clears its tooltip
  };

  CCamStoreTab(DuiLib::CPaintManagerUI* manager, const Look& look);
  ~CCamStoreTab() override;

  void SetMasterWnd(HWND master) { m_master = master; }
  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  void SetEffectEventHandler(CEffectEventHandler* handler) { m_handler = handler; }

  void DoInit() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  DuiLib::CControlUI* CreateControl(LPCTSTR) override { return nullptr; }

  // Builds the cells anew from the depository's list and restarts the store downloader.
  void InitStore();
  // Adds a cell for every item of the list that has none yet (after the list took a store update),
  // placed and marked as the store places them, and fetches the missing covers; the cells there
  // keep their state.
  void AddUpdatedItems();
  // Deletes the package of the cell whose delete button was clicked last (after the confirmation).
  void DeleteChosenItem();

  // The cell of that item name; null when there is none.
  COptionLayoutUI* FindCell(const std::wstring& name) const;
  int GetCanvasWidth() const { return m_canvasWidth; }
  int GetCanvasHeight() const { return m_canvasHeight; }

 protected:
  // A click on a cell that is not its delete button.
  virtual void OnSelChanged(DuiLib::TNotifyUI& msg) = 0;
  // The animated element of an item, playing over moving_rect from (0, 0).
  static FlashPackageConfig MakeElement(const EffectItem& item, RECT movingRect);
  MyEffectEntry EntryOf(const EffectItem& item) const;
  // The clicked cell of a notification whose cell carries the page's user data; null otherwise.
  COptionLayoutUI* ClickedCell(DuiLib::TNotifyUI& msg) const;
  void QueueDownload(const EffectItem& item);

  DuiLib::CPaintManagerUI* m_manager;
  Look m_look;
  DuiLib::CContainerUI* m_list = nullptr;
  ISorvelStreams* m_streams = nullptr;
  HWND m_master = nullptr;
  CEffectLoaderXML* m_loader = nullptr;
  CEffectEventHandler* m_handler = nullptr;
  int m_canvasWidth = 540;
  int m_canvasHeight = 960;

 private:
  void BuildCells();
  void AddCell(const EffectItem& item);
  void MarkUndownloadedItems();
  void OnClick(DuiLib::TNotifyUI& msg);
  void OnMouseEnter(DuiLib::TNotifyUI& msg);
  void OnMouseLeave(DuiLib::TNotifyUI& msg);
  int FindReinsertPosition(int n) const;
  void StopTools();

  COptionLayoutUI* m_candidate = nullptr;  // a cell of the list, not owned
  CEffectTools* m_tools = nullptr;
  std::wstring m_defaultCover;
  std::wstring m_noDownloadMark;
  bool m_notifierAdded = false;
};
