#include "shell/CamTakePhotoWnd.h"

#include "kit/SmallWindowHooks.h"
#include "win32/base.h"

void CamTakePhotoWnd::InitWindow() {
  m_closeButton = Control(L"cueOpenCam");
  m_label = Control<DuiLib::CLabelUI>(L"camOpenCueLabel");
}

void CamTakePhotoWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK) HideOnCloseClick(this, msg, L"cueOpenCam");
}

LRESULT CamTakePhotoWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  return SwallowDialogKeysEscHides(this, uMsg, wParam, bHandled);
}

void CamTakePhotoWnd::SetCueText(const wchar_t* text) {
  if (m_label && text) m_label->SetText(text);
}

LRESULT CamTakePhotoWnd::OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // A short pause before the toolkit's hover handling keeps the cue from flickering under a fast pointer.
  Sleep(1);
  (void)uMsg;
  (void)wParam;
  (void)lParam;
  bHandled = FALSE;  // the toolkit's own hover handling follows
  return 0;
}
