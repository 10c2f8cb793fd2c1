// An image button tile (the sound-effect buttons of the live-effect boards): a CButtonUIEx inside
// a CElementLayoutUI. UI thread only.
#pragma once

#include "kit/CButtonUIEx.h"
#include "kit/CElementLayoutUI.h"

class CButtonLayoutUI : public CElementLayoutUI {
 public:
  CButtonLayoutUI(int width, int height, const wchar_t* padding);

  void SetText(LPCTSTR text) override;
  void SetToolTip(LPCTSTR text) override;
  void SetElementHeight(int height) override;
  void SetElementBkColor(DWORD colour) override;
  void SetElementBkImage(LPCTSTR image) override;
  void SetElementTextColor(DWORD colour) override;
  void SetElementFont(int font) override;

  // The inner button, measured against window; index picks the pictures (0: the plain ones).
  virtual void CreateButton(HWND window, int index);
  virtual void SetNormalImage(LPCTSTR image);
  virtual void SetHotImage(LPCTSTR image);
  virtual void SetForeImage(LPCTSTR image);
  virtual void SetHotForeImage(LPCTSTR image);
  virtual void ShowCloseButton(bool show);

  CButtonUIEx* GetButton() const { return m_button; }

 private:
  CButtonUIEx* m_button = nullptr;
};
