/*
 * Decides when a trigger's condition holds and runs the actions that belong to the result.
 * Property triggers compare effective values of a target with text from markup, then invoke enter
 * or exit actions; event triggers carry an event id and a single action list. Cloning goes down
 * through setters, conditions and actions, so a clone shares none of them with its source and its
 * parts point back to the clone. Clear disposes the owned action collections, whereas the
 * destructors merely release what is left.
 */
#include "ui/core/Triggers.h"

#include "foundation/StringUtils.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/Setter.h"
#include "ui/core/TriggerActions.h"

namespace PubQuillon {
namespace {

TriggerActions* CloneActions(TriggerActions* source, DependencyObject* parent) {
  if (!source) return nullptr;
  auto* copy = static_cast<TriggerActions*>(source->Clone());
  if (copy) copy->SetParent(parent);
  return copy;
}

void DisposeActions(TriggerActions*& actions) {
  if (actions) Object::Dispose(std::exchange(actions, nullptr));
}

// The collection is held during the loop because an action may cause its trigger to be cleared.
// The count is read once, so actions appended meanwhile wait for the next run. A null entry is
// skipped yet still included in the returned number.
int32_t InvokeAll(TriggerActions* actions, DependencyObject* target) {
  if (!actions) return 0;
  Ref<TriggerActions> keep(actions);
  const int32_t n = actions->GetCount();
  for (int32_t i = 0; i < n; ++i)
    if (Ref<TriggerAction> a = Adopt(actions->GetAt(i))) a->Invoke(target);
  return n;
}

int32_t StopAll(TriggerActions* actions, int32_t mode) {
  if (!actions) return 0;
  Ref<TriggerActions> keep(actions);
  const int32_t n = actions->GetCount();
  for (int32_t i = 0; i < n; ++i)
    if (Ref<TriggerAction> a = Adopt(actions->GetAt(i))) a->Stop(mode);
  return n;
}

}  // namespace

// TriggerBase.

Object* TriggerBase::Clone() {
  auto* copy = new TriggerBase;
  copy->CopyFrom(this);
  return copy;
}

// Each concrete class overrides Clone to create its own type and then calls its CopyFrom, which
// works up through the base classes. A source of the wrong type, or the object itself, changes
// nothing.
void TriggerBase::CopyFrom(Object* source) {
  auto* src = dynamic_cast<TriggerBase*>(source);
  if (!src || src == this) return;
  DependencyObject::CopyFrom(source);
  type_ = src->type_;
}

// PropertyTriggerBase.

PropertyTriggerBase::PropertyTriggerBase() {
  type_ = kTriggerProperty;
}

// Property slots may still hold setters after the trigger is gone, so their owner pointers are
// cleared before the references are dropped. Otherwise a surviving setter would point to a
// destroyed trigger.
PropertyTriggerBase::~PropertyTriggerBase() {
  if (setters_) setters_->ClearOwners();
  ReleaseRef(setters_);
  ReleaseRef(enter_);
  ReleaseRef(exit_);
}

Object* PropertyTriggerBase::Clone() {
  auto* copy = new PropertyTriggerBase;
  copy->CopyFrom(this);
  return copy;
}

void PropertyTriggerBase::CopyFrom(Object* source) {
  auto* src = dynamic_cast<PropertyTriggerBase*>(source);
  if (!src || src == this) return;
  TriggerBase::CopyFrom(source);
  initActions_ = src->initActions_;
  // Setters are cloned one by one through AddSetter, which makes this trigger their owner; sharing
  // them would leave them tied to the source trigger. They are appended to existing setters, while
  // the action lists below replace the old ones.
  if (src->setters_) {
    for (int32_t i = 0; i < src->setters_->GetCount(); ++i) {
      Ref<Setter> s = Adopt(src->setters_->GetAt(i));
      Ref<Object> c = Adopt(s->Clone());
      AddSetter(dynamic_cast<Setter*>(c.Get()));
    }
  }
  DisposeActions(enter_);
  enter_ = CloneActions(src->enter_, this);
  DisposeActions(exit_);
  exit_ = CloneActions(src->exit_, this);
}

void PropertyTriggerBase::Clear() {
  if (setters_) setters_->ClearOwners();
  ReleaseRef(setters_);
  DisposeActions(enter_);
  DisposeActions(exit_);
  TriggerBase::Clear();
}

// The mode names are compared without regard to case. A missing, empty or unknown InitActions
// value leaves the current mode as it is.
int32_t PropertyTriggerBase::LoadFromMarkup(MarkupLoader* loader) {
  DependencyObject::LoadFromMarkup(loader);
  std::wstring text;
  if (loader && loader->GetAttribute(text, L"InitActions") && !text.empty()) {
    static const struct {
      const wchar_t* name;
      int32_t mode;
    } kModes[] = {{L"CheckNone", kCheckNone},
                  {L"CheckEnter", kCheckEnter},
                  {L"CheckExit", kCheckExit},
                  {L"CheckEnterAndExit", kCheckEnterAndExit}};
    for (const auto& m : kModes)
      if (MyApp::CompareNoCase(text, m.name) == 0) initActions_ = m.mode;
  }
  return 1;
}

// Passes the call to the action collections, which pass it on to their actions and so to the
// storyboards. Setters are not included.
void PropertyTriggerBase::ResolveOwnedBindings() {
  if (enter_) enter_->ResolveBindings();
  if (exit_) exit_->ResolveBindings();
}

// The base class has no condition: zero ids make InstallTriggers pass over it, and IsMatch reports
// no match. Derived triggers override both together.
int32_t PropertyTriggerBase::GetConditionPropertyIds(DependencyObject*, PropertyId*, int32_t) {
  return 0;
}

int32_t PropertyTriggerBase::IsMatch(DependencyObject*) {
  return 0;
}

// The owner is set before the setter joins the collection, so it can be traced to its trigger from
// the start. The collection is created with the first setter; until then GetSetters returns null.
void PropertyTriggerBase::AddSetter(Setter* setter) {
  if (!setter) return;
  setter->SetOwnerTrigger(this);
  if (!setters_) setters_ = new Setters;
  setters_->Add(setter);
}

Setters* PropertyTriggerBase::GetSetters() const {
  return AddRefed(setters_);
}

void PropertyTriggerBase::AddEnterAction(TriggerAction* action) {
  if (!action) return;
  if (!enter_) {
    enter_ = new TriggerActions;
    enter_->SetParent(this);
  }
  enter_->Add(action);
}

void PropertyTriggerBase::AddExitAction(TriggerAction* action) {
  if (!action) return;
  if (!exit_) {
    exit_ = new TriggerActions;
    exit_->SetParent(this);
  }
  exit_->Add(action);
}

int32_t PropertyTriggerBase::GetEnterActionCount() const {
  return enter_ ? enter_->GetCount() : 0;
}
int32_t PropertyTriggerBase::GetExitActionCount() const {
  return exit_ ? exit_->GetCount() : 0;
}
// The returned action carries a reference that the caller must release, as InvokeAll does by
// adopting it. Without a collection the result is null.
TriggerAction* PropertyTriggerBase::GetEnterActionAt(int32_t index) const {
  return enter_ ? enter_->GetAt(index) : nullptr;
}
TriggerAction* PropertyTriggerBase::GetExitActionAt(int32_t index) const {
  return exit_ ? exit_->GetAt(index) : nullptr;
}
int32_t PropertyTriggerBase::InvokeEnterActions(DependencyObject* target) {
  return InvokeAll(enter_, target);
}
int32_t PropertyTriggerBase::InvokeExitActions(DependencyObject* target) {
  return InvokeAll(exit_, target);
}
int32_t PropertyTriggerBase::StopEnterActions(int32_t mode) {
  return StopAll(enter_, mode);
}
int32_t PropertyTriggerBase::StopExitActions(int32_t mode) {
  return StopAll(exit_, mode);
}

// The trigger holds itself while actions run, since one of them may remove it from its element. A
// target that does not match, including a null one, leads to the exit actions.
void PropertyTriggerBase::RunActions(DependencyObject* target) {
  Ref<PropertyTriggerBase> self(this);
  if (IsMatch(target))
    InvokeEnterActions(target);
  else
    InvokeExitActions(target);
}

// Runs actions for the state found at the start, as far as the mode allows. With kCheckEnter a
// match runs the enter actions and a mismatch runs nothing; kCheckEnterAndExit runs one of the two
// lists. The match is tested once, so enter actions that change the condition cannot start the
// exit actions in the same call.
void PropertyTriggerBase::RunInitActions(DependencyObject* target) {
  if (initActions_ == kCheckNone) return;
  Ref<PropertyTriggerBase> self(this);
  const int32_t m = IsMatch(target);
  if (m && (initActions_ == kCheckEnter || initActions_ == kCheckEnterAndExit)) InvokeEnterActions(target);
  if (!m && (initActions_ == kCheckExit || initActions_ == kCheckEnterAndExit)) InvokeExitActions(target);
}

// The text has no type of its own, so it is parsed into the kind of the property's current
// effective value and compared as a value, not as characters. This happens at each test, because
// the kind is known only then. A null target, unknown property, missing value or text that does
// not parse counts as not matching.
int32_t PropertyTriggerBase::ConditionHolds(DependencyObject* target, const std::string& property,
                                            const std::wstring& value) {
  if (!target) return 0;
  const PropertyId id = target->GetPropertyId(property.c_str());
  if (!id) return 0;
  Ref<QulValue> effective = Adopt(target->GetQulValue(id));
  if (!effective) return 0;
  Ref<QulValue> parsed = Adopt(QulValue::FromText(effective->GetKind(), value.c_str()));
  if (!parsed) return 0;
  return parsed->EqualsValue(effective.Get());
}

// Trigger.

Object* Trigger::Clone() {
  auto* copy = new Trigger;
  copy->CopyFrom(this);
  return copy;
}

void Trigger::CopyFrom(Object* source) {
  auto* src = dynamic_cast<Trigger*>(source);
  if (!src || src == this) return;
  PropertyTriggerBase::CopyFrom(source);
  property_ = src->property_;
  value_ = src->value_;
}

int32_t Trigger::LoadFromMarkup(MarkupLoader* loader) {
  PropertyTriggerBase::LoadFromMarkup(loader);
  if (loader) {
    loader->GetAttributeA(property_, L"Property");
    loader->GetAttribute(value_, L"Value");
  }
  return 1;
}

void Trigger::SetCondition(const char* property, const wchar_t* value) {
  property_ = property ? property : "";
  value_ = value ? value : L"";
}

// Returns 1 even when called without a buffer, which lets the caller size one first. An unknown
// property still counts as one condition but writes id 0.
int32_t Trigger::GetConditionPropertyIds(DependencyObject* target, PropertyId* ids, int32_t capacity) {
  if (target && ids && capacity > 0) ids[0] = target->GetPropertyId(property_.c_str());
  return 1;
}

int32_t Trigger::IsMatch(DependencyObject* target) {
  return ConditionHolds(target, property_, value_);
}

// Condition and Conditions.

Object* Condition::Clone() {
  auto* copy = new Condition;
  copy->CopyFrom(this);
  return copy;
}

void Condition::CopyFrom(Object* source) {
  auto* src = dynamic_cast<Condition*>(source);
  if (!src || src == this) return;
  DependencyObject::CopyFrom(source);
  property_ = src->property_;
  value_ = src->value_;
}

int32_t Condition::LoadFromMarkup(MarkupLoader* loader) {
  DependencyObject::LoadFromMarkup(loader);
  if (loader) {
    loader->GetAttributeA(property_, L"Property");
    loader->GetAttribute(value_, L"Value");
  }
  return 1;
}

void Condition::Set(const char* property, const wchar_t* value) {
  property_ = property ? property : "";
  value_ = value ? value : L"";
}

Object* Conditions::Clone() {
  auto* copy = new Conditions;
  copy->CopyFrom(this);
  return copy;
}

// Copies are appended to the present conditions. MultiTrigger clones into a new collection, so
// there the result holds just the source's conditions.
void Conditions::CopyFrom(Object* source) {
  auto* src = dynamic_cast<Conditions*>(source);
  if (!src || src == this) return;
  DependencyObject::CopyFrom(source);
  for (int32_t i = 0; i < src->GetCount(); ++i) {
    Ref<Condition> c = Adopt(src->GetAt(i));
    Ref<Object> copy = Adopt(c->Clone());
    Add(dynamic_cast<Condition*>(copy.Get()));
  }
}

void Conditions::Clear() {
  list_.DisposeAll();
  DependencyObject::Clear();
}

// MultiTrigger.

MultiTrigger::MultiTrigger() {
  type_ = kTriggerMulti;
}

MultiTrigger::~MultiTrigger() {
  ReleaseRef(conditions_);
}

Object* MultiTrigger::Clone() {
  auto* copy = new MultiTrigger;
  copy->CopyFrom(this);
  return copy;
}

void MultiTrigger::CopyFrom(Object* source) {
  auto* src = dynamic_cast<MultiTrigger*>(source);
  if (!src || src == this) return;
  PropertyTriggerBase::CopyFrom(source);
  if (conditions_) Object::Dispose(std::exchange(conditions_, nullptr));
  if (src->conditions_) conditions_ = static_cast<Conditions*>(src->conditions_->Clone());
}

void MultiTrigger::Clear() {
  if (conditions_) Object::Dispose(std::exchange(conditions_, nullptr));
  PropertyTriggerBase::Clear();
}

void MultiTrigger::SetConditions(Conditions* conditions) {
  ReplaceRef(conditions_, conditions);
}

// Without a target or buffer it returns the full count, otherwise the number of ids written. With
// three conditions, a null buffer gives 3 and a capacity of 2 writes two ids and returns 2.
// Unknown names keep their position with id 0.
int32_t MultiTrigger::GetConditionPropertyIds(DependencyObject* target, PropertyId* ids, int32_t capacity) {
  const int32_t n = conditions_ ? conditions_->GetCount() : 0;
  if (!target || !ids || capacity <= 0) return n;
  const int32_t m = n < capacity ? n : capacity;
  for (int32_t i = 0; i < m; ++i) {
    Ref<Condition> c = Adopt(conditions_->GetAt(i));
    ids[i] = c ? target->GetPropertyId(c->GetPropertyName().c_str()) : 0;
  }
  return m;
}

// All conditions must hold, and the first that fails ends the test: if the second of three fails,
// the third is not evaluated. An empty collection is no match, although no condition failed, so
// such a trigger does not enter its matching state.
int32_t MultiTrigger::IsMatch(DependencyObject* target) {
  if (!target || !conditions_) return 0;
  Ref<Conditions> conditions(conditions_);
  const int32_t n = conditions->GetCount();
  if (n == 0) return 0;
  for (int32_t i = 0; i < n; ++i) {
    Ref<Condition> c = Adopt(conditions->GetAt(i));
    if (!c || !ConditionHolds(target, c->GetPropertyName(), c->GetValueText())) return 0;
  }
  return 1;
}

// EventTrigger.

EventTrigger::EventTrigger() {
  type_ = kTriggerEvent;
}

EventTrigger::~EventTrigger() {
  ReleaseRef(actions_);
}

Object* EventTrigger::Clone() {
  auto* copy = new EventTrigger;
  copy->CopyFrom(this);
  return copy;
}

void EventTrigger::CopyFrom(Object* source) {
  auto* src = dynamic_cast<EventTrigger*>(source);
  if (!src || src == this) return;
  TriggerBase::CopyFrom(source);
  eventId_ = src->eventId_;
  sourceName_ = src->sourceName_;
  // The old actions are disposed before the clones take their place, and the clones get this
  // trigger as parent.
  DisposeActions(actions_);
  actions_ = CloneActions(src->actions_, this);
}

void EventTrigger::Clear() {
  DisposeActions(actions_);
  TriggerBase::Clear();
}

int32_t EventTrigger::LoadFromMarkup(MarkupLoader* loader) {
  DependencyObject::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string text;
  if (loader->GetAttributeA(text, L"RoutedEvent") && !text.empty()) {
    // The text is split at its first dot: in "Button.Click" the dot is at 6, giving type "Button"
    // and event "Click". The type needs at least two characters, so "A.Click" is ignored and the
    // event id stays unchanged.
    const size_t dot = text.find('.');
    if (dot != std::string::npos && dot >= 2) {
      const std::wstring type = MyApp::AnsiToWide(text.substr(0, dot).c_str());
      // Event names are resolved by an element of the named type, so one is created just to be
      // asked. It is disposed afterwards rather than only released, as property slots can keep an
      // element alive.
      Ref<DependencyObject> element = Adopt(CreateElementByName(type.c_str()));
      if (element) {
        if (auto* names = dynamic_cast<EventNameProvider*>(element.Get()))
          eventId_ = names->GetEventIdByName(text.c_str() + dot + 1);
        Object::Dispose(element.Detach());
      }
    }
  }
  text.clear();
  if (loader->GetAttributeA(text, L"SourceName") && !text.empty()) sourceName_.Assign(text.c_str());
  return 1;
}

void EventTrigger::ResolveOwnedBindings() {
  if (actions_) actions_->ResolveBindings();
}

// The collection is created on first use and given this trigger as parent, which completes the
// chain from an action up to its trigger.
void EventTrigger::AddAction(TriggerAction* action) {
  if (!action) return;
  if (!actions_) {
    actions_ = new TriggerActions;
    actions_->SetParent(this);
  }
  actions_->Add(action);
}

int32_t EventTrigger::GetActionCount() const {
  return actions_ ? actions_->GetCount() : 0;
}

TriggerAction* EventTrigger::GetActionAt(int32_t index) const {
  return actions_ ? actions_->GetAt(index) : nullptr;
}

int32_t EventTrigger::InvokeActions(DependencyObject* target) {
  return InvokeAll(actions_, target);
}

int32_t EventTrigger::StopActions(int32_t mode) {
  return StopAll(actions_, mode);
}

// Triggers.

Object* Triggers::Clone() {
  auto* copy = new Triggers;
  copy->CopyFrom(this);
  return copy;
}

// Cloning through the virtual Clone keeps the concrete trigger class, and Add makes this
// collection the parent of the copy. Triggers already present stay in the list.
void Triggers::CopyFrom(Object* source) {
  auto* src = dynamic_cast<Triggers*>(source);
  if (!src || src == this) return;
  DependencyObject::CopyFrom(source);
  for (int32_t i = 0; i < src->GetCount(); ++i) {
    Ref<TriggerBase> t = Adopt(src->GetAt(i));
    Ref<Object> c = Adopt(t->Clone());
    Add(dynamic_cast<TriggerBase*>(c.Get()));
  }
}

// Disposes the triggers first, then lets the base class clear its own state. Releasing them would
// not be enough, because they refer back to this collection as their parent.
void Triggers::Clear() {
  list_.DisposeAll();
  DependencyObject::Clear();
}

void Triggers::ResolveOwnedBindings() {
  for (int32_t i = 0; i < list_.GetCount(); ++i)
    if (Ref<TriggerBase> t = Adopt(list_.GetAt(i))) t->ResolveBindings();
}

// The list takes its own reference, so callers keep theirs and must still release it; CopyFrom
// does so through its local Ref.
void Triggers::Add(TriggerBase* trigger) {
  if (!trigger) return;
  list_.Append(trigger);
  trigger->SetParent(this);
}

}  // namespace PubQuillon
