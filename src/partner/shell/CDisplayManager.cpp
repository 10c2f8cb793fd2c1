/*
 * Turns the options of a small pop-up into layout modes of the streaming engine and tells the
 * owner window about each choice. A selection change goes through OnSelectChanged to one of the
 * Select methods, and all of these end in Choose, which sets the mode, marks the option, hides the
 * pop-up and posts to the owner. UpdateForOutput and SetGameActive work the other way: they read
 * the engine's state and adjust the options to it. SetStreams must come first, since without an
 * engine the choices and both updates do nothing.
 */
#include "shell/CDisplayManager.h"

#include "kit/PopupKeys.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/WindowMessages.h"

namespace {

constexpr wchar_t kSelectedBk[] = L"img/btn_display_selected_new_bk.png";

// The null test keeps a control missing from the layout from matching a message that has no
// sender.
bool Sent(DuiLib::TNotifyUI& msg, DuiLib::CControlUI* control) { return control && msg.pSender == control; }

}  // namespace

void CDisplayManager::InitWindow() {
  m_switchBtn = Control<DuiLib::CButtonUI>(L"switchScreenBtn");
  auto option = [&](const wchar_t* name) { return Control<DuiLib::COptionUI>(name); };
  m_fullOpt = option(L"FullOpt");
  m_pipOpt = option(L"PipOpt");
  m_splitOpt = option(L"splitScreenOpt");
  m_half70Opt = option(L"half70ScreenOpt");
  m_half80Opt = option(L"half80ScreenOpt");
  m_halfOpt = option(L"halfScreenOpt");
  // Swapping starts disabled; Choose enables it for picture-in-picture and split screen.
  if (m_switchBtn) m_switchBtn->SetEnabled(false);
  // Only the 50 % half screen is offered.
  if (m_half70Opt) m_half70Opt->SetVisible(false);
  if (m_half80Opt) m_half80Opt->SetVisible(false);
  // Entries may be null when the layout lacks an option, so HighlightOption tests each one.
  m_options = {m_fullOpt, m_pipOpt, m_splitOpt, m_half70Opt, m_half80Opt, m_halfOpt};
}

LRESULT CDisplayManager::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  // These keys end here and do not reach the base class.
  if (IsSwallowedPopupKey(uMsg, wParam)) return 0;
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CDisplayManager::Notify(DuiLib::TNotifyUI& msg) {
  if (msg.sType.CompareNoCase(L"click") == 0)
    OnClick(msg);
  else if (msg.sType.CompareNoCase(L"selectchanged") == 0)
    OnSelectChanged(msg);
}

void CDisplayManager::OnClick(DuiLib::TNotifyUI& msg) {
  if (!Sent(msg, m_switchBtn) || !m_streams) return;
  m_streams->SwitchScreens();
  ::ShowWindow(m_hWnd, SW_HIDE);
}

void CDisplayManager::OnSelectChanged(DuiLib::TNotifyUI& msg) {
  if (Sent(msg, m_fullOpt))
    SelectFull();
  else if (Sent(msg, m_pipOpt))
    SelectPip();
  else if (Sent(msg, m_splitOpt))
    SelectSplit();
  else if (Sent(msg, m_halfOpt))
    SelectHalf50();
  else if (Sent(msg, m_half70Opt))
    SelectHalf70();
  else if (Sent(msg, m_half80Opt))
    SelectHalf80();
}

// Full screen alone passes true for always, so it is applied even when its option does not report
// itself as selected.
void CDisplayManager::SelectFull() { Choose(m_fullOpt, LAYOUT_FULL, false, false, true); }
void CDisplayManager::SelectPip() { Choose(m_pipOpt, LAYOUT_PIP, true, false, false); }
void CDisplayManager::SelectSplit() { Choose(m_splitOpt, LAYOUT_SPLIT, true, false, false); }
void CDisplayManager::SelectHalf50() { Choose(m_halfOpt, LAYOUT_HALF, false, true, false); }
void CDisplayManager::SelectHalf70() { Choose(m_half70Opt, LAYOUT_HALF70, false, true, false); }
void CDisplayManager::SelectHalf80() { Choose(m_half80Opt, LAYOUT_HALF80, false, true, false); }

