#pragma once
// Event callbacks: an invoker takes (wparam, lparam, param) and can tell whether it equals another;
// mem_functor binds one object and one of its member functions.

#include <cstdint>

#include "foundation/UnknownImp.h"

namespace MyApp {

class CAppEventParam;

class invoker {
 public:
  virtual ~invoker() = default;
  virtual HRESULT Invoke(uint32_t wparam, uint32_t lparam, CAppEventParam* param) = 0;
  virtual bool IsStatic() const = 0;
  virtual bool IsEqual(const invoker* other) const = 0;
};

// Holds no reference to its target: the target must outlive the handlers made for it.
template <class C>
class mem_functor final : public invoker {
 public:
  using Method = HRESULT (C::*)(uint32_t wparam, uint32_t lparam, CAppEventParam* param);

  mem_functor(Method method, C* target) : m_method(method), m_target(target) {}

  HRESULT Invoke(uint32_t wparam, uint32_t lparam, CAppEventParam* param) override {
    return (m_target->*m_method)(wparam, lparam, param);
  }
  bool IsStatic() const override { return false; }
  // Equal to a mem_functor of the same class on the same object, whatever member function either calls.
  bool IsEqual(const invoker* other) const override {
    if (!other || other->IsStatic()) return false;
    const auto* same = dynamic_cast<const mem_functor*>(other);
    return same && same->m_target == m_target;
  }

 private:
  Method m_method;
  C* m_target;
};

}  // namespace MyApp
