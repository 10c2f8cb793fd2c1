// ShellExecuteW: the desktop's opener, or the recorder a test installed (win32/shell.h).
#include "win32/shell.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "win32/messages.h"

namespace {

std::mutex& ShellMutex() {
  static auto* m = new std::mutex;
  return *m;
}

Win32ShellRecorder g_recorder = nullptr;  // guarded by ShellMutex()
void* g_context = nullptr;                // guarded by ShellMutex()
// Openers started and not yet seen ending: they are reaped at a later call, so none stays a zombie.
std::vector<HANDLE>& Running() {  // guarded by ShellMutex()
  static auto* running = new std::vector<HANDLE>;
  return *running;
}

std::string FindOpener() {
  const char* path = std::getenv("PATH");
  std::string list = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = list.find(':', start);
    const std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty()) {
      const std::string candidate = folder + "/xdg-open";
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

void ReapEnded() {
  auto& running = Running();
  for (auto it = running.begin(); it != running.end();) {
    DWORD code = 0;
    if (Win32ChildExitCode(*it, &code) && code != STILL_ACTIVE) {
      CloseHandle(*it);
      it = running.erase(it);
    } else {
      ++it;
    }
  }
}

HINSTANCE Result(intptr_t value) { return reinterpret_cast<HINSTANCE>(value); }

}  // namespace

void Win32SetShellRecorder(Win32ShellRecorder recorder, void* context) {
  std::lock_guard<std::mutex> lock(ShellMutex());
  g_recorder = recorder;
  g_context = context;
}

HINSTANCE ShellExecuteW(HWND owner, const wchar_t* operation, const wchar_t* file, const wchar_t* parameters,
                        const wchar_t* folder, int show) {
  Win32ShellCall call;
  call.owner = owner;
  call.operation = operation ? operation : L"open";  // Windows' default verb
  call.file = file ? file : L"";
  call.parameters = parameters ? parameters : L"";
  call.folder = folder ? folder : L"";
  call.show = show;
  std::lock_guard<std::mutex> lock(ShellMutex());
  if (g_recorder) return Result(g_recorder(call, g_context));
  ReapEnded();
  if (call.operation != L"explore" && call.operation != L"open") return Result(SE_ERR_NOASSOC);
  if (call.file.empty()) return Result(SE_ERR_FNF);
  const std::string opener = FindOpener();
  if (opener.empty()) return Result(SE_ERR_FNF);
  // The target is one argument of its own, so no text of it is ever read as an option or a command.
  HANDLE child = Win32SpawnProcess(opener, {"xdg-open", WideToUtf8(call.file)}, -1, -1);
  if (!child) return Result(SE_ERR_FNF);
  Running().push_back(child);
  return Result(SE_OK);
}
