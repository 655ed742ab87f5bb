/*
 * Implements the counted lifetime in two stages, clearing first and deleting second. Release and
 * Dispose both run Clear only while the life state is alive, so an object cleared by one is not
 * cleared again by the other.
 */
#include "ui/core/Object.h"

namespace PubQuillon {

Object::Object() = default;
Object::~Object() = default;

HRESULT Object::QueryInterface(plat::REFIID /*iid*/, void** /*out*/) {
  return plat::E_NOTIMPL;
}

uint32_t Object::AddRef() {
  return static_cast<uint32_t>(count_.fetch_add(1) + 1);
}

// With a count of 1 on a live object, the count drops to 0, returns to 1 for Clear, and the second
// pass drops it to 0 and deletes. If Clear leaves one new reference behind, that pass returns 1
// and the object stays in the cleared state.
uint32_t Object::Release() {
  for (;;) {
    const int32_t n = count_.fetch_sub(1) - 1;
    if (n == 0 && life_ == kLifeAlive) {
      // The extra reference keeps releases made by Clear from reaching zero a second time.
      life_ = kLifeClearing;
      count_.fetch_add(1);
      Clear();
      life_ = kLifeCleared;
      continue;
    }
    if (n == 0) delete this;
    return static_cast<uint32_t>(n);
  }
}

TypeId Object::GetTypeId() const {
  return kTypeObject;
}

Object* Object::Clone() {
  auto* copy = new Object;
  copy->CopyFrom(this);
  return copy;
}

void Object::CopyFrom(Object* /*source*/) {}
void Object::Clear() {}

void Object::Dispose(Object* object) {
  if (!object) return;
  if (object->life_ == kLifeAlive) {
    object->life_ = kLifeClearing;
    object->Clear();
    object->life_ = kLifeCleared;
  }
  object->Release();
}

TypeId GetObjectTypeId(const Object* object) {
  return object ? object->GetTypeId() : 0;
}

}  // namespace PubQuillon
