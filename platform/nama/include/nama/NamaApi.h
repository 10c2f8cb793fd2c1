// The face kit's C interface as its host binds it: the seventeen operations, looked up by name in a
// module loaded at run time, and their pointer types. The kit module exports the functions under
// these names with exactly these types (fuSetup in the form its version text announces).
//
// Pixel formats of fuRenderItemsEx: 0 blue, green, red, alpha; 4 red, green, blue, alpha (four bytes
// a pixel, rows of width x 4 bytes, in memory order). Item handles are small positive ints; 0 is "no
// item". Every call runs on the thread whose GL context is current when the call draws (the two
// render calls); the others may run on any thread, one call at a time per kit.
#pragma once

extern "C" {

using FuGetVersionFn = const char* (*)();
// Kits whose version text begins with '6' or higher: tracker data, its byte count, a reserved null,
// then an authorisation package and its byte count (null and 0 when the kit needs none).
using FuSetupFn = int (*)(const void* data, int dataSize, void* reserved, const void* authData, int authSize);
// Older kits: the same without the byte count.
using FuSetupLegacyFn = int (*)(const void* data, void* reserved, const void* authData, int authSize);
using FuCreateItemFromPackageFn = int (*)(const void* data, int size);
using FuDestroyItemFn = void (*)(int item);
using FuDestroyAllItemsFn = void (*)();
using FuDestroyLibDataFn = void (*)();
using FuItemSetParamdFn = int (*)(int item, const char* name, double value);
using FuItemSetParamdvFn = int (*)(int item, const char* name, const double* values, int count);
using FuItemSetParamsFn = int (*)(int item, const char* name, const char* value);
// rgba: width x height pixels of red, green, blue, alpha, top row first.
using FuCreateTexForItemFn = int (*)(int item, const char* name, const void* rgba, int width, int height);
// Renders the items over the input texture into a texture of the kit's (in the current context) and
// returns it; the host may delete that texture when it is done with the kit.
using FuRenderItemsFn = int (*)(int texture, int* reserved, int width, int height, int frame, const int* items,
                                int itemCount);
using FuRenderItemsExFn = int (*)(int outFormat, void* out, int inFormat, void* in, int width, int height, int frame,
                                  const int* items, int itemCount);
// 1 when out was filled with count floats of the named data of the face.
using FuGetFaceInfoFn = int (*)(int face, const char* name, float* out, int count);
using FuIsTrackingFn = int (*)();
using FuGetSystemErrorFn = int (*)();
using FuGetSystemErrorStringFn = const char* (*)(int code);
using FuOnDeviceLostFn = void (*)();

}  // extern "C"
