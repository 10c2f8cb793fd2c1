// The exports that drive the skin window: creation, controls, bound functions, timers, the folder
// dialog, the page loop, the window messages and the progress mirror.
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "CSkinEngine.h"
#include "InstallfacePlugin.h"
#include "OutsideProgram.h"
#include "ProgressMirror.h"
#include "duilib/COptionUI.h"
#include "edition.h"
#include "win32/dialogs.h"

using DuiLib::CControlUI;
using installface::Plugin;

namespace {

// The same 259 characters that a popped text can hold.
constexpr size_t kControlTextLimit = 259;
constexpr size_t kLicenseLimit = 2599;

// Null both without a skin window and for an unknown name, so callers need a single check.
CControlUI* FindSkinControl(const std::wstring& name) {
  DuiLib::CSkinEngine* skin = Plugin().skin;
  return skin ? skin->GetPaintManager().FindControl(name.c_str()) : nullptr;
}

// A null control, or one that offers no Option interface, counts as not selected.
bool IsSelectedOption(CControlUI* control) {
  auto* option = control ? static_cast<DuiLib::COptionUI*>(control->GetInterface(L"Option")) : nullptr;
  return option && option->IsSelected();
}

bool NoCase(const std::wstring& a, const wchar_t* b) { return DuiLib::EqualsNoCase(a.c_str(), b); }

// Skin folder and a name in it, with one separator between them.
std::wstring InSkinFolder(const std::wstring& name) {
  std::wstring folder = Plugin().skinFolder;
  if (!folder.empty() && folder.back() != L'/' && folder.back() != L'\\') folder += L'/';
  return folder + name;
}

// Pushes "url error" for a refused address and nothing for one handed on, so the script has a
// result to pop only after a refusal. The address skips SplitCommandLine, so blanks or quotes in
// it cannot make further arguments.
void OpenUrl(const std::wstring& url) {
  // Only a web address is handed on, as one argument, to the program that opens it.
  if (url.rfind(L"http://", 0) != 0) {
    Plugin().PushText(L"url error");
    return;
  }
  installface::StartProgram(L"explorer", {url}, {});
}

// Both controls are looked up before anything changes; a missing one is named in a message box and
// the install button keeps its state.
void AgreeService() {
  CControlUI* agree = FindSkinControl(L"agreeServiceAgreementBtn");
  if (!agree) {
    MessageBoxW(nullptr, L"no agreeServiceAgreementBtn", L"error", MB_OK);
    return;
  }
  CControlUI* install = FindSkinControl(L"installBtn");
  if (!install) {
    MessageBoxW(nullptr, L"no installBtn", L"error", MB_OK);
    return;
  }
  // Runs on the option's click, before the option changes: a selected option is about to be
  // cleared, and then the installation is not agreed to.
  install->SetEnabled(!IsSelectedOption(agree));
}

}  // namespace

// Pops the skin folder, the layout file and the tab layout's name, in that order, and pushes the
// window's handle, or 0 when no window could be made. The context is recorded before the first
// pop, so these and all later stack calls use this call's stack.
INSTALLFACE_EXPORT(InitSETUPSkinEngine) {
  auto& plugin = Plugin();
  plugin.RecordContext();
  plugin.KeepLoaded();
  const std::wstring folder = plugin.PopText();
  const std::wstring layout = plugin.PopText();
  const std::wstring tab = plugin.PopText();
  DuiLib::CPaintManagerUI::SetInstance(plugin.Module());
  DuiLib::CPaintManagerUI::SetResourcePath(folder.c_str());
  plugin.tabLayoutName = tab;
  plugin.skinFolder = folder;
  auto* skin = new DuiLib::CSkinEngine;
  skin->SetLayoutFile(layout);
  // Set before Create, so that code run by the creation messages already finds the skin.
  plugin.skin = skin;
  HWND hwnd = skin->Create(nullptr, EDITION_WIDE(EDITION_PROGRAM_NAME) L" Setup", 0x10CF0000, 0x60000, 0, 0, 0, 0);
  if (!hwnd) {  // no skin, no window: the exports find no controls
    plugin.skin = nullptr;
    delete skin;
    plugin.PushInt(0);
    return;
  }
  skin->CenterWindow();
  // Stays hidden until ShowPage shows it.
  ShowWindow(hwnd, SW_HIDE);
  // The script keeps this number and gives it back as the first argument of SETUPSendMessage.
  plugin.PushInt(static_cast<int>(reinterpret_cast<intptr_t>(hwnd)));
}

