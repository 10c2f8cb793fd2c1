// An AM_MEDIA_TYPE that owns its format block. Not thread-safe: one owner at a time.
#pragma once

#include "dshow/strmif.h"

class DSHOW_API CMediaType : public AM_MEDIA_TYPE {
 public:
  CMediaType();
  CMediaType(const AM_MEDIA_TYPE& other);  // NOLINT: converting, as the original is
  CMediaType(const CMediaType& other);
  ~CMediaType();
  // A format block that cannot be allocated leaves this type with none (cbFormat 0).
  CMediaType& operator=(const AM_MEDIA_TYPE& other);
  CMediaType& operator=(const CMediaType& other);
  bool operator==(const CMediaType& other) const;

  const GUID* Type() const { return &majortype; }
  const GUID* Subtype() const { return &subtype; }
  const GUID* FormatType() const { return &formattype; }
  BYTE* Format() const { return pbFormat; }
  ULONG FormatLength() const { return cbFormat; }
  bool IsFixedSize() const { return bFixedSizeSamples != FALSE; }
  bool IsTemporalCompressed() const { return bTemporalCompression != FALSE; }
  ULONG GetSampleSize() const { return bFixedSizeSamples ? lSampleSize : 0; }
  // Major type, subtype and format type all set.
  bool IsValid() const;

  void SetType(const GUID* type) { majortype = *type; }
  void SetSubtype(const GUID* type) { subtype = *type; }
  void SetFormatType(const GUID* type) { formattype = *type; }
  void SetSampleSize(ULONG bytes);
  void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }
  // Copies the block; false (type unchanged) when it cannot be allocated.
  bool SetFormat(const BYTE* format, ULONG length);
  // A zeroed block of `length` bytes replacing the old one; null when it cannot be allocated.
  BYTE* AllocFormatBuffer(ULONG length);
  // Back to an empty type: GUIDs null, fixed-size samples of 1 byte, no format block.
  void InitMediaType();
};

// Task-memory copies handed across module borders (the receiver frees them).
DSHOW_API AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* source);
DSHOW_API void DeleteMediaType(AM_MEDIA_TYPE* type);
// Frees the format block (and releases pUnk) of a type the caller owns; the record stays.
DSHOW_API void FreeMediaType(AM_MEDIA_TYPE& type);
// Deep copy into `target` (whose previous contents are not freed); E_OUTOFMEMORY without a block.
DSHOW_API HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
