// In-process creation and the format-block check.
#include <new>

#include "CFilterMapper2.h"
#include "dshow/com.h"
#include "dshow/guids.h"
#include "dshow/strmif.h"

HRESULT GetInterface(IUnknown* unknown, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = unknown;
  // The caller gets a reference of its own and has to release it.
  unknown->AddRef();
  return S_OK;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER) || clsid != CLSID_FilterMapper2) return REGDB_E_CLASSNOTREG;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto* mapper = new (std::nothrow) CFilterMapper2();
  if (!mapper) return E_OUTOFMEMORY;
  // This reference keeps the mapper alive during the query. If the query fails, the release below
  // destroys the mapper; if it succeeds, the caller's reference remains.
  mapper->NonDelegatingAddRef();
  HRESULT hr = mapper->NonDelegatingQueryInterface(riid, ppv);
  mapper->NonDelegatingRelease();
  return hr;
}

const VIDEOINFOHEADER* GetVideoInfoHeader(const AM_MEDIA_TYPE* type) {
  // The type must name the format and also bring enough bytes for it. A longer block is accepted,
  // since a palette or other data may follow the header.
  if (!type || type->formattype != FORMAT_VideoInfo || !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER))
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
}

VIDEOINFOHEADER* GetVideoInfoHeader(AM_MEDIA_TYPE* type) {
  return const_cast<VIDEOINFOHEADER*>(GetVideoInfoHeader(static_cast<const AM_MEDIA_TYPE*>(type)));
}
