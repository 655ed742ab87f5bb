#pragma once
// The value slot of one property of one object. It holds every source that may supply the property's
// value (animations, local value, local extension, template-trigger setters, template value, template
// binding or extension, style-trigger setters, style setter, spare value), decides which one wins, caches
// the winner and records the binding targets and watching triggers to tell when the value changes.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ui/core/Flags32.h"
#include "ui/core/MemoryAllocator.h"
#include "ui/core/Object.h"
#include "ui/core/PropertyRegistry.h"
#include "ui/core/QulValue.h"

namespace PubQuillon {

class DependencyObject;
class MarkupExtension;
class Setter;
class Setters;
class Triggers;
class TemplateBindingExtension;
class TriggerBase;

// Slot flags.
inline constexpr uint32_t kSlotValueSet = 1;
inline constexpr uint32_t kSlotDirty = 2;
inline constexpr uint32_t kSlotChangePending = 4;

class DependencyProperty : public Object, public MemAlloBase<DependencyProperty> {
 public:
  using MemAlloBase<DependencyProperty>::operator new;
  using MemAlloBase<DependencyProperty>::operator delete;

  explicit DependencyProperty(PropertyId id);
  ~DependencyProperty() override;

  Object* Clone() override;  // null when the slot holds no value
  void CopyFrom(Object* source) override;
  void Clear() override;

  PropertyId GetId() const { return id_; }
  DependencyObject* GetOwner() const { return owner_; }  // no reference added
  void SetOwner(DependencyObject* owner);
  int32_t HasAnyValue() const;
  const Flags32& GetFlags() const { return flags_; }
  int32_t IsValueSet() const { return flags_.Test(kSlotValueSet) ? 1 : 0; }

  // Local layer.
  void SetLocalValue(int32_t kind, const void* payload);
  void SetLocalQulValue(QulValue* value);
  void ClearLocalValue();
  QulValue* GetLocalValue() const;  // reference added
  int32_t LocalValueEquals(int32_t kind, const void* payload) const;
  void SetLocalExtension(MarkupExtension* extension, QulValue* resolved);
  MarkupExtension* GetLocalExtension() const;
  MarkupExtension* GetTemplateExtension() const;

  // Template layers.
  void SetTemplateValue(int32_t kind, const void* payload);
  void SetTemplateBinding(TemplateBindingExtension* extension);
  void SetTemplateExtension(MarkupExtension* extension, QulValue* resolved);
  QulValue* GetTemplateValue() const;  // reference added

  // Setter layers.
  void AddTemplateTriggerSetter(Setter* setter);
  void AddStyleTriggerSetter(Setter* setter);
  void SetStyleSetter(Setter* setter);
  void ClearStyleSetters();
  void SetSpareValue(int32_t kind, const void* payload);

  // Evaluation.
  QulValue* ComputeEffectiveValue();  // reference added, or null
  void Invalidate();
  void InvalidateDynamicResources();
  int32_t Revalidate();  // 1 when the effective value changed
  void NotifyIfChanged();
  QulValue* GetValue();  // reference added, or null

  // Binding targets and watching triggers.
  void AddBindingTarget(DependencyObject* target, PropertyId targetId);
  void RemoveBindingTarget(DependencyObject* target, PropertyId targetId);
  int32_t GetBindingTargetCount(DependencyObject* target, PropertyId targetId) const;
  void PropagateChange();
  void AddStyleTrigger(TriggerBase* trigger);
  void AddTemplateTrigger(TriggerBase* trigger);
  void ClearStyleTriggers();
  void ClearTemplateTriggers();
  Triggers* GetStyleTriggers() const;     // no reference added
  Triggers* GetTemplateTriggers() const;  // no reference added
  void EvaluateWatchingTriggers();
  void ConnectTemplateBinding();
  void DisconnectTemplateBinding();

  // Animations (the timeline is compared by identity and not owned).
  void SetAnimatedValue(const Object* timeline, int32_t kind, const void* payload);
  void ClearAnimatedValue(const Object* timeline);
  void RemoveAnimation(const Object* timeline);
  void MoveAnimationLast(const Object* timeline);
  QulValue* GetAnimatedValue(const Object* timeline) const;
  void ApplyAnimatedValue(const Object* timeline);

 private:
  struct Animation {
    const Object* timeline;
    QulValue* value;  // one reference
  };
  // Layers most slots never use, made on first need.
  struct Layers {
    MarkupExtension* localExtension = nullptr;
    QulValue* localResolved = nullptr;
    Setters* templateTriggerSetters = nullptr;
    MarkupExtension* templateExtension = nullptr;
    QulValue* templateResolved = nullptr;
    Setters* styleTriggerSetters = nullptr;
    Setter* styleSetter = nullptr;
    QulValue* spareValue = nullptr;
    Triggers* styleTriggers = nullptr;
    Triggers* templateTriggers = nullptr;
    std::vector<Animation> animations;
  };

  Layers& GetLayers();
  void DropLocalExtension();
  void DropTemplateExtension();
  // Resolves a {DynamicResource} or {Binding} again into `resolved`.
  void ResolveExtension(MarkupExtension* extension, QulValue*& resolved, uint16_t& reresolve);
  QulValue* FromSetters(Setters* setters, bool templated);
  Triggers* MakeWatchingCollection();
  void ReleaseLayers();

  PropertyId id_;
  QulValue* localValue_ = nullptr;
  QulValue* templateValue_ = nullptr;
  uint16_t reresolveLocal_ = 0;
  uint16_t reresolveTemplate_ = 0;
  bool evaluating_ = false;
  TemplateBindingExtension* templateBinding_ = nullptr;
  QulValue* cached_ = nullptr;
  DependencyObject* owner_ = nullptr;
  Flags32 flags_;
  std::unique_ptr<std::map<DependencyObject*, std::map<PropertyId, int32_t>>> targets_;
  std::unique_ptr<Layers> layers_;
};

inline MemoryAllocator<DependencyProperty>* GetDependencyPropertyPool() {
  return MemoryAllocator<DependencyProperty>::Get();
}

}  // namespace PubQuillon
