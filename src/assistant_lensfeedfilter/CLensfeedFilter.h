// A camera device: a capture-source filter with one output pin that reads a frame channel.
// Threads: created and driven by the client's threads; the pin streams on its own thread.
#pragma once

#include "dshow/CSource.h"

class CLensfeedFilterPin;

class CLensfeedFilter : public CSource {
 public:
  // The class-factory entry: the new filter, or null with E_OUTOFMEMORY.
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* phr);

  CLensfeedFilter(LPUNKNOWN outer, HRESULT* phr);
  // Stops streaming first, so when the last reference is gone no FillBuffer runs and none will
  // follow; then deletes the pin.
  ~CLensfeedFilter() override;

  // IAMStreamConfig and IKsPropertySet are the pin's; everything else as the source filter answers.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  CLensfeedFilterPin* Pin() const { return m_pPin; }

 private:
  CLensfeedFilterPin* m_pPin = nullptr;
};
