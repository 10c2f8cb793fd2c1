// The exported surface of the kit module: the seventeen operations under their names, and the test
// controls. Everything else in the module is hidden.
#include <type_traits>

#include "NamaKit.h"
#include "nama/NamaApi.h"
#include "nama/NamaTestControl.h"

// C linkage leaves the names unmangled, so dlsym finds them by plain strings; default visibility
// keeps them exported when the build hides other symbols.
#define NAMA_EXPORT extern "C" __attribute__((visibility("default")))

using nama::NamaKit;

NAMA_EXPORT const char* fuGetVersion() { return NamaKit::Get().GetVersion(); }

#if NAMA_KIT_MAJOR >= 6
// This form carries the byte count of the data, which goes on to Setup. The reserved pointer and
// the authorisation package stop here and never reach the kit.
NAMA_EXPORT int fuSetup(const void* data, int dataSize, void* reserved, const void* authData, int authSize) {
  return NamaKit::Get().Setup(data, dataSize, false);
}
// A C symbol carries no parameter types, so a mismatch with the host's pointer type would still
// load and then misread its arguments. Comparing the whole type turns that into a build error.
static_assert(std::is_same_v<decltype(&fuSetup), FuSetupFn>);
#else
// The older form has no byte count: Setup gets 0 in its place, and true tells this call apart from
// the sized form.
NAMA_EXPORT int fuSetup(const void* data, void* reserved, const void* authData, int authSize) {
  return NamaKit::Get().Setup(data, 0, true);
}
static_assert(std::is_same_v<decltype(&fuSetup), FuSetupLegacyFn>);
#endif

NAMA_EXPORT int fuCreateItemFromPackage(const void* data, int size) {
  return NamaKit::Get().CreateItemFromPackage(data, size);
}
NAMA_EXPORT void fuDestroyItem(int item) { NamaKit::Get().DestroyItem(item); }
NAMA_EXPORT void fuDestroyAllItems() { NamaKit::Get().DestroyAllItems(); }
NAMA_EXPORT void fuDestroyLibData() { NamaKit::Get().DestroyLibData(); }
NAMA_EXPORT int fuItemSetParamd(int item, const char* name, double value) {
  return NamaKit::Get().ItemSetParamd(item, name, value);
}
NAMA_EXPORT int fuItemSetParamdv(int item, const char* name, const double* values, int count) {
  return NamaKit::Get().ItemSetParamdv(item, name, values, count);
}
NAMA_EXPORT int fuItemSetParams(int item, const char* name, const char* value) {
  return NamaKit::Get().ItemSetParams(item, name, value);
}
NAMA_EXPORT int fuCreateTexForItem(int item, const char* name, const void* rgba, int width, int height) {
  return NamaKit::Get().CreateTexForItem(item, name, rgba, width, height);
}
// The reserved pointer is dropped here; the other arguments go on in the same order.
NAMA_EXPORT int fuRenderItems(int texture, int* reserved, int width, int height, int frame, const int* items,
                              int itemCount) {
  return NamaKit::Get().RenderItems(texture, width, height, frame, items, itemCount);
}
NAMA_EXPORT int fuRenderItemsEx(int outFormat, void* out, int inFormat, void* in, int width, int height, int frame,
                                const int* items, int itemCount) {
  return NamaKit::Get().RenderItemsEx(outFormat, out, inFormat, in, width, height, frame, items, itemCount);
}
NAMA_EXPORT int fuGetFaceInfo(int face, const char* name, float* out, int count) {
  return NamaKit::Get().GetFaceInfo(face, name, out, count);
}
NAMA_EXPORT int fuIsTracking() { return NamaKit::Get().IsTracking(); }
NAMA_EXPORT int fuGetSystemError() { return NamaKit::Get().GetSystemError(); }
NAMA_EXPORT const char* fuGetSystemErrorString(int code) { return NamaKit::Get().GetSystemErrorString(code); }
NAMA_EXPORT void fuOnDeviceLost() { NamaKit::Get().OnDeviceLost(); }

// fuSetup is checked beside its definition because its type depends on the kit's major number; the
// other operations have one type for both. Changing a signature above needs the same change in
// NamaApi.h.
static_assert(std::is_same_v<decltype(&fuGetVersion), FuGetVersionFn>);
static_assert(std::is_same_v<decltype(&fuCreateItemFromPackage), FuCreateItemFromPackageFn>);
static_assert(std::is_same_v<decltype(&fuDestroyItem), FuDestroyItemFn>);
static_assert(std::is_same_v<decltype(&fuDestroyAllItems), FuDestroyAllItemsFn>);
static_assert(std::is_same_v<decltype(&fuDestroyLibData), FuDestroyLibDataFn>);
static_assert(std::is_same_v<decltype(&fuItemSetParamd), FuItemSetParamdFn>);
static_assert(std::is_same_v<decltype(&fuItemSetParamdv), FuItemSetParamdvFn>);
static_assert(std::is_same_v<decltype(&fuItemSetParams), FuItemSetParamsFn>);
static_assert(std::is_same_v<decltype(&fuCreateTexForItem), FuCreateTexForItemFn>);
static_assert(std::is_same_v<decltype(&fuRenderItems), FuRenderItemsFn>);
static_assert(std::is_same_v<decltype(&fuRenderItemsEx), FuRenderItemsExFn>);
static_assert(std::is_same_v<decltype(&fuGetFaceInfo), FuGetFaceInfoFn>);
static_assert(std::is_same_v<decltype(&fuIsTracking), FuIsTrackingFn>);
static_assert(std::is_same_v<decltype(&fuGetSystemError), FuGetSystemErrorFn>);
static_assert(std::is_same_v<decltype(&fuGetSystemErrorString), FuGetSystemErrorStringFn>);
static_assert(std::is_same_v<decltype(&fuOnDeviceLost), FuOnDeviceLostFn>);

// NamaKitControl looks these controls up by string and casts the result, so a changed name or
// signature here must be matched in NamaTestControl.h by hand.
NAMA_EXPORT void NamaTestSetTracking(int on) { NamaKit::Get().SetTracking(on); }
NAMA_EXPORT void NamaTestSetSetupResult(int result) { NamaKit::Get().SetSetupResult(result); }
NAMA_EXPORT void NamaTestSetRenderError(int code) { NamaKit::Get().SetRenderError(code); }
// The loader's ResetFaceBox sends -1 four times: left is then not below right, which by the
// control's contract puts the face back in the middle half.
NAMA_EXPORT void NamaTestSetFaceBox(double left, double top, double right, double bottom) {
  NamaKit::Get().SetFaceBox(left, top, right, bottom);
}
// The loader calls this twice: first with null and 0 to learn the bytes needed, then with a buffer
// of that size. A log that grew in between is cut to fit.
NAMA_EXPORT int NamaTestReadCallLog(char* out, int size) { return NamaKit::Get().ReadCallLog(out, size); }
NAMA_EXPORT void NamaTestClearCallLog() { NamaKit::Get().ClearCallLog(); }
NAMA_EXPORT int NamaTestLiveItems() { return NamaKit::Get().LiveItems(); }
NAMA_EXPORT void NamaTestReset() { NamaKit::Get().Reset(); }
