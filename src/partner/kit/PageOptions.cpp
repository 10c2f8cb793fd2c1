/*
 * Puts DuiLib attributes on panel controls given by the caller; a null control is skipped.
 */
#include "kit/PageOptions.h"

void StyleSubPageOption(DuiLib::CControlUI* option) {
  if (!option) return;
  option->SetAttribute(L"textcolor", L"#FF888888");
  for (const wchar_t* state : {L"focustextcolor", L"pushedtextcolor", L"selectedtextcolor", L"hottextcolor"})
    option->SetAttribute(state, L"#FF0096FF");
}

void ShowStoreUpdateMark(DuiLib::CControlUI* storeButton, bool hide) {
  // dest draws the mark from x 68 to 74, 6 pixels wide.
  if (storeButton) storeButton->SetForeImage(hide ? L"" : L"file='img/UpdatePrompt.png' dest='68,0,74,6' ");
}
