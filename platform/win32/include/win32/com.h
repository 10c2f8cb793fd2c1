// The COM basics shared by every module that speaks in COM shapes (the camera devices' base classes,
// the audio-endpoint enumerator): GUIDs, the HRESULT values COM calls return, IUnknown and the
// class factory, and task memory. Interfaces are plain abstract structs whose slots follow the
// documented order; nothing here touches a system COM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "win32/base.h"

using ULONG = uint32_t;
using LONGLONG = int64_t;
using LPVOID = void*;
using WCHAR = wchar_t;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPCOLESTR = const wchar_t*;

struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
inline constexpr GUID GUID_NULL = {};
inline constexpr CLSID CLSID_NULL = {};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal, as the registry keys spell it.
// Any thread.
WIN32_API std::string GuidToString(REFGUID guid);
// Accepts the braced form in either case; false (and `out` untouched) for anything else. Any thread.
WIN32_API bool GuidFromString(const std::string& text, GUID* out);

constexpr HRESULT NOERROR = S_OK;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);
constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);

// Where an object is made: in the caller's process, or wherever its class lives.
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_ALL = 0x17;

// Reference counts are per object and may be touched from any thread.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;

 protected:
  ~IClassFactory() = default;
};

inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Memory handed between a module and its caller ("the caller frees it"). Any thread.
WIN32_API void* CoTaskMemAlloc(size_t bytes);
WIN32_API void CoTaskMemFree(void* block);
