// Filter registration in the per-user registry file (win32 layer), and its lookups. Layout, under
// the classes root "HKCR":
//   CLSID/{clsid}                              "" = the filter's name
//   CLSID/{clsid}/InprocServer32               "" = module path, "ThreadingModel"
//   CLSID/{category}/Instance                  "InstanceList" = the category's instance names, one a line
//   CLSID/{category}/Instance/<instance>       "FriendlyName", "CLSID", "FilterData"
// Any thread of any process; updates of one category's list are serialised across processes.
#pragma once

#include <string>
#include <vector>

#include "dshow/strmif.h"

// HKEY_CLASSES_ROOT in the registry file's key names.
inline constexpr char kDShowClassesRoot[] = "HKCR";

// The COM server entry of a module (AMovieDllRegisterServer2's first half).
DSHOW_API HRESULT DShowRegisterServer(REFCLSID clsid, LPCWSTR name, LPCWSTR modulePath, LPCWSTR threadingModel);
// Removes what DShowRegisterServer wrote; S_OK also when nothing was there.
DSHOW_API HRESULT DShowUnregisterServer(REFCLSID clsid);
// The module path registered for a class; false when none.
DSHOW_API bool DShowGetInprocServer(REFCLSID clsid, std::wstring* path);

struct DShowCategoryEntry {
  std::wstring instance;
  std::wstring friendlyName;
  CLSID clsid;
};
// The registered instances of a category, in the order they were first registered. Entries whose
// record is incomplete are left out.
DSHOW_API std::vector<DShowCategoryEntry> DShowListCategory(REFCLSID category);

// The regsvr32 role: loads the module, calls DllRegisterServer (or DllUnregisterServer) and unloads
// it. E_FAIL when it cannot be loaded or lacks the export.
DSHOW_API HRESULT DShowRegisterModule(const std::string& modulePath, bool unregister);
