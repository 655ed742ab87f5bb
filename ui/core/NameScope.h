#pragma once
// Maps names to the objects of one instantiated tree (a markup file, a template instance, a set of
// trigger clones). Objects register in the scope that is current while they are created or cloned;
// lookups search the nearest scope up the parent chain only.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ui/core/Object.h"

namespace PubQuillon {

class DependencyObject;

class NameScope : public Object {
 public:
  NameScope();
  ~NameScope() override;     // releases every registered object
  Object* Clone() override;  // a new, empty scope; CopyFrom and Clear do nothing

  // 0 for a null or empty name, a null object, or a name already registered (the first stays, unless it
  // has been disposed since).
  int32_t Register(const char* name, DependencyObject* object);
  // 1 when the entry has that name and that very object.
  int32_t Unregister(const char* name, DependencyObject* object);
  DependencyObject* Find(const char* name) const;  // reference added; null for a disposed object
  size_t GetCount() const { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, DependencyObject*>> entries_;
};

// The process-wide current scope (uncounted); returns the previous one.
NameScope* SetCurrentNameScope(NameScope* scope);
NameScope* GetCurrentNameScope();

// Makes a scope current for the lifetime of the guard and restores the previous one.
class CurrentNameScopeGuard {
 public:
  explicit CurrentNameScopeGuard(NameScope* scope) : previous_(SetCurrentNameScope(scope)) {}
  ~CurrentNameScopeGuard() { SetCurrentNameScope(previous_); }
  CurrentNameScopeGuard(const CurrentNameScopeGuard&) = delete;
  CurrentNameScopeGuard& operator=(const CurrentNameScopeGuard&) = delete;

 private:
  NameScope* previous_;
};

}  // namespace PubQuillon
