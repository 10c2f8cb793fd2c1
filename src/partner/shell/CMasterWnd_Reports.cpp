// What the main window reports each second: the layout, lens-feed and heartbeat messages and the
// system report to the assistant, and the status bar's loads.
#include "beauty/CBeautify.h"
#include "core/CSettings.h"
#include "effects/CSpecialEffectsWnd.h"
#include "kit/MasterWndMessages.h"
#include "partner_streams/ELayoutMode.h"
#include "partner_streams/ISorvelStreams.h"
#include "protocol/QueueMessages.h"
#include "shell/CMasterWnd.h"
#include "system/CSystemInfoManager.h"
#include "win32/base.h"

// Ticks arrive through OnTimer, which looks the timer id up in m_routes. None of these handlers
// kills its timer, so a report repeats for as long as its timer runs.
void CMasterWnd::AddReportRoutes() {
  m_routes.AddTimer(kTimerLayoutReport, this, [this] { SendLayoutReport(); });
  m_routes.AddTimer(kTimerStatusBar, this, [this] { UpdateStatusBar(); });
  m_routes.AddTimer(kTimerHeartbeat, this, [this] { SendHeartbeat(); });
  m_routes.AddTimer(kTimerSystemReport, this, [this] { SendSystemInfo(); });
}

// The lens-feed report depends on the engine too: without m_streams the early return skips both
// messages, even when m_systemInfo exists.
void CMasterWnd::SendLayoutReport() {
  if (!m_streams) return;
  PartnerLayoutRecord layout;
  layout.mode = m_streams->GetLayoutMode();
  m_streams->GetMainRect(&layout.rect, 0);
  m_streams->SendQueueMessage(ASSISTANT_QUEUE_NAME, MSG_PARTNER_LAYOUT, 0, &layout, sizeof(layout));
  if (m_systemInfo) m_systemInfo->SendLensfeedType();
}

// The payload is the raw bytes of m_heartbeat, so the type of that member is part of the message
// format: 1 for LAYOUT_CUSTOM, 0 for another layout.
void CMasterWnd::SendHeartbeat() {
  if (!m_streams) return;
  m_heartbeat = m_streams->GetLayoutMode() == LAYOUT_CUSTOM ? 1 : 0;
  m_streams->SendQueueMessage(ASSISTANT_QUEUE_NAME, MSG_PARTNER_HEARTBEAT, 0, &m_heartbeat, sizeof(m_heartbeat));
}

void CMasterWnd::UpdateStatusBar() {
  if (!m_systemInfo) return;
  using Text = wchar_t[CSystemInfoManager::kTextChars];
  Text system = {}, own = {}, assistant = {}, output = {};
  m_systemInfo->GetStatusTexts(m_systemCpuUsage, system, m_ownCpuUsage, own, assistant, output);
  constexpr DWORD kAlarm = 0xFFFF0000, kNormal = 0xFFB3E1FF;
  // Both limits are exclusive: a system load of 80 keeps the normal colour and 81 turns red, while
  // this program's own load turns red from 41.
  if (m_systemLabel) m_systemLabel->SetTextColor(m_systemCpuUsage > 80 ? kAlarm : kNormal);
  if (m_kinmateLabel) m_kinmateLabel->SetTextColor(m_ownCpuUsage > 40 ? kAlarm : kNormal);
  if (m_zhushouLabel) m_zhushouLabel->SetTextColor(kNormal);
  if (m_resolutionLabel) m_resolutionLabel->SetTextColor(kNormal);
  if (m_systemLabel) m_systemLabel->SetText(system);
  if (m_kinmateLabel) m_kinmateLabel->SetText(own);
  if (m_zhushouLabel) m_zhushouLabel->SetText(assistant);
  if (m_resolutionLabel) m_resolutionLabel->SetText(output);
}

void CMasterWnd::SendSystemInfo() {
  // The report names the colour filter, which only the special-effects panel knows.
  if (!m_systemInfo || !m_specialEffects) return;
  BeautificationSettings beauty{};
  CSettings::GetInstance()->GetBeautification(&beauty);
  // The buffer starts zeroed and the lookup's result travels beside it as a flag, so the receiver
  // need not judge the name by its text. Without a beauty panel the face-warp flag is false.
  wchar_t filter[MAX_PATH] = {};
  const bool found = m_specialEffects->GetFilterShowName(beauty.filterNum, filter);
  const bool newFaceWarp = m_beautify && m_beautify->IsNewFacewarpVersion();
  m_systemInfo->SendSystemInfo(m_ownCpuUsage, m_versionText, filter, found, newFaceWarp);
}
