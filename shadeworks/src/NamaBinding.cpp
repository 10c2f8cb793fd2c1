/*
 * Looks up the kit's functions by name into a local set and publishes it only when every name is
 * found. The library handle, the function set and the legacy set-up pointer belong together, since
 * the published fuSetup may be the shim, which reads that pointer. Nama() returns a reference to
 * the one global set, so a caller holding it sees later loads and unloads.
 */
#include "src/NamaBinding.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstring>
#include <string>

#include "log.h"

namespace {

NamaFunctions g_functions;
void* g_library = nullptr;
FuSetupLegacyFn g_legacySetup = nullptr;

// The module names callers write with ".dll" are ".so" modules in the same folder here.
std::string ModulePath(const char* path) {
  std::string module = path;
  const size_t n = module.size();
  // Case is ignored, so "/kit/a.DLL" becomes "/kit/a.so"; the length test keeps n - 4 from going
  // below zero.
  if (n >= 4 && strcasecmp(module.c_str() + n - 4, ".dll") == 0) module.replace(n - 4, 4, ".so");
  return module;
}

template <typename Fn>
bool Bind(void* library, const char* name, Fn* out, const std::string& path) {
  *out = reinterpret_cast<Fn>(dlsym(library, name));
  if (!*out) {
    LOGE("face kit %s lacks %s, not loaded", path.c_str(), name);
  }
  return *out != nullptr;
}

}  // namespace

const NamaFunctions& Nama() { return g_functions; }

int LegacySetupShim(const void* data, int dataSize, void* reserved, const void* authData, int authSize) {
  // dataSize is dropped because the older form has no place for it; with no legacy kit bound the
  // result is 0.
  return g_legacySetup ? g_legacySetup(data, reserved, authData, authSize) : 0;
}

bool LoadNama(const char* libraryPath) {
  const std::string path = ModulePath(libraryPath ? libraryPath : "");
  // A bare or relative name would be found through the search path or the current folder, where
  // anyone could have put a library of that name.
  if (path.empty() || path[0] != '/') {
    LOGE("LoadLibraryA(%s): not an absolute path, refused", path.c_str());
    return false;
  }
  // RTLD_NOW makes unresolved symbols fail here rather than at a first call, and RTLD_LOCAL keeps
  // the kit's symbols from resolving references in libraries loaded later.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    LOGE("LoadLibraryA(%s)", path.c_str());
    return false;
  }
  // Bound into a fresh set first, so that a library that lacks a name leaves the old binding whole.
  NamaFunctions f;
  FuSetupLegacyFn legacySetup = nullptr;
  // The chain stops at the first missing name, so only that one is logged. fuGetVersion has to be
  // in this first group because it is called just below to choose the set-up form.
  bool ok = Bind(library, "fuCreateTexForItem", &f.fuCreateTexForItem, path) &&
            Bind(library, "fuItemSetParams", &f.fuItemSetParams, path) &&
            Bind(library, "fuItemSetParamd", &f.fuItemSetParamd, path) &&
            Bind(library, "fuItemSetParamdv", &f.fuItemSetParamdv, path) &&
            Bind(library, "fuGetVersion", &f.fuGetVersion, path);
  if (ok) {
    const char* version = f.fuGetVersion();
    // A version starting with "5" goes through the shim; one starting with "6", or a null version,
    // binds fuSetup directly.
    if (version && version[0] < '6') {
      ok = Bind(library, "fuSetup", &legacySetup, path);
      f.fuSetup = &LegacySetupShim;
    } else {
      ok = Bind(library, "fuSetup", &f.fuSetup, path);
    }
  }
  ok = ok && Bind(library, "fuGetSystemError", &f.fuGetSystemError, path) &&
       Bind(library, "fuGetSystemErrorString", &f.fuGetSystemErrorString, path) &&
       Bind(library, "fuCreateItemFromPackage", &f.fuCreateItemFromPackage, path) &&
       Bind(library, "fuDestroyAllItems", &f.fuDestroyAllItems, path) &&
       Bind(library, "fuDestroyItem", &f.fuDestroyItem, path) &&
       Bind(library, "fuDestroyLibData", &f.fuDestroyLibData, path) &&
       Bind(library, "fuRenderItems", &f.fuRenderItems, path) &&
       Bind(library, "fuGetFaceInfo", &f.fuGetFaceInfo, path) && Bind(library, "fuIsTracking", &f.fuIsTracking, path) &&
       Bind(library, "fuOnDeviceLost", &f.fuOnDeviceLost, path) &&
       Bind(library, "fuRenderItemsEx", &f.fuRenderItemsEx, path);
  if (!ok) {
    dlclose(library);
    return false;
  }
  // Must come before the assignments, as it clears the same globals. If the same library was
  // loaded already, dlopen counted a second reference, so closing the old one leaves the new
  // pointers valid.
  UnloadNama();
  g_library = library;
  g_functions = f;
  g_legacySetup = legacySetup;
  return true;
}

void UnloadNama() {
  if (g_library) dlclose(g_library);
  g_library = nullptr;
  g_functions = NamaFunctions();
  g_legacySetup = nullptr;
}
