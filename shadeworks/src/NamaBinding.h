// The face kit's operations, bound by name from the kit library loaded at run time. The binding is
// module-wide: one library and one pointer per operation for every adapter in the process.
//
// Threads: LoadNama and UnloadNama change the binding without a lock; hosts set up and tear down one
// adapter at a time, on its rendering thread, and call the kit only from there. Callers check a
// pointer before each call: an unbound operation is null.
#pragma once

#include "nama/NamaApi.h"

struct NamaFunctions {
  FuCreateTexForItemFn fuCreateTexForItem = nullptr;
  FuItemSetParamsFn fuItemSetParams = nullptr;
  FuItemSetParamdFn fuItemSetParamd = nullptr;
  FuItemSetParamdvFn fuItemSetParamdv = nullptr;
  FuGetVersionFn fuGetVersion = nullptr;
  // The kit's own, or LegacySetupShim in front of an older kit's four-argument form.
  FuSetupFn fuSetup = nullptr;
  FuGetSystemErrorFn fuGetSystemError = nullptr;
  FuGetSystemErrorStringFn fuGetSystemErrorString = nullptr;
  FuCreateItemFromPackageFn fuCreateItemFromPackage = nullptr;
  FuDestroyAllItemsFn fuDestroyAllItems = nullptr;
  FuDestroyItemFn fuDestroyItem = nullptr;
  FuDestroyLibDataFn fuDestroyLibData = nullptr;
  FuRenderItemsFn fuRenderItems = nullptr;
  FuGetFaceInfoFn fuGetFaceInfo = nullptr;
  FuIsTrackingFn fuIsTracking = nullptr;
  FuOnDeviceLostFn fuOnDeviceLost = nullptr;
  FuRenderItemsExFn fuRenderItemsEx = nullptr;
};

// The current binding (all null while no kit is loaded).
const NamaFunctions& Nama();
// Loads the kit library at libraryPath (ANSI; a name ending in ".dll" means the module of the same
// name ending in ".so") and binds its seventeen operations. Only an absolute path is loaded, never a
// name that a search path would resolve. false, logged, with the previous binding kept, when the
// path is not absolute, the library cannot be loaded or lacks any of the operations.
bool LoadNama(const char* libraryPath);
// Frees the loaded library, if any, and clears every pointer.
void UnloadNama();
// Calls an older kit's set-up with the first, third, fourth and fifth arguments.
int LegacySetupShim(const void* data, int dataSize, void* reserved, const void* authData, int authSize);
