/*
 * Keeps the competing values of one property in layers and works out which one wins. Writers
 * change a layer and in most cases mark the slot dirty; Revalidate then walks the layers in a
 * fixed order and compares the result with the cached value. A difference sets a pending mark,
 * which NotifyIfChanged turns into the owner's RaisePropertyChanged, and that call returns here
 * through PropagateChange to invalidate bound properties and run watching triggers. Evaluation and
 * notification can run foreign code, so objects in use are held by counted references and maps are
 * copied before they are walked.
 */
#include "ui/core/DependencyProperty.h"

#include <algorithm>

#include "ui/core/DependencyObject.h"
#include "ui/core/MarkupExtension.h"
#include "ui/core/NameScope.h"
#include "ui/core/Setter.h"
#include "ui/core/ShortName.h"
#include "ui/core/Triggers.h"

namespace PubQuillon {
namespace {

// Null gives false, so callers can pass an empty layer without testing it.
bool IsKind(const MarkupExtension* extension, int32_t kind) {
  return extension && extension->GetExtensionKind() == kind;
}

// The caller owns the copy; null stays null. The cast is needed because Clone is not a const
// method.
QulValue* CloneValue(const QulValue* value) {
  return value ? static_cast<QulValue*>(const_cast<QulValue*>(value)->Clone()) : nullptr;
}

// Stores a new counted value, releasing the old one; the reference of `fresh` passes to the slot.
void StoreOwned(QulValue*& slot, QulValue* fresh) {
  // The new pointer is in place before the old value is released, so code run by the release does
  // not see a dying value.
  QulValue* old = slot;
  slot = fresh;
  if (old) old->Release();
}

}  // namespace

DependencyProperty::DependencyProperty(PropertyId id) : id_(id) {}

DependencyProperty::~DependencyProperty() {
  // Clear normally ran already (the owner disposes its slots); this covers a slot that never had one.
  ReleaseLayers();
  ReleaseRef(localValue_);
  ReleaseRef(templateValue_);
  ReleaseRef(templateBinding_);
  ReleaseRef(cached_);
  ReleaseRef(owner_);
}

// The less common layers are allocated on first write. Readers test layers_ instead of calling
// this, so that a read does not allocate.
DependencyProperty::Layers& DependencyProperty::GetLayers() {
  if (!layers_) layers_ = std::make_unique<Layers>();
  return *layers_;
}

void DependencyProperty::SetOwner(DependencyObject* owner) {
  if (owner == owner_) return;
  ReplaceRef(owner_, owner);
  if (layers_) {
    // The trigger collections look upward through their parent, so they must follow the owner.
    // This also completes a cloned slot, whose triggers were copied before it had an owner.
    if (layers_->styleTriggers) layers_->styleTriggers->SetParent(owner);
    if (layers_->templateTriggers) layers_->templateTriggers->SetParent(owner);
  }
  // Resource and name lookups start from the owner, so a value computed for another owner cannot
  // be kept.
  flags_.Set(kSlotDirty);
}

// Tells whether cloning is worthwhile. Animations, template-trigger setters, watching triggers and
// binding targets do not count, so a slot holding just those clones to null.
int32_t DependencyProperty::HasAnyValue() const {
  if (localValue_ || templateValue_ || templateBinding_) return 1;
  if (!layers_) return 0;
  const Layers& l = *layers_;
  if (l.localExtension || l.localResolved || l.templateExtension || l.templateResolved) return 1;
  if (l.styleTriggerSetters && l.styleTriggerSetters->GetCount() > 0) return 1;
  return l.styleSetter || l.spareValue ? 1 : 0;
}

Object* DependencyProperty::Clone() {
  if (!HasAnyValue()) return nullptr;
  auto* copy = new DependencyProperty(id_);
  if (copy) copy->CopyFrom(this);
  return copy;
}

// Takes over the local, template and spare values and the watching triggers. Setters, animations
// and binding targets stay with the source. Plain values are cloned, while extensions and resolved
// resources are shared by reference.
void DependencyProperty::CopyFrom(Object* source) {
  auto* src = dynamic_cast<DependencyProperty*>(source);
  if (!src || src == this) return;
  id_ = src->id_;
  const Layers* sl = src->layers_.get();
  // 1. Local layer.
  if (src->localValue_) {
    StoreOwned(localValue_, CloneValue(src->localValue_));
    flags_.Set(kSlotValueSet);
  } else if (sl && sl->localExtension) {
    // The value already resolved for the source is not taken along, so the copy resolves the
    // extension from its own owner.
    ReplaceRef(GetLayers().localExtension, sl->localExtension);
    flags_.Set(kSlotValueSet);
  } else if (sl && sl->localResolved) {
    ReplaceRef(GetLayers().localResolved, sl->localResolved);
    flags_.Set(kSlotValueSet);
  }
  // 2. Template layer.
  if (src->templateValue_) {
    StoreOwned(templateValue_, CloneValue(src->templateValue_));
    flags_.Set(kSlotValueSet);
  } else if (src->templateBinding_) {
    ReplaceRef(templateBinding_, src->templateBinding_);
    flags_.Set(kSlotValueSet);
  } else if (sl && sl->templateExtension) {
    ReplaceRef(GetLayers().templateExtension, sl->templateExtension);
    flags_.Set(kSlotValueSet);
  } else if (sl && sl->templateResolved) {
    ReplaceRef(GetLayers().templateResolved, sl->templateResolved);
    flags_.Set(kSlotValueSet);
  }
  // 3. Spare value.
  if (sl && sl->spareValue) {
    StoreOwned(GetLayers().spareValue, CloneValue(sl->spareValue));
    flags_.Set(kSlotValueSet);
  }
  // 4. Watching triggers.
  if (sl && sl->styleTriggers) {
    Layers& l = GetLayers();
    // The field is set to null before the disposal, so code run by the old triggers does not find
    // them in the slot.
    if (l.styleTriggers) Object::Dispose(std::exchange(l.styleTriggers, nullptr));
    l.styleTriggers = static_cast<Triggers*>(sl->styleTriggers->Clone());
    // In a clone the owner is still null here; SetOwner sets the parent later.
    if (l.styleTriggers) l.styleTriggers->SetParent(owner_);
  }
  if (sl && sl->templateTriggers) {
    Layers& l = GetLayers();
    if (l.templateTriggers) Object::Dispose(std::exchange(l.templateTriggers, nullptr));
    l.templateTriggers = static_cast<Triggers*>(sl->templateTriggers->Clone());
    if (l.templateTriggers) l.templateTriggers->SetParent(owner_);
  }
  flags_.Set(kSlotDirty);
}

void DependencyProperty::ReleaseLayers() {
  if (!layers_) return;
  // Moved to a local first, so that calls coming back during the disposal see a slot without
  // layers.
  std::unique_ptr<Layers> l = std::move(layers_);
  ReleaseRef(l->localExtension);
  ReleaseRef(l->localResolved);
  ReleaseRef(l->templateTriggerSetters);
  ReleaseRef(l->templateExtension);
  ReleaseRef(l->templateResolved);
  ReleaseRef(l->styleTriggerSetters);
  ReleaseRef(l->styleSetter);
  ReleaseRef(l->spareValue);
  if (l->styleTriggers) Object::Dispose(std::exchange(l->styleTriggers, nullptr));
  if (l->templateTriggers) Object::Dispose(std::exchange(l->templateTriggers, nullptr));
  // The timelines are keys and not counted; the values alone are released.
  for (Animation& a : l->animations) ReleaseRef(a.value);
}

void DependencyProperty::Clear() {
  // Must come first: finding the source to unregister from needs both the binding and the owner,
  // which are released below.
  DisconnectTemplateBinding();
  ReleaseRef(localValue_);
  ReleaseRef(templateValue_);
  ReleaseLayers();
  if (targets_) {
    // Releasing a target may run code that comes back to this slot, so the map is detached before
    // the loop.
    auto targets = std::move(targets_);
    for (auto& [target, ids] : *targets) target->Release();
  }
  ReleaseRef(cached_);
  // Gives up the slot's half of the cycle between owner and slot.
  ReleaseRef(owner_);
  Object::Clear();
}

// Local layer.

void DependencyProperty::DropLocalExtension() {
  // The extension and its resolved value go together; a leftover resolved value would still win
  // during evaluation.
  if (!layers_) return;
  ReleaseRef(layers_->localExtension);
  ReleaseRef(layers_->localResolved);
}

void DependencyProperty::DropTemplateExtension() {
  if (!layers_) return;
  ReleaseRef(layers_->templateExtension);
  ReleaseRef(layers_->templateResolved);
}

// The local level holds either a plain value or an extension, so writing a value ends a local
// binding or resource reference.
void DependencyProperty::SetLocalValue(int32_t kind, const void* payload) {
  ReleaseRef(localValue_);
  DropLocalExtension();
  QulValue* value = new QulValue(kind, payload);
  if (!value) return;
  localValue_ = value;
  flags_.Set(kSlotValueSet | kSlotDirty);
}

void DependencyProperty::SetLocalQulValue(QulValue* value) {
  const bool hasExtension = layers_ && layers_->localExtension;
  // An equal value is skipped so that the slot stays clean, except when an extension is present
  // that has to be dropped.
  if (localValue_ && !hasExtension && localValue_->EqualsValue(value)) return;
  ReleaseRef(localValue_);
  DropLocalExtension();
  // The slot keeps its own copy, independent of the caller's object.
  QulValue* copy = CloneValue(value);
  if (!copy) return;
  localValue_ = copy;
  flags_.Set(kSlotValueSet | kSlotDirty);
}

// Does not mark the slot dirty; DependencyObject::ClearValue does so by invalidating the property
// afterwards.
void DependencyProperty::ClearLocalValue() {
  ReleaseRef(localValue_);
}

QulValue* DependencyProperty::GetLocalValue() const {
  return AddRefed(localValue_);
}

int32_t DependencyProperty::LocalValueEquals(int32_t kind, const void* payload) const {
  if (!localValue_) return 0;
  // The receiver's kind decides, so compare from a value of the given payload.
  return localValue_->Equals(kind, payload);
}

void DependencyProperty::SetLocalExtension(MarkupExtension* extension, QulValue* resolved) {
  Layers& l = GetLayers();
  // Passing the extension already stored, with no resolved value, changes nothing and keeps what
  // was resolved before. A new extension without one clears the old result, which forces a lookup
  // at the next evaluation.
  if ((extension && extension != l.localExtension) || resolved) {
    ReplaceRef(l.localExtension, extension);
    ReplaceRef(l.localResolved, resolved);
    flags_.Set(kSlotDirty);
  }
  // A plain local value ranks above the extension, so leaving it would hide the extension.
  ReleaseRef(localValue_);
}

MarkupExtension* DependencyProperty::GetLocalExtension() const {
  return layers_ ? AddRefed(layers_->localExtension) : nullptr;
}

MarkupExtension* DependencyProperty::GetTemplateExtension() const {
  return layers_ ? AddRefed(layers_->templateExtension) : nullptr;
}

// Template layers.

void DependencyProperty::SetTemplateValue(int32_t kind, const void* payload) {
  // Disconnecting also unregisters from the templated parent, so its changes no longer invalidate
  // this property.
  if (templateBinding_) DisconnectTemplateBinding();
  DropTemplateExtension();
  QulValue* value = new QulValue(kind, payload);
  ReleaseRef(templateValue_);
  if (!value) return;
  templateValue_ = value;
  flags_.Set(kSlotValueSet | kSlotDirty);
}

QulValue* DependencyProperty::GetTemplateValue() const {
  return AddRefed(templateValue_);
}

void DependencyProperty::SetTemplateBinding(TemplateBindingExtension* extension) {
  if (extension != templateBinding_) {
    // The old binding's name identifies the source property, so it has to be disconnected before
    // it is replaced. The new one is just stored here; ConnectTemplateBinding registers it.
    if (templateBinding_) DisconnectTemplateBinding();
    ReplaceRef(templateBinding_, extension);
    flags_.Set(kSlotDirty);
  }
  // A template value is tested before the binding during evaluation and would hide it.
  ReleaseRef(templateValue_);
  DropTemplateExtension();
}

void DependencyProperty::SetTemplateExtension(MarkupExtension* extension, QulValue* resolved) {
  Layers& l = GetLayers();
  if ((extension && extension != l.templateExtension) || resolved) {
    ReplaceRef(l.templateExtension, extension);
    ReplaceRef(l.templateResolved, resolved);
    flags_.Set(kSlotDirty);
  }
  ReleaseRef(templateValue_);
  // With a template binding in place, evaluation does not look at the template extension at all,
  // so the binding has to go.
  if (templateBinding_) DisconnectTemplateBinding();
}

// Setter layers.

void DependencyProperty::AddTemplateTriggerSetter(Setter* setter) {
  if (!setter) return;
  Layers& l = GetLayers();
  // The list is made with the first setter. Order matters: FromSetters starts at the end, so a
  // setter added later wins over an earlier one.
  if (!l.templateTriggerSetters) l.templateTriggerSetters = new Setters;
  l.templateTriggerSetters->Add(setter);
  flags_.Set(kSlotDirty);
}

void DependencyProperty::AddStyleTriggerSetter(Setter* setter) {
  if (!setter) return;
  Layers& l = GetLayers();
  if (!l.styleTriggerSetters) l.styleTriggerSetters = new Setters;
  l.styleTriggerSetters->Add(setter);
  flags_.Set(kSlotDirty);
}

void DependencyProperty::SetStyleSetter(Setter* setter) {
  Layers& l = GetLayers();
  if (setter == l.styleSetter) return;
  ReplaceRef(l.styleSetter, setter);
  flags_.Set(kSlotDirty);
}

// Removes the style setter and the style-trigger setters together. The owner is told just when
// something was really removed; an empty list does not count.
void DependencyProperty::ClearStyleSetters() {
  if (!layers_) return;
  bool removed = false;
  if (layers_->styleSetter) {
    ReleaseRef(layers_->styleSetter);
    removed = true;
  }
  if (layers_->styleTriggerSetters) {
    removed = removed || layers_->styleTriggerSetters->GetCount() > 0;
    ReleaseRef(layers_->styleTriggerSetters);
  }
  if (removed) {
    flags_.Set(kSlotDirty);
    if (owner_) owner_->InvalidateProperty(id_);
  }
}

void DependencyProperty::SetSpareValue(int32_t kind, const void* payload) {
  QulValue* value = new QulValue(kind, payload);
  if (!value) return;
  // The new value exists before the old one is released. The slot is not marked dirty here, so the
  // caller has to invalidate the property.
  StoreOwned(GetLayers().spareValue, value);
  flags_.Set(kSlotValueSet);
}

// Evaluation.

void DependencyProperty::ResolveExtension(MarkupExtension* extension, QulValue*& resolved,
                                          uint16_t& reresolve) {
  // Cleared before the lookup, so that a request arriving while the lookup runs stays set for the
  // next evaluation.
  reresolve = 0;
  QulValue* fresh = nullptr;
  // The lookup can run code that replaces the extension in its layer, so it is held until the end.
  Ref<MarkupExtension> keep(extension);
  if (extension && extension->HasName() && owner_) {
    if (IsKind(extension, kExtensionDynamicResource)) {
      const ShortName key(extension->GetName());
      fresh = owner_->FindResource(key.c_str());
    } else if (IsKind(extension, kExtensionBinding)) {
      auto* binding = static_cast<Binding*>(extension);
      Ref<DependencyObject> source = Adopt(owner_->FindName(binding->GetElementName()));
      // If the element is not found, fresh stays null. The old resolved value is then dropped and
      // lower layers get their turn.
      if (source) fresh = extension->Evaluate(source.Get(), id_, nullptr);
    }
  }
  // A lookup can return the very object already stored. The slot has its reference to it, so the
  // extra one is released instead.
  if (fresh != resolved) {
    StoreOwned(resolved, fresh);
  } else if (fresh) {
    fresh->Release();
  }
}

// Finds the value of the last setter whose trigger matches. The condition is tested on the
// templated parent or on the owner, but the value is in both cases requested for the owner.
// Without a templated parent, template-trigger setters give nothing.
QulValue* DependencyProperty::FromSetters(Setters* setters, bool templated) {
  if (!setters || !owner_) return nullptr;
  Ref<Setters> keep(setters);
  Ref<DependencyObject> subject;
  if (templated) {
    subject = Adopt(owner_->GetTemplatedParent());
    if (!subject) return nullptr;
  } else {
    subject = owner_;
  }
  // Runs backwards: with three setters the indexes are 2, 1, 0, and an empty list skips the body.
  for (int32_t i = setters->GetCount(); i-- > 0;) {
    Ref<Setter> setter = Adopt(setters->GetAt(i));
    if (!setter) continue;
    PropertyTriggerBase* trigger = setter->GetOwnerTrigger();
    // A setter that belongs to no trigger is passed over.
    if (!trigger || !trigger->IsMatch(subject.Get())) continue;
    // A matching setter without a value does not end the search; earlier setters are still tried.
    if (QulValue* v = setter->GetValue(owner_)) return v;
  }
  return nullptr;
}

// Returns a counted reference to the value of the highest layer that has one, or null. The set
// mark is cleared first and set again by win, so it ends up telling whether a layer supplied the
// value.
QulValue* DependencyProperty::ComputeEffectiveValue() {
  flags_.Clear(kSlotValueSet);
  auto win = [this](QulValue* v) {
    flags_.Set(kSlotValueSet);
    return v;
  };
  // Lookups and trigger tests below may release the owner, which must outlive the evaluation.
  Ref<DependencyObject> owner(owner_);
  // 1. Animations, the last added or moved first.
  if (layers_)
    for (auto it = layers_->animations.rbegin(); it != layers_->animations.rend(); ++it)
      if (it->value) return win(AddRefed(it->value));
  // 2. Local value.
  if (localValue_) return win(AddRefed(localValue_));
  // 3. Local extension.
  if (layers_ && (layers_->localExtension || layers_->localResolved)) {
    // The lookup runs when a new one was requested or nothing has been resolved yet; otherwise the
    // stored result is reused.
    if (owner_ && layers_->localExtension && (reresolveLocal_ || !layers_->localResolved))
      ResolveExtension(layers_->localExtension, layers_->localResolved, reresolveLocal_);
    // Tested again because the lookup may have run code that cleared the layers.
    if (layers_ && layers_->localResolved) return win(AddRefed(layers_->localResolved));
  }
  // 4. Template-trigger setters, tested on the templated parent.
  if (layers_ && layers_->templateTriggerSetters)
    if (QulValue* v = FromSetters(layers_->templateTriggerSetters, true)) return win(v);
  // 5. Template value.
  if (templateValue_) return win(AddRefed(templateValue_));
  // 6. Template extension, or the template binding when the templated parent's property is set.
  if (!templateBinding_) {
    if (layers_ && (layers_->templateExtension || layers_->templateResolved)) {
      if (owner_ && layers_->templateExtension && (reresolveTemplate_ || !layers_->templateResolved))
        ResolveExtension(layers_->templateExtension, layers_->templateResolved, reresolveTemplate_);
      if (layers_ && layers_->templateResolved) return win(AddRefed(layers_->templateResolved));
    }
  } else if (owner_) {
    Ref<DependencyObject> parent = Adopt(owner_->GetTemplatedParent());
    if (parent) {
      Ref<TemplateBindingExtension> binding(templateBinding_);
      int32_t isSet = 0;
      QulValue* v = binding->Evaluate(parent.Get(), id_, &isSet);
      // The bound value counts if it was set on the templated parent. If the parent merely has a
      // default, the result is released and the style layers decide: a parent default of 0 does
      // not hide a style setter's 3.
      if (v && isSet) return win(v);
      if (v) v->Release();
    }
  }
  // 7. Style-trigger setters, tested on the owner.
  if (layers_ && layers_->styleTriggerSetters)
    if (QulValue* v = FromSetters(layers_->styleTriggerSetters, false)) return win(v);
  // 8. Style setter.
  if (layers_ && layers_->styleSetter && owner_) {
    Ref<Setter> setter(layers_->styleSetter);
    if (QulValue* v = setter->GetValue(owner_)) return win(v);
  }
  // 9. Spare value.
  if (layers_ && layers_->spareValue) return win(AddRefed(layers_->spareValue));
  // Null lets DependencyObject::GetQulValue fall back to the defaults.
  return nullptr;
}

// A change of a binding's source arrives as an invalidation, so bindings are evaluated afresh.
// Dynamic resources keep their resolved value here, as a resource change is announced through
// InvalidateDynamicResources.
void DependencyProperty::Invalidate() {
  flags_.Set(kSlotDirty);
  if (!layers_) return;
  if (IsKind(layers_->localExtension, kExtensionBinding)) reresolveLocal_ = 1;
  if (IsKind(layers_->templateExtension, kExtensionBinding)) reresolveTemplate_ = 1;
}

void DependencyProperty::InvalidateDynamicResources() {
  if (!layers_) return;
  bool any = false;
  if (IsKind(layers_->localExtension, kExtensionDynamicResource)) {
    reresolveLocal_ = 1;
    any = true;
  }
  if (IsKind(layers_->templateExtension, kExtensionDynamicResource)) {
    reresolveTemplate_ = 1;
    any = true;
  }
  // Going through the owner also queues the property, so the new resource is announced in the next
  // update pass. Slots without a dynamic resource stay untouched.
  if (any && owner_) owner_->InvalidateProperty(id_);
}

int32_t DependencyProperty::Revalidate() {
  // An evaluation in progress on this slot reads the cached value (a property that reaches itself).
  if (evaluating_ || !flags_.Test(kSlotDirty)) return 0;
  // Cleared before the evaluation, so that an invalidation made during it is not lost.
  flags_.Clear(kSlotDirty);
  int32_t changed = 0;
  // State properties skip the layers and the comparison: an invalidation of a dirty slot counts as
  // a change by itself.
  if (PropertyCategory(id_) == kCategoryState) {
    changed = 1;
  } else {
    evaluating_ = true;
    QulValue* value = ComputeEffectiveValue();
    evaluating_ = false;
    if (value) {
      // Compared by value, so a write to a hidden layer stays silent. With a local 5 in force, a
      // new style setter of 3 still computes 5, and the fresh copy or reference is released.
      if (!value->EqualsValue(cached_)) {
        StoreOwned(cached_, value);
        changed = 1;
      } else {
        value->Release();
      }
    } else if (cached_) {
      // There was a value and now no layer has one, which is a change as well.
      ReleaseRef(cached_);
      changed = 1;
    }
  }
  // The mark outlives this call. A read may revalidate the slot, and the later update pass still
  // finds the change to announce.
  if (changed && owner_) flags_.Set(kSlotChangePending);
  return changed;
}

void DependencyProperty::NotifyIfChanged() {
  if (!flags_.Test(kSlotChangePending)) return;
  // Cleared before raising, so that a further change made by a handler can set it again.
  flags_.Clear(kSlotChangePending);
  if (owner_) {
    Ref<DependencyObject> owner(owner_);
    owner->RaisePropertyChanged(id_);
  }
}

// A state property is read straight from the local value. For others a stale value is recomputed
// first, without notifying; the caller owns the reference in both cases.
QulValue* DependencyProperty::GetValue() {
  if (PropertyCategory(id_) == kCategoryState) return AddRefed(localValue_);
  Revalidate();
  return AddRefed(cached_);
}

// Binding targets and watching triggers.

void DependencyProperty::AddBindingTarget(DependencyObject* target, PropertyId targetId) {
  if (!target || !targetId) return;
  if (!targets_) targets_ = std::make_unique<std::map<DependencyObject*, std::map<PropertyId, int32_t>>>();
  auto it = targets_->find(target);
  if (it == targets_->end()) {
    // One reference per target, however many of its properties are bound.
    target->AddRef();
    it = targets_->emplace(target, std::map<PropertyId, int32_t>()).first;
  }
  // Registrations are counted: the same pair added twice has to be removed twice. Two ids of one
  // target are two counters under one entry.
  ++it->second[targetId];
}

void DependencyProperty::RemoveBindingTarget(DependencyObject* target, PropertyId targetId) {
  if (!targets_ || !target) return;
  auto it = targets_->find(target);
  if (it == targets_->end()) return;
  auto idIt = it->second.find(targetId);
  if (idIt == it->second.end()) return;
  if (--idIt->second <= 0) it->second.erase(idIt);
  if (it->second.empty()) {
    // The entry goes first, because releasing the target may destroy it and run code that comes
    // back here.
    targets_->erase(it);
    target->Release();
  }
}

int32_t DependencyProperty::GetBindingTargetCount(DependencyObject* target, PropertyId targetId) const {
  if (!targets_) return 0;
  auto it = targets_->find(target);
  if (it == targets_->end()) return 0;
  auto idIt = it->second.find(targetId);
  return idIt == it->second.end() ? 0 : idIt->second;
}

void DependencyProperty::PropagateChange() {
  if (targets_) {
    // A target that has been disposed since it registered is let go here instead of being kept alive
    // for as long as this slot lives.
    for (auto it = targets_->begin(); it != targets_->end();) {
      // Disposed targets are dropped in a first pass, so the copy below holds live ones.
      if (it->first->IsAlive()) {
        ++it;
        continue;
      }
      DependencyObject* gone = it->first;
      it = targets_->erase(it);
      gone->Release();
    }
    // Invalidation may change the map; walk a counted copy.
    std::vector<std::pair<Ref<DependencyObject>, PropertyId>> calls;
    for (auto& [target, ids] : *targets_)
      for (auto& [id, count] : ids) calls.emplace_back(Ref<DependencyObject>(target), id);
    // Invalidating marks and queues the bound property; its own change is raised when the target
    // is flushed.
    for (auto& [target, id] : calls) target->InvalidateProperty(id);
  }
  // Runs after the bound properties are marked stale, so a trigger action that reads one gets the
  // new value.
  EvaluateWatchingTriggers();
}

Triggers* DependencyProperty::MakeWatchingCollection() {
  auto* triggers = new Triggers;
  // Gives the triggers the owner as the start of their upward lookups, and the scope current at
  // creation for names.
  triggers->SetParent(owner_);
  if (NameScope* scope = GetCurrentNameScope()) triggers->SetNameScope(scope);
  return triggers;
}

void DependencyProperty::AddStyleTrigger(TriggerBase* trigger) {
  if (!trigger) return;
  Layers& l = GetLayers();
  if (!l.styleTriggers) l.styleTriggers = MakeWatchingCollection();
  l.styleTriggers->Add(trigger);
  // The condition may already hold when the trigger is added, so property triggers run their
  // initial actions now instead of waiting for a change. Other kinds are just stored.
  if (auto* pt = dynamic_cast<PropertyTriggerBase*>(trigger)) pt->RunInitActions(owner_);
}

void DependencyProperty::AddTemplateTrigger(TriggerBase* trigger) {
  if (!trigger) return;
  Layers& l = GetLayers();
  if (!l.templateTriggers) l.templateTriggers = MakeWatchingCollection();
  l.templateTriggers->Add(trigger);
  if (auto* pt = dynamic_cast<PropertyTriggerBase*>(trigger)) pt->RunInitActions(owner_);
}

void DependencyProperty::ClearStyleTriggers() {
  if (layers_ && layers_->styleTriggers) Object::Dispose(std::exchange(layers_->styleTriggers, nullptr));
}

void DependencyProperty::ClearTemplateTriggers() {
  if (layers_ && layers_->templateTriggers)
    Object::Dispose(std::exchange(layers_->templateTriggers, nullptr));
}

// No reference is added; the collection still belongs to the slot.
Triggers* DependencyProperty::GetStyleTriggers() const {
  return layers_ ? layers_->styleTriggers : nullptr;
}

Triggers* DependencyProperty::GetTemplateTriggers() const {
  return layers_ ? layers_->templateTriggers : nullptr;
}

void DependencyProperty::EvaluateWatchingTriggers() {
  if (!layers_ || !owner_) return;
  Ref<DependencyObject> owner(owner_);
  for (int pass = 0; pass < 2; ++pass) {
    // Actions of the style triggers in the first round may have cleared the layers, so they are
    // tested again for the template triggers.
    if (!layers_) return;
    Ref<Triggers> triggers(pass == 0 ? layers_->styleTriggers : layers_->templateTriggers);
    if (!triggers) continue;
    // The count is read once, so triggers added by an action wait for the next change.
    const int32_t count = triggers->GetCount();
    for (int32_t i = 0; i < count; ++i) {
      Ref<TriggerBase> trigger = Adopt(triggers->GetAt(i));
      if (!trigger) continue;
      const int32_t type = trigger->GetTriggerType();
      // The cast below relies on this test: the two kinds let through are the ones treated as
      // PropertyTriggerBase.
      if (type != kTriggerProperty && type != kTriggerMulti) continue;
      static_cast<PropertyTriggerBase*>(trigger.Get())->RunActions(owner.Get());
    }
  }
}

// Registers the owner as a target of the templated parent's property. If the parent does not know
// the name, nothing is registered, but the property is still invalidated and evaluated again.
void DependencyProperty::ConnectTemplateBinding() {
  if (!templateBinding_ || !owner_) return;
  Ref<DependencyObject> parent = Adopt(owner_->GetTemplatedParent());
  if (!parent) return;
  const PropertyId sid = parent->GetPropertyId(templateBinding_->GetName());
  if (sid) parent->AddBindingTarget(sid, owner_, id_);
  owner_->InvalidateProperty(id_);
}

void DependencyProperty::DisconnectTemplateBinding() {
  if (templateBinding_ && owner_) {
    Ref<DependencyObject> parent = Adopt(owner_->GetTemplatedParent());
    if (parent) {
      // The same parent and name as in ConnectTemplateBinding lead to the same source property, so
      // the registration made there is the one removed.
      const PropertyId sid = parent->GetPropertyId(templateBinding_->GetName());
      if (sid) parent->RemoveBindingTarget(sid, owner_, id_);
      owner_->InvalidateProperty(id_);
    }
  }
  // The binding is given up even when there is no owner or templated parent to unregister from.
  ReleaseRef(templateBinding_);
}

// Animations.

void DependencyProperty::SetAnimatedValue(const Object* timeline, int32_t kind, const void* payload) {
  QulValue* value = new QulValue(kind, payload);
  Layers& l = GetLayers();
  auto it = std::find_if(l.animations.begin(), l.animations.end(),
                         [timeline](const Animation& a) { return a.timeline == timeline; });
  if (it != l.animations.end()) {
    // A known timeline keeps its place in the list, so new values on each tick do not change which
    // animation wins.
    StoreOwned(it->value, value);
  } else if (value) {
    l.animations.push_back({timeline, value});
  }
  if (value) flags_.Set(kSlotValueSet | kSlotDirty);
}

// The entry stays with a null value, which evaluation skips. A later SetAnimatedValue fills it
// again at the same place.
void DependencyProperty::ClearAnimatedValue(const Object* timeline) {
  if (!layers_) return;
  for (Animation& a : layers_->animations)
    if (a.timeline == timeline && a.value) {
      ReleaseRef(a.value);
      flags_.Set(kSlotDirty);
      return;
    }
}

void DependencyProperty::RemoveAnimation(const Object* timeline) {
  if (!layers_) return;
  auto& list = layers_->animations;
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->timeline != timeline) continue;
    QulValue* value = it->value;
    list.erase(it);
    // An entry that was already cleared had no influence on the result, so removing it does not
    // make the slot dirty.
    if (value) {
      value->Release();
      flags_.Set(kSlotDirty);
    }
    return;
  }
}

void DependencyProperty::MoveAnimationLast(const Object* timeline) {
  if (!layers_) return;
  auto& list = layers_->animations;
  auto it = std::find_if(list.begin(), list.end(),
                         [timeline](const Animation& a) { return a.timeline == timeline; });
  if (it == list.end()) return;
  // The value's reference moves with the copied entry, so no count changes. The slot is not marked
  // dirty here; DependencyObject::MoveAnimationLast invalidates the property.
  const Animation moved = *it;
  list.erase(it);
  list.push_back(moved);
}

QulValue* DependencyProperty::GetAnimatedValue(const Object* timeline) const {
  if (!layers_) return nullptr;
  for (const Animation& a : layers_->animations)
    if (a.timeline == timeline) return AddRefed(a.value);
  return nullptr;
}

// Stores a copy at the local level. The animation's own entry stays and still ranks above it until
// it is cleared or removed. An unknown timeline, or one without a value, changes nothing.
void DependencyProperty::ApplyAnimatedValue(const Object* timeline) {
  Ref<QulValue> value = Adopt(GetAnimatedValue(timeline));
  if (value) SetLocalQulValue(value.Get());
}

}  // namespace PubQuillon
