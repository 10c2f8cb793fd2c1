#include "shell/CShowRecordTimer.h"

#include <algorithm>
#include <cwchar>

#include "duilib/CRenderEngine.h"
#include "win32/base.h"

namespace {
constexpr int kMargin = 4;  // beside the text's padding, so its last digit never touches the edge
}  // namespace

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

int CShowRecordTimer::FittingWidth(int minimum) {
  if (!m_label) return minimum;
  // Every digit is as wide as 0 in the fonts the overlay uses.
  const SIZE text = DuiLib::CRenderEngine::GetTextSize(&m_PaintManager, L"正在录制:00:00:00", m_label->GetFont());
  const RECT pad = m_label->GetTextPadding();
  return std::max<int>(minimum, text.cx + pad.left + pad.right + kMargin);
}

void CShowRecordTimer::Reset() {
  if (m_label) m_label->SetText(L"00:00:00");
  m_seconds = 0;
}
