#pragma once
// The context of a timer callback of the notification centre for a UI object that may go before its
// timer is removed: the centre holds the ticker while the timer runs, and the ticker only points back
// at its owner, which forgets it (Forget) when it stops the timer or goes.

#include <cstdint>

#include "app/framework/Interfaces.h"
#include "foundation/UnknownImp.h"
#include "ui/core/Object.h"

namespace MyApp {

// Each tick with timer id `Id` calls `Method` on the owner while the ticker still has one.
template <class Owner, void (Owner::*Method)(), int32_t Id>
class CTimerTicker final : public CUnknownObject<IUnknown> {
 public:
  explicit CTimerTicker(Owner* owner) : m_owner(owner) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  static HRESULT Tick(IUnknown* context, int32_t id, int32_t* /*result*/) {
    auto* self = static_cast<CTimerTicker*>(context);
    if (id == Id && self->m_owner) {
      PubQuillon::Ref<PubQuillon::Object> hold(self->m_owner);
      (self->m_owner->*Method)();
    }
    return S_OK;
  }
  // The callback record under which the ticker is registered.
  TimerCallbackInfo Info() { return TimerCallbackInfo{this, &CTimerTicker::Tick, Id}; }
  void Forget() { m_owner = nullptr; }

 private:
  ~CTimerTicker() override = default;
  Owner* m_owner;  // uncounted; null once forgotten
};

}  // namespace MyApp
