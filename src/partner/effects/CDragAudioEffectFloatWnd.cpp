/*
 * Shows the copy of a dragged button and runs a fixed-rectangle countdown over it, which has to
 * end before the window's controls go.
 */
#include "effects/CDragAudioEffectFloatWnd.h"

#include "duilib/CButtonUI.h"
#include "win32/windows.h"

CDragAudioEffectFloatWnd::CDragAudioEffectFloatWnd() : CSkinnedWindow(kKind), m_cover(new CControlCover) {}

CDragAudioEffectFloatWnd::~CDragAudioEffectFloatWnd() {
  OutputDebugStringA("==Destruct CDragAudioEffectFloatWnd==start\r\n");
  delete m_cover;
  OutputDebugStringA("==Destruct CDragAudioEffectFloatWnd==end\r\n");
}

void CDragAudioEffectFloatWnd::InitWindow() {
  m_floatButton = Control<DuiLib::CButtonUI>(L"btnDragTempAudioEffect");
  m_floatCover = Control(L"audioDragTempEffectCover");
}

// Stop comes first, since a running cover would keep its old step count, and SetSteps follows it
// because stopping zeroes the steps. With 200 pixels, 2000 ms and 10 steps left, a step is 200 /
// 40 = 5 pixels wide and the cover opens at 50.
void CDragAudioEffectFloatWnd::StartCover(RECT rect, int durationMs, int steps) {
  if (m_cover->IsRunning()) m_cover->Stop();
  m_cover->SetFixedRect(rect.left, rect.top, rect.right, rect.bottom);
  m_cover->SetSteps(steps);
  const POINT origin{0, 0};
  m_cover->Start(m_floatCover, nullptr, durationMs, &origin);
}

void CDragAudioEffectFloatWnd::StopCover() { m_cover->Stop(); }

LRESULT CDragAudioEffectFloatWnd::HandleCustomMessage(UINT uMsg, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  // The cover's control goes with the window.
  if (uMsg == WM_DESTROY) m_cover->Stop();
  return 0;
}
