/*
 * Turns the reports of a selection box into messages posted to the owner window, so the box never
 * waits for the owner to handle them. The fixed and temporary boxes are told apart by element id,
 * the effect box by the address of its key buffer.
 */
#include "shell/CSelBoxEventHandler.h"

#include <cwchar>

#include "protocol/WindowMessages.h"

void CFixedSelBox::OnRectChanged(HWND box, const RECT*) {
  PostMessageW(m_owner, UWM_SELBOX_RECT_CHANGED, reinterpret_cast<WPARAM>(box), m_elementId);
}
void CFixedSelBox::OnShow(bool visible) { PostMessageW(m_owner, UWM_SELBOX_SHOWN, m_elementId, visible ? 1 : 0); }
void CFixedSelBox::OnEndTrack() { PostMessageW(m_owner, UWM_SELBOX_END_TRACK, m_elementId, 0); }

void CTempSelBox::OnRectChanged(HWND box, const RECT*) {
  PostMessageW(m_owner, UWM_SELBOX_RECT_CHANGED, reinterpret_cast<WPARAM>(box), m_elementId);
}
void CTempSelBox::OnEndTrack() { PostMessageW(m_owner, UWM_SELBOX_END_TRACK, m_elementId, 0); }

void CEffectSelBox::OnRectChanged(HWND, const RECT* windowRect) {
  if (!windowRect) return;
  // Left goes into the low 16 bits and top into the high 16: left -5 and top 20 give 0x0014FFFB.
  // The halves must be read back as signed values, or positions left of or above the primary
  // screen come out large and positive.
  const LPARAM packed = static_cast<LPARAM>((static_cast<DWORD>(windowRect->left) & 0xFFFF) |
                                            ((static_cast<DWORD>(windowRect->top) & 0xFFFF) << 16));
  PostMessageW(m_owner, UWM_EFFECT_BOX_MOVED, reinterpret_cast<WPARAM>(m_key), packed);
}
void CEffectSelBox::OnEndTrack() {
  PostMessageW(m_owner, UWM_EFFECT_BOX_RELEASED, static_cast<WPARAM>(m_kind), reinterpret_cast<LPARAM>(m_key));
}
void CEffectSelBox::SetName(const wchar_t* key) {
  if (!key) return;
  std::wcsncpy(m_key, key, 31);
  m_key[31] = L'\0';
}
