/*
 * Keeps a list of name and object pairs, each entry owning one reference, plus one process-wide
 * pointer to the current scope. A name stays taken while its object is alive. A disposed object
 * keeps its entry, though lookups answer null for it, until the name is registered again, the
 * entry is unregistered or the scope is destroyed.
 */
#include "ui/core/NameScope.h"

#include "ui/core/DependencyObject.h"

namespace PubQuillon {
namespace {
NameScope* g_currentScope = nullptr;
}

NameScope::NameScope() = default;

NameScope::~NameScope() {
  // Moved out first, so code run by these releases finds the scope already empty.
  auto entries = std::move(entries_);
  for (auto& [name, object] : entries) object->Release();
}

Object* NameScope::Clone() {
  return new NameScope;
}

int32_t NameScope::Register(const char* name, DependencyObject* object) {
  if (!name || !*name || !object) return 0;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first != name) continue;
    if (it->second->IsAlive()) return 0;
    // The name's object was disposed: the name is free again.
    DependencyObject* gone = it->second;
    // The entry goes before the release, which can destroy the object, so the list never holds a
    // dangling pointer.
    entries_.erase(it);
    gone->Release();
    break;
  }
  object->AddRef();
  entries_.emplace_back(name, object);
  return 1;
}

int32_t NameScope::Unregister(const char* name, DependencyObject* object) {
  if (!name || !object) return 0;
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->first != name || it->second != object) continue;
    entries_.erase(it);
    object->Release();
    return 1;
  }
  return 0;
}

DependencyObject* NameScope::Find(const char* name) const {
  if (!name) return nullptr;
  // A disposed object is no longer found by its name.
  for (const auto& e : entries_)
    if (e.first == name) return e.second->IsAlive() ? AddRefed(e.second) : nullptr;
  return nullptr;
}

NameScope* SetCurrentNameScope(NameScope* scope) {
  NameScope* previous = g_currentScope;
  g_currentScope = scope;
  return previous;
}

NameScope* GetCurrentNameScope() {
  return g_currentScope;
}

}  // namespace PubQuillon
