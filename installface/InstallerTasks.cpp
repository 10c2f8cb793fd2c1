#include "InstallerTasks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <fstream>

#include "InstallfacePlugin.h"
#include "edition.h"
#include "win32/dialogs.h"

namespace installface {

const char kUpgradeCodeKey[] = "HKCR/Installer/UpgradeCodes/32BB43744E3184B43BC03F1A7B0070BA";

namespace {

constexpr size_t kPathLimit = 259;
constexpr DWORD kWaitAfterKillMs = 3000;
constexpr DWORD kQueryAndRead = 0x410;
constexpr size_t kModuleLimit = 1024;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

void ErrorBox(const wchar_t* format, DWORD code) {
  wchar_t text[64];
  std::swprintf(text, 64, format, static_cast<int>(code));
  MessageBoxW(nullptr, text, L"", MB_ICONERROR);
}

// Walks the run's process list; `visit` returns true to stop. False when nothing can be listed.
template <typename Visit>
bool ForEachProcess(Visit visit) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (!snapshot) return false;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  if (!Process32FirstW(snapshot, &entry)) {
    CloseHandle(snapshot);
    return false;
  }
  do {
    // Id 0 stands for the system's idle process, which no name of ours matches.
    if (entry.th32ProcessID != 0 && visit(entry)) break;
  } while (Process32NextW(snapshot, &entry));
  CloseHandle(snapshot);
  return true;
}

// Deletes what the open folder `dirFd` (at `path`) holds, depth first, and closes `dirFd`. Every
// entry is reached through its folder's descriptor and never through a link: a link, or whatever
// takes an entry's place between its check and its removal, goes as a link or stays.
void DeleteInside(int dirFd, const std::string& path) {
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int at = dirfd(dir);
  for (const std::string& name : names) {
    if (Utf8ToWide(path + "/" + name).size() > kPathLimit) continue;
    struct stat info {};
    if (fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISDIR(info.st_mode)) {
      unlinkat(at, name.c_str(), 0);
      continue;
    }
    const int sub = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub >= 0) DeleteInside(sub, path + "/" + name);
    unlinkat(at, name.c_str(), AT_REMOVEDIR);
  }
  closedir(dir);
}

}  // namespace

std::wstring UninstallParametersOf(const std::wstring& c) {
  if (c.size() != 32 || !std::all_of(c.begin(), c.end(), [](wchar_t x) { return std::iswxdigit(x) != 0; })) return {};
  std::wstring guid = L"/x {";
  for (int i = 7; i >= 0; --i) guid += c[i];
  guid += L'-';
  for (int i = 11; i >= 8; --i) guid += c[i];
  guid += L'-';
  for (int i = 15; i >= 12; --i) guid += c[i];
  guid += L'-';
  for (int i = 16; i < 20; i += 2) guid += {c[i + 1], c[i]};
  guid += L'-';
  for (int i = 20; i < 32; i += 2) guid += {c[i + 1], c[i]};
  return guid + L"}";
}

bool IsOldEditionFolder(const std::wstring& folder) {
  if (folder.empty() || folder[0] != L'/') return false;
  std::wstring last;
  size_t at = 0;
  while (at < folder.size()) {
    const size_t end = std::min(folder.find(L'/', at), folder.size());
    const std::wstring part = folder.substr(at, end - at);
    if (part == L"." || part == L"..") return false;
    if (!part.empty()) last = part;
    at = end + 1;
  }
  return last == EDITION_WIDE(EDITION_PROGRAM_NAME);
}

void DeleteFolderTree(const std::string& folder) {
  // "link/" would name the link's target: the folder is named without its trailing slashes.
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return;
  if (S_ISLNK(info.st_mode)) {
    unlink(path.c_str());
    return;
  }
  // Opened without following, so a link put in the folder's place after the check is never listed.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  DeleteInside(fd, path);
  rmdir(path.c_str());
}

std::wstring ExecutableName(const std::wstring& windowsName) {
  const std::wstring suffix = L".exe";
  if (windowsName.size() > suffix.size() && Lower(windowsName.substr(windowsName.size() - suffix.size())) == suffix)
    return windowsName.substr(0, windowsName.size() - suffix.size());
  return windowsName;
}

