#pragma once
// Reference-counted event parameter holding one value: the last argument of every application event.
//
// A poster makes one around a copy of its payload, takes the first reference, posts it (the queued event
// holds its own reference) and releases its reference.

#include <utility>

#include "foundation/Any.h"
#include "foundation/UnknownImp.h"

namespace MyApp {

class CAppEventParam final : public CUnknownObject<IUnknown> {
 public:
  CAppEventParam() = default;
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, any>>>
  explicit CAppEventParam(T&& value) : m_value(std::forward<T>(value)) {}
  explicit CAppEventParam(any value) : m_value(std::move(value)) {}

  // The held value, or null when the parameter holds nothing. The event id tells its type.
  virtual void* GetValue() { return m_value.GetValue(); }
  // The held value when it is a T, else null.
  template <class T>
  T* GetValueAs() {
    return m_value.GetValueAs<T>();
  }

 private:
  ~CAppEventParam() override = default;
  any m_value;
};

}  // namespace MyApp
