/*
 * Fills a small window's date and time labels, which InitWindow looks up and SetFileTimes then
 * writes, skipping those it did not find.
 */
#include "shell/CFileInformationWnd.h"

#include "kit/SmallWindowHooks.h"
#include "win32/base.h"

CFileInformationWnd::~CFileInformationWnd() { OutputDebugStringW(L"==Destruct CFileInformationWnd==\r\n"); }

void CFileInformationWnd::InitWindow() {
  m_date = Control<DuiLib::CLabelUI>(L"fileDateLabel");
  m_time = Control<DuiLib::CLabelUI>(L"fileTimeLabel");
  m_timeCaption = Control<DuiLib::CLabelUI>(L"timeLabel");
}

void CFileInformationWnd::Notify(DuiLib::TNotifyUI&) {}

LRESULT CFileInformationWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return SwallowDialogKeysEscHides(this, uMsg, wParam, bHandled);
}

void CFileInformationWnd::SetFileTimes(const wchar_t* date, const wchar_t* time) {
  if (date && m_date) m_date->SetText(date);
  // Label and caption switch together, so no caption stands alone; a hidden label keeps its old
  // text.
  if (m_time) m_time->SetVisible(time != nullptr);
  if (m_timeCaption) m_timeCaption->SetVisible(time != nullptr);
  if (time && m_time) m_time->SetText(time);
}
