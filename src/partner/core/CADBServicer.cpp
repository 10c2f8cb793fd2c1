#include "core/CADBServicer.h"

#include <sys/stat.h>

#include <cwctype>

namespace {

constexpr wchar_t kAdbMissing[] = L"ADB.EXE 不存在!!!\n";
constexpr wchar_t kAdbName[] = L"adb";
constexpr char kProductMarker[] = "device product:";
constexpr char kModelMarker[] = "model";

bool IsFile(const std::wstring& path) {
  struct stat st {};
  return !path.empty() && stat(WideToUtf8(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return text;
}

}  // namespace

CADBServicer::CADBServicer() : CADBServicer(Utf8ToWide(Win32ExecutableDir())) {}

CADBServicer::CADBServicer(const std::wstring& adbFolder) {
  std::wstring candidate = adbFolder;
  if (!candidate.empty() && candidate.back() != L'/') candidate += L'/';
  candidate += kAdbName;
  if (!adbFolder.empty() && IsFile(candidate)) {
    m_adbPath = candidate;
  } else {
    OutputDebugStringW(kAdbMissing);
  }
}

CADBServicer::~CADBServicer() = default;

bool CADBServicer::AdbExists() const {
  if (IsFile(m_adbPath)) return true;
  OutputDebugStringW(kAdbMissing);
  return false;
}

bool CADBServicer::ListDevices() { return RunCommand(L"adb devices -l"); }

bool CADBServicer::ReversePort(int port) {
  if (!AdbExists()) return false;
  std::wstring line = L"adb reverse tcp:" + std::to_wstring(port) + L" tcp:" + std::to_wstring(port);
  // adb reverse prints no device listing: success is its exit code.
  return m_runner.Run(m_adbPath, line) && m_runner.GetExitCode() == 0;
}

bool CADBServicer::RunCommand(const wchar_t* commandLine) {
  if (!AdbExists()) return false;
  if (!m_runner.Run(m_adbPath, commandLine ? commandLine : L"")) return false;
  const std::string& out = m_runner.GetOutputText();
  size_t product = out.find(kProductMarker);
  size_t model = out.find(kModelMarker);
  if (product == std::string::npos || model == std::string::npos) return false;
  size_t start = product + sizeof kProductMarker - 1;
  // A "model" before the product marker gives an empty name rather than a reversed range.
  m_productName = model > start ? out.substr(start, model - start) : std::string();
  return true;
}

bool CADBServicer::HasDevice() {
  if (!AdbExists()) return false;
  return m_runner.Run(m_adbPath, L"adb devices -l") &&
         m_runner.GetOutputText().find(kProductMarker) != std::string::npos;
}

std::string CADBServicer::GetProductName() const { return m_productName; }

bool CADBServicer::KillServer() {
  if (!AdbExists()) return false;
  return m_runner.Run(m_adbPath, L"adb kill-server");
}

bool CADBServicer::KillAdbProcess() {
  if (m_adbPath.empty()) return true;  // no adb of ours, so none of ours runs
  const std::string ours = WideToUtf8(m_adbPath);
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (!snapshot) return true;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  // The first entry is the placeholder of the idle process and is not compared.
  if (Process32FirstW(snapshot, &entry)) {
    while (Process32NextW(snapshot, &entry)) {
      if (Lower(entry.szExeFile) != kAdbName) continue;
      // Refused unless it is our adb file running as our user, checked against id reuse.
      if (Win32TerminateProcessOfImage(entry.th32ProcessID, ours, 3000)) break;
    }
  }
  CloseHandle(snapshot);
  return true;
}
