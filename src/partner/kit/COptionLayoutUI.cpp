/*
 * Builds a tile from a picture option and a caption label and hands each setter to one of them.
 * Text, text colour and font go to the caption, while images, background, height, tooltip and
 * selection go to the option. Both pointers are null until BuildElement runs, and a setter called
 * before that is dropped, not remembered, so BuildElement comes first.
 */
#include "kit/COptionLayoutUI.h"

#include <string>

COptionLayoutUI::COptionLayoutUI(int width, int height) : CElementLayoutUI(width, height) {}

void COptionLayoutUI::BuildElement() {
  auto* option = new DuiLib::COptionUI;
  option->SetAttribute(L"width", std::to_wstring(m_elementWidth).c_str());
  option->AddCustomAttribute(L"controltype", L"option");
  // Insets the option 4 pixels from the left and top. At width 100 the tile is 108 wide, which
  // leaves 4 pixels on the right too.
  option->SetPadding(m_optionInset);
  option->ApplyAttributeList(L"selectedimage=\"file='img/round_corner_cover_border.png' corner='5,5,5,5'\"");
  auto* caption = new DuiLib::CLabelUI;
  caption->SetFont(1);
  caption->SetAttribute(L"align", L"center");
  caption->SetAttribute(L"padding", L"0,5,0,0");
  m_option = option;
  m_caption = caption;
  Add(option);
  Add(caption);
  // Called last so that the remove button follows the option and the caption in child order.
  CElementLayoutUI::BuildElement();
}

void COptionLayoutUI::SetText(LPCTSTR text) {
  if (m_caption) m_caption->SetText(text);
}
void COptionLayoutUI::SetToolTip(LPCTSTR text) {
  if (m_option) m_option->SetToolTip(text);
}
void COptionLayoutUI::SetElementHeight(int height) {
  // Changes the picture's height only; the tile keeps the height its constructor set.
  if (m_option) m_option->SetAttribute(L"height", std::to_wstring(height).c_str());
}
void COptionLayoutUI::SetElementBkColor(DWORD colour) {
  if (m_option) m_option->SetBkColor(colour);
}
void COptionLayoutUI::SetElementBkImage(LPCTSTR image) {
  if (m_option) m_option->SetBkImage(image);
}
void COptionLayoutUI::SetElementTextColor(DWORD colour) {
  if (m_caption) m_caption->SetTextColor(colour);
}
void COptionLayoutUI::SetElementFont(int font) {
  if (m_caption) m_caption->SetFont(font);
}
void COptionLayoutUI::SetNormalImage(LPCTSTR image) {
  if (m_option) m_option->SetNormalImage(image);
}
void COptionLayoutUI::SetHotImage(LPCTSTR image) {
  if (m_option) m_option->SetHotImage(image);
}
void COptionLayoutUI::SetSelectedImage(LPCTSTR image) {
  if (m_option) m_option->SetSelectedImage(image);
}
void COptionLayoutUI::SetForeImage(LPCTSTR image) {
  if (m_option) m_option->SetForeImage(image);
}
void COptionLayoutUI::ShowCloseButton(bool show) {
  // Reads the option's rectangle as it is now, so the option must have been laid out before the
  // button is shown.
  if (m_option) PlaceCloseButton(RelativePos(m_option), show);
}
void COptionLayoutUI::SetGroup(LPCTSTR group) {
  if (m_option) m_option->SetGroup(group);
}
void COptionLayoutUI::Selected(bool selected, bool notify) {
  if (m_option) m_option->Selected(selected, notify);
}
bool COptionLayoutUI::IsSelected() const { return m_option && m_option->IsSelected(); }