// The option is not null here, because OnSelectChanged matched it against the sender first.
void CDisplayManager::Choose(DuiLib::COptionUI* option, int mode, bool swapEnabled, bool halfScreen, bool always) {
  if (!m_streams || !m_hOwner) return;
  // An option that is not selected skips the engine call, but the hiding and the messages below
  // still follow.
  if (always || option->IsSelected()) {
    m_streams->SetLayoutMode(mode);
    HighlightOption(option);
    if (m_switchBtn) m_switchBtn->SetEnabled(swapEnabled);
  }
  ::ShowWindow(m_hWnd, SW_HIDE);
  // The owner tells the kinds apart by wParam: 0 for a half screen, 1 for the other modes. Both
  // messages are posted, so the owner handles them after this method has moved on.
  if (halfScreen) {
    PostMessageW(m_hOwner, UWM_PHONE_CAMERA_ALLOWED, 0, 0);
    PostMessageW(m_hOwner, UWM_DISPLAY_MODE_CHANGED, 0, 0);
  } else {
    PostMessageW(m_hOwner, UWM_DISPLAY_MODE_CHANGED, 1, 0);
  }
}

void CDisplayManager::HighlightOption(DuiLib::COptionUI* chosen) {
  for (DuiLib::COptionUI* option : m_options) {
    if (option) option->SetBkImage(option == chosen ? kSelectedBk : L"");
  }
}

void CDisplayManager::Deselect(DuiLib::COptionUI* option) {
  if (option) option->Selected(false, false);
}

void CDisplayManager::UpdateForOutput() {
  if (!m_streams) return;
  const int mode = m_streams->GetLayoutMode();
  // Game and custom layouts match none of these options, so they are cleared, and the orientation
  // rules below are skipped.
  if (IsGameOrCustomLayoutMode(mode)) {
    for (DuiLib::COptionUI* option : {m_pipOpt, m_splitOpt, m_halfOpt, m_half70Opt, m_half80Opt}) Deselect(option);
    if (m_switchBtn) m_switchBtn->SetEnabled(false);
    return;
  }
  SIZE output{0, 0};
  m_streams->GetOutputSize(&output);
  // A square output counts as portrait: 1920x1080 disables the half screens, 1080x1920 and
  // 1080x1080 allow them.
  const bool landscape = output.cx > output.cy;
  // The engine leaves a half-screen mode before its options are cleared and disabled, so it does
  // not stay in a mode the pop-up no longer offers.
  if (landscape && IsHalfScreenLayoutMode(mode)) m_streams->SetLayoutMode(LAYOUT_FULL);
  for (DuiLib::COptionUI* option : {m_halfOpt, m_half70Opt, m_half80Opt}) {
    if (!option) continue;
    if (landscape) Deselect(option);
    option->SetEnabled(!landscape);
  }
}

void CDisplayManager::SetGameActive(bool active) {
  if (!m_streams) return;
  if (active) {
    // Split and picture-in-picture give way to full screen when a game begins; other modes stay.
    // The end of the game only enables the three options again and does not bring the earlier
    // layout back.
    if (IsSplitOrPipLayoutMode(m_streams->GetLayoutMode())) {
      if (m_fullOpt) m_fullOpt->Selected(true, false);
      Deselect(m_pipOpt);
      Deselect(m_splitOpt);
      m_streams->SetLayoutMode(LAYOUT_FULL);
    }
  }
  for (DuiLib::COptionUI* option : {m_fullOpt, m_pipOpt, m_splitOpt}) {
    if (option) option->SetEnabled(!active);
  }
}
