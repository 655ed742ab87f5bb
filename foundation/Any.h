#pragma once
// A holder of one value of any type: the payload of event parameters.
//
// GetValue does not know the type; the reader knows it from where the value travels (the event id).
// GetValueAs<T> answers null when the held value is not a T.

#include <memory>
#include <typeinfo>
#include <utility>

namespace MyApp {

class any {
 public:
  class placeholder {
   public:
    virtual ~placeholder() = default;
    virtual const std::type_info& GetType() const = 0;
    virtual placeholder* Clone() const = 0;
    virtual void* GetValue() = 0;
  };

  template <class T>
  class holder final : public placeholder {
   public:
    explicit holder(const T& value) : held(value) {}
    explicit holder(T&& value) : held(std::move(value)) {}
    const std::type_info& GetType() const override { return typeid(T); }
    placeholder* Clone() const override { return new holder(held); }
    void* GetValue() override { return &held; }
    T held;
  };

  any() = default;
  template <class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, any>>>
  any(T&& value) : m_content(new holder<std::decay_t<T>>(std::forward<T>(value))) {}  // NOLINT
  any(const any& other) : m_content(other.m_content ? other.m_content->Clone() : nullptr) {}
  any(any&& other) noexcept = default;
  any& operator=(any other) noexcept {
    m_content = std::move(other.m_content);
    return *this;
  }
  virtual ~any() = default;

  // The held value, or null when empty.
  virtual void* GetValue() const { return m_content ? m_content->GetValue() : nullptr; }

  bool Empty() const { return !m_content; }
  const std::type_info& GetType() const { return m_content ? m_content->GetType() : typeid(void); }

  template <class T>
  T* GetValueAs() const {
    return m_content && m_content->GetType() == typeid(T) ? static_cast<T*>(m_content->GetValue()) : nullptr;
  }

 private:
  std::unique_ptr<placeholder> m_content;
};

}  // namespace MyApp
