#pragma once
// The listener object that an element's handlers are registered with on behalf of a viewer that is not
// a UI object itself: it passes each event to one member function of its owner until the owner
// detaches it.

#include "ui/core/EventArgs.h"
#include "ui/core/EventManager.h"
#include "ui/core/Object.h"

namespace MyApp {

template <class Owner>
class CViewEventRelay : public PubQuillon::Object {
 public:
  using Handler = void (Owner::*)(PubQuillon::EventManager* sender, PubQuillon::EventArgs* args);
  CViewEventRelay(Owner* owner, Handler handler) : m_owner(owner), m_handler(handler) {}
  void Detach() { m_owner = nullptr; }
  static void OnEvent(PubQuillon::Object* listener, PubQuillon::EventManager* sender,
                      PubQuillon::EventArgs* args) {
    auto* self = static_cast<CViewEventRelay*>(listener);
    if (self->m_owner && args) (self->m_owner->*self->m_handler)(sender, args);
  }

 private:
  Owner* m_owner;  // uncounted: the owner detaches this before it goes
  Handler m_handler;
};

}  // namespace MyApp
