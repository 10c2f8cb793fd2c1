/*
 * Wraps one CButtonUIEx in a tile and forwards the tile's setters to it. CreateButton has to run
 * first: until then m_button is null and the setters do nothing, nor is the value remembered for
 * later.
 */
#include "kit/CButtonLayoutUI.h"

#include <string>

// A null padding leaves the base class's padding as it is.
CButtonLayoutUI::CButtonLayoutUI(int width, int height, const wchar_t* padding) : CElementLayoutUI(width, height) {
  if (padding) SetAttribute(L"padding", padding);
}

// Index 0 takes the plain pictures, another index the numbered ones, so 3 gives
// btn_audio_effect_normal_3.png. Each call adds a further button and the setters then reach only
// the newest, so call it once per tile.
void CButtonLayoutUI::CreateButton(HWND window, int index) {
  // The element width is also the text limit: a longer caption is cut to fit the tile.
  auto* button = new CButtonUIEx(window, m_elementWidth);
  button->AddCustomAttribute(L"controltype", L"button");
  wchar_t list[256];
  swprintf(list, 256, L"padding=\"4,8,0,0\" width=\"%d\" height=\"%d\"", m_elementWidth, m_elementHeight);
  button->ApplyAttributeList(list);
  button->ApplyAttributeList(L"textpadding=\"0,0,0,2\" textcolor=\"#009257FF\" disabledtextcolor=\"#FFA7A6AA\"");
  button->ApplyAttributeList(L"align=\"center\" valign=\"bottom\"");
  if (index != 0) {
    swprintf(list, 256,
             L"normalimage=\"img/btn_audio_effect_normal_%d.png\" hotimage=\"img/btn_audio_effect_hot_%d.png\"", index,
             index);
    button->ApplyAttributeList(list);
  } else {
    button->ApplyAttributeList(
        L"normalimage=\"img/btn_audio_effect_normal.png\" hotimage=\"img/btn_audio_effect_hot.png\"");
  }
  m_button = button;
  Add(button);
  BuildElement();
}

void CButtonLayoutUI::SetText(LPCTSTR text) {
  if (m_button) m_button->SetText(text);
}
void CButtonLayoutUI::SetToolTip(LPCTSTR text) {
  if (m_button) m_button->SetToolTip(text);
}
// Changes the inner button only; m_elementHeight keeps the value CreateButton used.
void CButtonLayoutUI::SetElementHeight(int height) {
  if (m_button) m_button->SetAttribute(L"height", std::to_wstring(height).c_str());
}
void CButtonLayoutUI::SetElementBkColor(DWORD colour) {
  if (m_button) m_button->SetBkColor(colour);
}
void CButtonLayoutUI::SetElementBkImage(LPCTSTR image) {
  if (m_button) m_button->SetBkImage(image);
}
void CButtonLayoutUI::SetElementTextColor(DWORD colour) {
  if (m_button) m_button->SetTextColor(colour);
}
void CButtonLayoutUI::SetElementFont(int font) {
  if (m_button) m_button->SetFont(font);
}
void CButtonLayoutUI::SetNormalImage(LPCTSTR image) {
  if (m_button) m_button->SetNormalImage(image);
}
void CButtonLayoutUI::SetHotImage(LPCTSTR image) {
  if (m_button) m_button->SetHotImage(image);
}
void CButtonLayoutUI::SetForeImage(LPCTSTR image) {
  if (m_button) m_button->SetForeImage(image);
}
void CButtonLayoutUI::SetHotForeImage(LPCTSTR image) {
  // The toolkit's button has no hot fore image of its own; it is kept as the attribute.
  if (m_button) m_button->SetAttribute(L"hotforeimage", image);
}
// The position is taken from the button at each call, so call again after the button has moved.
void CButtonLayoutUI::ShowCloseButton(bool show) {
  if (m_button) PlaceCloseButton(RelativePos(m_button), show);
}
