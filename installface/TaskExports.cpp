// The exports of the installer tasks: the older edition, the install folder and paths, checks,
// ending processes, firewall rules, the system modules and the certificate.
#include <sys/stat.h>

#include <cwchar>

#include "InstallerTasks.h"
#include "InstallfacePlugin.h"
#include "OutsideProgram.h"
#include "edition.h"
#include "win32/windows.h"

using installface::Plugin;

namespace {

constexpr DWORD kTerminateAndWait = PROCESS_TERMINATE | SYNCHRONIZE;
constexpr size_t kCommandLimit = 1023;
constexpr size_t kParameterLimit = 259;

// "runas" from Windows 6 on, "open" before and when the version cannot be read.
bool AsksElevation() {
  int major = 0, minor = 0;
  return installface::WindowsVersion(&major, &minor) && major >= 6;
}

// The command line, or "" when it does not fit the 1023 characters a command line may hold: a cut
// line would name another program path or rule.
std::wstring Format(const wchar_t* format, const std::wstring& a, const std::wstring& b) {
  std::wstring text(kCommandLimit + 1, L'\0');
  const int n = std::swprintf(text.data(), text.size(), format, a.c_str(), b.c_str());
  if (n < 0) return {};
  text.resize(static_cast<size_t>(n));
  return text;
}

// The rule exists once, inbound and allowed, for the program of the install folder. The advanced
// firewall's commands exist from Windows 6.0 on; earlier versions, and a version that cannot be
// read, get the older command.
void RegisterFirewallRule(const std::wstring& rule, const std::wstring& program) {
  const std::wstring path = Plugin().installFolder + L"/" + program;
  int major = 0, minor = 0;
  std::vector<std::wstring> lines;
  if (installface::WindowsVersion(&major, &minor) && major >= 6) {
    lines.push_back(Format(L"netsh advfirewall firewall delete rule name=\"%ls\" dir=in program=\"%ls\"", rule, path));
    lines.push_back(Format(
        L"netsh advfirewall firewall add rule name=\"%ls\" dir=in program=\"%ls\" action=allow edge=yes", rule, path));
  } else {
    lines.push_back(Format(L"netsh firewall add allowedprogram \"%ls\" %ls ENABLE", path, rule));
  }
  installface::StartOptions options;
  options.wait = true;
  for (const std::wstring& line : lines) {
    if (!line.empty()) installface::RunCommandLine(line, options);
  }
}

}  // namespace

INSTALLFACE_EXPORT(CheckOldInstallationPackageOfKinmateRegKey) {
  auto& plugin = Plugin();
  std::vector<std::string> names;
  if (!Win32RegListValueNames(installface::kUpgradeCodeKey, &names)) {
    plugin.PushInt(-1);
    return;
  }
  for (const std::string& name : names) {
    const std::wstring code = Utf8ToWide(name);
    if (code.size() > 255) {  // longer than the name buffer: not read
      plugin.PushInt(-1);
      continue;
    }
    plugin.PushInt(0);
    if (plugin.uninstallParameters.empty()) plugin.uninstallParameters = installface::UninstallParametersOf(code);
  }
}

INSTALLFACE_EXPORT(UnOldInstallationPackage) {
  // Without a product found there is nothing to remove: nothing is started.
  const std::wstring& parameters = Plugin().uninstallParameters;
  installface::StartOptions options;
  options.elevated = AsksElevation();
  const bool started =
      !parameters.empty() && installface::StartProgram(L"msiexec", installface::SplitCommandLine(parameters), options);
  Plugin().PushInt(started ? 0 : -1);
}

INSTALLFACE_EXPORT(GetOldInstallationPackagePath) { Plugin().installFolder = Plugin().PopText(); }

INSTALLFACE_EXPORT(GetCurrentInstallationPackagePath) { Plugin().currentInstallPath = Plugin().PopText(); }

