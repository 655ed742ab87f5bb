/*
 * Records which element holds each state id and keeps the elements' own flags in step. SetElement
 * drives a change: it updates the map, calls OnStateChanged for the element that loses and the one
 * that gains, then OnElementChanged with both. The derived classes turn these calls into captured,
 * pressed, mouse-over and focus flags. The other methods that take entries out do so without those
 * calls. Id -1 is set apart: IsHeld looks only at it and HasElement skips it.
 */
#include "ui/window/StatusManage.h"

#include "ui/core/EventArgs.h"
#include "ui/window/Element.h"

namespace PubQuillon {

QulStatusManage::~QulStatusManage() {
  Clear();
}

void QulStatusManage::Clear() {
  std::map<int32_t, Element*> old;
  // Releasing an element can run its code; with the map swapped out first, that code finds it
  // empty.
  old.swap(entries_);
  for (auto& [id, e] : old)
    if (e) e->Release();
}

void QulStatusManage::OnStateChanged(Element*, int32_t, int32_t) {}

int32_t QulStatusManage::OnElementChanged(Element*, Element*) {
  return 0;
}

int32_t QulStatusManage::SetElement(int32_t stateId, Element* element) {
  Element* replaced = nullptr;
  auto it = entries_.find(stateId);
  if (it != entries_.end()) {
    // Setting the stored element again skips the state calls, yet OnElementChanged still runs,
    // with a null old element.
    if (it->second != element) {
      if (element) element->AddRef();
      Element* old = it->second;
      if (old) {
        // The old element is told while the entry still holds it, which HeldElsewhere allows for
        // by taking one off its count.
        OnStateChanged(old, stateId, 0);
        replaced = old;
      }
      // A handler may have changed the map; store through a fresh lookup.
      entries_[stateId] = element;
      if (element) OnStateChanged(element, stateId, 1);
    }
  } else {
    if (element) element->AddRef();
    entries_.emplace(stateId, element);
    if (element) OnStateChanged(element, stateId, 1);
  }
  const int32_t result = OnElementChanged(replaced, element);
  // Released last because OnElementChanged may still walk the old element's parents.
  if (replaced) replaced->Release();
  return result;
}

Element* QulStatusManage::GetElement(int32_t stateId) const {
  auto it = entries_.find(stateId);
  return it != entries_.end() ? it->second : nullptr;
}

int32_t QulStatusManage::RemoveState(int32_t stateId) {
  return entries_.erase(stateId) ? 1 : 0;
}

int32_t QulStatusManage::GetEntry(Element** element, int32_t* stateId, uint32_t index) const {
  if (index >= entries_.size()) return 0;
  auto it = entries_.begin();
  // Entries come in ascending id order: with ids -1, 0 and 3, index 1 is id 0.
  std::advance(it, index);
  if (element) *element = AddRefed(it->second);
  if (stateId) *stateId = it->first;
  return 1;
}

int32_t QulStatusManage::IsHeld(const Element* element) const {
  Element* holder = GetElement(-1);
  return element ? (holder == element ? 1 : 0) : (holder ? 1 : 0);
}

int32_t QulStatusManage::HasElement(const Element* element) const {
  for (const auto& [id, e] : entries_) {
    if (id == -1) continue;
    if (element ? e == element : e != nullptr) return 1;
  }
  return 0;
}

int32_t QulStatusManage::HasOtherElement(const Element* element) const {
  for (const auto& [id, e] : entries_)
    if (e && e != element) return 1;
  return 0;
}

int32_t QulStatusManage::CountElement(const Element* element) const {
  int32_t n = 0;
  for (const auto& [id, e] : entries_)
    if (element ? e == element : e != nullptr) ++n;
  return n;
}

void QulStatusManage::ForgetElement(const Element* element) {
  if (!element) return;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second == element) {
      Element* e = it->second;
      // Taken out of the map before Release, so code run by the release no longer finds this
      // entry.
      it = entries_.erase(it);
      e->Release();
    } else {
      ++it;
    }
  }
}

// An element captured or pressed by several pointers keeps its flag until the last of them lets go.
// (When it is told of a loss, the entry of that id still holds it.)
static bool HeldElsewhere(const QulStatusManage& m, Element* element, int32_t stateId) {
  // An element held under ids 1 and 2 that loses 1 counts 2 - 1 = 1 and keeps its flag; when it
  // then loses 2, 1 - 1 = 0 clears it.
  return m.CountElement(element) - (m.GetElement(stateId) == element ? 1 : 0) > 0;
}

void QulCaptureManage::OnStateChanged(Element* element, int32_t stateId, int32_t held) {
  element->SetCaptured(held || HeldElsewhere(*this, element, stateId) ? 1 : 0);
}

void QulPressedManage::OnStateChanged(Element* element, int32_t stateId, int32_t held) {
  element->SetPressedState(held || HeldElsewhere(*this, element, stateId));
}

namespace {

// Clears the state from `oldElement` and sets it from `newElement` up their parent chains, stopping
// below their nearest common ancestor (which keeps its state).
template <class SetState>
void WalkAncestors(Element* oldElement, Element* newElement, SetState set) {
  Ref<Element> common = oldElement ? Adopt(Element::FindCommonAncestor(oldElement, newElement)) : nullptr;
  // Moving from C to D, both children of B, clears C and sets D only. With no old element, common
  // is null and the second loop runs to the root.
  for (Element* p = oldElement; p && p != common.Get(); p = p->GetParentElement()) set(p, false);
  for (Element* p = newElement; p && p != common.Get(); p = p->GetParentElement()) set(p, true);
}

}  // namespace

void QulMouseOverManage::OnStateChanged(Element* element, int32_t, int32_t held) {
  element->SetMouseDirectlyOverState(held != 0);
}

int32_t QulMouseOverManage::OnElementChanged(Element* oldElement, Element* newElement) {
  WalkAncestors(oldElement, newElement, [](Element* e, bool on) { e->SetMouseOverFlag(on); });
  return 0;
}

void QulFocusManage::OnStateChanged(Element* element, int32_t, int32_t held) {
  if (element->IsFocused() == (held ? 1 : 0)) return;
  // Set before the event so that its handlers see the new state.
  element->SetIsFocused(held);
  auto args = Make<EventArgs>(held ? kEventSetFocus : kEventKillFocus, element);
  element->RaiseRoutedEvent(args.Get());
}

int32_t QulFocusManage::OnElementChanged(Element* oldElement, Element* newElement) {
  // Runs after both focus events are raised, so the focus-within flags change later than IsFocused
  // does.
  WalkAncestors(oldElement, newElement, [](Element* e, bool on) { e->SetIsFocusWithin(on ? 1 : 0); });
  return 0;
}

}  // namespace PubQuillon
