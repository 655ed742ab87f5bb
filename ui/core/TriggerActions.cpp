/*
 * Runs the work that triggers start: beginning a storyboard, or stopping one that a named action
 * holds. A trigger calls Invoke or Stop on the actions in its TriggerActions collection, and
 * BeginStoryboard passes the call on to its storyboard if that implements StoryboardControl.
 * StopStoryboard finds its BeginStoryboard by name and goes through that action's Stop. Parent
 * links run from storyboard to action to collection, and cloning rebuilds them for the copy.
 */
#include "ui/core/TriggerActions.h"

#include <utility>

#include "ui/core/MarkupLoader.h"
#include "ui/core/Triggers.h"

namespace PubQuillon {

namespace {
const StoryboardBuilders* g_storyboardBuilders = nullptr;  // static storage of the animation library
}  // namespace

// Stores the pointer, not a copy, so the structure must outlive its registration.
void SetStoryboardBuilders(const StoryboardBuilders* builders) {
  g_storyboardBuilders = builders;
}

const StoryboardBuilders* GetStoryboardBuilders() {
  return g_storyboardBuilders;
}

Object* TriggerAction::Clone() {
  auto* copy = new TriggerAction;
  copy->CopyFrom(this);
  return copy;
}

void TriggerAction::CopyFrom(Object* source) {
  DependencyObject::CopyFrom(source);
}

int32_t TriggerAction::LoadFromMarkup(MarkupLoader* loader) {
  return DependencyObject::LoadFromMarkup(loader);
}

void TriggerAction::Invoke(DependencyObject* /*target*/) {}
void TriggerAction::Stop(int32_t /*mode*/) {}

BeginStoryboard::BeginStoryboard() = default;

BeginStoryboard::~BeginStoryboard() {
  ReleaseRef(storyboard_);
}

Object* BeginStoryboard::Clone() {
  auto* copy = new BeginStoryboard;
  copy->CopyFrom(this);
  return copy;
}

// The storyboard is cloned too, so that two actions never run the same one. SetStoryboard takes
// its own reference and sets the parent; the reference from Clone ends with the local Ref.
void BeginStoryboard::CopyFrom(Object* source) {
  auto* src = dynamic_cast<BeginStoryboard*>(source);
  if (!src || src == this) return;
  TriggerAction::CopyFrom(source);
  if (src->storyboard_) {
    Ref<Object> copy = Adopt(src->storyboard_->Clone());
    SetStoryboard(dynamic_cast<DependencyObject*>(copy.Get()));
  }
}

// The action owns its storyboard (each clone of the action clones it): a storyboard with property slots
// holds itself through them, so it is disposed, not only released.
void BeginStoryboard::Clear() {
  if (DependencyObject* old = std::exchange(storyboard_, nullptr)) {
    old->SetParent(nullptr);
    Object::Dispose(old);
  }
  TriggerAction::Clear();
}

void BeginStoryboard::ResolveOwnedBindings() {
  if (storyboard_) storyboard_->ResolveBindings();
}

void BeginStoryboard::Invoke(DependencyObject* target) {
  // The local reference keeps the storyboard alive through Begin, even if starting it leads to
  // this action being cleared or given another storyboard.
  Ref<DependencyObject> s = storyboard_;
  if (auto* control = dynamic_cast<StoryboardControl*>(s.Get())) control->Begin(target);
}

void BeginStoryboard::Stop(int32_t mode) {
  Ref<DependencyObject> s = storyboard_;
  if (auto* control = dynamic_cast<StoryboardControl*>(s.Get())) control->Stop(mode);
}

// The new storyboard is referenced and stored before the old one loses its parent and is disposed.
// Returning early for the same pointer keeps the current storyboard from being disposed while
// still in use.
void BeginStoryboard::SetStoryboard(DependencyObject* storyboard) {
  if (storyboard == storyboard_) return;
  if (storyboard) storyboard->AddRef();
  if (DependencyObject* old = std::exchange(storyboard_, storyboard)) {
    old->SetParent(nullptr);
    Object::Dispose(old);
  }
  if (storyboard_) storyboard_->SetParent(this);
}

DependencyObject* BeginStoryboard::GetStoryboard() const {
  return AddRefed(storyboard_);
}

Object* StopStoryboard::Clone() {
  auto* copy = new StopStoryboard;
  copy->CopyFrom(this);
  return copy;
}

void StopStoryboard::CopyFrom(Object* source) {
  auto* src = dynamic_cast<StopStoryboard*>(source);
  if (!src || src == this) return;
  TriggerAction::CopyFrom(source);
  name_ = src->name_;
}

int32_t StopStoryboard::LoadFromMarkup(MarkupLoader* loader) {
  TriggerAction::LoadFromMarkup(loader);
  std::string name;
  if (loader && loader->GetAttributeA(name, L"BeginStoryboardName")) SetBeginStoryboardName(name.c_str());
  return 1;
}

void StopStoryboard::SetBeginStoryboardName(const char* name) {
  if (!name || !*name) return;
  name_.Assign(name);
}

// The search starts from this action, not from the target. An empty name, an unknown name or a
// name that belongs to something other than a BeginStoryboard makes this a no-op.
void StopStoryboard::Invoke(DependencyObject* /*target*/) {
  if (!name_.HasText()) return;
  Ref<DependencyObject> found = Adopt(FindName(name_.c_str()));
  if (auto* begin = dynamic_cast<BeginStoryboard*>(found.Get())) begin->Stop(kStopByAction);
}

Object* TriggerActions::Clone() {
  auto* copy = new TriggerActions;
  copy->CopyFrom(this);
  return copy;
}

// Clones are added to whatever the collection already holds. Add gives each one this collection as
// parent and ignores a null from a failed cast.
void TriggerActions::CopyFrom(Object* source) {
  auto* src = dynamic_cast<TriggerActions*>(source);
  if (!src || src == this) return;
  DependencyObject::CopyFrom(source);
  for (int32_t i = 0; i < src->GetCount(); ++i) {
    Ref<TriggerAction> a = Adopt(src->GetAt(i));
    Ref<Object> c = Adopt(a->Clone());
    Add(dynamic_cast<TriggerAction*>(c.Get()));
  }
}

void TriggerActions::Clear() {
  list_.DisposeAll();
  DependencyObject::Clear();
}

void TriggerActions::ResolveOwnedBindings() {
  for (int32_t i = 0; i < list_.GetCount(); ++i)
    if (Ref<TriggerAction> a = Adopt(list_.GetAt(i))) a->ResolveBindings();
}

void TriggerActions::Add(TriggerAction* action) {
  if (!action) return;
  list_.Append(action);
  action->SetParent(this);
}

}  // namespace PubQuillon
