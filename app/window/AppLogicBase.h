#pragma once
// The base of every application object that drives a piece of UI (windows, dialogs, panels, pages,
// grid items): it holds the root element it binds to and a record of every handler it added to an
// element under that root, so that one UnbindAllHandlers call removes them all before the tree or the
// object goes away. The object itself is a framework object, so it can listen to element events.

#include <cstdint>
#include <vector>

#include "ui/core/EventManager.h"
#include "ui/window/Element.h"

namespace MyApp {

using PubQuillon::Element;
using PubQuillon::EventArgs;
using PubQuillon::EventCallback;
using PubQuillon::EventId;
using PubQuillon::EventManager;
using PubQuillon::Object;
using PubQuillon::Ref;

class CAppLogicBase : public PubQuillon::Object {
 public:
  CAppLogicBase() = default;
  ~CAppLogicBase() override;

  Element* GetRootElement() const { return m_root.Get(); }  // no reference added
  void SetRootElement(Element* element);
  // BindElements when a root element is set.
  void BindElementsIfRooted();
  // Finds the named elements under the root and adds the derived class's handlers; empty here.
  virtual void BindElements() {}
  // Removes every recorded handler (list order) and drops the elements; a second call does nothing.
  virtual void UnbindAllHandlers();

  // Adds `callback` for `id` to the element named `name` under the root and records it; 1 when bound.
  int32_t BindNamed(const char* name, EventId id, EventCallback callback);
  // The same for an element in hand (a reference is held by the record).
  int32_t BindElement(Element* element, EventId id, EventCallback callback);
  size_t GetBoundCount() const { return m_handlers.size(); }

  // The element named `name` under the root (no reference kept by the caller: the tree holds it), or
  // null.
  Element* FindUnderRoot(const char* name) const;

 protected:
  void Clear() override;

 private:
  struct HandlerRecord {
    Ref<Element> element;  // carries the handler
    EventCallback callback;
    EventId id;
  };
  std::vector<HandlerRecord> m_handlers;
  Ref<Element> m_root;
};

// The element named `name` under `root` (the tree keeps it alive), or null.
Element* FindElementByName(Element* root, const char* name);

}  // namespace MyApp
