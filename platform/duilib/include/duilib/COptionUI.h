// A check box or, with a group, one of mutually exclusive choices. A user's click is reported
// ("click") before the selection changes ("selectchanged"), and deselections are reported too.
// UI thread only.
#pragma once

#include "duilib/CButtonUI.h"

namespace DuiLib {

class DUILIB_API COptionUI : public CButtonUI {
 public:
  ~COptionUI() override;
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Activate() override;
  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
  void GetImages(std::vector<CDuiString>* images) const override;

  bool IsSelected() const { return m_bSelected; }
  // Raises "selectchanged" synchronously when bTriggerEvent and the state changes; selecting a
  // grouped option first deselects the others of its group (each reporting its deselection).
  virtual void Selected(bool bSelected, bool bTriggerEvent = true);
  LPCTSTR GetGroup() const { return m_sGroupName.c_str(); }
  void SetGroup(LPCTSTR pStrGroupName = nullptr);
  void SetSelectedImage(LPCTSTR s) {
    m_sSelectedImage = s;
    Invalidate();
  }
  CDuiString GetSelectedImage() const { return m_sSelectedImage; }
  void SetSelectedTextColor(DWORD c) { m_dwSelectedTextColor = c; }

 protected:
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;
  bool m_bSelected = false;
  CDuiString m_sGroupName, m_sSelectedImage;
  DWORD m_dwSelectedTextColor = 0;
};

}  // namespace DuiLib
