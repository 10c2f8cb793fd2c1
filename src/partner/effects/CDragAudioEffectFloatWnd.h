// The floating copy of a dragged effect button, kept under the pointer while it moves; it carries
// its own countdown cover when the dragged effect's sound is counting down.
//
// Threads: UI thread only. When the destructor returns, the cover is stopped.
#pragma once

#include "duilib/WindowImplBase.h"
#include "effects/CControlCover.h"
#include "kit/CSkinnedWindow.h"

namespace DuiLib {
class CButtonUI;
}

class CDragAudioEffectFloatWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"DragButtonAudioEffect.xml", L"CDragAudioEffectFloatWnd",
                                           skinned_style::kToolPopup, skinned_style::kToolEx};
  CDragAudioEffectFloatWnd();
  ~CDragAudioEffectFloatWnd() override;

  void InitWindow() override;
  DuiLib::CButtonUI* GetFloatButton() const { return m_floatButton; }
  DuiLib::CControlUI* GetFloatCover() const { return m_floatCover; }
  CControlCover* GetCover() const { return m_cover; }
  // Counts `steps` of the given duration's step width down over the copy, from the full rectangle.
  void StartCover(RECT rect, int durationMs, int steps);
  void StopCover();

 protected:
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  DuiLib::CButtonUI* m_floatButton = nullptr;
  DuiLib::CControlUI* m_floatCover = nullptr;
  CControlCover* m_cover = nullptr;
};
