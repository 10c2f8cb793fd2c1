/*
 * Decides whether a tour may play and hands its steps to the overlay window. Init prepares the
 * version, the window and the tour list; StartGuide then finds the tour by event name, checks that
 * it is eligible and due, and copies its steps into m_guideWnd, which runs them from there.
 */
#include "shell/CGuideManager.h"

#include <cstring>

#include "core/ShellUtilities.h"
#include "models/CEffectsDepository.h"
#include "models/GuideSchedule.h"
#include "win32/windows.h"

CGuideManager::CGuideManager(HWND owner) : m_owner(owner) { m_guideWnd.SetOwnerWindow(owner); }

CGuideManager::~CGuideManager() {
  // The window has to go while m_guideWnd is still a live object; members are destroyed only after
  // this body has run.
  if (m_guideWnd.GetHWND()) DestroyWindow(m_guideWnd.GetHWND());
}

void CGuideManager::Init() {
  ReadProgramVersion();
  CreateGuideWindow();
  LoadGuides();
}

void CGuideManager::ReadProgramVersion() { GetFileVersionNumbers(m_programVersion, nullptr); }

// Init reads the running program's version over this one, so a version set by hand must come after
// Init.
void CGuideManager::SetProgramVersion(const int version[4]) {
  std::memcpy(m_programVersion, version, sizeof(m_programVersion));
}

void CGuideManager::CreateGuideWindow() {
  if (!m_guideWnd.CreateOwned(m_owner)) return;
  SetWindowPos(m_guideWnd.GetHWND(), m_owner, -1, -1, 0, 0, SWP_NOSIZE);
  m_guideWnd.ShowGuide(0);
}

void CGuideManager::LoadGuides() { LoadGuides(CGuideFileReader::GetGuideFilePath().c_str()); }

void CGuideManager::LoadGuides(const wchar_t* path) {
  // What was read before a damaged entry is kept; the result is not looked at.
  m_reader.Load(path, &m_guides);
}

void CGuideManager::ResolveStepWindows() {
  for (auto& [name, record] : m_guides) {
    for (GuideStep& step : record.steps) {
      // Looked up afresh at every start, because windows come and go. A class without a window
      // leaves a null target, which the overlay takes as "stay over the main window".
      step.target = step.className == L"CMasterWnd" ? m_owner : FindWindowW(step.className.c_str(), nullptr);
    }
  }
}

void CGuideManager::ParseLeastVersion(const wchar_t* text, int out[4]) {
  // Components that ParseVersion does not write count as 0.
  out[0] = out[1] = out[2] = out[3] = 0;
  ParseVersion(text, out);
}

bool CGuideManager::IsVersionAllowed(const wchar_t* leastVersion) const {
  int limit[4];
  ParseLeastVersion(leastVersion, limit);
  // The limit acts as an upper bound despite its name: the tour is refused once the limit is older
  // than the program.
  return !IsVersionOlder(limit, m_programVersion);
}

bool CGuideManager::StartGuide(const wchar_t* eventName) {
  if (!eventName || !*eventName) return false;
  ResolveStepWindows();
  auto it = m_guides.find(eventName);
  if (it == m_guides.end()) return false;
  const CEffectsDepository* depository = m_depository;
  const bool effects = IsEffectsGuideEvent(eventName);
  if (effects && !depository) depository = CEffectsDepository::GetInstance();
  const bool eligible =
      effects ? IsEffectsGuideDue(eventName, depository) : IsVersionAllowed(it->second.leastVersion.c_str());
  if (!eligible) return false;
  // Asked before the mark is set, so that this request's own mark cannot influence the answer. An
  // eligible event is marked even when its tour is not due.
  const bool due = IsGuideDue(eventName, m_programVersion, depository);
  MarkGuideShown(eventName, true, depository);
  if (!due) return false;
  // Clearing also puts the step index back to -1, so the ShowGuide call below begins with the
  // first step.
  m_guideWnd.ClearSteps();
  for (const GuideStep& step : it->second.steps) m_guideWnd.AddStep(step);
  SetWindowPos(m_guideWnd.GetHWND(), m_owner, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
  m_guideWnd.ShowGuide(SW_SHOW);
  UpdateWindow(m_guideWnd.GetHWND());
  return true;
}

bool CGuideManager::IsGuideVisible() const {
  HWND h = const_cast<CGuideWnd&>(m_guideWnd).GetHWND();
  return h && IsWindowVisible(h);
}
