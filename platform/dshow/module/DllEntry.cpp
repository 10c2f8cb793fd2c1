// The part of the base classes that lives in each filter module: the exported class-object entry
// points over the module's own factory table and object count, the DLL entry point, the server
// registration, and the calls to DllMain when the loader loads and unloads the module.
#include "dshow/DllEntry.h"

#include <dlfcn.h>

#include <cwchar>

#include "dshow/CClassFactory.h"
#include "dshow/FilterRegistry.h"

namespace {

DShowModuleState g_module;
HINSTANCE g_instance = nullptr;

// The module's load address: the handle that names it to GetModuleFileName.
HINSTANCE ThisModule() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ThisModule), &info) == 0) return nullptr;
  return info.dli_fbase;
}

__attribute__((constructor)) void OnModuleLoad() { DllMain(ThisModule(), DLL_PROCESS_ATTACH, nullptr); }

__attribute__((destructor)) void OnModuleUnload() { DllMain(ThisModule(), DLL_PROCESS_DETACH, nullptr); }

}  // namespace

HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  return DShowGetClassObject(g_Templates, g_cTemplates, &g_module, clsid, riid, ppv);
}

HRESULT DllCanUnloadNow() { return DShowCanUnloadNow(&g_module); }

BOOL DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  for (int i = 0; i < g_cTemplates; ++i) {
    if (g_Templates[i].m_lpfnInit) g_Templates[i].m_lpfnInit(reason == DLL_PROCESS_ATTACH, g_Templates[i].m_ClsID);
  }
  return TRUE;
}

HINSTANCE DShowModuleInstance() { return g_instance; }

HRESULT AMovieDllRegisterServer2(BOOL doRegister) {
  wchar_t path[MAX_PATH] = {};
  if (doRegister && GetModuleFileNameW(g_instance ? g_instance : ThisModule(), path, MAX_PATH) == 0) return E_FAIL;

  IFilterMapper2* mapper = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_IFilterMapper2,
                                reinterpret_cast<void**>(&mapper));
  if (FAILED(hr)) return hr;
  for (int i = 0; i < g_cTemplates && SUCCEEDED(hr); ++i) {
    const CFactoryTemplate& t = g_Templates[i];
    if (!t.m_ClsID) continue;
    if (doRegister) {
      hr = DShowRegisterServer(*t.m_ClsID, t.m_Name, path, L"Both");
      if (SUCCEEDED(hr) && t.m_pAMovieSetup_Filter) {
        const AMOVIESETUP_FILTER& setup = *t.m_pAMovieSetup_Filter;
        const REGFILTER2 record = {1, setup.dwMerit, setup.nPins, setup.lpPin};
        hr = mapper->RegisterFilter(*setup.clsID, setup.strName, nullptr, &CLSID_LegacyAmFilterCategory, nullptr,
                                    &record);
      }
    } else {
      hr = DShowUnregisterServer(*t.m_ClsID);
      if (SUCCEEDED(hr) && t.m_pAMovieSetup_Filter) {
        // A setup record that was never written is no failure of unregistration.
        const HRESULT removed =
            mapper->UnregisterFilter(&CLSID_LegacyAmFilterCategory, nullptr, *t.m_pAMovieSetup_Filter->clsID);
        if (FAILED(removed) && removed != static_cast<HRESULT>(0x80070002u)) hr = removed;
      }
    }
  }
  mapper->Release();
  return hr;
}
