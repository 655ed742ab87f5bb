/*
 * Keeps one prebuilt element tree per template and puts it to use without changing it. Markup
 * loading fills in only the key and target data; content and triggers arrive through setters that
 * dispose what they replace. A DataTemplate is looked up by key in a scope's resources and clones
 * its tree on request. A ControlTemplate hands out its tree and, for a control that has its own
 * copy, wires the triggers: setters are shared with the property slots, while event triggers and
 * triggers with actions are cloned.
 */
#include "ui/core/Templates.h"

#include <utility>

#include <vector>

#include "ui/core/DependencyObject.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Setter.h"
#include "ui/core/Style.h"
#include "ui/core/Triggers.h"

namespace PubQuillon {
namespace {

// The new content is referenced and stored before the old one is disposed, so code that runs
// during disposal already finds the new tree in the slot. Without the early return, setting the
// same tree again would dispose the very content being kept.
void ReplaceContent(DependencyObject*& slot, DependencyObject* content) {
  if (content == slot) return;
  if (content) content->AddRef();
  DependencyObject* old = slot;
  slot = content;
  if (old) Object::Dispose(old);
}

}  // namespace

ControlTemplate::ControlTemplate() = default;

ControlTemplate::~ControlTemplate() {
  if (content_) Object::Dispose(std::exchange(content_, nullptr));
  if (triggers_) Object::Dispose(std::exchange(triggers_, nullptr));
}

int32_t ControlTemplate::LoadFromMarkup(MarkupLoader* loader) {
  if (!loader) return 1;
  std::string text;
  if (loader->GetAttributeA(text, L"Key")) SetKey(text.c_str());
  loader->GetAttributeA(targetType_, L"TargetType");
  text.clear();
  if (loader->GetAttributeA(text, L"TargetCID")) targetCid_ = ParseDword(text.c_str());
  return 1;
}

// A null key makes GetKey return null; an empty string still counts as a key.
void ControlTemplate::SetKey(const char* key) {
  key_.Assign(key);
  hasKey_ = key != nullptr;
}

void ControlTemplate::SetContent(DependencyObject* content) {
  ReplaceContent(content_, content);
}

DependencyObject* ControlTemplate::GetContent() const {
  return AddRefed(content_);
}

// The collection owns its triggers and they hold it as their parent: a replaced collection is disposed,
// since a release alone would never free it.
void ControlTemplate::SetTriggers(Triggers* triggers) {
  if (triggers == triggers_) return;
  if (triggers) triggers->AddRef();
  Triggers* old = std::exchange(triggers_, triggers);
  if (old) Object::Dispose(old);
}

Triggers* ControlTemplate::GetTriggers() const {
  return AddRefed(triggers_);
}

int32_t ControlTemplate::InstallTriggers(DependencyObject* control, DependencyObject* root) {
  if (!control || !triggers_) return 0;
  Ref<Triggers> triggers(triggers_);
  auto* host = dynamic_cast<StyleEventTriggerHost*>(control);
  int32_t result = 0;
  for (int32_t t = 0; t < triggers->GetCount(); ++t) {
    Ref<TriggerBase> trigger = Adopt(triggers->GetAt(t));
    if (!trigger) continue;
    const int32_t type = trigger->GetTriggerType();
    if (type == kTriggerEvent) {
      // Each control gets its own clone. If the host takes it, the host's reference keeps it;
      // otherwise the clone is disposed here.
      Ref<Object> clone = Adopt(trigger->Clone());
      auto* tb = dynamic_cast<TriggerBase*>(clone.Get());
      if (host && tb)
        host->AddTemplateEventTrigger(tb);
      else if (clone)
        Object::Dispose(clone.Detach());
      continue;
    }
    if (type != kTriggerProperty && type != kTriggerMulti) continue;
    auto* pt = static_cast<PropertyTriggerBase*>(trigger.Get());
    // The first call only asks for the number of conditions, the second resolves their names on
    // the control. Three conditions with an unknown second name could give {12, 0, 7}: the trigger
    // is still installed, through 12 and 7. With nothing but zeros there is no property to attach
    // it to.
    const int32_t n = pt->GetConditionPropertyIds(nullptr, nullptr, 0);
    if (n <= 0) continue;
    std::vector<PropertyId> ids(static_cast<size_t>(n), 0);
    const int32_t written = pt->GetConditionPropertyIds(control, ids.data(), n);
    bool any = false;
    for (int32_t i = 0; i < written; ++i) any = any || ids[static_cast<size_t>(i)] != 0;
    if (!any) continue;
    if (Ref<Setters> setters = Adopt(pt->GetSetters())) {
      for (int32_t s = 0; s < setters->GetCount(); ++s) {
        Ref<Setter> setter = Adopt(setters->GetAt(s));
        Ref<DependencyObject> target(control);
        if (*setter->GetTargetName()) {
          target = root ? Adopt(root->FindName(setter->GetTargetName())) : Ref<DependencyObject>();
          if (!target) continue;
        }
        const PropertyId pid = target->GetPropertyId(setter->GetPropertyName());
        if (!pid) continue;
        for (int32_t i = 0; i < written; ++i) {
          const PropertyId c = ids[static_cast<size_t>(i)];
          // Links the condition property to the property being set. With c and pid both 12 on the
          // control itself the link is left out, since the property would depend on itself; on a
          // named element the same ids are linked.
          if (c && !(target.Get() == control && c == pid)) control->AddBindingTarget(c, target.Get(), pid);
        }
        target->AddTemplateTriggerSetter(pid, setter.Get());
        result = 1;
      }
    }
    // One clone is attached per resolved condition property, so {12, 0, 7} makes two. These clones
    // do not affect the result, which reports setters alone.
    if ((pt->GetEnterActionCount() > 0 || pt->GetExitActionCount() > 0) && control->IsAlive()) {
      for (int32_t i = 0; i < written; ++i) {
        if (!ids[static_cast<size_t>(i)]) continue;
        Ref<Object> clone = Adopt(pt->Clone());
        if (auto* tb = dynamic_cast<TriggerBase*>(clone.Get()))
          control->AddTemplateTrigger(ids[static_cast<size_t>(i)], tb);
      }
    }
  }
  return result;
}

DataTemplate::DataTemplate() = default;

DataTemplate::~DataTemplate() {
  if (content_) Object::Dispose(std::exchange(content_, nullptr));
}

int32_t DataTemplate::LoadFromMarkup(MarkupLoader* loader) {
  std::string text;
  if (loader && loader->GetAttributeA(text, L"Key")) SetKey(text.c_str());
  return 1;
}

void DataTemplate::SetKey(const char* key) {
  key_.Assign(key);
  hasKey_ = key != nullptr;
}

void DataTemplate::SetContent(DependencyObject* content) {
  ReplaceContent(content_, content);
}

DependencyObject* DataTemplate::GetContent() const {
  return AddRefed(content_);
}

DependencyObject* DataTemplate::Instantiate() const {
  Ref<DependencyObject> content = Adopt(GetContent());
  if (!content) return nullptr;
  return DependencyObject::CloneInNewNameScope(content.Get());
}

DataTemplate* FindDataTemplate(DependencyObject* scope, const char* key) {
  if (!scope || !key || !*key) return nullptr;
  ShortName name(key);
  // The lookup result carries a reference: it passes to the caller with a matching template and is
  // released here for a resource of another type.
  Object* found = scope->FindResourceObject(name.c_str());
  if (auto* tmpl = dynamic_cast<DataTemplate*>(found)) return tmpl;
  if (found) found->Release();
  return nullptr;
}

DependencyObject* InstantiateDataTemplate(DependencyObject* scope, const char* key) {
  Ref<DataTemplate> tmpl = Adopt(FindDataTemplate(scope, key));
  return tmpl ? tmpl->Instantiate() : nullptr;
}

}  // namespace PubQuillon
