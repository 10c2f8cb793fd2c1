// A selectable picture tile with a caption below (the items of the effect lists): a toolkit option
// and a label inside a CElementLayoutUI. UI thread only.
#pragma once

#include "duilib/CLabelUI.h"
#include "duilib/COptionUI.h"
#include "kit/CElementLayoutUI.h"

class COptionLayoutUI : public CElementLayoutUI {
 public:
  COptionLayoutUI(int width, int height);

  void BuildElement() override;
  void SetText(LPCTSTR text) override;
  void SetToolTip(LPCTSTR text) override;
  void SetElementHeight(int height) override;
  void SetElementBkColor(DWORD colour) override;
  void SetElementBkImage(LPCTSTR image) override;
  void SetElementTextColor(DWORD colour) override;
  void SetElementFont(int font) override;

  virtual void SetNormalImage(LPCTSTR image);
  virtual void SetHotImage(LPCTSTR image);
  virtual void SetSelectedImage(LPCTSTR image);
  virtual void SetForeImage(LPCTSTR image);
  virtual void ShowCloseButton(bool show);

  void SetGroup(LPCTSTR group);
  void Selected(bool selected, bool notify);
  // False while there is no option.
  bool IsSelected() const;

  DuiLib::COptionUI* GetOption() const { return m_option; }
  DuiLib::CLabelUI* GetCaption() const { return m_caption; }

 private:
  DuiLib::COptionUI* m_option = nullptr;
  DuiLib::CLabelUI* m_caption = nullptr;
  RECT m_optionInset{4, 4, 0, 0};
};
