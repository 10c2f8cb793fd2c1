// The system steps the installer script runs around copying files: the older edition's removal and
// its folder, ending programs of the system by name, and finding a process that still holds one of
// the product's modules. Results go onto the script's stack as the exports say.
//
// Processes are looked up in the run's own process list (this user's processes of the run's
// namespace, win32/base.h), so a lookup never finds, and never ends, a process of another user or
// another run. Ending a process is a SIGKILL, as TerminateProcess ends at once.
//
// Threads: the script's thread; the process steps block it up to 3000 ms after a kill, the module
// report until its message box is answered.
#pragma once

#include <string>
#include <vector>

#include "win32/base.h"

namespace installface {

// The registry key of the older edition's upgrade code; each value name is a packed product code.
extern const char kUpgradeCodeKey[];

// "/x {GUID}" for a packed product code of exactly 32 hexadecimal digits (its registry form:
// the first eight digits reversed, the next two groups of four reversed, then eight pairs each
// swapped); empty for any other text, which names no product.
std::wstring UninstallParametersOf(const std::wstring& packedCode);

// Whether folder may be deleted as the older edition's folder: an absolute path, not the root,
// without "." or ".." parts, whose last part is the program's folder name (EDITION_PROGRAM_NAME).
bool IsOldEditionFolder(const std::wstring& folder);
// Deletes everything in folder depth first, then the folder (which stays when anything in it
// stayed). Links are removed as links, never followed, the folder itself included when it is one;
// paths over 259 characters stay; a folder that cannot be listed is left untouched.
void DeleteFolderTree(const std::string& folder);

// The executable's name on this system for a Windows program name: "X.exe" is "X".
std::wstring ExecutableName(const std::wstring& windowsName);
// The files a process has mapped (its loaded modules), in the order of its address space, each
// once, at most 1024.
std::vector<std::string> ModulesOf(DWORD pid);

// Whether a process of exactly that executable name runs.
bool ProcessRuns(const std::wstring& executableName);

// Ends the first process (in list order) whose executable name equals name without regard to case.
// Pushes -1 when no process can be listed, 0 after acting on a match, nothing when none matches.
// With message boxes, a failed termination and a process that outlives the 3000 ms wait are
// reported, and 0 is still pushed.
void EndProcessByName(const std::wstring& name, DWORD access, bool messageBoxes);

// Finds the first process holding a product module of the install folder, reports it in a message
// box, remembers its executable name for KillOtherProcess and pushes 0; -1 when none does.
void ReportModuleInUse();

}  // namespace installface
