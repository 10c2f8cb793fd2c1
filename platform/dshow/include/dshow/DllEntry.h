// What a filter module provides and exports. The module defines its factory table (g_Templates,
// g_cTemplates), DllMain, DllRegisterServer and DllUnregisterServer; the module part of this layer
// (dshow_module, compiled into the module) adds DllGetClassObject, DllCanUnloadNow, the base
// classes' entry point and AMovieDllRegisterServer2, and calls DllMain when the loader loads and
// unloads the module. DllMain then runs among the module's initialisers: it must not rely on the
// module's namespace-scope objects being constructed yet (use objects made on first use).
#pragma once

#include "dshow/CFactoryTemplate.h"

#define DSHOW_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

constexpr DWORD DLL_PROCESS_DETACH = 0;
constexpr DWORD DLL_PROCESS_ATTACH = 1;

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

DSHOW_MODULE_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, LPVOID reserved);
DSHOW_MODULE_EXPORT HRESULT DllRegisterServer();
DSHOW_MODULE_EXPORT HRESULT DllUnregisterServer();
DSHOW_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
DSHOW_MODULE_EXPORT HRESULT DllCanUnloadNow();

// The base classes' entry point: remembers the module handle (an address inside the module) and
// runs the templates' init routines. TRUE.
BOOL DllEntryPoint(HINSTANCE instance, ULONG reason, LPVOID reserved);
// TRUE: writes the COM server entry of every template and registers its setup record; FALSE: removes
// both. The first failure is returned.
HRESULT AMovieDllRegisterServer2(BOOL doRegister);
// The module handle DllEntryPoint remembered.
HINSTANCE DShowModuleInstance();
