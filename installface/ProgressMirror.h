// The installer's own window, its progress bar and its list while the skin shows the installation:
// the three windows are taken over so they never draw, the list never takes an item text, and the
// progress bar's positions (0 to 30000) move the skin's progress control instead; the position
// 30000 moves the skin's install tab layout one page on.
//
// Threads: the procedure runs on the thread that owns the installer's windows (the script's).
#pragma once

#include "win32/windows.h"

namespace installface {

constexpr UINT PBM_SETPOS = 0x0402;
constexpr UINT LVM_SETITEMTEXTW = 0x1074;
constexpr int kProgressEnd = 30000;

// Hides the installer window (0, 0, 0 x 0, a tool window) and takes over it and, inside its first
// "#32770" child, the "msctls_progress32" and "SysListView32" children. A window already taken over
// is left as it is.
void MirrorInstallerProgress(HWND installer);

}  // namespace installface
