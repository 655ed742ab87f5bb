#include "app/window/AppLogicBase.h"

namespace MyApp {

CAppLogicBase::~CAppLogicBase() = default;

void CAppLogicBase::Clear() {
  UnbindAllHandlers();
  m_root = nullptr;
  Object::Clear();
}

void CAppLogicBase::SetRootElement(Element* element) {
  m_root = element;
}

void CAppLogicBase::BindElementsIfRooted() {
  if (m_root) BindElements();
}

void CAppLogicBase::UnbindAllHandlers() {
  std::vector<HandlerRecord> records;
  records.swap(m_handlers);
  for (auto& r : records)
    if (r.element) r.element->RemoveHandler(r.id, this, r.callback);
}

int32_t CAppLogicBase::BindElement(Element* element, EventId id, EventCallback callback) {
  if (!element || !callback) return 0;
  if (!element->AddHandler(id, this, callback)) return 0;
  m_handlers.push_back({Ref<Element>(element), callback, id});
  return 1;
}

int32_t CAppLogicBase::BindNamed(const char* name, EventId id, EventCallback callback) {
  return BindElement(FindUnderRoot(name), id, callback);
}

Element* CAppLogicBase::FindUnderRoot(const char* name) const {
  return FindElementByName(m_root.Get(), name);
}

Element* FindElementByName(Element* root, const char* name) {
  if (!root || !name || !*name) return nullptr;
  Element* found = nullptr;
  if (!root->FindName(name, &found) || !found) return nullptr;
  found->Release();  // the tree holds it
  return found;
}

}  // namespace MyApp
