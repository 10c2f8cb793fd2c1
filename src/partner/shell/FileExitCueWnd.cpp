#include "shell/FileExitCueWnd.h"

#include "kit/SmallWindowHooks.h"
#include "win32/base.h"

FileExitCueWnd::~FileExitCueWnd() { OutputDebugStringW(L"==Destruct FileExitCueWnd==\r\n"); }

void FileExitCueWnd::InitWindow() {
  m_closeButton = Control(L"fileExitCueBtn");
  m_label = Control<DuiLib::CLabelUI>(L"fileEisxtLabelUI");
}

void FileExitCueWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK) HideOnCloseClick(this, msg, L"fileExitCueBtn");
}

LRESULT FileExitCueWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return SwallowDialogKeysEscHides(this, uMsg, wParam, bHandled);
}

void FileExitCueWnd::SetMissingFileText() {
  if (m_label) m_label->SetText(L"文件不存在了");
}

LRESULT FileExitCueWnd::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // A short pause before the toolkit's hover handling keeps the cue from flickering under a fast pointer.
  Sleep(1);
  (void)uMsg;
  (void)wParam;
  (void)lParam;
  bHandled = FALSE;  // the toolkit's own hover handling follows
  return 0;
}
