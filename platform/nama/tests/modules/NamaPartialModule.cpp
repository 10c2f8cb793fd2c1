// A face kit module that lacks fuRenderItemsEx: every other name of the kit is here, so a host that
// binds by name finds all but one.
#define NAMA_EXPORT extern "C" __attribute__((visibility("default")))

NAMA_EXPORT const char* fuGetVersion() { return "6.0.0 partial"; }
NAMA_EXPORT int fuSetup(const void*, int, void*, const void*, int) { return 1; }
NAMA_EXPORT int fuCreateItemFromPackage(const void*, int) { return 1; }
NAMA_EXPORT void fuDestroyItem(int) {}
NAMA_EXPORT void fuDestroyAllItems() {}
NAMA_EXPORT void fuDestroyLibData() {}
NAMA_EXPORT int fuItemSetParamd(int, const char*, double) { return 1; }
NAMA_EXPORT int fuItemSetParamdv(int, const char*, const double*, int) { return 1; }
NAMA_EXPORT int fuItemSetParams(int, const char*, const char*) { return 1; }
NAMA_EXPORT int fuCreateTexForItem(int, const char*, const void*, int, int) { return 1; }
NAMA_EXPORT int fuRenderItems(int texture, int*, int, int, int, const int*, int) { return texture; }
NAMA_EXPORT int fuGetFaceInfo(int, const char*, float*, int) { return 0; }
NAMA_EXPORT int fuIsTracking() { return 0; }
NAMA_EXPORT int fuGetSystemError() { return 0; }
NAMA_EXPORT const char* fuGetSystemErrorString(int) { return ""; }
NAMA_EXPORT void fuOnDeviceLost() {}
