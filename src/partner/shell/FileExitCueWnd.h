// The cue that a chosen file no longer exists; its close button and Escape only hide it.
// Created once, hidden, by the main window. UI thread only.
#pragma once

#include "duilib/CLabelUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class FileExitCueWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"FileExitCue.xml", L"FileExitCueWnd", skinned_style::kPopup,
                                           skinned_style::kToolEx};
  FileExitCueWnd() : CSkinnedWindow(kKind) {}
  ~FileExitCueWnd() override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI& msg) override;
  LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;
  void SetMissingFileText();

 protected:
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  DuiLib::CControlUI* m_closeButton = nullptr;
  DuiLib::CLabelUI* m_label = nullptr;
};