// Six texts are popped in the order of the array, each replacing the earlier setting; when the
// stack runs out, the remaining settings become empty.
INSTALLFACE_EXPORT(InitSETUPMessageBox) {
  for (std::wstring& setting : Plugin().messageBoxSettings) setting = Plugin().PopText();
}

INSTALLFACE_EXPORT(FindControl) { Plugin().PushInt(FindSkinControl(Plugin().PopText()) ? 0 : -1); }

// Both arguments are popped before any check, so the stack is left the same whether or not the
// control and the file exist.
INSTALLFACE_EXPORT(ShowLicense) {
  const std::wstring name = Plugin().PopText();
  const std::wstring file = Plugin().PopText();
  CControlUI* control = FindSkinControl(name);
  if (!control) return;
  std::ifstream in(WideToUtf8(InSkinFolder(file)), std::ios::binary);
  if (!in) return;
  // At most four bytes a character: enough for the longest text the control takes.
  std::string bytes(kLicenseLimit * 4, '\0');
  // A file shorter than the buffer sets the end and fail bits, which is no error here; only bad()
  // is. The limit is 2599 * 4 = 10396 bytes, and a character split there lies beyond the 2599 that
  // are kept.
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) return;
  // Without this the unread rest of the buffer would follow the text as null characters.
  bytes.resize(static_cast<size_t>(in.gcount()));
  std::wstring text;
  for (wchar_t c : Utf8ToWide(bytes)) {
    if (c == L'\n' && !text.empty() && text.back() == L'\r') text.pop_back();  // read as text
    text += c;
  }
  control->SetText(installface::Cut(text, kLicenseLimit).c_str());
}

// The address is the script's function number, which RunFunction later lowers by one. Without a
// skin both arguments are still popped and nothing is bound.
INSTALLFACE_EXPORT(OnControlBindNSISScript) {
  const std::wstring name = Plugin().PopText();
  const int address = Plugin().PopInt();
  if (Plugin().skin) Plugin().skin->Bind(name, address);
}

// Pushes nothing for a missing control or an unknown kind, so the script cannot count on a result.
// "selected" gives 1 for a selected option, the reverse of WM_SETUPOPTIONSTATE.
INSTALLFACE_EXPORT(GetControlData) {
  const std::wstring name = Plugin().PopText();
  const std::wstring kind = Plugin().PopText();
  CControlUI* control = FindSkinControl(name);
  if (!control) return;
  if (NoCase(kind, L"text"))
    Plugin().PushText(installface::Cut(control->GetText(), kControlTextLimit));
  else if (NoCase(kind, L"selected"))
    Plugin().PushInt(IsSelectedOption(control) ? 1 : 0);
}

// The data is popped before the kind, while GetControlData takes the kind second.
INSTALLFACE_EXPORT(SetControlData) {
  const std::wstring name = Plugin().PopText();
  const std::wstring data = Plugin().PopText();
  const std::wstring kind = Plugin().PopText();
  CControlUI* control = FindSkinControl(name);
  if (!control) return;
  // An empty text or "error" leaves the control's text or image as it is; the link and the
  // switches do not look at this.
  const bool keep = data.empty() || NoCase(data, L"error");
  if (NoCase(kind, L"text")) {
    if (!keep) control->SetText(data.c_str());
  } else if (NoCase(kind, L"bkimage") || NoCase(kind, L"changebkimage")) {
    if (!keep) control->SetBkImage(data.c_str());
  } else if (NoCase(kind, L"link")) {
    Plugin().links[name] = data;
  } else if (NoCase(kind, L"enable") || NoCase(kind, L"visible")) {
    // Any other word changes nothing, instead of counting as false.
    if (!NoCase(data, L"true") && !NoCase(data, L"false")) return;
    const bool on = NoCase(data, L"true");
    if (NoCase(kind, L"enable"))
      control->SetEnabled(on);
    else
      control->SetVisible(on);
  }
}

// The function's address doubles as the timer's id, so SETUPKillTimer needs no other key. Values
// of 0 and below are dropped before the casts, which would turn -1 into a huge unsigned number.
INSTALLFACE_EXPORT(SETUPCreatTimer) {
  const int address = Plugin().PopInt();
  const int interval = Plugin().PopInt();
  if (address <= 0 || interval <= 0 || !Plugin().skin) return;
  Plugin().skin->StartScriptTimer(static_cast<UINT_PTR>(address), static_cast<UINT>(interval));
}

INSTALLFACE_EXPORT(SETUPKillTimer) {
  const int address = Plugin().PopInt();
  if (address > 0 && Plugin().skin) Plugin().skin->StopScriptTimer(static_cast<UINT_PTR>(address));
}