std::vector<std::string> ModulesOf(DWORD pid) {
  std::vector<std::string> modules;
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (modules.size() < kModuleLimit && std::getline(maps, line)) {
    // address perms offset device inode path (the path may hold blanks)
    const size_t slash = line.find('/');
    if (slash == std::string::npos) continue;
    std::string path = line.substr(slash);
    static const std::string kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
      path.resize(path.size() - kDeleted.size());
    if (std::find(modules.begin(), modules.end(), path) == modules.end()) modules.push_back(path);
  }
  return modules;
}

bool ProcessRuns(const std::wstring& executableName) {
  bool found = false;
  ForEachProcess([&](const PROCESSENTRY32W& entry) { return found = executableName == entry.szExeFile; });
  return found;
}

void EndProcessByName(const std::wstring& name, DWORD access, bool messageBoxes) {
  const std::wstring wanted = Lower(name);
  bool acted = false;
  const bool listed = ForEachProcess([&](const PROCESSENTRY32W& entry) {
    if (wanted.empty() || Lower(entry.szExeFile) != wanted) return false;
    const DWORD pid = entry.th32ProcessID;
    HANDLE process = OpenProcess(access, FALSE, pid);
    // Only this user's process of that executable is ever signalled.
    const std::string image = process ? Win32ProcessImagePath(pid) : std::string();
    const bool ended = process && !image.empty() && Win32TerminateProcessOfImage(pid, image, 0);
    if (!ended && messageBoxes)
      ErrorBox(L"TerminateProcess = %d", process ? ERROR_ACCESS_DENIED : ERROR_INVALID_HANDLE);
    const DWORD wait = process ? WaitForSingleObject(process, kWaitAfterKillMs) : WAIT_FAILED;
    if (wait != WAIT_OBJECT_0 && messageBoxes)
      ErrorBox(L"WaitForSingleObject = %d", process ? GetLastError() : ERROR_INVALID_HANDLE);
    if (process) CloseHandle(process);
    acted = true;
    return true;
  });
  if (!listed)
    Plugin().PushInt(-1);
  else if (acted)
    Plugin().PushInt(0);
}

void ReportModuleInUse() {
  const std::wstring products[] = {L"Lensfeed.so", L"Lenspipe.so", EDITION_WIDE(EDITION_WORD) L"Common.so",
                                   L"Gleamcoat.so", L"Tapwell.so"};
  const std::wstring& installFolder = Plugin().installFolder;
  std::wstring moduleName, processName;
  ForEachProcess([&](const PROCESSENTRY32W& entry) {
    HANDLE process = OpenProcess(kQueryAndRead, FALSE, entry.th32ProcessID);
    if (!process) return false;  // gone, or not ours to read
    const std::vector<std::string> modules = ModulesOf(entry.th32ProcessID);
    CloseHandle(process);
    for (const std::string& module : modules) {
      const std::wstring path = Cut(Utf8ToWide(module), kPathLimit);
      const size_t slash = path.rfind(L'/');
      const std::wstring folder = slash == std::wstring::npos ? path : path.substr(0, slash);
      const std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
      if (folder != installFolder || std::find(std::begin(products), std::end(products), file) == std::end(products))
        continue;
      moduleName = file;
      processName = entry.szExeFile;
      return true;
    }
    return false;
  });
  if (moduleName.empty()) {
    Plugin().PushInt(-1);
    return;
  }
  // Programs here carry no product name: the executable's name stands in, as it does on Windows
  // for an image without one.
  Plugin().foundProcessName = processName;
  wchar_t text[3 * MAX_PATH + 64];
  std::swprintf(text, sizeof text / sizeof text[0], L"%ls 已在 %ls 中打开，请关闭 %ls 并重试。", moduleName.c_str(),
                processName.c_str(), processName.c_str());
  MessageBoxW(nullptr, text, L"", MB_OK);
  Plugin().PushInt(0);
}

}  // namespace installface
