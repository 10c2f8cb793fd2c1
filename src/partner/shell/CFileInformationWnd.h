// The tip with a file's date and time. Escape hides it. Created once, hidden, by the main window.
// UI thread only.
#pragma once

#include "duilib/CLabelUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CFileInformationWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"FileInformationWnd.xml", L"CFileInformationWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  CFileInformationWnd() : CSkinnedWindow(kKind) {}
  ~CFileInformationWnd() override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  // A null date leaves the date as it was; a null time hides the time and its caption.
  void SetFileTimes(const wchar_t* date, const wchar_t* time);

 private:
  DuiLib::CLabelUI* m_date = nullptr;
  DuiLib::CLabelUI* m_time = nullptr;
  DuiLib::CLabelUI* m_timeCaption = nullptr;
};
