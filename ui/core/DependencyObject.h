#pragma once
// The base of every framework object with properties: one slot per touched property, a name registered in
// a name scope, a parent for resource and name lookup and an optional name scope of its own. Writing a
// property only records it and queues the object; the deferred update pass raises the change.

#include <cstdint>
#include <map>
#include <set>

#include "ui/core/DependencyProperty.h"
#include "ui/core/EventManager.h"
#include "ui/core/PropertyRegistry.h"
#include "ui/core/QulValue.h"
#include "ui/core/ShortName.h"

namespace PubQuillon {

class MarkupExtension;
class MarkupLoader;
class NameScope;
class Resources;
class Setter;
class TemplateBindingExtension;
class TriggerBase;

class DependencyObject : public EventManager {
 public:
  DependencyObject();
  ~DependencyObject() override;

  // Object's eight (Clone stays EventManager's: classes meant to be cloned override it).
  TypeId GetTypeId() const override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  // The framework's operations 9-24.
  virtual int32_t LoadFromMarkup(MarkupLoader* loader);
  virtual int32_t UpdateProperty(PropertyId id);
  virtual void RaisePropertyChanged(PropertyId id);
  virtual PropertyId GetPropertyId(const char* name);
  virtual int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out);
  virtual void InvalidateProperty(PropertyId id);
  virtual DependencyObject* GetTemplatedParent();  // reference added
  virtual int32_t IsLoadingTemplateContent();
  virtual void QueuePropertyChanged(PropertyId id);
  virtual QulValue* FindOwnResource(const char* key);
  virtual QulValue* FindOwnResourceForChain(const char* key);
  virtual Object* FindOwnResourceObject(const char* key);
  virtual void OnPropertyChanged(PropertyId id);
  virtual void OnResourcesChanged();
  virtual void ConnectTemplateBindings();
  virtual void ResolveOwnedBindings();
  // The class's own property table when its defaults may differ from the registered ones (a class
  // that shares its type id with another class whose table was registered first); null otherwise.
  virtual const PropertyTableRow* GetOwnPropertyRows(size_t* count) const {
    *count = 0;
    return nullptr;
  }

  // Identity and tree.
  const char* GetName() const { return name_.c_str(); }
  void SetName(const char* name);
  DependencyObject* GetParent() const { return parent_; }  // no reference added
  void SetParent(DependencyObject* parent);
  NameScope* GetNameScope() const;  // reference added
  void SetNameScope(NameScope* scope);
  NameScope* FindNameScope() const;                    // reference added
  DependencyObject* FindName(const char* name) const;  // reference added
  int32_t RegisterName();
  int32_t UnregisterName();

  // Values.
  int32_t SetValue(PropertyId id, int32_t kind, const void* payload);
  void ClearValue(PropertyId id);
  QulValue* GetQulValue(PropertyId id);  // reference added
  int32_t GetValue(PropertyId id, int32_t kind, void* out);
  QulValue* GetLocalValue(PropertyId id);  // reference added
  int32_t IsValueSet(PropertyId id);
  void SetSpareValue(PropertyId id, int32_t kind, const void* payload);
  void FlushPendingChanges();
  bool IsChangePending(PropertyId id) const { return pending_.count(id) != 0; }
  bool IsQueued() const { return notificationQueued_ != 0; }
  void SetQueued() { notificationQueued_ = 1; }
  void ClearQueued() { notificationQueued_ = 0; }
  // Set while the object reads its markup as part of a control template's content: values it sets
  // meanwhile are stored at the template level (an element keeps its own flag as well).
  void SetReadingTemplateContent(bool on) { readingTemplateContent_ = on ? 1 : 0; }
  bool IsBindingResolveQueued() const { return bindingResolveQueued_ != 0; }
  void SetBindingResolveQueued(bool on) { bindingResolveQueued_ = on ? 1 : 0; }

  // Layers.
  void SetLocalExtension(PropertyId id, MarkupExtension* extension, QulValue* resolved);
  void SetTemplateBinding(PropertyId id, TemplateBindingExtension* extension);
  void AddTemplateTriggerSetter(PropertyId id, Setter* setter);
  void AddStyleTriggerSetter(PropertyId id, Setter* setter);
  void SetStyleSetter(PropertyId id, Setter* setter);
  void ClearStyleSetters();
  void AddStyleTrigger(PropertyId id, TriggerBase* trigger);
  void AddTemplateTrigger(PropertyId id, TriggerBase* trigger);
  void DetachStyleTriggers();
  void DetachTemplateTriggers();
  void AddBindingTarget(PropertyId sourceId, DependencyObject* target, PropertyId targetId);
  void RemoveBindingTarget(PropertyId sourceId, DependencyObject* target, PropertyId targetId);
  void DisconnectTemplateBindings();

  // Animations.
  void AddAnimation(const Object* timeline, PropertyId id, int32_t kind, const void* payload);
  void RemoveAnimation(const Object* timeline, PropertyId id);
  void MoveAnimationLast(const Object* timeline, PropertyId id);
  void ApplyAnimatedValue(const Object* timeline, PropertyId id);
  void ClearAnimatedValue(const Object* timeline, PropertyId id);

  // Markup extensions.
  int32_t ApplyMarkupExtensionTextW(MarkupLoader* loader, PropertyId id, const wchar_t* text);
  int32_t ApplyMarkupExtensionText(MarkupLoader* loader, PropertyId id, const char* text);
  int32_t ApplyMarkupExtension(MarkupLoader* loader, PropertyId id, MarkupExtension* extension);
  int32_t SetDynamicResource(PropertyId id, const char* key);
  void ResolveBindings();

  // Resources (keys are cut to 31 characters).
  QulValue* FindResource(const char* key);      // reference added
  Object* FindResourceObject(const char* key);  // reference added
  QulValue* FindOwnResourceUp(const char* key);
  QulValue* FindResourceIfKey(const char* key);
  void NotifyResourcesChanged();

  // Clones `source` while a new name scope is current and gives the clone that scope.
  static DependencyObject* CloneInNewNameScope(DependencyObject* source);

  // The slot of an id, or null (no slot is created).
  DependencyProperty* FindPropertySlot(PropertyId id) const;
  size_t GetSlotCount() const { return slots_.size(); }

 protected:
  // Null when the object is no longer alive or no slot can be made.
  DependencyProperty* GetOrCreatePropertySlot(PropertyId id);

 private:
  void DisposeSlots();

  ShortName name_;
  DependencyObject* parent_ = nullptr;
  NameScope* nameScope_ = nullptr;
  std::map<PropertyId, DependencyProperty*> slots_;
  std::set<PropertyId> pending_;
  int32_t notificationQueued_ = 0;
  int32_t bindingResolveQueued_ = 0;
  int32_t readingTemplateContent_ = 0;
};

}  // namespace PubQuillon
