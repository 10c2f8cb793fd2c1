#include "InstallfacePlugin.h"

#include <dlfcn.h>

namespace installface {

CInstallfacePlugin& CInstallfacePlugin::Instance() {
  // Lives as long as the module: windows and timers of the run may call in until the end.
  static auto* plugin = new CInstallfacePlugin;
  return *plugin;
}

void CInstallfacePlugin::RecordContext() {
  m_recorded = m_call;
  m_hasRecorded = true;
}

std::wstring CInstallfacePlugin::PopText() {
  wchar_t text[kTextSize];
  nsis_popstring(Context().stacktop, text, kTextSize);
  return text;
}

int CInstallfacePlugin::PopInt() { return nsis_popint(Context().stacktop); }

void CInstallfacePlugin::PushText(const std::wstring& text) {
  nsis_pushstring(Context().stacktop, Context().stringSize, text.c_str());
}

void CInstallfacePlugin::PushInt(int value) { nsis_pushint(Context().stacktop, Context().stringSize, value); }

void CInstallfacePlugin::RunFunction(int address) {
  const CallContext& context = Context();
  if (address < 1 || !context.extra || !context.extra->ExecuteCodeSegment) return;
  context.extra->ExecuteCodeSegment(address - 1, nullptr);
}

namespace {
// Keeps the plug-in loaded; every message of the installer is answered with 0.
uintptr_t PluginCallback(NSPIM) { return 0; }
}  // namespace

void CInstallfacePlugin::KeepLoaded() {
  const CallContext& context = Context();
  if (context.extra && context.extra->RegisterPluginCallback)
    context.extra->RegisterPluginCallback(Module(), &PluginCallback);
}

void* CInstallfacePlugin::Module() const {
  Dl_info info{};
  return dladdr(reinterpret_cast<void*>(&PluginCallback), &info) ? info.dli_fbase : nullptr;
}

}  // namespace installface
