// A countdown cover: a control laid over a button that loses one step of its width every 50 ms,
// shrinking towards the button's left edge, and hides when the countdown ends. The cover follows its
// reference button (looked up at every step, since a list rebuild may re-create it) or, without one,
// a fixed rectangle with a preset number of steps.
//
// Threads: UI thread only. The steps run on a timer of the creating thread, so every control change
// happens on the thread that owns the controls; the step due is taken from the time since the start,
// so a busy thread skips steps rather than stretching the countdown. When Stop or the destructor
// returns, the cover is hidden and no step will follow.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

#include "models/EffectItem.h"

namespace DuiLib {
class CControlUI;
}

class CControlCover {
 public:
  static constexpr int kStepMs = 50;

  CControlCover();
  virtual ~CControlCover();
  CControlCover(const CControlCover&) = delete;
  CControlCover& operator=(const CControlCover&) = delete;

  // Stores the four values; an idle cover starts its countdown (shown at once over the whole button).
  // A running one keeps its step count and width and follows the new button from its next step.
  // A countdown shorter than one step shows nothing.
  void Start(DuiLib::CControlUI* coverControl, DuiLib::CControlUI* referenceButton, int durationMs,
             const POINT* origin);
  // Ends the countdown and hides the cover; harmless when idle.
  void Stop();
  bool IsRunning() const { return m_running; }

  // A cover without reference button: its rectangle and number of steps.
  void SetFixedRect(int left, int top, int right, int bottom);
  void SetSteps(int steps) { m_stepsLeft = steps; }

  void SetCategory(EffectCategory category) { m_playingCategory = category; }
  EffectCategory GetCategory() const { return m_playingCategory; }
  void SetPath(const wchar_t* path) { m_playingPath = path ? path : L""; }
  const std::wstring& GetPath() const { return m_playingPath; }
  int GetDuration() const { return m_durationMs; }
  int GetSteps() const { return m_stepsLeft; }
  void SetReferenceButton(DuiLib::CControlUI* button);
  DuiLib::CControlUI* GetReferenceButton() const;

  // Held while the buttons the cover may follow are deleted and re-created.
  void Lock() { m_referenceLock.lock(); }
  void Unlock() { m_referenceLock.unlock(); }

 private:
  static LRESULT TimerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  // Places the cover for the step due now; ends the countdown after the last one.
  void Step();
  void Finish();

  HWND m_timerTarget = nullptr;
  bool m_running = false;
  bool m_shown = false;
  DuiLib::CControlUI* m_coverControl = nullptr;
  DuiLib::CControlUI* m_referenceButton = nullptr;
  int m_durationMs = 0;
  int m_stepsLeft = 0;
  int m_totalSteps = 0;
  float m_stepWidth = 0;
  bool m_fixedMode = false;
  POINT m_origin{0, 0};
  RECT m_fixedRect{0, 0, 0, 0};
  std::wstring m_playingPath;
  EffectCategory m_playingCategory = 0;
  std::chrono::steady_clock::time_point m_startTime;
  mutable std::recursive_mutex m_referenceLock;
};
