// A progress bar the user drags: "movevaluechanged" while dragged, "valuechanged" when released
// (and on a click or a wheel step). SetValue raises nothing. UI thread only.
#pragma once

#include "duilib/CProgressUI.h"

namespace DuiLib {

class DUILIB_API CSliderUI : public CProgressUI {
 public:
  CSliderUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  void DoEvent(TEventUI& event) override;
  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void GetImages(std::vector<CDuiString>* images) const override;
  void SetThumbSize(SIZE sz) { m_szThumb = sz; }
  SIZE GetThumbSize() const { return m_szThumb; }
  void SetThumbImage(LPCTSTR s) { m_sThumbImage = s; }
  void SetChangeStep(int step) { m_nStep = step; }
  // The value under the pointer when it entered (or last moved over) the slider.
  int GetMouseEnterValue() const { return m_nMouseEnterValue; }
  // The value that a pointer at client x would pick.
  int ValueAtPoint(POINT pt) const;

 protected:
  void PaintStatusImage(cairo_t* cr) override;
  bool m_bDragging = false;
  int m_nStep = 1, m_nMouseEnterValue = 0;
  SIZE m_szThumb{10, 10};
  CDuiString m_sThumbImage;
};

}  // namespace DuiLib
