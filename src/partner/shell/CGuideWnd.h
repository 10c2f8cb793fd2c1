// The guide overlay: a layered window with per-pixel alpha that covers the window a tour step
// belongs to with the guide's background and shows the step's picture; a click inside the step's
// click area goes on to the next step. Past the last step it hides, and a tour that began with
// the start-up picture asks the main window to show its device page.
// Threads: the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "duilib/WindowImplBase.h"
#include "kit/CSkinnedWindow.h"
#include "kit/GuideEvents.h"

class CImage;

class CGuideWnd : public CSkinnedWindow {
 public:
  static constexpr SkinnedWindowKind kKind{L"WidgetSelectWnd.xml", L"CGuideWnd", skinned_style::kToolPopup,
                                           skinned_style::kToolEx};
  CGuideWnd();
  ~CGuideWnd() override;

  // Creates the window hidden, owned by owner (the main window, or a step's target window).
  bool CreateOwned(HWND owner);
  void ClearSteps();
  void AddStep(const GuideStep& step);
  // Shows (and runs the next step) or, for 0, hides.
  virtual void ShowGuide(int showCommand);
  void NextStep();
  int GetCurrentStep() const { return m_current; }
  const RECT& GetClickRect() const { return m_clickRect; }

  void InitWindow() override;

 protected:
  LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

 private:
  void ApplyStep(const GuideStep& step);
  void Redraw();
  bool InClickRect(LPARAM lParam) const;

  int m_current = -1;
  std::vector<GuideStep> m_steps;
  std::unique_ptr<CImage> m_picture;
  RECT m_clickRect{};
  std::wstring m_backgroundPath;
};
