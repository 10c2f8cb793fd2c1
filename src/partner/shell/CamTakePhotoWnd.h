// A cue with one line of text and a close button; the close button and Escape only hide it.
// Created once, hidden, by the main window. UI thread only.
#pragma once

#include "duilib/CLabelUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CamTakePhotoWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"CamOpenCue.xml", L"CamTakePhotoWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  CamTakePhotoWnd() : CSkinnedWindow(kKind) {}
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  void SetCueText(const wchar_t* text);

 protected:
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  DuiLib::CControlUI* m_closeButton = nullptr;
  DuiLib::CLabelUI* m_label = nullptr;
};
