/*
 * Collects setters, triggers and based-on styles, and puts them on a target. Loading records
 * based-on entries as extensions, ResolveBasedOn turns them into style pointers, and Apply then
 * walks base styles, own setters and triggers in that order, so later steps can override earlier
 * ones. ResolveBasedOn has to run before Apply, because entries without a resolved style are
 * skipped.
 */
#include "ui/core/Style.h"

#include <utility>

#include <memory>

#include "ui/core/DependencyObject.h"
#include "ui/core/MarkupExtension.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/NameScope.h"
#include "ui/core/Setter.h"
#include "ui/core/Triggers.h"

namespace PubQuillon {

Style::Style() = default;

Style::~Style() {
  // The member is null before the disposal starts, so code reached from there no longer sees the
  // collection.
  if (setters_) Object::Dispose(std::exchange(setters_, nullptr));
  if (triggers_) Object::Dispose(std::exchange(triggers_, nullptr));
  auto basedOn = std::move(basedOn_);
  for (BasedOn& b : basedOn) {
    ReleaseRef(b.extension);
    ReleaseRef(b.style);
  }
}

// Drops only the based-on entries here; setters and triggers stay until the destructor.
void Style::Clear() {
  auto basedOn = std::move(basedOn_);
  basedOn_.clear();
  for (BasedOn& b : basedOn) {
    ReleaseRef(b.extension);
    ReleaseRef(b.style);
  }
  Object::Clear();
}

int32_t Style::LoadFromMarkup(MarkupLoader* loader) {
  if (!loader) return 1;
  std::string text;
  if (loader->GetAttributeA(text, L"Key") && !text.empty()) SetKey(text.c_str());
  loader->GetAttributeA(targetType_, L"TargetType");
  text.clear();
  if (loader->GetAttributeA(text, L"TargetCID") && !text.empty()) targetCid_ = ParseDword(text.c_str());
  text.clear();
  if (loader->GetAttributeA(text, L"BasedOn") && !text.empty()) AddBasedOn(text.c_str());
  return 1;
}

void Style::AddSetter(Setter* setter) {
  if (!setter) return;
  if (!setters_) setters_ = new Setters;
  setters_->Add(setter);
}

// The collection owns its triggers and they hold it as their parent: a replaced collection is disposed,
// since a release alone would never free it.
void Style::SetTriggers(Triggers* triggers) {
  // Setting the same collection again must do nothing, or it would be disposed while still in use.
  if (triggers == triggers_) return;
  if (triggers) triggers->AddRef();
  Triggers* old = std::exchange(triggers_, triggers);
  if (old) Object::Dispose(old);
}

Triggers* Style::GetTriggers() const {
  return AddRefed(triggers_);
}

void Style::AddBasedOn(const char* text) {
  if (!text) return;
  MarkupExtension* extension = MarkupExtension::Parse(text);
  // Text that is not an extension is taken as a resource key, so a plain "Foo" acts like a static
  // resource named Foo.
  if (!extension) extension = new StaticResourceExtension(text);
  if (!extension) return;
  basedOn_.push_back({extension, nullptr});
}

void Style::ResolveBasedOn(MarkupLoader* loader) {
  if (!loader) return;
  for (BasedOn& b : basedOn_) {
    // Other kinds of extension are left unresolved, and so are keys that are missing or do not
    // lead to a style.
    if (!b.extension || b.extension->GetExtensionKind() != kExtensionStaticResource) continue;
    const ShortName key(b.extension->GetName());
    Ref<QulValue> found = Adopt(loader->FindResource(nullptr, key.c_str()));
    if (!found || found->GetKind() != kKindObject) continue;
    Object* object = nullptr;
    found->GetObject(&object);
    // GetObject added a reference, and this gives it back at the end of the pass; ReplaceRef takes
    // one of its own for the entry.
    Ref<Object> held = Adopt(object);
    // A style naming itself is refused here; longer loops are stopped by the applying_ flag in
    // Apply.
    if (auto* style = dynamic_cast<Style*>(object); style && style != this) ReplaceRef(b.style, style);
  }
}

Style* Style::GetResolvedBasedOn(size_t index) const {
  // The pointer is borrowed, and null for an unresolved entry or an index past the end.
  return index < basedOn_.size() ? basedOn_[index].style : nullptr;
}

void Style::SetKey(const char* key) {
  key_.Assign(key);
  hasKey_ = key != nullptr;
}

const char* Style::GetKey() {
  // A key with text wins. Otherwise one is derived from the target type and remembered: "Button"
  // gives "ButtonDefault", cut to 31 characters. With no target type either, the result is the
  // empty key if one was set, else null.
  if ((hasKey_ && key_.HasText()) || targetType_.empty()) return hasKey_ ? key_.c_str() : nullptr;
  const std::string derived = targetType_ + "Default";
  key_.Assign(derived.c_str());
  hasKey_ = true;
  return key_.c_str();
}

int32_t Style::Apply(DependencyObject* target) {
  if (!target) return 0;
  // A based-on chain that leads back to a style being applied stops there.
  if (applying_) return 0;
  applying_ = true;
  // Keeps this style alive while target code runs, since that code could drop the last other
  // reference.
  Ref<Style> self(this);
  int32_t result = 0;
  // 1. Based-on styles first, most basic first.
  for (size_t i = 0; i < basedOn_.size(); ++i)
    if (Ref<Style> base = basedOn_[i].style) base->Apply(target);
  // 2. Own setters: each slot has one style setter, the last applied wins.
  if (setters_) {
    Ref<Setters> setters(setters_);
    for (int32_t i = 0; i < setters->GetCount(); ++i) {
      Ref<Setter> setter = Adopt(setters->GetAt(i));
      const PropertyId id = target->GetPropertyId(setter->GetPropertyName());
      // Id 0 means the target has no such property; the setter is skipped and the rest still
      // apply.
      if (!id) continue;
      target->SetStyleSetter(id, setter.Get());
      result = 1;
    }
  }
  // 3. Triggers.
  if (triggers_) ApplyTriggers(target, result);
  applying_ = false;
  return result;
}

void Style::ApplyTriggers(DependencyObject* target, int32_t& result) {
  Ref<Triggers> triggers(triggers_);
  // One new name scope serves each application: it is current while triggers are cloned and
  // attached, and is then given to the host's event triggers.
  auto scope = Make<NameScope>();
  auto* host = dynamic_cast<StyleEventTriggerHost*>(target);
  {
    CurrentNameScopeGuard guard(scope.Get());
    for (int32_t t = 0; t < triggers->GetCount(); ++t) {
      Ref<TriggerBase> trigger = Adopt(triggers->GetAt(t));
      if (!trigger) continue;
      const int32_t type = trigger->GetTriggerType();
      if (type == kTriggerEvent) {
        // The style is shared between targets, so each host receives its own copy of an event
        // trigger.
        Ref<Object> clone = Adopt(trigger->Clone());
        auto* tb = dynamic_cast<TriggerBase*>(clone.Get());
        if (host && tb)
          host->AddStyleEventTrigger(tb);
        else if (clone)
          Object::Dispose(clone.Detach());  // nobody takes it: clear it so its actions let go of it
        continue;
      }
      // The static cast below depends on this check, as only these two types are treated as
      // property triggers.
      if (type != kTriggerProperty && type != kTriggerMulti) continue;
      auto* pt = static_cast<PropertyTriggerBase*>(trigger.Get());
      // Without a buffer the call only reports the number of conditions; the second call fills in
      // the ids for this target.
      const int32_t n = pt->GetConditionPropertyIds(nullptr, nullptr, 0);
      if (n <= 0) continue;
      auto ids = std::make_unique<PropertyId[]>(static_cast<size_t>(n));
      const int32_t written = pt->GetConditionPropertyIds(target, ids.get(), n);
      bool any = false;
      for (int32_t i = 0; i < written; ++i) any = any || ids[i] != 0;
      // A trigger is ignored when none of the properties it watches resolves on this target; one
      // is enough to go on.
      if (!any) continue;
      if (Ref<Setters> setters = Adopt(pt->GetSetters())) {
        // Every resolved condition property is linked to every property set. If a trigger watches
        // A and B and sets B and C, then A leads to B and C, while B leads only to C.
        for (int32_t s = 0; s < setters->GetCount(); ++s) {
          Ref<Setter> setter = Adopt(setters->GetAt(s));
          const PropertyId pid = target->GetPropertyId(setter->GetPropertyName());
          if (!pid) continue;
          // A trigger that sets the property it watches does not make that property its own binding
          // target: the change would invalidate the property again and again.
          for (int32_t i = 0; i < written; ++i)
            if (ids[i] && ids[i] != pid) target->AddBindingTarget(ids[i], target, pid);
          target->AddStyleTriggerSetter(pid, setter.Get());
          result = 1;
        }
      }
      // Enter and exit actions need a trigger copy attached to a live target, one for each watched
      // property that resolved: two ids give two clones.
      if ((pt->GetEnterActionCount() > 0 || pt->GetExitActionCount() > 0) && target->IsAlive()) {
        for (int32_t i = 0; i < written; ++i) {
          if (!ids[i]) continue;
          Ref<Object> clone = Adopt(pt->Clone());
          if (auto* tb = dynamic_cast<TriggerBase*>(clone.Get())) target->AddStyleTrigger(ids[i], tb);
        }
      }
    }
  }
  if (host)
    if (Triggers* events = host->GetStyleEventTriggers()) events->SetNameScope(scope.Get());
}

}  // namespace PubQuillon
