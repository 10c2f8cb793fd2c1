// What a filter module and its client use of COM beyond the basics of win32/com.h: the results of
// registration and property sets, in-process creation of the layer's own objects, and the helper
// every QueryInterface hands an interface out with.
#pragma once

#include "win32/base.h"
#include "win32/com.h"

#define DSHOW_API __attribute__((visibility("default")))

constexpr HRESULT SELFREG_E_CLASS = static_cast<HRESULT>(0x80040201u);
constexpr HRESULT E_PROP_ID_UNSUPPORTED = static_cast<HRESULT>(0x80070490u);
constexpr HRESULT E_PROP_SET_UNSUPPORTED = static_cast<HRESULT>(0x80070492u);

// Only the objects this layer itself provides in-process: CLSID_FilterMapper2 (the registration
// interface filter modules call). Anything else: REGDB_E_CLASSNOTREG. Any thread.
DSHOW_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);

// Hands out `unknown` with a reference added, as every QueryInterface does.
DSHOW_API HRESULT GetInterface(IUnknown* unknown, void** ppv);
