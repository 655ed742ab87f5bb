// Element: reactions to property changes, the inherited flags, resources, the back object, event
// triggers, control templates and styles.

#include <cstring>

#include "ui/core/MarkupExtension.h"
#include "ui/core/NameScope.h"
#include "ui/core/Resources.h"
#include "ui/core/ShortName.h"
#include "ui/core/Templates.h"
#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/Window.h"

namespace PubQuillon {

// Turns property changes on an element into layout, repaint, template, style and trigger work.
// OnPropertyChanged is the hub: it invalidates layout or visuals, or hands over to
// UpdateInheritedFlag, ApplyTemplate, ReapplyStyle or RebuildBackObject. Visible, enabled and
// kPropIsPosInteger flags run down the tree, since the handler for a changed flag has the back
// object and children recompute theirs. Templates and styles are replaced by first taking away
// what the former one left, then installing the new content and triggers. State bits record
// whether a template was applied, whether it supplied the children and whether a style pass is
// still due.
const PropertyTableRow* GetElementPropertyRows(size_t* count);

namespace {

// Returns null when there is no value or it holds no object. Otherwise the caller owns one
// reference, which is why callers here wrap the result in Adopt.
Object* ReadObject(Element* e, PropertyId id) {
  Ref<QulValue> v = Adopt(e->GetQulValue(id));
  Object* o = nullptr;
  if (!v || !v->GetObject(&o)) return nullptr;
  return o;  // the value added the caller's reference
}

// Width-like properties: invalidate the element with a kind, then the parent's measure.
void SizeChanged(Element* e, uint32_t kind, bool repaint) {
  e->InvalidateLayout(kind, repaint);
  if (Element* parent = e->GetParentElement()) parent->InvalidateMeasure();
}

}  // namespace

void Element::OnPropertyChanged(PropertyId id) {
  switch (id) {
    case kPropWidth:
    case kPropMaxWidth:
    case kPropMinWidth:
      SizeChanged(this, kLayoutWidth, true);
      break;
    case kPropHeight:
    case kPropMaxHeight:
    case kPropMinHeight:
      SizeChanged(this, kLayoutHeight, true);
      break;
    case kPropMargin:
      SizeChanged(this, kLayoutMargin, true);
      break;
    case kPropGridColumn:
    case kPropGridRow:
      SizeChanged(this, kLayoutChildren, false);
      break;
    case kPropLayoutMothed:
      InvalidateLayout(kLayoutMargin, true);
      break;
    case kPropDockPanelDock:
      NotifyParentOfChildChange(kChildDock);
      InvalidateLayout(kLayoutMargin, true);
      break;
    case kPropCanvasLeft:
    case kPropCanvasTop:
    case kPropCanvasRight:
    case kPropCanvasBottom:
      NotifyParentOfChildChange(kChildCanvas);
      InvalidateLayout(kLayoutCanvas, true);
      break;
    case kPropBkColor:
      InvalidateVisual(true);
      break;
    case kPropVisible:
    case kPropEnable:
    case kPropPosInteger:
      // The inherited flag's id is the source id plus 0x1000, and UpdateInheritedFlag masks that
      // digit off again. A source id of 0x0012, say, would give 0x1012 and come back as 0x0012, so
      // both ids of a new pair must keep this spacing.
      UpdateInheritedFlag(id + 0x1000);
      break;
    case kPropStyle:
      ReapplyStyle();
      break;
    case kPropTemplate: {
      Ref<Object> t = Adopt(ReadObject(this, kPropTemplate));
      // ApplyTemplate returns 1 just for a ControlTemplate; clearing the property removes the old
      // template's children but raises no event. Bindings are connected before the event, so its
      // handlers find them in place.
      if (ApplyTemplate(t.Get())) {
        ConnectTemplateBindings();
        auto args = Make<EventArgs>(kEventFinishedApplyTemplate, this);
        RaiseRoutedEvent(args.Get());
      }
      break;
    }
    case kPropBackground:
    case kPropBackgroundInstant:
      RebuildBackObject();
      break;
    case kPropRenderTransform:
    case kPropRenderTransformForSub:
    case kPropRenderTransformOrigin:
    case kPropRenderTransformOriginForSub:
      InvalidateRenderTree();
      break;
    case kPropIsVisible:
      OnIsVisibleChanged();
      break;
    case kPropIsEnable:
      OnIsEnableChanged();
      break;
    case kPropIsPosInteger:
      OnIsPosIntegerChanged();
      break;
    case kPropIsMouseDirectlyOver:
      OnIsMouseDirectlyOverChanged();
      break;
    case kPropIsMouseOver:
      OnIsMouseOverChanged();
      break;
    case kPropIsPressed:
      OnIsPressedChanged();
      break;
    case kPropActualX:
    case kPropActualY:
      InvalidateVisual(true);
      // Window matrices are built from the actual positions and sizes of the element and its
      // ancestors, so a move or resize makes the matrices of the whole subtree stale, not just
      // this one.
      InvalidateRenderTree();
      break;
    case kPropActualWidth:
    case kPropActualHeight:
      InvalidateVisual(true);
      InvalidateRender();
      NotifyParentOfChildResize(id == kPropActualWidth ? kChildDesiredWidth : kChildDesiredHeight);
      InvalidateRenderTree();
      break;
    default:
      DependencyObject::OnPropertyChanged(id);
      break;
  }
}

// Combines the element's own setting with the parent's inherited flag: own 1 under parent 0 gives
// 0, own 1 under parent 1 gives 1, and own 0 stays 0. Without a parent, or if the parent's flag
// can't be read, the own value stands. If the own value can't be read, nothing is changed and 0 is
// returned.
int32_t Element::UpdateInheritedFlag(PropertyId inheritedId) {
  const PropertyId sourceId = inheritedId & ~0xF000u;
  int32_t own = 0;
  if (!GetValue(sourceId, kKindBool, &own)) return 0;
  int32_t value = own;
  if (Element* parent = GetParentElement()) {
    int32_t parentFlag = 0;
    if (parent->GetValue(inheritedId, kKindBool, &parentFlag)) value = parentFlag ? own : 0;
  }
  if (inheritedId == kPropIsVisible) return SetIsVisible(value);
  if (inheritedId == kPropIsPosInteger) return SetIsPosInteger(value);
  return SetBoolProperty(inheritedId, value);
}

void Element::OnIsVisibleChanged() {
  const bool visible = IsVisible() != 0;
  InvalidateVisual(true);
  // Showing or hiding a child alters how the parent arranges its children, so the parent is laid
  // out again; a root element has no parent and invalidates itself.
  if (Element* parent = GetParentElement())
    parent->InvalidateLayout(kLayoutChildren, true);
  else
    InvalidateLayout(kLayoutChildren, true);
  if (visible) {
    RequeueDeferredWork();
    EnsureRenderResources();
  } else {
    ReleaseRenderResources();  // a hidden element keeps no surface (a frozen layer is let go too)
  }
  // The back object is not in children_, so it has to be told separately here and in the other
  // tree walks.
  if (backObject_) backObject_->UpdateInheritedFlag(kPropIsVisible);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateInheritedFlag(kPropIsVisible);
}

void Element::OnIsEnableChanged() {
  if (backObject_) backObject_->UpdateInheritedFlag(kPropIsEnable);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateInheritedFlag(kPropIsEnable);
}

void Element::OnIsPosIntegerChanged() {
  InvalidateVisual(true);
  if (backObject_) backObject_->UpdateInheritedFlag(kPropIsPosInteger);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateInheritedFlag(kPropIsPosInteger);
}

void Element::OnResourcesChanged() {
  if (!state_.Test(kStateTemplateApplied) && ApplyTemplate(nullptr)) ConnectTemplateBindings();
  // The bit tells whether the style still needs applying. UpdateProperty may already lead to
  // ReapplyStyle, which clears it, and the test afterwards then avoids applying the style twice.
  state_.Set(kStateStyleReapplyPending);
  if (IsChangePending(kPropStyle)) UpdateProperty(kPropStyle);
  if (state_.Test(kStateStyleReapplyPending)) ReapplyStyle();
}

void Element::NotifyResourcesChangedTree() {
  Ref<Element> self(this);
  NotifyResourcesChanged();
  if (backObject_) backObject_->NotifyResourcesChangedTree();
  // Walks a copy that holds references, because reacting to new resources can apply a template and
  // so remove and dispose children during the loop. The self reference guards this element in the
  // same way.
  std::vector<Ref<Element>> kids(children_.begin(), children_.end());
  for (auto& k : kids) k->NotifyResourcesChangedTree();
}

void Element::ConnectTemplateBindings() {
  DependencyObject::ConnectTemplateBindings();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->ConnectTemplateBindings();
}

void Element::ResolveOwnedBindings() {
  DependencyObject::ResolveOwnedBindings();
  if (backObject_) backObject_->ResolveBindings();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->ResolveBindings();
  if (ownTriggers_) ownTriggers_->ResolveBindings();
  if (styleTriggers_) styleTriggers_->ResolveBindings();
  if (templateTriggers_) templateTriggers_->ResolveBindings();
  // Transforms are held as property values, not as children, so the loops above don't reach them.
  // ReadObject adds a reference, which the Ref drops at the end of the statement.
  if (Ref<Object> t = Adopt(ReadObject(this, kPropRenderTransform)))
    if (auto* d = dynamic_cast<DependencyObject*>(t.Get())) d->ResolveBindings();
  if (Ref<Object> t = Adopt(ReadObject(this, kPropRenderTransformForSub)))
    if (auto* d = dynamic_cast<DependencyObject*>(t.Get())) d->ResolveBindings();
}

// An Element in kPropBackgroundInstant takes precedence and is used as it is. Failing that, a
// DataTemplate in kPropBackground is instantiated to give this element its own copy. If neither
// yields an Element, null is passed and the back object is cleared.
void Element::RebuildBackObject() {
  Ref<Object> instant = Adopt(ReadObject(this, kPropBackgroundInstant));
  if (auto* e = dynamic_cast<Element*>(instant.Get())) {
    SetBackObject(e);
    return;
  }
  Ref<Object> background = Adopt(ReadObject(this, kPropBackground));
  Ref<Element> clone;
  if (auto* t = dynamic_cast<DataTemplate*>(background.Get())) {
    Ref<Object> made = Adopt(static_cast<Object*>(t->Instantiate()));
    if (auto* e = dynamic_cast<Element*>(made.Get()))
      clone = e;
    else if (made)
      Object::Dispose(made.Detach());
  }
  SetBackObject(clone.Get());
}

// ---- Event triggers ----

namespace {
void ReplaceTriggers(Element* owner, Triggers*& slot, Triggers* triggers) {
  // The same collection again changes nothing: releasing it first could free what it still holds.
  if (slot == triggers) return;
  // The new collection is referenced before the old one is released. Nothing is stopped here;
  // stopping running actions is the job of StopAndRelease.
  Triggers* old = slot;
  slot = AddRefed(triggers);
  if (triggers) triggers->SetParent(owner);
  if (old) old->Release();
}

void StopAndRelease(Triggers*& slot) {
  if (!slot) return;
  // The extra reference keeps the collection alive while its actions stop and during Dispose.
  Ref<Triggers> hold(slot);
  for (int32_t i = 0; i < slot->GetCount(); ++i) {
    Ref<TriggerBase> t = Adopt(slot->GetAt(i));
    if (auto* et = dynamic_cast<EventTrigger*>(t.Get())) et->StopActions(kStopByDetach);
  }
  Triggers* old = slot;
  // The slot is emptied before Dispose, so code that runs during disposal and looks at the element
  // finds no collection rather than a half-disposed one.
  slot = nullptr;
  Object::Dispose(old);
}
}  // namespace

// The dropped collection stops its storyboards, removing their values, and is disposed (its actions
// hold themselves through their property slots), as style and template triggers are.
void Element::SetTriggers(Triggers* triggers) {
  if (ownTriggers_ == triggers) return;
  // Holds the new collection, since disposing the old one could drop the last other reference to
  // it.
  Ref<Triggers> hold(triggers);
  StopAndRelease(ownTriggers_);
  ReplaceTriggers(this, ownTriggers_, triggers);
}
Triggers* Element::GetTriggers() const {
  return AddRefed(ownTriggers_);
}
void Element::SetStyleTriggers(Triggers* triggers) {
  ReplaceTriggers(this, styleTriggers_, triggers);
}
Triggers* Element::GetStyleTriggers() const {
  return AddRefed(styleTriggers_);
}
void Element::SetTemplateTriggers(Triggers* triggers) {
  ReplaceTriggers(this, templateTriggers_, triggers);
}
Triggers* Element::GetTemplateTriggers() const {
  return AddRefed(templateTriggers_);
}

void Element::AddStyleTrigger(TriggerBase* trigger) {
  if (!trigger) return;
  // Going through SetStyleTriggers gives the new collection its parent and leaves the slot with
  // its own reference after the temporary is gone.
  if (!styleTriggers_) SetStyleTriggers(Make<Triggers>().Get());
  styleTriggers_->Add(trigger);
}

void Element::AddTemplateTrigger(TriggerBase* trigger) {
  if (!trigger) return;
  if (!templateTriggers_) SetTemplateTriggers(Make<Triggers>().Get());
  templateTriggers_->Add(trigger);
}

void Element::ClearStyleTriggers() {
  StopAndRelease(styleTriggers_);
}

void Element::ClearTemplateTriggers() {
  StopAndRelease(templateTriggers_);
}

// Runs the element's own triggers first, then the style's, then the template's. An id of 0 matches
// nothing, so triggers with no event set don't fire.
void Element::FireEventTriggers(EventId id) {
  Triggers* collections[3] = {ownTriggers_, styleTriggers_, templateTriggers_};
  for (Triggers* c : collections) {
    if (!c) continue;
    // An action may change the style or template and thereby drop this collection, so it is held
    // for the loop. The count is read afresh on each pass for the same reason.
    Ref<Triggers> hold(c);
    for (int32_t i = 0; i < hold->GetCount(); ++i) {
      Ref<TriggerBase> t = Adopt(hold->GetAt(i));
      auto* et = dynamic_cast<EventTrigger*>(t.Get());
      if (et && et->GetRoutedEvent() == id && id != 0) et->InvokeActions(this);
    }
  }
}

// ---- Owned state ----

Resources* Element::GetOrCreateResources() {
  if (!resources_) resources_ = new Resources;
  // The caller receives a reference of its own, apart from the one the element keeps, and must
  // release it.
  return AddRefed(resources_);
}

void Element::SetResources(Resources* dictionary) {
  ReplaceRef(resources_, dictionary);
}

// Takes effect at the next ReapplyStyle. Null and empty keys are ignored, but duplicates are kept,
// so a key added twice has its style applied twice.
void Element::AddDynamicStyleKey(const char* key) {
  if (!key || !*key) return;
  dynamicStyleKeys_.emplace_back(ShortName(key).c_str());
}

void Element::SetTemplateObject(Object* templateObject) {
  if (!templateObject) {
    ClearValue(kPropTemplate);
    return;
  }
  Ref<QulValue> v = Adopt(QulValue::MakeObject(templateObject));
  SetLocalExtension(kPropTemplate, nullptr, v.Get());
}

void Element::SetLoadingTemplateContent(bool on) {
  on ? state_.Set(kStateLoadingTemplate) : state_.Clear(kStateLoadingTemplate);
}

void Element::ClearTemplatedParent() {
  if (!templatedParent_) return;
  // Bindings are disconnected while templatedParent_ is still set and referenced; releasing first
  // could leave them pointing at a destroyed parent.
  DisconnectTemplateBindings();
  ReleaseRef(templatedParent_);
}

void Element::SetTemplatedParent(Element* parent) {
  if (parent == templatedParent_) return;
  ClearTemplatedParent();
  templatedParent_ = AddRefed(parent);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateTemplatedParent(parent);
  if (backObject_) backObject_->PropagateTemplatedParent(parent);
}

// Unlike SetTemplatedParent, this goes on to the children even when the parent is already the
// same, so newly added descendants are reached too.
void Element::PropagateTemplatedParent(Element* parent) {
  if (parent != templatedParent_) {
    ClearTemplatedParent();
    templatedParent_ = AddRefed(parent);
  }
  // An element that owns its internal children takes the new parent itself, but its children keep
  // theirs, so an outer template doesn't claim the parts of a nested control.
  if (OwnsInternalChildren()) return;
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->PropagateTemplatedParent(parent);
  if (backObject_) backObject_->PropagateTemplatedParent(parent);
}

int32_t Element::ApplyTemplate(Object* templateObject) {
  state_.Set(kStateTemplateApplied);
  auto* tmpl = dynamic_cast<ControlTemplate*>(templateObject);
  // A new template replaces all present children, whatever their source. Without one, children are
  // removed just when an earlier template made them, so children added directly survive a null
  // template.
  if (tmpl || state_.Test(kStateTemplateChildren)) {
    state_.Clear(kStateTemplateChildren);
    // Counts down so that removal doesn't shift the indices still to come: with three children it
    // takes 2, 1, 0.
    for (int32_t i = GetChildCount() - 1; i >= 0; --i)
      if (Element* child = RemoveChildAt(i)) Object::Dispose(child);
    // Resets the parent so that SetTemplatedParent(this) below isn't cut short by its equality
    // test. On a second template the parent would already be this element, and the new root would
    // be left without one.
    SetTemplatedParent(nullptr);
  }
  ClearTemplateTriggers();
  DetachTemplateTriggers();
  if (!tmpl) return 0;
  Ref<NameScope> scope = Make<NameScope>();
  // The new scope stays current through cloning and trigger installation. The code from here to
  // the end has no early return, and any added one must restore the previous scope first.
  NameScope* previous = SetCurrentNameScope(scope.Get());
  state_.Set(kStateTemplateChildren);
  Ref<DependencyObject> content = Adopt(tmpl->GetContent());
  // The content is cloned, so the template keeps its original and can serve other elements.
  Ref<Object> cloned = content ? Adopt(content->Clone()) : Ref<Object>();
  auto* root = dynamic_cast<Element*>(cloned.Get());
  if (root) {
    root->SetNameScope(scope.Get());
    InsertChild(-1, root);
    size_t count = 0;
    const PropertyTableRow* rows = GetElementPropertyRows(&count);
    for (size_t i = 0; i < count; ++i) {
      const PropertyId id = rows[i].id;
      // Properties that pass this filter are bound on the root to the control's property of the
      // same name. Margin is left out because the control and its root would both apply it, and
      // binding the template would hand the root the very template it came from.
      if (PropertyCategory(id) != 0 || id == kPropMargin || id == kPropStyle || id == kPropTemplate ||
          id == kPropFocusable)
        continue;
      Ref<TemplateBindingExtension> binding = Adopt(new TemplateBindingExtension(rows[i].name));
      if (!binding) continue;
      // The binding drops the root's own markup value; it stays below the style as the value the
      // root shows while the control leaves the property unset (a ground colour, a size).
      DependencyProperty* slot = root->FindPropertySlot(id);
      Ref<QulValue> own = Adopt(slot ? slot->GetTemplateValue() : nullptr);
      root->SetTemplateBinding(id, binding.Get());
      if (own) root->SetSpareValue(id, own->GetKind(), own->PayloadRef());
    }
  } else if (cloned) {
    Object::Dispose(cloned.Detach());
  }
  // Must follow InsertChild, as the parent reaches the new root through children_.
  SetTemplatedParent(this);
  tmpl->InstallTriggers(this, root);
  if (templateTriggers_) templateTriggers_->SetNameScope(scope.Get());
  SetCurrentNameScope(previous);
  return 1;
}

// Null and objects that are not a Style are ignored, so a dynamic key that finds no resource has
// no effect.
void Element::ApplyStyleObject(DependencyObject* element, Object* object) {
  if (auto* style = dynamic_cast<Style*>(object)) style->Apply(element);
}

void Element::ReapplyStyle() {
  state_.Clear(kStateStyleReapplyPending);
  // Setters and triggers of the former style go first, or those the new style doesn't replace
  // would linger. The kPropStyle style is then applied, followed by the dynamic keys in the order
  // they were added.
  ClearStyleSetters();
  ClearStyleTriggers();
  DetachStyleTriggers();
  Ref<Object> style = Adopt(ReadObject(this, kPropStyle));
  ApplyStyleObject(this, style.Get());
  for (const std::string& key : dynamicStyleKeys_) {
    Ref<Object> found = Adopt(FindResourceObject(key.c_str()));
    ApplyStyleObject(this, found.Get());
  }
}

}  // namespace PubQuillon
