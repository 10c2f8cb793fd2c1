/*
 * Replaces an already running instance of this program with a fresh one. The stored exit
 * information decides whether that is wanted; then the process list is searched for namesakes,
 * each is ended with a bounded wait, and the executable is spawned again. Ending comes before
 * spawning because the old instance holds the single-instance mutex until it is gone.
 */
#include "shell/CRestartHelper.h"

#include <unistd.h>

#include <cwctype>

#include "core/CSettings.h"
#include "edition.h"
#include "log.h"
#include "win32/base.h"

namespace {

// How long an ended instance may take to go (and release the single-instance mutex) before the
// relaunch goes ahead anyway.
constexpr DWORD kEndWaitMs = 5000;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

}  // namespace

bool CRestartHelper::NeedsNoRestart() {
  // Starting from 0 means that a value the call leaves unwritten counts as "no restart".
  int exitInformation = 0;
  CSettings::GetInstance()->GetPartnerExitInformation(&exitInformation);
  return exitInformation != -1;
}

void CRestartHelper::RestartRunningInstance() {
  TerminateProcessByName(EDITION_WIDE(EDITION_PROGRAM_NAME));
  RelaunchSelf();
}

bool TerminateProcessByName(const wchar_t* exeName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (!snapshot) return false;
  const std::wstring wanted = Lower(exeName);
  const DWORD self = static_cast<DWORD>(getpid());
  bool ended = false;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless dwSize is set beforehand.
  entry.dwSize = sizeof(entry);
  if (Process32FirstW(snapshot, &entry)) {
    while (Process32NextW(snapshot, &entry)) {
      // This process has the same name: ending it would leave the old instance running.
      if (entry.th32ProcessID == self || Lower(entry.szExeFile) != wanted) continue;
      // A process whose image path cannot be read is left running and does not count as ended.
      const std::string image = Win32ProcessImagePath(entry.th32ProcessID);
      if (image.empty()) continue;
      if (Win32TerminateProcessOfImage(entry.th32ProcessID, image, kEndWaitMs)) {
        LOGI("ended the running instance %u", static_cast<unsigned>(entry.th32ProcessID));
        ended = true;
      }
    }
  }
  CloseHandle(snapshot);
  return ended;
}

void RelaunchSelf() {
  const std::string self = Win32ExecutableDir() + "/" EDITION_PROGRAM_NAME;
  HANDLE child = Win32SpawnProcess(self, {EDITION_PROGRAM_NAME}, -1, -1);
  if (!child) {
    LOGE("could not start %s again", self.c_str());
    return;
  }
  // This gives up only the handle; the new process runs on.
  CloseHandle(child);
}
