/*
 * Diverts the messages of the installer's windows to the skin. MirrorInstallerProgress puts
 * MirrorProc in place of each window's procedure and keeps the old one in the plug-in's subclassed
 * map, where MirrorProc finds it to pass on what it does not answer itself. The skin and the
 * control's name are read anew at each position, so both may change between messages.
 */
#include "ProgressMirror.h"

#include "CSkinEngine.h"
#include "InstallfacePlugin.h"
#include "duilib/CProgressUI.h"

namespace installface {

namespace {

LRESULT MirrorProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CInstallfacePlugin& plugin = Plugin();
  auto kept = plugin.subclassed.find(hwnd);
  if (kept == plugin.subclassed.end()) return 0;
  switch (msg) {
    case WM_PAINT:
      ShowWindow(hwnd, SW_HIDE);
      return 0;
    case LVM_SETITEMTEXTW:
      return 0;
    case PBM_SETPOS: {
      const int position = static_cast<int>(wParam);
      DuiLib::CControlUI* control =
          plugin.skin ? plugin.skin->GetPaintManager().FindControl(plugin.progressName.c_str()) : nullptr;
      if (auto* progress = control ? static_cast<DuiLib::CProgressUI*>(control->GetInterface(L"Progress")) : nullptr) {
        // The range comes first, so that the position is measured against 30000.
        progress->SetMaxValue(kProgressEnd);
        progress->SetValue(position);
      }
      if (position != kProgressEnd) return 0;
      return plugin.skin ? plugin.skin->SelectPage(plugin.tabLayoutName.c_str(), 1) : -1;
    }
    default:
      return CallWindowProcW(kept->second, hwnd, msg, wParam, lParam);
  }
}

void TakeOver(HWND hwnd) {
  CInstallfacePlugin& plugin = Plugin();
  if (!hwnd || plugin.subclassed.count(hwnd)) return;  // twice would make the procedure call itself
  const LONG_PTR old = SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MirrorProc));
  plugin.subclassed[hwnd] = reinterpret_cast<WNDPROC>(old);
}

}  // namespace

void MirrorInstallerProgress(HWND installer) {
  if (!installer) return;
  // No picture and no task-bar button of its own: the skin stands in for it.
  MoveWindow(installer, 0, 0, 0, 0, FALSE);
  // Replaces the whole extended style instead of adding one bit.
  SetWindowLongPtrW(installer, GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  TakeOver(installer);
  HWND dialog = FindWindowExW(installer, nullptr, L"#32770", nullptr);
  // Without the dialog only the installer window is taken over; a missing bar or list reaches
  // TakeOver as null and is ignored there.
  if (!dialog) return;
  TakeOver(FindWindowExW(dialog, nullptr, L"msctls_progress32", nullptr));
  TakeOver(FindWindowExW(dialog, nullptr, L"SysListView32", nullptr));
}

}  // namespace installface
