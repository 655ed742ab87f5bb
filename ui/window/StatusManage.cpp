#include "ui/window/StatusManage.h"

#include <algorithm>

#include "ui/core/EventArgs.h"
#include "ui/window/Element.h"

namespace PubQuillon {

QulStatusManage::~QulStatusManage() {
  Clear();
}

void QulStatusManage::Clear() {
  std::vector<Entry> old;
  old.swap(entries_);
  for (auto& e : old) e.element->Release();
}

Element* QulStatusManage::GetElement(int32_t stateId) const {
  for (const auto& e : entries_)
    if (e.stateId == stateId) return e.element;
  return nullptr;
}

int32_t QulStatusManage::GetEntry(int32_t index, int32_t* stateId, Element** element) const {
  if (index < 0 || index >= GetCount()) return 0;
  if (stateId) *stateId = entries_[static_cast<size_t>(index)].stateId;
  if (element) *element = entries_[static_cast<size_t>(index)].element;
  return 1;
}

int32_t QulStatusManage::CountElement(const Element* element) const {
  return static_cast<int32_t>(std::count_if(entries_.begin(), entries_.end(),
                                            [element](const Entry& e) { return e.element == element; }));
}

int32_t QulStatusManage::HasOtherElement(const Element* element) const {
  for (const auto& e : entries_)
    if (e.element != element) return 1;
  return 0;
}

void QulStatusManage::SetElement(int32_t stateId, Element* element) {
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [stateId](const Entry& e) { return e.stateId == stateId; });
  Element* old = it != entries_.end() ? it->element : nullptr;
  if (old == element) return;
  if (element) element->AddRef();
  if (it != entries_.end()) {
    if (element)
      it->element = element;
    else
      entries_.erase(it);
  } else if (element) {
    entries_.push_back({stateId, element});
  }
  Ref<Element> holdOld = Adopt(old);
  if (old) Notify(old, false, stateId);
  if (element) Notify(element, true, stateId);
}

void QulStatusManage::ForgetElement(const Element* element) {
  std::vector<Entry> dropped;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->element == element) {
      dropped.push_back(*it);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& e : dropped) e.element->Release();
}

void QulStatusManage::Notify(Element* element, bool gained, int32_t stateId) {
  switch (kind_) {
    case Kind::kCapture:
      element->SetCaptured(CountElement(element) > 0 ? 1 : 0);
      break;
    case Kind::kPressed:
      element->SetPressedState(CountElement(element) > 0);
      break;
    case Kind::kMouseOver: {
      if (stateId != -1) break;
      element->SetMouseOverState(gained, gained);
      // IsMouseOver holds on the element under the mouse and on its ancestors.
      Element* over = GetElement(-1);
      for (Element* p = element->GetParentElement(); p; p = p->GetParentElement())
        p->SetMouseOverState(p == over, over && (over == p || Element::IsAncestorOf(p, over)));
      break;
    }
    case Kind::kFocus: {
      element->SetIsFocused(gained ? 1 : 0);
      for (Element* p = element; p; p = p->GetParentElement()) p->SetIsFocusWithin(gained ? 1 : 0);
      auto args = Make<EventArgs>(gained ? kEventSetFocus : kEventKillFocus, element);
      element->RaiseRoutedEvent(args.Get());
      break;
    }
    case Kind::kPlain:
      break;
  }
}

}  // namespace PubQuillon
