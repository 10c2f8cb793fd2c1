// The recording timer overlay: "正在录制:" and the time recorded so far. The owner calls Reset when
// a recording starts and Tick once a second, so the first tick shows 00:00:00. UI thread only.
#pragma once

#include "duilib/CLabelUI.h"
#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"

class CShowRecordTimer : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"RecTimerShow.xml", L"ShowRecordTimer", WS_CHILD | WS_CLIPSIBLINGS,
                                           skinned_style::kToolEx};
  CShowRecordTimer() : CSkinnedWindow(kKind) {}
  ~CShowRecordTimer() override;
  void InitWindow() override;
  void Notify(DuiLib::TNotifyUI&) override {}
  void OnClick(DuiLib::TNotifyUI&) override {}
  void Tick();
  void Reset();
  int GetSeconds() const { return m_seconds; }
  // The width the overlay needs for its longest text, "正在录制:" and a time below 100 hours, with
  // the label's font and padding (at least minimum).
  int FittingWidth(int minimum);

 private:
  DuiLib::CLabelUI* m_label = nullptr;
  int m_seconds = 0;
};
