/*
 * Manages the two resources an AM_MEDIA_TYPE can own: a format block in COM task memory and a
 * reference on pUnk. CMediaType ties them to an object's lifetime by building its copying and
 * destruction on CopyMediaType and FreeMediaType. CreateMediaType and DeleteMediaType do the same
 * for records that are themselves in task memory and can be handed across COM interfaces.
 */
#include "dshow/CMediaType.h"

#include <cstring>

namespace {

// Overwrites the pointers without freeing them, so the record must be fresh or already emptied by
// FreeMediaType.
void InitRecord(AM_MEDIA_TYPE& t) {
  std::memset(&t, 0, sizeof t);
  t.bFixedSizeSamples = TRUE;
  t.lSampleSize = 1;
}

}  // namespace

CMediaType::CMediaType() : AM_MEDIA_TYPE() { InitRecord(*this); }

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : AM_MEDIA_TYPE() {
  InitRecord(*this);
  *this = other;
}

CMediaType::CMediaType(const CMediaType& other) : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType::~CMediaType() { FreeMediaType(*this); }

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
  // Without this check, self-assignment would free the format block before copying from it.
  if (&other == this) return *this;
  FreeMediaType(*this);
  if (FAILED(CopyMediaType(this, &other))) {
    cbFormat = 0;
    pbFormat = nullptr;
  }
  return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) { return *this = static_cast<const AM_MEDIA_TYPE&>(other); }

// Sample size, the fixed-size flag and pUnk do not take part, so types that differ only there
// compare equal.
bool CMediaType::operator==(const CMediaType& other) const {
  return majortype == other.majortype && subtype == other.subtype && formattype == other.formattype &&
         cbFormat == other.cbFormat && (cbFormat == 0 || std::memcmp(pbFormat, other.pbFormat, cbFormat) == 0);
}

bool CMediaType::IsValid() const { return majortype != GUID_NULL && subtype != GUID_NULL && formattype != GUID_NULL; }

void CMediaType::SetSampleSize(ULONG bytes) {
  if (bytes == 0) {
    bFixedSizeSamples = FALSE;
    lSampleSize = 0;
  } else {
    bFixedSizeSamples = TRUE;
    lSampleSize = bytes;
  }
}

bool CMediaType::SetFormat(const BYTE* format, ULONG length) {
  if (length == 0) {
    if (pbFormat) CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
    return true;
  }
  BYTE* copy = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!copy) return false;
  // Copying before the old block is freed lets format point into the current block, and a failed
  // allocation leaves the old format in place.
  std::memcpy(copy, format, length);
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = copy;
  cbFormat = length;
  return true;
}

// The new block is zeroed and does not carry over the old contents. On failure the old block
// stays.
BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
  BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
  if (!block) return nullptr;
  std::memset(block, 0, length);
  if (pbFormat) CoTaskMemFree(pbFormat);
  pbFormat = block;
  cbFormat = length;
  return block;
}

void CMediaType::InitMediaType() {
  FreeMediaType(*this);
  InitRecord(*this);
}

// Releases what the record owns but not the record, so it suits members and locals;
// DeleteMediaType also frees the record.
void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.pbFormat) CoTaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk) type.pUnk->Release();
  type.pUnk = nullptr;
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source) {
  if (!target || !source) return E_POINTER;
  *target = *source;
  // The plain assignment above copied the source's pointers, so target needs a block of its own
  // before it can be freed independently.
  if (source->cbFormat != 0 && source->pbFormat) {
    target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (!target->pbFormat) {
      target->cbFormat = 0;
      // No reference has been taken yet, so keeping the pointer would lead to a release that
      // target does not own.
      target->pUnk = nullptr;
      return E_OUTOFMEMORY;
    }
    std::memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
  } else {
    target->pbFormat = nullptr;
    target->cbFormat = 0;
  }
  if (target->pUnk) target->pUnk->AddRef();
  return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source) {
  if (!source) return nullptr;
  auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!type) return nullptr;
  if (FAILED(CopyMediaType(type, source))) {
    CoTaskMemFree(type);
    return nullptr;
  }
  return type;
}

void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return;
  FreeMediaType(*type);
  CoTaskMemFree(type);
}
