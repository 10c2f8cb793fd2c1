#include "effects/CControlCover.h"

#include "duilib/CControlUI.h"
#include "win32/messages.h"
#include "win32/windows.h"

namespace {
constexpr UINT_PTR kStepTimer = 1;
}

CControlCover::CControlCover() { m_timerTarget = Win32CreateMessageTarget(&CControlCover::TimerProc, this); }

CControlCover::~CControlCover() {
  Stop();
  if (m_timerTarget) DestroyWindow(m_timerTarget);
}

LRESULT CControlCover::TimerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CControlCover*>(Win32GetWindowUserData(hwnd));
  if (msg == WM_TIMER && wParam == kStepTimer && self) {
    self->Step();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void CControlCover::SetFixedRect(int left, int top, int right, int bottom) {
  m_fixedRect = RECT{left, top, right, bottom};
}

void CControlCover::SetReferenceButton(DuiLib::CControlUI* button) {
  std::lock_guard<std::recursive_mutex> guard(m_referenceLock);
  m_referenceButton = button;
}

DuiLib::CControlUI* CControlCover::GetReferenceButton() const {
  std::lock_guard<std::recursive_mutex> guard(m_referenceLock);
  return m_referenceButton;
}

void CControlCover::Start(DuiLib::CControlUI* coverControl, DuiLib::CControlUI* referenceButton, int durationMs,
                          const POINT* origin) {
  {
    std::lock_guard<std::recursive_mutex> guard(m_referenceLock);
    m_coverControl = coverControl;
    m_referenceButton = referenceButton;
  }
  m_durationMs = durationMs;
  m_origin = origin ? *origin : POINT{0, 0};
  if (m_running) return;

  m_fixedMode = referenceButton == nullptr;
  if (!m_fixedMode) m_stepsLeft = durationMs / kStepMs;
  // A sound shorter than one step (or refused, with no duration) has nothing to count down; the
  // step width would divide by zero.
  const int durationSteps = durationMs / kStepMs;
  if (durationSteps <= 0 || m_stepsLeft <= 0 || !coverControl) {
    if (coverControl) coverControl->SetVisible(false);
    Finish();
    return;
  }
  RECT rect = m_fixedRect;
  if (!m_fixedMode) rect = referenceButton->GetPos();
  m_stepWidth = static_cast<float>(rect.right - rect.left) / static_cast<float>(durationSteps);
  m_totalSteps = m_stepsLeft;
  m_running = true;
  m_shown = false;
  m_startTime = std::chrono::steady_clock::now();
  Step();
  if (m_running) SetTimer(m_timerTarget, kStepTimer, kStepMs, nullptr);
}

void CControlCover::Step() {
  if (!m_running) return;
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_startTime).count();
  m_stepsLeft = m_totalSteps - static_cast<int>(elapsed / kStepMs);
  if (m_stepsLeft <= 0) {
    Finish();
    return;
  }
  RECT rect = m_fixedRect;
  if (!m_fixedMode) {
    std::lock_guard<std::recursive_mutex> guard(m_referenceLock);
    // The button went with a rebuild that found no successor: nothing left to cover.
    if (!m_referenceButton) {
      Finish();
      return;
    }
    // Our toolkit keeps control rectangles in window coordinates, so the button's rectangle is where
    // the cover goes; the origin only matters where rectangles are relative to their container.
    rect = m_referenceButton->GetPos();
  }
  rect.right = rect.left + static_cast<int>(static_cast<float>(m_stepsLeft) * m_stepWidth);
  // The cover floats in its container: its fixed place, relative to the container's corner, is
  // what the next layout pass keeps.
  POINT corner{0, 0};
  if (DuiLib::CControlUI* parent = m_coverControl->GetParent())
    corner = POINT{parent->GetPos().left, parent->GetPos().top};
  m_coverControl->SetFixedXY(SIZE{rect.left - corner.x, rect.top - corner.y});
  m_coverControl->SetFixedWidth(rect.right - rect.left);
  m_coverControl->SetFixedHeight(rect.bottom - rect.top);
  m_coverControl->SetPos(rect, true);
  if (!m_shown) {
    m_coverControl->SetVisible(true);
    m_shown = true;
  }
}

void CControlCover::Stop() {
  if (!m_running) return;
  Finish();
}

void CControlCover::Finish() {
  if (m_timerTarget) KillTimer(m_timerTarget, kStepTimer);
  if (m_coverControl && (m_running || m_shown)) m_coverControl->SetVisible(false);
  m_running = false;
  m_shown = false;
  m_stepsLeft = 0;
  {
    std::lock_guard<std::recursive_mutex> guard(m_referenceLock);
    m_referenceButton = nullptr;
  }
  m_playingPath.clear();
  m_playingCategory = 0;
}
