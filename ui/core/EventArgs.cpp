/*
 * Holds counted references to an event's sender, source and original source, so all three stay
 * alive until the record is cleared or destroyed. The sender is fixed at construction, while the
 * other two start equal to it and can be redirected independently.
 */
#include "ui/core/EventArgs.h"

namespace PubQuillon {

EventArgs::EventArgs(EventId id, EventManager* sender) : id_(id) {
  ReplaceRef(sender_, sender);
  ReplaceRef(source_, static_cast<Object*>(sender));
  ReplaceRef(originalSource_, static_cast<Object*>(sender));
}

EventArgs::~EventArgs() {
  ReleaseRef(sender_);
  ReleaseRef(source_);
  ReleaseRef(originalSource_);
}

void EventArgs::Clear() {
  ReleaseRef(sender_);
  ReleaseRef(source_);
  ReleaseRef(originalSource_);
  Object::Clear();
}

EventManager* EventArgs::GetSender() const {
  return AddRefed(sender_);
}
Object* EventArgs::GetSource() const {
  return AddRefed(source_);
}
Object* EventArgs::GetOriginalSource() const {
  return AddRefed(originalSource_);
}
void EventArgs::SetSource(Object* object) {
  ReplaceRef(source_, object);
}
void EventArgs::SetOriginalSource(Object* object) {
  ReplaceRef(originalSource_, object);
}

}  // namespace PubQuillon
