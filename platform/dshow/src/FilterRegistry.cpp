/*
 * Writes, reads and removes the registry entries that tie a class id to the module implementing
 * it, and passes category listings on to FilterCategory. DShowRegisterModule does not write
 * entries itself: it loads a module and lets the module's own export do so.
 */
#include "dshow/FilterRegistry.h"

#include <dlfcn.h>

#include "FilterCategory.h"

namespace {

std::string ClassKey(REFCLSID clsid) { return std::string(kDShowClassesRoot) + "/CLSID/" + GuidToString(clsid); }

bool DeleteIfPresent(const std::string& key, const char* name) {
  // A value that is already gone counts as deleted, so unregistering a class twice succeeds both
  // times.
  return !Win32RegGetString(key, name, nullptr) || Win32RegDeleteValue(key, name);
}

}  // namespace

HRESULT DShowRegisterServer(REFCLSID clsid, LPCWSTR name, LPCWSTR modulePath, LPCWSTR threadingModel) {
  if (!name || !modulePath || !*modulePath) return E_INVALIDARG;
  const std::string key = ClassKey(clsid);
  bool ok = Win32RegSetString(key, "", WideToUtf8(name));
  // The && chain stops at the first failed write, and values written before it stay in place.
  ok = ok && Win32RegSetString(key + "/InprocServer32", "", WideToUtf8(modulePath));
  ok = ok && Win32RegSetString(key + "/InprocServer32", "ThreadingModel",
                               WideToUtf8(threadingModel ? threadingModel : L"Both"));
  return ok ? S_OK : SELFREG_E_CLASS;
}

HRESULT DShowUnregisterServer(REFCLSID clsid) {
  const std::string key = ClassKey(clsid);
  const bool ok = DeleteIfPresent(key + "/InprocServer32", "ThreadingModel") &&
                  DeleteIfPresent(key + "/InprocServer32", "") && DeleteIfPresent(key, "");
  return ok ? S_OK : SELFREG_E_CLASS;
}

bool DShowGetInprocServer(REFCLSID clsid, std::wstring* path) {
  std::string value;
  // An empty path is treated like a missing one, since there would be nothing to load.
  if (!Win32RegGetString(ClassKey(clsid) + "/InprocServer32", "", &value) || value.empty()) return false;
  // Callers may pass null to ask only whether the class is registered.
  if (path) *path = Utf8ToWide(value);
  return true;
}

std::vector<DShowCategoryEntry> DShowListCategory(REFCLSID category) { return FilterCategory::List(category); }

HRESULT DShowRegisterModule(const std::string& modulePath, bool unregister) {
  void* module = dlopen(modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) return E_FAIL;
  using Entry = HRESULT (*)();
  auto entry = reinterpret_cast<Entry>(dlsym(module, unregister ? "DllUnregisterServer" : "DllRegisterServer"));
  // The module must stay loaded until the export has returned; a module without the export gives
  // E_FAIL.
  const HRESULT hr = entry ? entry() : E_FAIL;
  dlclose(module);
  return hr;
}