INSTALLFACE_EXPORT(SelectFolderDialog) {
  const std::wstring title = Plugin().PopText();
  BROWSEINFOW info{};
  info.hwndOwner = Plugin().skin ? Plugin().skin->GetHWND() : nullptr;
  info.lpszTitle = title.c_str();
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT | BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON;
  PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&info);
  wchar_t path[MAX_PATH] = L"";
  // A cancelled dialog and an item without a file system path both count as no choice and push -1.
  const bool chosen = item && SHGetPathFromIDListW(item, path);
  ILFree(item);
  if (!chosen) {
    Plugin().PushInt(-1);
    return;
  }
  std::wstring folder = path;
  // One trailing separator goes; the root keeps its only one.
  if (folder.size() > 1 && folder.back() == L'/') folder.pop_back();
  Plugin().PushText(folder);
}

// Holds the script inside this call while the skin's pages run. pageLoop is looked at only after a
// message has been fetched, so clearing it takes effect with the next message; a quit message or
// an error from GetMessageW also ends the loop.
INSTALLFACE_EXPORT(ShowPage) {
  DuiLib::CSkinEngine* skin = Plugin().skin;
  if (!skin) return;
  ShowWindow(skin->GetHWND(), SW_SHOWNORMAL);
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (!Plugin().pageLoop) break;  // the install page is up: the script goes on with its section
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

INSTALLFACE_EXPORT(ExitSETUPSkinEngine) {
  // _exit skips the flushing of stdio buffers, destructors and exit handlers, so the output is
  // flushed by hand. The whole installer process ends here and no later script line runs.
  std::fflush(nullptr);
  _exit(0);
}

// Pops the handle, the message name and two texts, and takes all four even when the message
// ignores some. The names in the table are sent to the window; the three handled after it act on
// the skin's controls or open an address and do not use the handle.
INSTALLFACE_EXPORT(SETUPSendMessage) {
  auto& plugin = Plugin();
  auto hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(plugin.PopInt()));
  const std::wstring name = plugin.PopText();
  const std::wstring wText = plugin.PopText();
  const std::wstring lText = plugin.PopText();
  // The page messages name the install tab layout; the others pass the script's texts on.
  static const struct {
    const wchar_t* name;
    UINT message;
    bool namesTab;
    bool pushesZero;
  } kSent[] = {
      {L"WM_SETUPMIN", installface::WM_SETUP_MINIMIZE, false, false},
      {L"WM_SETUPCLOSE", installface::WM_SETUP_CLOSE, false, false},
      {L"WM_SETUPBACK", installface::WM_SETUP_BACK, true, false},
      {L"WM_SETUPNEXT", installface::WM_SETUP_NEXT, true, false},
      {L"WM_SETUPCANCEL", installface::WM_SETUP_CLOSE, false, true},
      {L"WM_SETUPSTARTINSTALL", installface::WM_SETUP_START_INSTALL, true, false},
      {L"WM_SETUPSTARTUNINSTALL", installface::WM_SETUP_START_UNINSTALL, true, false},
      {L"WM_SETUPFINISHEDINSTALL", installface::WM_SETUP_FINISHED, false, false},
  };
  for (const auto& sent : kSent) {
    if (!NoCase(name, sent.name)) continue;
    const std::wstring& w = sent.namesTab ? plugin.tabLayoutName : wText;
    // Must be a send, not a post: the pointers lead into strings that are only sure to live until
    // this call returns.
    SendMessageW(hwnd, sent.message, reinterpret_cast<WPARAM>(w.c_str()), reinterpret_cast<LPARAM>(lText.c_str()));
    // Pushed after the send, so it lies above anything the window's handler pushed.
    if (sent.pushesZero) plugin.PushInt(0);
    return;
  }
  if (NoCase(name, L"WM_SETUPOPTIONSTATE")) {
    // 0 means selected and 1 not selected; a missing control pushes nothing.
    if (CControlUI* control = FindSkinControl(wText)) plugin.PushInt(IsSelectedOption(control) ? 0 : 1);
  } else if (NoCase(name, L"WM_SETUPOPENURL")) {
    OpenUrl(wText);
  } else if (NoCase(name, L"WM_SETUPAGREESERVICE")) {
    AgreeService();
  }
}

// Uses the window of this very call, not the one recorded by InitSETUPSkinEngine. The name is
// stored before the takeover, so the first diverted position already finds its control.
static void StartMirror() {
  // The progress control's name is what the progress bar's positions drive from now on.
  Plugin().progressName = Plugin().PopText();
  installface::MirrorInstallerProgress(Plugin().CallWindow());
}

INSTALLFACE_EXPORT(StartInstall) { StartMirror(); }

INSTALLFACE_EXPORT(StartUninstall) { StartMirror(); }
