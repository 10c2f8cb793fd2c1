// IUnknown with the non-delegating pattern: an object either stands alone or is aggregated by an
// outer object, to which its public IUnknown calls then delegate. Reference counts are atomic; any
// thread may add or release a reference. The object deletes itself when its count reaches zero.
#pragma once

#include <atomic>

#include "dshow/CBaseObject.h"
#include "dshow/com.h"

struct INonDelegatingUnknown {
  virtual HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
  virtual ULONG NonDelegatingAddRef() = 0;
  virtual ULONG NonDelegatingRelease() = 0;

 protected:
  ~INonDelegatingUnknown() = default;
};

class DSHOW_API CUnknown : public INonDelegatingUnknown, public CBaseObject {
 public:
  // `outer` null: the object is its own owner.
  CUnknown(LPCWSTR name, IUnknown* outer, HRESULT* phr = nullptr);
  ~CUnknown() override;

  // The IUnknown every interface of this object delegates to.
  IUnknown* GetOwner() const { return m_owner; }

  // IID_IUnknown gives the object's own non-delegating IUnknown; anything else E_NOINTERFACE.
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

 protected:
  std::atomic<long> m_cRef{0};

 private:
  // The object's own IUnknown, forwarding to the non-delegating calls.
  class Inner final : public IUnknown {
   public:
    explicit Inner(CUnknown* self) : m_self(self) {}
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return m_self->NonDelegatingQueryInterface(riid, ppv); }
    ULONG AddRef() override { return m_self->NonDelegatingAddRef(); }
    ULONG Release() override { return m_self->NonDelegatingRelease(); }

   private:
    CUnknown* m_self;
  };
  Inner m_inner{this};
  IUnknown* m_owner;
};

// The public IUnknown of a class deriving from CUnknown and from interfaces: all to the owner.
#define DECLARE_IUNKNOWN                                                                                     \
  HRESULT QueryInterface(REFIID riid, void** ppv) override { return GetOwner()->QueryInterface(riid, ppv); } \
  ULONG AddRef() override { return GetOwner()->AddRef(); }                                                   \
  ULONG Release() override { return GetOwner()->Release(); }
