/*
 * Writes go into a slot made on first use for that property id, and the id joins a pending set
 * while the object asks for an update pass. FlushPendingChanges later takes the ids one by one,
 * lets the slot recompute its value and, on a change, calls the class hook, then binding targets
 * and watching triggers, then event listeners. Reads do not wait for that pass, because the slot
 * recomputes a stale value on demand. Object and slots hold counted references to each other, so
 * disposing the slots is what breaks the cycle. Name and resource lookups climb the parent chain.
 */
#include "ui/core/DependencyObject.h"

#include <vector>

#include "ui/core/ElementUpdateQueues.h"
#include "ui/core/EventArgs.h"
#include "ui/core/MarkupExtension.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/NameScope.h"
#include "ui/core/Resources.h"
#include "ui/core/Setter.h"
#include "ui/core/Triggers.h"

namespace PubQuillon {
namespace {

// Updates of one property within one flush: a pair of properties that keep changing each other (through
// triggers or bindings) stops here and continues in the next update pass instead of looping for ever.
constexpr int32_t kMaxUpdatesPerFlush = 64;

}  // namespace

DependencyObject::DependencyObject() = default;

DependencyObject::~DependencyObject() {
  // Normally cleared already; an object deleted without clearing still gives its slots back.
  DisposeSlots();
  // SetParent takes a counted reference, so a child keeps its parent alive until Clear or this
  // point.
  ReleaseRef(parent_);
  ReleaseRef(nameScope_);
}

TypeId DependencyObject::GetTypeId() const {
  return kTypeDependencyObject;
}

// Disposing a slot can call back into this object, for example when its template binding is
// disconnected and the property is invalidated. The map is emptied into a local first, so such
// calls do not touch the map being walked.
void DependencyObject::DisposeSlots() {
  std::map<PropertyId, DependencyProperty*> slots;
  slots.swap(slots_);
  for (auto& [id, slot] : slots) Object::Dispose(slot);
}

// Identity and tree.

void DependencyObject::SetName(const char* name) {
  // A null or empty name is ignored, so this can replace a name but not remove it; Clear does
  // that.
  if (!name || !*name) return;
  name_.Assign(name);
  // The scope used here is the one current at the time of the call, not the one found through the
  // parents. CloneInNewNameScope depends on this to collect the names of a copied tree.
  if (NameScope* scope = GetCurrentNameScope()) scope->Register(name_.c_str(), this);
}

void DependencyObject::SetParent(DependencyObject* parent) {
  ReplaceRef(parent_, parent);
}

NameScope* DependencyObject::GetNameScope() const {
  return AddRefed(nameScope_);
}

// Bindings find their source by element name, so a different scope can change what they resolve to
// and a new resolve is requested. Setting the same scope again costs nothing.
void DependencyObject::SetNameScope(NameScope* scope) {
  if (scope == nameScope_) return;
  ReplaceRef(nameScope_, scope);
  RequestBindingResolve(this);
}

// The object's own scope comes first and hides those of its ancestors. The caller receives a
// counted reference.
NameScope* DependencyObject::FindNameScope() const {
  for (const DependencyObject* o = this; o; o = o->parent_)
    if (o->nameScope_) return AddRefed(o->nameScope_);
  return nullptr;
}

// The nearest scope alone is asked. A name missing there is not looked up in scopes further out.
DependencyObject* DependencyObject::FindName(const char* name) const {
  Ref<NameScope> scope = Adopt(FindNameScope());
  return scope ? scope->Find(name) : nullptr;
}

// Unlike SetName, this uses the scope reached through the parents, so it suits an object that was
// named before it was placed in a tree. Without a scope the result is 0.
int32_t DependencyObject::RegisterName() {
  Ref<NameScope> scope = Adopt(FindNameScope());
  return scope ? scope->Register(name_.c_str(), this) : 0;
}

int32_t DependencyObject::UnregisterName() {
  Ref<NameScope> scope = Adopt(FindNameScope());
  return scope ? scope->Unregister(name_.c_str(), this) : 0;
}

// Virtual operations 9-24.

int32_t DependencyObject::LoadFromMarkup(MarkupLoader* loader) {
  std::string id;
  // A missing or empty id leaves the name as it was, and the load still reports 1.
  if (loader && loader->GetAttributeA(id, L"id") && !id.empty()) SetName(id.c_str());
  return 1;
}

// The slot is held by a counted reference because the handlers run by the notification may remove
// it from the map. The notification is tried even if Revalidate returns 0: a read after the write
// may already have recomputed the value and left the change pending. For instance, set 5, read 5,
// then flush: Revalidate finds a clean slot, yet the change is still raised here.
int32_t DependencyObject::UpdateProperty(PropertyId id) {
  Ref<DependencyProperty> slot(GetOrCreatePropertySlot(id));
  if (!slot) return 0;
  const int32_t changed = slot->Revalidate();
  slot->NotifyIfChanged();
  return changed;
}

// The order is fixed: the class reacts first, then bound properties are invalidated and triggers
// run, and listeners of the event come last. The object holds itself because these steps may drop
// the last outside reference.
void DependencyObject::RaisePropertyChanged(PropertyId id) {
  Ref<DependencyObject> self(this);
  OnPropertyChanged(id);
  // Looked up after the hook, since the hook may have disposed the slots.
  if (Ref<DependencyProperty> slot = FindPropertySlot(id)) slot->PropagateChange();
  auto args = Make<PropertyChgArgs>(kEventPropertyChanged, this, id);
  RaiseEvent(args.Get());
}

// Zero stands for an unknown name; ResolveBindings and the template binding code skip the
// registration when they get it.
PropertyId DependencyObject::GetPropertyId(const char* /*name*/) {
  return 0;
}

int32_t DependencyObject::ParseValue(const char* /*name*/, const wchar_t* /*text*/, QulValue** /*out*/) {
  return 0;
}

// The slot is created even for a property that was not written before, so that there is a place to
// record the change. A disposed object gets no slot, and then nothing is queued.
void DependencyObject::InvalidateProperty(PropertyId id) {
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (!slot) return;
  slot->Invalidate();
  QueuePropertyChanged(id);
}

// With no templated parent, template bindings and template-trigger setters supply no value.
DependencyObject* DependencyObject::GetTemplatedParent() {
  return nullptr;
}

// SetValue and SetLocalExtension ask this to choose between the template level and the local
// level.
int32_t DependencyObject::IsLoadingTemplateContent() {
  return readingTemplateContent_;
}

void DependencyObject::QueuePropertyChanged(PropertyId id) {
  // The ids form a set, so ten writes to one property before the flush lead to a single update.
  pending_.insert(id);
  RequestPropertyNotification(this);
}

// Null means not found here and lets the walk in FindResource go on to the parent.
QulValue* DependencyObject::FindOwnResource(const char* /*key*/) {
  return nullptr;
}
QulValue* DependencyObject::FindOwnResourceForChain(const char* /*key*/) {
  return nullptr;
}
Object* DependencyObject::FindOwnResourceObject(const char* /*key*/) {
  return nullptr;
}
void DependencyObject::OnPropertyChanged(PropertyId /*id*/) {}
void DependencyObject::OnResourcesChanged() {}

void DependencyObject::ConnectTemplateBindings() {
  std::vector<Ref<DependencyProperty>> slots;
  // Connecting calls back into this object and its templated parent, so counted copies are walked
  // instead of the live map.
  for (auto& [id, slot] : slots_) slots.emplace_back(slot);
  for (auto& slot : slots) slot->ConnectTemplateBinding();
}

void DependencyObject::ResolveOwnedBindings() {}

// Values.

DependencyProperty* DependencyObject::FindPropertySlot(PropertyId id) const {
  auto it = slots_.find(id);
  return it == slots_.end() ? nullptr : it->second;
}

DependencyProperty* DependencyObject::GetOrCreatePropertySlot(PropertyId id) {
  // A disposed object must not grow new slots, as each would hold a counted reference to it again.
  if (!IsAlive()) return nullptr;
  auto it = slots_.find(id);
  if (it != slots_.end()) return it->second;
  auto* slot = new DependencyProperty(id);
  if (!slot) return nullptr;
  slot->SetOwner(this);
  slots_.emplace(id, slot);
  return slot;
}

// Returns 0 when the local value already equals the payload, and 1 otherwise. A 1 does not promise
// a visible change: a running animation, for one, still outranks the local value.
int32_t DependencyObject::SetValue(PropertyId id, int32_t kind, const void* payload) {
  DependencyProperty* existing = FindPropertySlot(id);
  if (existing && existing->LocalValueEquals(kind, payload)) return 0;
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (!slot) return 1;
  // Values read from template content go one level lower, so a local value set later overrides
  // them.
  if (IsLoadingTemplateContent())
    slot->SetTemplateValue(kind, payload);
  else
    slot->SetLocalValue(kind, payload);
  InvalidateProperty(id);
  return 1;
}

// This removes the plain local value and lets lower layers show again. With a local 5 over a
// style's 3, the next evaluation gives 3. The slot does not mark itself dirty here, so the
// invalidation is required.
void DependencyObject::ClearValue(PropertyId id) {
  DependencyProperty* slot = FindPropertySlot(id);
  if (!slot) return;
  slot->ClearLocalValue();
  InvalidateProperty(id);
}

// The slot's effective value comes first, then the class's own default rows, then the registered
// default. The caller owns the returned reference.
QulValue* DependencyObject::GetQulValue(PropertyId id) {
  if (Ref<DependencyProperty> slot = FindPropertySlot(id))
    if (QulValue* v = slot->GetValue()) return v;
  size_t count = 0;
  if (const PropertyTableRow* rows = GetOwnPropertyRows(&count)) {
    for (size_t i = 0; i < count; ++i) {
      if (rows[i].id != id) continue;
      // A matching row without a default ends the search with null; the registered default is not
      // tried.
      if (!rows[i].defaultPayload) return nullptr;
      return new QulValue(rows[i].kind, rows[i].defaultPayload);
    }
  }
  return GetPropertyDefault(id);
}

int32_t DependencyObject::GetValue(PropertyId id, int32_t kind, void* out) {
  Ref<QulValue> value = Adopt(GetQulValue(id));
  // The kind must match exactly, as no conversion is made. On a missing value or another kind, out
  // is left unwritten.
  if (!value || value->GetKind() != kind) return 0;
  return value->Get(kind, out);
}

QulValue* DependencyObject::GetLocalValue(PropertyId id) {
  DependencyProperty* slot = FindPropertySlot(id);
  return slot ? slot->GetLocalValue() : nullptr;
}

int32_t DependencyObject::IsValueSet(PropertyId id) {
  // Asking creates the slot if it is missing; a disposed object answers 0.
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  return slot ? slot->IsValueSet() : 0;
}

void DependencyObject::SetSpareValue(PropertyId id, int32_t kind, const void* payload) {
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (!slot) return;
  slot->SetSpareValue(kind, payload);
  // The slot records a spare value without marking itself dirty, so this call is what makes it
  // take effect.
  InvalidateProperty(id);
}

void DependencyObject::FlushPendingChanges() {
  if (!IsAlive()) return;
  Ref<DependencyObject> self(this);
  std::map<PropertyId, int32_t> updates;
  // Handlers may dispose the object, so its state is tested again on each round.
  while (!pending_.empty() && IsAlive()) {
    const PropertyId id = *pending_.begin();
    // Removed before the update, so that a write made by a handler during the update queues the id
    // again instead of being lost.
    pending_.erase(pending_.begin());
    // The count is per id: turns 1 to 64 run, and turn 65 puts the id back and ends the loop.
    // Other ids still pending wait for the next pass too.
    if (++updates[id] > kMaxUpdatesPerFlush) {
      // Left for the next pass.
      pending_.insert(id);
      RequestPropertyNotification(this);
      break;
    }
    UpdateProperty(id);
  }
}

// Layers.

void DependencyObject::SetLocalExtension(PropertyId id, MarkupExtension* extension, QulValue* resolved) {
  // An extension alone is resolved later, during evaluation; a resolved value alone is a static
  // resource that was already looked up. With neither there is nothing to store.
  if (!extension && !resolved) return;
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (!slot) return;
  if (IsLoadingTemplateContent())
    slot->SetTemplateExtension(extension, resolved);
  else
    slot->SetLocalExtension(extension, resolved);
  InvalidateProperty(id);
}

void DependencyObject::SetTemplateBinding(PropertyId id, TemplateBindingExtension* extension) {
  if (!extension) return;
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (!slot) return;
  slot->SetTemplateBinding(extension);
  InvalidateProperty(id);
}

void DependencyObject::AddTemplateTriggerSetter(PropertyId id, Setter* setter) {
  if (!setter) return;
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (!slot) return;
  slot->AddTemplateTriggerSetter(setter);
  InvalidateProperty(id);
}

void DependencyObject::AddStyleTriggerSetter(PropertyId id, Setter* setter) {
  if (!setter) return;
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (!slot) return;
  slot->AddStyleTriggerSetter(setter);
  InvalidateProperty(id);
}

// A property has one style setter, so a new one replaces the old. Trigger setters, by contrast,
// accumulate.
void DependencyObject::SetStyleSetter(PropertyId id, Setter* setter) {
  if (!setter) return;
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (!slot) return;
  slot->SetStyleSetter(setter);
  InvalidateProperty(id);
}

void DependencyObject::ClearStyleSetters() {
  std::vector<Ref<DependencyProperty>> slots;
  for (auto& [id, slot] : slots_) slots.emplace_back(slot);
  // No invalidation is needed here, because a slot that really lost a setter invalidates its
  // property itself.
  for (auto& slot : slots) slot->ClearStyleSetters();
}

// Watching triggers react to changes of this property and give it no value, so nothing is
// invalidated.
void DependencyObject::AddStyleTrigger(PropertyId id, TriggerBase* trigger) {
  if (!trigger) return;
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (slot) slot->AddStyleTrigger(trigger);
}

void DependencyObject::AddTemplateTrigger(PropertyId id, TriggerBase* trigger) {
  if (!trigger) return;
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (slot) slot->AddTemplateTrigger(trigger);
}

// Disposing a trigger clone may run arbitrary code (its handlers, its storyboards' release): walk counted
// copies, with the object itself held.
void DependencyObject::DetachStyleTriggers() {
  Ref<DependencyObject> self(this);
  std::vector<Ref<DependencyProperty>> slots;
  for (auto& [id, slot] : slots_) slots.emplace_back(slot);
  for (auto& slot : slots) slot->ClearStyleTriggers();
}

void DependencyObject::DetachTemplateTriggers() {
  Ref<DependencyObject> self(this);
  std::vector<Ref<DependencyProperty>> slots;
  for (auto& [id, slot] : slots_) slots.emplace_back(slot);
  for (auto& slot : slots) slot->ClearTemplateTriggers();
}

void DependencyObject::AddBindingTarget(PropertyId sourceId, DependencyObject* target, PropertyId targetId) {
  if (!target || !targetId) return;
  // Called on the source of a binding. The slot is created if missing, so that the first write to
  // the source already reaches the target.
  DependencyProperty* slot = GetOrCreatePropertySlot(sourceId);
  if (slot) slot->AddBindingTarget(target, targetId);
}

void DependencyObject::RemoveBindingTarget(PropertyId sourceId, DependencyObject* target,
                                           PropertyId targetId) {
  if (!target || !targetId) return;
  DependencyProperty* slot = FindPropertySlot(sourceId);
  if (slot) slot->RemoveBindingTarget(target, targetId);
}

void DependencyObject::DisconnectTemplateBindings() {
  Ref<DependencyObject> parent = Adopt(GetTemplatedParent());
  // Without a templated parent the slots keep their template bindings.
  if (!parent) return;
  std::vector<Ref<DependencyProperty>> slots;
  for (auto& [id, slot] : slots_) slots.emplace_back(slot);
  for (auto& slot : slots) slot->DisconnectTemplateBinding();
}

// Animations.

void DependencyObject::AddAnimation(const Object* timeline, PropertyId id, int32_t kind,
                                    const void* payload) {
  DependencyProperty* slot = GetOrCreatePropertySlot(id);
  if (!slot) return;
  slot->SetAnimatedValue(timeline, kind, payload);
  InvalidateProperty(id);
}

void DependencyObject::RemoveAnimation(const Object* timeline, PropertyId id) {
  DependencyProperty* slot = FindPropertySlot(id);
  if (!slot) return;
  slot->RemoveAnimation(timeline);
  InvalidateProperty(id);
}

// The last timeline in the list wins. With A added before B, B's value shows until A is moved
// last.
void DependencyObject::MoveAnimationLast(const Object* timeline, PropertyId id) {
  DependencyProperty* slot = FindPropertySlot(id);
  if (!slot) return;
  slot->MoveAnimationLast(timeline);
  InvalidateProperty(id);
}

// Copies the timeline's current value into the local layer, where it remains after the animation
// is removed.
void DependencyObject::ApplyAnimatedValue(const Object* timeline, PropertyId id) {
  DependencyProperty* slot = FindPropertySlot(id);
  if (!slot) return;
  slot->ApplyAnimatedValue(timeline);
  InvalidateProperty(id);
}

void DependencyObject::ClearAnimatedValue(const Object* timeline, PropertyId id) {
  DependencyProperty* slot = FindPropertySlot(id);
  if (!slot) return;
  slot->ClearAnimatedValue(timeline);
  InvalidateProperty(id);
}

// Markup extensions.

int32_t DependencyObject::ApplyMarkupExtensionTextW(MarkupLoader* loader, PropertyId id,
                                                    const wchar_t* text) {
  Ref<MarkupExtension> extension = Adopt(MarkupExtension::ParseW(text));
  // Zero tells the caller that the text was not applied as an extension.
  if (!extension) return 0;
  return ApplyMarkupExtension(loader, id, extension.Get());
}

int32_t DependencyObject::ApplyMarkupExtensionText(MarkupLoader* loader, PropertyId id, const char* text) {
  Ref<MarkupExtension> extension = Adopt(MarkupExtension::Parse(text));
  if (!extension) return 0;
  return ApplyMarkupExtension(loader, id, extension.Get());
}

int32_t DependencyObject::ApplyMarkupExtension(MarkupLoader* loader, PropertyId id,
                                               MarkupExtension* extension) {
  if (!extension || !extension->HasName()) return 0;
  // A static resource is looked up once, now, and stored as a plain resolved value. Dynamic
  // resources and bindings are stored as extensions, so that they can be evaluated again later.
  switch (extension->GetExtensionKind()) {
    case kExtensionStaticResource: {
      const ShortName key(extension->GetName());
      Ref<QulValue> found =
          Adopt(loader ? loader->FindResource(this, key.c_str()) : FindResource(key.c_str()));
      // A missing static resource leaves the property as it was, and the result is still 1.
      if (found) SetLocalExtension(id, nullptr, found.Get());
      break;
    }
    case kExtensionDynamicResource:
    case kExtensionBinding:
      SetLocalExtension(id, extension, nullptr);
      break;
    case kExtensionTemplateBinding:
      SetTemplateBinding(id, static_cast<TemplateBindingExtension*>(extension));
      break;
    default:
      break;
  }
  return 1;
}

int32_t DependencyObject::SetDynamicResource(PropertyId id, const char* key) {
  if (!key || !*key) return 0;
  Ref<MarkupExtension> extension = Adopt<MarkupExtension>(new DynamicResourceExtension(key));
  if (!extension) return 1;
  SetLocalExtension(id, extension.Get(), nullptr);
  return 1;
}

// Registers this object with the source of each binding whose source can be found, so that later
// source changes invalidate the bound property. Bindings with an unknown element or property are
// skipped.
void DependencyObject::ResolveBindings() {
  std::vector<std::pair<PropertyId, Ref<DependencyProperty>>> slots;
  for (auto& [id, slot] : slots_) slots.emplace_back(id, Ref<DependencyProperty>(slot));
  for (auto& [id, slot] : slots) {
    // Round 0 looks at the local extension, round 1 at the template one; a slot may hold both.
    for (int which = 0; which < 2; ++which) {
      Ref<MarkupExtension> extension =
          Adopt(which == 0 ? slot->GetLocalExtension() : slot->GetTemplateExtension());
      if (!extension || extension->GetExtensionKind() != kExtensionBinding) continue;
      auto* binding = static_cast<Binding*>(extension.Get());
      Ref<DependencyObject> source = Adopt(FindName(binding->GetElementName()));
      if (!source || !extension->HasName()) continue;
      const PropertyId sid = source->GetPropertyId(extension->GetName());
      if (!sid) continue;
      source->AddBindingTarget(sid, this, id);
      // For a binding, invalidation also asks for a new evaluation, so a value resolved before the
      // source was known is replaced.
      InvalidateProperty(id);
    }
  }
  ResolveOwnedBindings();
}

// Resources.

QulValue* DependencyObject::FindResource(const char* key) {
  if (!key) return nullptr;
  // The key is cut once, so every level is asked for the same text.
  const ShortName cut(key);
  for (DependencyObject* o = this; o; o = o->parent_)
    if (QulValue* v = o->FindOwnResource(cut.c_str())) return v;
  // The application's resources come last, so a resource on the object or an ancestor hides a
  // global one with the same key.
  if (ApplicationServices* app = GetApplicationServices()) {
    Ref<Resources> global = Adopt(app->GetResources());
    return FindInResources(global.Get(), cut.c_str());
  }
  return nullptr;
}

Object* DependencyObject::FindResourceObject(const char* key) {
  if (!key) return nullptr;
  const ShortName cut(key);
  for (DependencyObject* o = this; o; o = o->parent_)
    if (Object* v = o->FindOwnResourceObject(cut.c_str())) return v;
  if (ApplicationServices* app = GetApplicationServices()) {
    Ref<Resources> global = Adopt(app->GetResources());
    Object* found = nullptr;
    if (global && global->FindObject(cut.c_str(), &found)) return found;
  }
  return nullptr;
}

// Climbs the parents like FindResource but does not fall back to the application's resources.
QulValue* DependencyObject::FindOwnResourceUp(const char* key) {
  if (!key) return nullptr;
  const ShortName cut(key);
  for (DependencyObject* o = this; o; o = o->parent_)
    if (QulValue* v = o->FindOwnResourceForChain(cut.c_str())) return v;
  return nullptr;
}

QulValue* DependencyObject::FindResourceIfKey(const char* key) {
  return key ? FindResource(key) : nullptr;
}

void DependencyObject::NotifyResourcesChanged() {
  Ref<DependencyObject> self(this);
  std::vector<Ref<DependencyProperty>> slots;
  for (auto& [id, slot] : slots_) slots.emplace_back(slot);
  // Dynamic resources are marked for a new lookup before the hook and the listeners run, so code
  // there that reads a property gets the new resource.
  for (auto& slot : slots) slot->InvalidateDynamicResources();
  OnResourcesChanged();
  auto args = Make<EventArgs>(kEventResourcesChanged, this);
  RaiseEvent(args.Get());
}

DependencyObject* DependencyObject::CloneInNewNameScope(DependencyObject* source) {
  if (!source) return nullptr;
  auto scope = Make<NameScope>();
  DependencyObject* clone = nullptr;
  {
    // The guard covers the cloning alone: names set while copying register in the new scope, and
    // the block ends before anything else runs.
    CurrentNameScopeGuard guard(scope.Get());
    clone = dynamic_cast<DependencyObject*>(source->Clone());
  }
  // From here on, name lookups starting inside the clone stop at its own scope.
  if (clone) clone->SetNameScope(scope.Get());
  return clone;
}

// Copy and clear.

void DependencyObject::CopyFrom(Object* source) {
  // Copies the name and the slots' values; parent, name scope and event queue state stay as they
  // are. A source of another type, or the object itself, is ignored.
  auto* src = dynamic_cast<DependencyObject*>(source);
  if (!src || src == this) return;
  DisposeSlots();
  SetName(src->name_.c_str());
  for (auto& [id, slot] : src->slots_) {
    // Slots of the other categories are left out of a copy.
    if (PropertyCategory(id) != kCategoryOrdinary) continue;
    auto* copy = static_cast<DependencyProperty*>(slot->Clone());
    // A slot without a value worth copying clones to null.
    if (!copy) continue;
    copy->SetOwner(this);
    slots_.emplace(id, copy);
    InvalidateProperty(id);
  }
}

void DependencyObject::Clear() {
  DisposeSlots();
  name_.Assign(nullptr);
  ReleaseRef(parent_);
  ReleaseRef(nameScope_);
  // Emptied after the slots, since disposing them may still queue ids.
  pending_.clear();
  EventManager::Clear();
}

}  // namespace PubQuillon
