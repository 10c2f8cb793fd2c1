#include "shell/CShowRecordTimer.h"

#include <cwchar>

#include "win32/base.h"

CShowRecordTimer::~CShowRecordTimer() { OutputDebugStringW(L"==Destruct CShowRecordTimer==\r\n"); }

void CShowRecordTimer::InitWindow() { m_label = Control<DuiLib::CLabelUI>(L"labelTimerShow"); }

void CShowRecordTimer::Tick() {
  const int s = m_seconds;
  const int hours = s / 3600;
  const int minutes = (s - hours * 3600) / 60;
  const int seconds = s - hours * 3600 - minutes * 60;
  wchar_t text[64];
  std::swprintf(text, 64, L"正在录制:%02d:%02d:%02d", hours, minutes, seconds);
  if (m_label) m_label->SetText(text);
  ++m_seconds;
}

void CShowRecordTimer::Reset() {
  if (m_label) m_label->SetText(L"00:00:00");
  m_seconds = 0;
}