INSTALLFACE_EXPORT(CheckCurrentInstallPath) {
  const bool ours = Plugin().currentInstallPath.find(EDITION_WIDE(EDITION_PROGRAM_NAME)) != std::wstring::npos;
  Plugin().PushInt(ours ? 0 : -1);
}

INSTALLFACE_EXPORT(DeleteKinmateFiles) {
  // Only the older edition's own folder: never a root, a relative path or another folder.
  const std::wstring& folder = Plugin().installFolder;
  if (installface::IsOldEditionFolder(folder)) installface::DeleteFolderTree(WideToUtf8(folder));
}

INSTALLFACE_EXPORT(UpdateEnvironment) {
  static const char kEnvironment[] = "Environment";
  PostMessageW(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>(kEnvironment));
}

INSTALLFACE_EXPORT(Check360ProcessExist) { Plugin().PushInt(installface::ProcessRuns(L"360tray") ? 0 : -1); }

INSTALLFACE_EXPORT(CheckEffectFileExist) {
  struct stat info {};
  Plugin().PushInt(stat((Win32UserDataDir() + "/Effects.xml").c_str(), &info) == 0 ? 0 : -1);
}

INSTALLFACE_EXPORT(KillAnchorAssistantProcess) {
  installface::EndProcessByName(EDITION_WIDE(EDITION_WORD) L"rozo", PROCESS_ALL_ACCESS, true);
}

INSTALLFACE_EXPORT(KillGuardAssistantProcess) {
  installface::EndProcessByName(EDITION_WIDE(EDITION_GUARD_NAME), PROCESS_ALL_ACCESS, true);
}

INSTALLFACE_EXPORT(KillOtherProcess) {
  installface::EndProcessByName(Plugin().foundProcessName, PROCESS_ALL_ACCESS, true);
}

INSTALLFACE_EXPORT(KillADBProcess) { installface::EndProcessByName(L"adb", kTerminateAndWait, false); }

INSTALLFACE_EXPORT(KillAssistantProcess) { installface::EndProcessByName(L"CastHelper", kTerminateAndWait, false); }

INSTALLFACE_EXPORT(DetectionOfDLLOccupiedByProcess) { installface::ReportModuleInUse(); }

INSTALLFACE_EXPORT(RegisterFireWall) {
  RegisterFirewallRule(EDITION_WIDE(EDITION_WORD_UPPER) L"_LIVE_ASSIST_HTTP", L"CastHelper");
}

INSTALLFACE_EXPORT(RegisterProcessFireWall) {
  RegisterFirewallRule(EDITION_WIDE(EDITION_WORD_UPPER) L"_EXE", EDITION_WIDE(EDITION_PROGRAM_NAME));
}

INSTALLFACE_EXPORT(RegisterFilter) {
  // A native build has no separate 32-bit system folder: the system folder serves.
  const std::wstring system = Utf8ToWide(installface::SystemFolder());
  if (system.empty()) return;
  const std::wstring parameters = L" /s " + system + L"/quartz.so " + system + L"/qedit.so ";
  installface::StartOptions options;
  options.elevated = AsksElevation();
  installface::StartProgram(L"regsvr32", installface::SplitCommandLine(parameters), options);
}

INSTALLFACE_EXPORT(RegisterCertificate) {
  // The package's batch file, named by its full path and run in the install folder, so that no
  // file of the installer's current folder can stand in for it.
  const std::wstring& folder = Plugin().installFolder;
  if (folder.empty()) return;
  const std::wstring parameters = L"/c \"" + folder + L"/import_cert.bat\"";
  if (parameters.size() > kParameterLimit) return;  // a cut path would name another file
  installface::StartOptions options;
  options.folder = WideToUtf8(folder);
  options.elevated = true;
  installface::StartProgram(L"cmd", installface::SplitCommandLine(parameters), options);
}

INSTALLFACE_EXPORT(StartGuardAssistantProcess) {
  // Starts nothing: the desktop application and the live assistant start the guard themselves.
}
