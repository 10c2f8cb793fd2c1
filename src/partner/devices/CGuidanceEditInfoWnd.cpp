/*
 * Lets the user type a rectangle and passes it to the engine. Each change of text is checked on
 * its own and stored if it fits the output; the update button then checks the rectangle as a whole
 * before sending it. SetElementId, SetStreams and SetValues have to run before that for the update
 * to reach the right source. Closing hides the window and enables the owner again, so the same
 * window can be shown later.
 */
#include "devices/CGuidanceEditInfoWnd.h"

#include <cwchar>
#include <cwctype>
#include <string>

#include "duilib/CPaintManagerUI.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"
#include "win32/windows.h"

using namespace DuiLib;

namespace {

constexpr UINT kKeyDown = 0x0100;
constexpr WPARAM kReturn = 0x0D, kAlt = 0x12, kEscape = 0x1B, kSpace = 0x20;
constexpr DWORD kPromptColor = 0xFFC0C0C0;
constexpr DWORD kTextColor = 0xFF000001;

bool Is(const TNotifyUI& msg, const wchar_t* type) { return msg.sType.CompareNoCase(type) == 0; }

// An empty text passes, and OnTextChanged then reads it as 0. A minus sign or a space fails.
bool AllDigits(const std::wstring& text) {
  for (wchar_t c : text)
    if (c < L'0' || c > L'9') return false;
  return true;
}

}  // namespace

CGuidanceEditInfoWnd::~CGuidanceEditInfoWnd() {
  // A window left behind would call into this deleted object.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

void CGuidanceEditInfoWnd::InitWindow() {
  m_okBtn = Control(L"okBtn");
  m_closeBtn = Control(L"cancleBtn");
  m_xEdit = Control<CEditUI>(L"XTextEdit");
  m_yEdit = Control<CEditUI>(L"YTextEdit");
  m_wEdit = Control<CEditUI>(L"WTextEdit");
  m_hEdit = Control<CEditUI>(L"HTextEdit");
  if (m_okBtn) m_okBtn->SetText(L"更新");
  if (m_closeBtn) m_closeBtn->SetText(L"关闭");
}

// Stores the numbers directly, as setting the text raises no change report that would do it.
void CGuidanceEditInfoWnd::SetValues(int x, int y, int w, int h) {
  m_x = x;
  m_y = y;
  m_w = w;
  m_h = h;
  CEditUI* edits[] = {m_xEdit, m_yEdit, m_wEdit, m_hEdit};
  const int values[] = {x, y, w, h};
  for (int i = 0; i < 4; ++i)
    if (edits[i]) edits[i]->SetText(std::to_wstring(values[i]).c_str());
}

// With X 10, Y 20, width 300 and height 200 this gives {10, 20, 310, 220}.
RECT CGuidanceEditInfoWnd::GetEditRect() const { return RECT{m_x, m_y, m_x + m_w, m_y + m_h}; }

void CGuidanceEditInfoWnd::Notify(TNotifyUI& msg) {
  if (Is(msg, DUI_MSGTYPE_CLICK)) {
    OnClick(msg);
  } else if (Is(msg, DUI_MSGTYPE_TEXTCHANGED)) {
    OnTextChanged(msg.pSender);
  } else if (Is(msg, DUI_MSGTYPE_SETFOCUS)) {
    // The prompt is real text in the edit, so it is removed on focus to keep it from mixing with
    // what is typed.
    if (msg.pSender && msg.pSender->GetInterface(L"Edit") && msg.pSender->GetText() == kPromptText)
      msg.pSender->SetText(L"");
  } else if (Is(msg, DUI_MSGTYPE_KILLFOCUS)) {
    ShowPrompts();
  }
}

void CGuidanceEditInfoWnd::OnTextChanged(CControlUI* sender) {
  if (!sender) return;
  int* value = nullptr;
  bool isSize = false, isVertical = false;
  if (sender == m_xEdit)
    value = &m_x;
  else if (sender == m_yEdit)
    value = &m_y, isVertical = true;
  else if (sender == m_wEdit)
    value = &m_w, isSize = true;
  else if (sender == m_hEdit)
    value = &m_h, isSize = true, isVertical = true;
  if (!value) return;
  const std::wstring text = sender->GetText().GetData();
  if (!AllDigits(text)) {
    // Replacing the text raises no new change report: only typing does.
    sender->SetText(kPromptText);
    return;
  }
  if (!m_streams) return;
  SIZE output{};
  m_streams->GetOutputSize(&output);
  const long limit = isVertical ? output.cy : output.cx;
  // Ten digits at most, so the number fits before it is compared.
  const long long typed = text.empty() ? 0 : std::wcstoll(text.c_str(), nullptr, 10);
  // On an output 1920 wide, X may be 0 to 1919 and the width 1 to 1920. A refused number stays
  // visible in the edit while the last accepted value remains in use.
  const bool accepted = isSize ? typed >= 1 && typed <= limit : typed >= 0 && typed <= limit - 1;
  if (accepted) *value = static_cast<int>(typed);
}

void CGuidanceEditInfoWnd::ShowPrompts() {
  for (CEditUI* edit : {m_xEdit, m_yEdit, m_wEdit, m_hEdit}) {
    if (!edit) continue;
    if (edit->GetText() == kPromptText) {
      edit->SetTextColor(kPromptColor);
      continue;
    }
    // Real input gets the dark colour; an edit left empty gets the prompt back in grey, without
    // changing the stored value.
    edit->SetTextColor(kTextColor);
    if (edit->GetText().IsEmpty()) {
      edit->SetText(kPromptText);
      edit->SetTextColor(kPromptColor);
    }
  }
}

void CGuidanceEditInfoWnd::OnClick(TNotifyUI& msg) {
  if (!msg.pSender) return;
  if (msg.pSender == m_okBtn) {
    if (m_streams) {
      SIZE output{};
      m_streams->GetOutputSize(&output);
      const RECT r = GetEditRect();
      // Values that pass one by one can still fail together: X 1800 with width 200 ends at 2000,
      // outside a 1920 output, and the engine keeps its old rectangle. The owner is notified in
      // either case.
      if (LiesInsideOutput(r, output)) m_streams->SetFillRect(m_elementId, &r);
    }
    if (m_hOwner) PostMessageW(m_hOwner, UWM_STREAMS_GUIDANCE_ALL_LAYOUT, 0, 0);
  } else if (msg.pSender == m_closeBtn) {
    Close();
  }
}

void CGuidanceEditInfoWnd::Close() {
  ShowWindow(false, true);
  if (m_hOwner) {
    // Enabled before the focus call, because a disabled window cannot take the keyboard focus.
    EnableWindow(m_hOwner, TRUE);
    // No window manager takes foreground requests here: raise the owner and give it the keyboard.
    SetWindowPos(m_hOwner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetFocus(m_hOwner);
  }
}

LRESULT CGuidanceEditInfoWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg != kKeyDown) return 0;
  // These keys are marked as handled and do nothing more; Escape is the one that closes the
  // window.
  if (wParam == kReturn || wParam == kAlt || wParam == kSpace) {
    bHandled = true;
  } else if (wParam == kEscape) {
    bHandled = true;
    Close();
  }
  return 0;
}
