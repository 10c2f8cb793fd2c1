// The installer plug-in's state, one set per loaded module, kept from call to call for the whole
// installer run, and the stack and script-function services every export uses.
//
// Every export first records its own call; the context that InitSETUPSkinEngine records is used
// from then on, and before it the export's own call serves, so a script that calls a task first
// still pops and pushes on its stack. Popped texts are cut to 259 characters, as the plug-in's
// buffers are.
//
// Threads: the installer's script thread (the skin window's thread); nothing is locked, as the
// script never calls two exports at once. The progress mirror reads the names and the skin window
// on the installer window's thread, which is the same thread in the installer.
#pragma once

#include <map>
#include <string>

#include "nsis/pluginapi.h"
#include "win32/windows.h"

namespace DuiLib {
class CSkinEngine;
}

namespace installface {

// The buffers of the plug-in: a popped string, a control text read back.
constexpr int kTextSize = 260;  // 259 characters and the terminator

struct CallContext {
  HWND parent = nullptr;
  int stringSize = 0;
  wchar_t* variables = nullptr;
  nsis_stack_t** stacktop = nullptr;
  extra_parameters* extra = nullptr;
};

class CInstallfacePlugin {
 public:
  static CInstallfacePlugin& Instance();

  // Every export's first step.
  void BeginCall(const CallContext& call) { m_call = call; }
  // InitSETUPSkinEngine: this call's context serves every later call and callback.
  void RecordContext();
  // The window of the export being run (the installer's own window).
  HWND CallWindow() const { return m_call.parent; }

  // Empty when the stack is empty; cut to 259 characters.
  std::wstring PopText();
  // A popped decimal number; 0 for an empty stack or a text without digits.
  int PopInt();
  void PushText(const std::wstring& text);
  void PushInt(int value);
  // Runs the script function at address (code segment address - 1, no progress window) on the
  // calling thread. Addresses below 1 name no function and run nothing.
  void RunFunction(int address);
  // Asks the installer to keep this module loaded for the whole run.
  void KeepLoaded();

  void* Module() const;

  // ---- the skin window (17.101) ----
  std::wstring skinFolder, tabLayoutName, progressName;
  DuiLib::CSkinEngine* skin = nullptr;  // cleared when the window's object is deleted
  bool pageLoop = true;
  std::map<HWND, WNDPROC> subclassed;
  std::map<std::wstring, std::wstring> links;  // read by nothing
  std::wstring messageBoxSettings[6];          // layout, title, text, close, yes, no

  // ---- the installer tasks (17.102) ----
  std::wstring uninstallParameters;  // "/x {...}" after the first successful read
  std::wstring installFolder;
  std::wstring currentInstallPath;
  std::wstring foundProcessName;

 private:
  CInstallfacePlugin() = default;
  const CallContext& Context() const { return m_hasRecorded ? m_recorded : m_call; }

  CallContext m_call;
  CallContext m_recorded;
  bool m_hasRecorded = false;
};

inline CInstallfacePlugin& Plugin() { return CInstallfacePlugin::Instance(); }

// The first `characters` characters of text.
inline std::wstring Cut(const std::wstring& text, size_t characters) { return text.substr(0, characters); }

}  // namespace installface

// Defines an export of the plug-in: the installer's call is recorded, then the body runs.
#define INSTALLFACE_EXPORT(name)                                                            \
  static void name##Body();                                                                 \
  extern "C" NSIS_EXPORT(name) {                                                            \
    installface::Plugin().BeginCall({hwndParent, string_size, variables, stacktop, extra}); \
    name##Body();                                                                           \
  }                                                                                         \
  static void name##Body()
