#pragma once
// Smart pointer over one reference-counted object: it owns exactly one reference to a non-null object.

#include <utility>

namespace MyApp {

template <class T>
class CAppAutoPtr {
 public:
  CAppAutoPtr() = default;
  CAppAutoPtr(T* p) : m_p(p) {  // NOLINT: implicit, as raw pointers are handed around freely
    if (m_p) m_p->AddRef();
  }
  CAppAutoPtr(const CAppAutoPtr& other) : CAppAutoPtr(other.m_p) {}
  CAppAutoPtr(CAppAutoPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
  virtual ~CAppAutoPtr() { Assign(nullptr); }

  // Null releases the held object; another pointer releases the old one and holds the new one with a
  // reference; the pointer already held changes nothing.
  void Assign(T* p) {
    if (p == m_p) return;
    if (p) p->AddRef();
    T* old = std::exchange(m_p, p);
    if (old) old->Release();
  }
  CAppAutoPtr& operator=(T* p) {
    Assign(p);
    return *this;
  }
  CAppAutoPtr& operator=(const CAppAutoPtr& other) {
    Assign(other.m_p);
    return *this;
  }
  CAppAutoPtr& operator=(CAppAutoPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
      if (old) old->Release();
    }
    return *this;
  }

  // Takes over a reference the caller already owns (an out-parameter's), releasing the held one.
  void Attach(T* p) {
    T* old = std::exchange(m_p, p);
    if (old) old->Release();
  }
  // Gives the held reference to the caller and empties the pointer.
  T* Detach() { return std::exchange(m_p, nullptr); }

  T* Get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  explicit operator bool() const { return m_p != nullptr; }

  bool operator==(const T* p) const { return m_p == p; }
  bool operator!=(const T* p) const { return m_p != p; }
  bool operator==(const CAppAutoPtr& other) const { return m_p == other.m_p; }

 private:
  T* m_p = nullptr;
};

}  // namespace MyApp
