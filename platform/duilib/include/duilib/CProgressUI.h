// A value between a minimum and a maximum, drawn as a fill. UI thread only.
#pragma once

#include "duilib/CLabelUI.h"

namespace DuiLib {

class DUILIB_API CProgressUI : public CLabelUI {
 public:
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  int GetMinValue() const { return m_nMin; }
  void SetMinValue(int nMin);
  int GetMaxValue() const { return m_nMax; }
  void SetMaxValue(int nMax);
  int GetValue() const { return m_nValue; }
  // Clamped to the range; raises nothing.
  void SetValue(int nValue);
  bool IsHorizontal() const { return m_bHorizontal; }
  void SetHorizontal(bool b) { m_bHorizontal = b; }

 protected:
  void PaintStatusImage(cairo_t* cr) override;
  bool m_bHorizontal = true;
  int m_nMin = 0, m_nMax = 100, m_nValue = 0;
};

}  // namespace DuiLib
