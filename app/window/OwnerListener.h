#pragma once

#include "ui/core/Object.h"

namespace MyApp {

// The listener a helper hands an event source with its handlers: a framework object pointing back at
// the helper uncounted. The helper forgets it when it goes, so that a late event reaches nobody.
template <class Owner>
class OwnerListener final : public PubQuillon::Object {
 public:
  explicit OwnerListener(Owner* owner) : m_owner(owner) {}
  Owner* GetOwner() const { return m_owner; }
  void Forget() { m_owner = nullptr; }

 private:
  Owner* m_owner;
};

}  // namespace MyApp
