/*
 * Sizes a tile from its content and gives it a floating remove button that starts hidden.
 * COptionLayoutUI adds its own controls first and then calls BuildElement here, which puts the
 * button after them. SetName tags only the children present when it runs, so it belongs after
 * BuildElement. To show the button, a tile passes RelativePos of its inner control to
 * PlaceCloseButton.
 */
#include "kit/CElementLayoutUI.h"

#include <string>

CElementLayoutUI::CElementLayoutUI(int width, int height) : m_elementWidth(width), m_elementHeight(height) {
  SetAttribute(L"enabled", L"true");
  SetAttribute(L"width", std::to_wstring(width + 8).c_str());
  SetAttribute(L"height", std::to_wstring(height + 8).c_str());
}

void CElementLayoutUI::SetName(LPCTSTR name) {
  CControlUI::SetName(name);
  for (int i = 0; i < GetCount(); ++i) GetItemAt(i)->SetTag(reinterpret_cast<UINT_PTR>(this));
}

void CElementLayoutUI::BuildElement() {
  auto* close = new DuiLib::CButtonUI;
  close->AddCustomAttribute(L"controltype", L"closebutton");
  close->SetFloat(true);
  wchar_t list[64];
  swprintf(list, 64, L"width=\"%d\" height=\"%d\"", 16, 16);
  close->ApplyAttributeList(list);
  close->SetNormalImage(L"img/btn_remove_element_normal.png");
  close->SetHotImage(L"img/btn_remove_element_hot.png");
  close->SetVisible(false);
  m_closeButton = close;
  Add(close);
}

void CElementLayoutUI::PlaceCloseButton(RECT r, bool show) {
  // Null until BuildElement has run, so an earlier call has no effect.
  if (!m_closeButton) return;
  // r is relative to the tile; a floating child keeps its place there when the tile is laid out again.
  m_closeButton->SetFixedXY(SIZE{r.right - 12, r.top - 4});
  // The same spot in window coordinates, applied at once instead of at the next layout. With r
  // from 4 to 104 across, the button spans 92 to 108 within the tile.
  m_closeButton->SetPos(RECT{m_rcItem.left + r.right - 12, m_rcItem.top + r.top - 4, m_rcItem.left + r.right + 4,
                             m_rcItem.top + r.top + 12},
                        false);
  m_closeButton->SetVisible(show);
}

RECT CElementLayoutUI::RelativePos(DuiLib::CControlUI* inner) {
  RECT r = inner->GetPos();
  if (DuiLib::CControlUI* parent = inner->GetParent()) {
    const RECT& p = parent->GetPos();
    r = RECT{r.left - p.left, r.top - p.top, r.right - p.left, r.bottom - p.top};
  }
  return r;
}
