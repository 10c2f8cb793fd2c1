// The virtual dress page of the special-effects window: props of the face kit in six parts (suite,
// headwear, head, face, eye, mouth), each with a page of cells, one per item of the part's effect
// list. A click on a downloaded item puts it into the part's dress slot of the engine, stores its
// name in the "beautification" settings and reports it to the my-effects strip; the suite and the
// single parts exclude each other. The store side: one downloader per part but the mouth fetches
// thumbnails and queued packages, undownloaded cells stand last with a mark, and a downloaded item
// can be deleted after the main window's confirmation.
//
// The worn dress lives in three places kept together: the engine's six slots, the six settings keys
// and the my-effects list. Until the engine pointer is set a click changes only the other two.
//
// Threads: the UI thread; the store downloaders' threads change the cells only through their own
// UI-thread operations (CEffectTools).
#pragma once

#include <string>

#include "duilib/CContainerUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/UIDefine.h"
#include "models/EffectItem.h"
#include "win32/base.h"

class CEffectEventHandler;
class CEffectLoaderXML;
class CEffectTools;
class CEffectsDepository;
class COptionLayoutUI;
class ISorvelStreams;

namespace DuiLib {
class CTabLayoutUI;
}  // namespace DuiLib

class CVirtualDressTab : public DuiLib::CContainerUI, public DuiLib::INotifyUI, public DuiLib::IDialogBuilderCallback {
 public:
  static constexpr int kParts = 6;

  // The part lists come from the depository (the program's one when null).
  explicit CVirtualDressTab(DuiLib::CPaintManagerUI* manager, CEffectsDepository* depository = nullptr);
  // Releases the store downloaders (their threads end first), then the controls go.
  ~CVirtualDressTab() override;

  // Builds "VirtualDress.xml" into the tab (fixed 440 x 380), then the cells and the downloaders.
  void DoInit() override;
  // The six part pages, each from its own skin.
  DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override;
  // Ignored while the tab is hidden.
  void Notify(DuiLib::TNotifyUI& msg) override;

  // ---- called by the special-effects window ----
  void SetEffectEventHandler(CEffectEventHandler* handler) { m_handler = handler; }
  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  void SetMasterWnd(HWND master) { m_master = master; }
  // Re-creates the saved dress: at start-up and after the store lists were reloaded.
  void RestoreDress();
  // The engine's AR state: on re-sends every worn part, off empties their slots; the selection,
  // the settings and the my-effects list stay as they are.
  void ApplyAllDress(bool on);
  // Takes the part of the category off (slot, settings key and, unless keepSelection, its cell
  // without an event); other categories change nothing.
  void ClearPart(EffectCategory category, bool keepSelection);
  // (Re)builds the cells from the lists and the downloaders.
  void InitStores();
  // Adds cells for the items the part's list gained (a store update), marked when undownloaded, and
  // fetches the missing covers; the cells there keep their state.
  void AddUpdatedItems(EffectCategory category);
  // The user confirmed the deletion asked for last: the candidate's package goes.
  void DeleteChosenItem();

  // ---- for tests ----
  DuiLib::CContainerUI* GetPartList(EffectCategory category) const;
  CEffectTools* GetDownloader(EffectCategory category) const;
  COptionLayoutUI* GetDeletionCandidate() const { return m_candidate; }

 private:
  struct PartState {
    DuiLib::CControlUI* page = nullptr;
    DuiLib::CContainerUI* list = nullptr;
    CEffectLoaderXML* effects = nullptr;
    CEffectTools* downloader = nullptr;
  };
  void OnSelectChanged(DuiLib::TNotifyUI& msg);
  void OnClick(DuiLib::TNotifyUI& msg);
  void OnMouseEnter(DuiLib::TNotifyUI& msg);
  void OnMouseLeave(DuiLib::TNotifyUI& msg);
  void ApplyItem(DuiLib::TNotifyUI& msg, int part);
  // A clicked cell's option toggles itself after the click is handled: the toggle's notification
  // puts the cell into the state of the click's outcome.
  void Settle(COptionLayoutUI* cell, bool selected);
  void RestorePart(int part);
  void FillPartLists();
  void AddItemCell(DuiLib::CContainerUI* list, const EffectItem& item, const wchar_t* key);
  void CreateDownloaders();
  void ReleaseDownloader(int part);
  void MarkUndownloadedItems(int part);
  void AskDelete(COptionLayoutUI* cell);
  void DeleteItemFile(int part);
  int FindReinsertPosition(int n, int part) const;
  // The cell of that name in the part's list; null when none.
  COptionLayoutUI* FindCell(int part, const wchar_t* name) const;
  // The cell a notification comes from (its sender's tag); null when it carries none.
  static COptionLayoutUI* CellOf(const DuiLib::TNotifyUI& msg);

  DuiLib::CPaintManagerUI* m_manager;
  CEffectsDepository* m_depository;
  ISorvelStreams* m_streams = nullptr;
  HWND m_master = nullptr;
  CEffectEventHandler* m_handler = nullptr;
  bool m_notifierAdded = false;

  DuiLib::CContainerUI* m_myVirtualDressTab = nullptr;
  DuiLib::CTabLayoutUI* m_virtualDressTab = nullptr;
  PartState m_parts[kParts];
  COptionLayoutUI* m_candidate = nullptr;
  COptionLayoutUI* m_settleCell = nullptr;
  bool m_settleSelected = false;
  std::wstring m_noDownloadMark;
};
