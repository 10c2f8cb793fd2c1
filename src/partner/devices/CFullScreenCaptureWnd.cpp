/*
 * Lists the monitors in a combo box, numbered from 1, while the stored choice counts from 0. Fill
 * refreshes the monitor data and rebuilds the entries, Notify follows the user's pick, and
 * OnChosen hands the index to PostChoice.
 */
#include "devices/CFullScreenCaptureWnd.h"

#include <cwchar>

#include "devices/CMonitorCapture.h"
#include "protocol/WindowMessages.h"

void CFullScreenCaptureWnd::InitWindow() {
  m_combo = Control<DuiLib::CComboUI>(L"selScreenComb");
  Fill();
}

void CFullScreenCaptureWnd::Fill() {
  if (!m_combo) return;
  CMonitorCapture* monitors = GetMonitorCapture();
  monitors->Refresh();
  std::vector<std::wstring> texts;
  for (int i = 0; i < monitors->GetCount(); ++i) {
    MonitorRecord m;
    monitors->GetAt(i, &m);
    wchar_t text[260] = {};
    std::swprintf(text, 260, m.primary ? L"显示器 %d: %dx%d @ %d,%d (主监视器)" : L"显示器 %d: %dx%d @ %d,%d", i + 1,
                  m.width, m.height, m.left, m.top);
    texts.push_back(text);
  }
  // The monitors may have changed since the last fill, so an old index could mean another monitor
  // or none.
  m_selected = 0;
  FillCombo(m_combo, texts);
}

void CFullScreenCaptureWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT && m_combo && msg.pSender == m_combo) m_selected = m_combo->GetCurSel();
  WindowImplBase::Notify(msg);
}

void CFullScreenCaptureWnd::OnChosen() { PostChoice(UWM_SCREEN_CAPTURE_CHOSEN, static_cast<WPARAM>(m_selected)); }
