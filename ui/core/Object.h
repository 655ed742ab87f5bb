#pragma once
// The root of every UI framework class: a reference count changed only by interlocked operations and a
// life state. The last release clears the object (Clear drops what it holds, which breaks cycles between
// objects that hold each other) before the object is deleted.
//
// Calling order: a new object starts with one reference owned by its creator; a getter that returns an
// object adds a reference for the caller; an owner done with an object it made calls Object::Dispose.

#include <atomic>
#include <cstdint>

#include "foundation/AppAutoPtr.h"
#include "foundation/UnknownImp.h"
#include "platform/Result.h"

namespace PubQuillon {

using plat::HRESULT;
using TypeId = uint32_t;

// Class codes answered by GetTypeId.
inline constexpr TypeId kTypeObject = 1;
inline constexpr TypeId kTypeElement = 2;
inline constexpr TypeId kTypeWindow = 6;
inline constexpr TypeId kTypeEventManager = 41;
inline constexpr TypeId kTypeDependencyObject = 102;

// Life states.
inline constexpr int32_t kLifeCleared = 0;
inline constexpr int32_t kLifeClearing = 1;
inline constexpr int32_t kLifeAlive = 2;

class Object : public MyApp::IUnknown {
 public:
  Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // The eight operations every framework class keeps first.
  HRESULT QueryInterface(plat::REFIID iid, void** out) override;  // E_NOTIMPL for everything
  uint32_t AddRef() override;
  uint32_t Release() override;
  ~Object() override;
  virtual TypeId GetTypeId() const;
  // A new object of the receiver's kind holding a copy of the receiver (one reference for the caller).
  virtual Object* Clone();
  virtual void CopyFrom(Object* source);
  virtual void Clear();

  // Clears the object now when it is alive, then consumes the caller's reference.
  static void Dispose(Object* object);

  int32_t GetLifeState() const { return life_; }
  bool IsAlive() const { return life_ == kLifeAlive; }
  int32_t GetRefCount() const { return count_.load(); }

 private:
  std::atomic<int32_t> count_{1};
  int32_t life_ = kLifeAlive;
};

TypeId GetObjectTypeId(const Object* object);

// Smart pointer over one framework object: assigning a raw pointer adds a reference, Attach takes over
// one the caller owns (a new object's, or a getter's).
template <class T>
using Ref = MyApp::CAppAutoPtr<T>;

template <class T>
Ref<T> Adopt(T* owned) {
  Ref<T> r;
  r.Attach(owned);
  return r;
}

template <class T, class... Args>
Ref<T> Make(Args&&... args) {
  return Adopt(new T(static_cast<Args&&>(args)...));
}

// Replaces a counted pointer: the new object gains a reference, the old one is released.
template <class T>
void ReplaceRef(T*& slot, T* value) {
  if (slot == value) return;
  if (value) value->AddRef();
  T* old = slot;
  slot = value;
  if (old) old->Release();
}

template <class T>
void ReleaseRef(T*& slot) {
  T* old = slot;
  slot = nullptr;
  if (old) old->Release();
}

template <class T>
T* AddRefed(T* object) {
  if (object) object->AddRef();
  return object;
}

}  // namespace PubQuillon
