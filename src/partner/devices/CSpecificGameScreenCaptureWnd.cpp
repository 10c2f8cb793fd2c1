/*
 * Offers the capturable windows in a combo box and turns the chosen entry into the id text for the
 * engine. Fill adds one text per record of m_windows in the same order, so a combo index is also a
 * record index; refreshing one without the other would break that.
 */
#include "devices/CSpecificGameScreenCaptureWnd.h"

#include <string>

#include "protocol/WindowMessages.h"

namespace {
constexpr size_t kItemChars = 260;
}  // namespace

void CSpecificGameScreenCaptureWnd::InitWindow() {
  m_combo = Control<DuiLib::CComboUI>(L"selScreenComb");
  Fill();
}

void CSpecificGameScreenCaptureWnd::Fill() {
  if (!m_combo || !m_windows) return;
  m_windows->Refresh(CWindowCapture::kAllWindows);
  std::vector<std::wstring> texts;
  for (int i = 0; i < m_windows->GetCount(); ++i) {
    WindowRecord w{};
    m_windows->GetAt(i, &w);
    // Program names and titles are other programs' text: the item is cut to its buffer.
    std::wstring text = L"[" + std::wstring(w.exeName) + L"]: " + w.title;
    // Keeps at most 259 characters, leaving one of the 260 for a terminator.
    if (text.size() > kItemChars - 1) text.resize(kItemChars - 1);
    texts.push_back(text);
  }
  m_selected = 0;
  FillCombo(m_combo, texts);
}

const char* CSpecificGameScreenCaptureWnd::GetSelectedWindow() {
  // Emptied first, so a selection out of range, such as -1, yields an empty text and not the
  // previous id.
  m_windowId[0] = '\0';
  if (!m_windows || m_selected < 0 || m_selected >= m_windows->GetCount()) return m_windowId;
  WindowRecord w{};
  m_windows->GetAt(m_selected, &w);
  CWindowCapture::MakeWindowId(w.title, w.className, w.exeName, m_windowId);
  return m_windowId;
}

void CSpecificGameScreenCaptureWnd::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_ITEMSELECT && m_combo && msg.pSender == m_combo) m_selected = m_combo->GetCurSel();
  WindowImplBase::Notify(msg);
}

void CSpecificGameScreenCaptureWnd::OnChosen() { PostChoice(UWM_GAME_CAPTURE_CHOSEN, 0); }
