// Enumerates the pins a filter had when the enumerator was made. One thread at a time.
#pragma once

#include <vector>

#include "dshow/CBaseFilter.h"
#include "dshow/CUnknown.h"

class CEnumPins final : public CUnknown, public IEnumPins {
 public:
  // Takes a reference on every pin (and so on the filter).
  explicit CEnumPins(std::vector<IPin*> pins, size_t position = 0);
  ~CEnumPins() override;
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumPins** copy) override;

 private:
  std::vector<IPin*> m_pins;
  size_t m_position;
};
