// What the colour filter and colour style pages of the special-effects window share: a page skin
// with a list of rows read from a json file (thumbnail option, name, strength line of minus, slider,
// plus and value), the row lookups, the strength line's steps and tooltips, and turning one row's
// strength line on. What tells the two pages apart is data (ColourRowsPage); what each row sends
// stays with each page.
//
// Threads: the UI thread only.
#pragma once

#include "duilib/CContainerUI.h"
#include "duilib/CPaintManagerUI.h"
#include "duilib/UIDefine.h"
#include "effects/ColourRows.h"
#include "models/CColorLoaderXML.h"
#include "win32/base.h"

namespace DuiLib {
class CSliderUI;
}
class CEffectEventHandler;
class ISorvelStreams;

struct ColourRowsPage {
  const wchar_t* skin;        // the page's own skin
  const wchar_t* rowsList;    // the container the rows go into
  const wchar_t* rowsFile;    // the json file the rows come from
  ColourRowLook look;         // the rows' names and sizes
  const wchar_t* sliderOn;    // the slider's fore image while its row is on; null leaves the image
  bool repaintOwnerOnTurnOn;  // the owner is repainted when a row's strength line is turned on
};

class CColourRowsTab : public DuiLib::CContainerUI, public DuiLib::INotifyUI, public DuiLib::IDialogBuilderCallback {
 public:
  CColourRowsTab(DuiLib::CPaintManagerUI* manager, const ColourRowsPage& page);
  ~CColourRowsTab() override;

  void SetStreams(ISorvelStreams* streams) { m_streams = streams; }
  void SetOwnerWindow(HWND owner) { m_owner = owner; }
  void SetEffectEventHandler(CEffectEventHandler* handler) { m_handler = handler; }

  // Builds the page's skin and its rows.
  void DoInit() override;
  DuiLib::CControlUI* CreateControl(LPCTSTR) override { return nullptr; }

  int GetRowCount() const { return m_loader.GetCount(); }

 protected:
  // The row's control of that name prefix when it is a T; null for index -1 (no row chosen).
  template <typename T>
  T* Row(const wchar_t* prefix, int index) const;
  // The row index of a control named by a prefix of the page.
  int RowOf(const DuiLib::CControlUI* control, const wchar_t* prefix) const;
  // A click on row k's minus or plus steps its slider by one within its range; the value label
  // shows the slider's value either way.
  void StepAndShowValue(DuiLib::TNotifyUI& msg, int k, DuiLib::CSliderUI* slider);
  void OnSliderMouseEnter(DuiLib::TNotifyUI& msg);
  // Turns the strength line of row index on (off when it was selected before the click), every
  // other row's off.
  void EnableSliderRow(int index, bool wasSelected);

  const ColourRowsPage& m_page;
  DuiLib::CPaintManagerUI* m_manager;
  ISorvelStreams* m_streams = nullptr;
  HWND m_owner = nullptr;
  CColorLoaderXML m_loader;
  CEffectEventHandler* m_handler = nullptr;
  bool m_notifierAdded = false;
};
