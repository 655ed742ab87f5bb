#pragma once
// The object model every reference-counted application object follows.
//
// An object's first base is its interface (IUnknown's QueryInterface, AddRef and Release first, then the
// class's own operations); its second base is the embedded CIUnknownImp, which keeps the count. The outer
// three only forward to the embedded part; CUnknownObject<Interface> writes that forwarding once.
//
// Creation: `new` makes an object with count 0; the creator takes the first reference (usually by putting it
// into a CAppAutoPtr) and the last Release destroys the whole object.

#include <atomic>
#include <cstdint>

#include "platform/Guid.h"
#include "platform/Result.h"

namespace MyApp {

using plat::BOOL;
using plat::E_FAIL;
using plat::E_OUTOFMEMORY;
using plat::Failed;
using plat::HRESULT;
using plat::REFIID;
using plat::S_FALSE;
using plat::S_OK;
using plat::Succeeded;

// {00000000-0000-0000-C000-000000000046}
constexpr plat::IID IID_IUnknown{
    0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class CIUnknownImp {
 public:
  CIUnknownImp() = default;
  CIUnknownImp(const CIUnknownImp&) = delete;
  CIUnknownImp& operator=(const CIUnknownImp&) = delete;
  // Reached from InternalRelease, so the last reference destroys the whole object.
  virtual ~CIUnknownImp() = default;

  // Atomic increment; the new count.
  virtual uint32_t InternalAddRef() { return static_cast<uint32_t>(++m_count); }
  // Atomic decrement; destroys the object when the count drops from 1 to 0; the new count.
  virtual uint32_t InternalRelease() {
    const int32_t n = --m_count;
    if (n == 0) delete this;
    return static_cast<uint32_t>(n);
  }
  // Refuses every interface unless the class answers more.
  virtual HRESULT InternalQueryInterface(REFIID /*iid*/, void** /*out*/) { return E_FAIL; }

 private:
  std::atomic<int32_t> m_count{0};
};

// Implements IUnknown's three operations of `Interface` over the embedded count.
template <class Interface>
class CUnknownObject : public Interface, public CIUnknownImp {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) final { return InternalQueryInterface(iid, out); }
  uint32_t AddRef() final { return InternalAddRef(); }
  uint32_t Release() final { return InternalRelease(); }

 protected:
  // The "base interface only" answer: IID_IUnknown and a non-null out-parameter give the outer pointer with
  // a new reference; anything else E_FAIL with the out-parameter untouched.
  HRESULT AnswerUnknown(REFIID iid, void** out) {
    if (!out || iid != IID_IUnknown) return E_FAIL;
    IUnknown* outer = static_cast<Interface*>(this);
    *out = outer;
    outer->AddRef();
    return S_OK;
  }
};

// Hands out `object` with its own reference; E_FAIL when either pointer is null.
template <class T>
HRESULT CopyInterface(T* object, T** out) {
  if (!object || !out) return E_FAIL;
  *out = object;
  object->AddRef();
  return S_OK;
}

}  // namespace MyApp
