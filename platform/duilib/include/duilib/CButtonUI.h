// A push button: "buttondown" on press, "mousemove" while held, "buttonup" on release, and
// "click" when released over it. UI thread only.
#pragma once

#include "duilib/CLabelUI.h"

namespace DuiLib {

class DUILIB_API CButtonUI : public CLabelUI {
 public:
  CButtonUI();
  LPCTSTR GetClass() const override;
  LPVOID GetInterface(LPCTSTR pstrName) override;
  bool Activate() override;
  void DoEvent(TEventUI& event) override;
  bool SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
  void SetEnabled(bool bEnable = true) override;
  void GetImages(std::vector<CDuiString>* images) const override;

  void SetNormalImage(LPCTSTR s) {
    m_sNormalImage = s;
    Invalidate();
  }
  CDuiString GetNormalImage() const { return m_sNormalImage; }
  void SetHotImage(LPCTSTR s) {
    m_sHotImage = s;
    Invalidate();
  }
  CDuiString GetHotImage() const { return m_sHotImage; }
  void SetPushedImage(LPCTSTR s) {
    m_sPushedImage = s;
    Invalidate();
  }
  void SetFocusedImage(LPCTSTR s) {
    m_sFocusedImage = s;
    Invalidate();
  }
  void SetDisabledImage(LPCTSTR s) {
    m_sDisabledImage = s;
    Invalidate();
  }
  CDuiString GetDisabledImage() const { return m_sDisabledImage; }
  void SetHotTextColor(DWORD c) { m_dwHotTextColor = c; }
  void SetPushedTextColor(DWORD c) { m_dwPushedTextColor = c; }
  void SetFocusedTextColor(DWORD c) { m_dwFocusedTextColor = c; }
  // Forgets a press and hover (a button whose window moved under the pointer).
  void RecoverPushState();
  bool IsPushed() const { return m_bPushed; }
  bool IsHot() const { return m_bHot; }

 protected:
  void PaintStatusImage(cairo_t* cr) override;
  void PaintText(cairo_t* cr) override;
  bool m_bPushed = false, m_bHot = false;
  CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sFocusedImage, m_sDisabledImage;
  DWORD m_dwHotTextColor = 0, m_dwPushedTextColor = 0, m_dwFocusedTextColor = 0;
};

}  // namespace DuiLib
