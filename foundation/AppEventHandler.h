#pragma once
// An observer registered per event id with an event service; it owns one invoker.

#include <memory>

#include "foundation/AppAutoPtr.h"
#include "foundation/Invoker.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CAppEventHandler final : public CUnknownObject<IUnknown> {
 public:
  explicit CAppEventHandler(std::unique_ptr<invoker> callback) : m_callback(std::move(callback)) {}
  template <class C>
  CAppEventHandler(HRESULT (C::*method)(uint32_t, uint32_t, CAppEventParam*), C* target)
      : m_callback(std::make_unique<mem_functor<C>>(method, target)) {}

  // The callback's result; E_FAIL without a callback.
  HRESULT Invoke(uint32_t wparam, uint32_t lparam, CAppEventParam* param) {
    return m_callback ? m_callback->Invoke(wparam, lparam, param) : E_FAIL;
  }

  // E_FAIL for a null handler or out-parameter; else writes whether both callbacks are equal.
  HRESULT IsEqual(CAppEventHandler* other, bool* equal) {
    if (!other || !equal) return E_FAIL;
    CAppAutoPtr<CAppEventHandler> hold(other);
    *equal = m_callback && other->m_callback && m_callback->IsStatic() == other->m_callback->IsStatic() &&
             m_callback->IsEqual(other->m_callback.get());
    return S_OK;
  }

 private:
  ~CAppEventHandler() override = default;
  std::unique_ptr<invoker> m_callback;
};

}  // namespace MyApp
