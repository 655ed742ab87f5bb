#pragma once
// Property triggers (Trigger, MultiTrigger) hold a condition on property values, setters that apply while
// it holds and enter and exit actions run when a watched property changes; an EventTrigger runs its
// actions when its element raises a routed event. Conditions and Triggers are their collections.

#include <cstdint>
#include <string>

#include "ui/core/DependencyObject.h"
#include "ui/core/EventManager.h"
#include "ui/core/ObjectList.h"
#include "ui/core/ShortName.h"

namespace PubQuillon {

class Setter;
class Setters;
class TriggerAction;
class TriggerActions;

enum TriggerType : int32_t {
  kTriggerNone = 0,
  kTriggerProperty = 1,
  kTriggerMulti = 2,
  kTriggerEvent = 3,
};

// InitActions: which actions run when a trigger clone is attached to a watched property.
enum InitActionsMode : int32_t {
  kCheckNone = 0,
  kCheckEnter = 1,
  kCheckExit = 2,
  kCheckEnterAndExit = 3,
};

// Stop modes handed to storyboards.
inline constexpr int32_t kStopByAction = 1;
inline constexpr int32_t kStopByDetach = 2;

// What an element answers for the event names of its class (used to resolve "RoutedEvent").
class EventNameProvider {
 public:
  virtual EventId GetEventIdByName(const char* name) = 0;  // 0 when the class does not know it

 protected:
  ~EventNameProvider() = default;
};

class TriggerBase : public DependencyObject {
 public:
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  int32_t GetTriggerType() const { return type_; }

 protected:
  int32_t type_ = kTriggerNone;
};

class PropertyTriggerBase : public TriggerBase {
 public:
  PropertyTriggerBase();
  ~PropertyTriggerBase() override;
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void ResolveOwnedBindings() override;
  // With no target, array or capacity: the number of conditions; else the ids written.
  virtual int32_t GetConditionPropertyIds(DependencyObject* target, PropertyId* ids, int32_t capacity);
  virtual int32_t IsMatch(DependencyObject* target);

  void AddSetter(Setter* setter);
  Setters* GetSetters() const;  // reference added
  Setters* PeekSetters() const { return setters_; }
  void AddEnterAction(TriggerAction* action);
  void AddExitAction(TriggerAction* action);
  int32_t GetEnterActionCount() const;
  int32_t GetExitActionCount() const;
  TriggerAction* GetEnterActionAt(int32_t index) const;
  TriggerAction* GetExitActionAt(int32_t index) const;
  int32_t InvokeEnterActions(DependencyObject* target);
  int32_t InvokeExitActions(DependencyObject* target);
  int32_t StopEnterActions(int32_t mode);
  int32_t StopExitActions(int32_t mode);
  void RunActions(DependencyObject* target);
  void RunInitActions(DependencyObject* target);
  int32_t GetInitActions() const { return initActions_; }
  void SetInitActions(int32_t mode) { initActions_ = mode; }

 protected:
  // Whether a condition (property name, value text) holds on the target.
  static int32_t ConditionHolds(DependencyObject* target, const std::string& property,
                                const std::wstring& value);

 private:
  Setters* setters_ = nullptr;
  TriggerActions* enter_ = nullptr;
  TriggerActions* exit_ = nullptr;
  int32_t initActions_ = kCheckNone;
};

class Trigger : public PropertyTriggerBase {
 public:
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  int32_t GetConditionPropertyIds(DependencyObject* target, PropertyId* ids, int32_t capacity) override;
  int32_t IsMatch(DependencyObject* target) override;

  void SetCondition(const char* property, const wchar_t* value);
  const char* GetPropertyName() const { return property_.c_str(); }
  const wchar_t* GetValueText() const { return value_.c_str(); }

 private:
  std::string property_;
  std::wstring value_;
};

class Condition : public DependencyObject {
 public:
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void Set(const char* property, const wchar_t* value);
  const std::string& GetPropertyName() const { return property_; }
  const std::wstring& GetValueText() const { return value_; }

 private:
  std::string property_;
  std::wstring value_;
};

class Conditions : public DependencyObject {
 public:
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  void Add(Condition* condition) { list_.Append(condition); }
  int32_t GetCount() const { return list_.GetCount(); }
  Condition* GetAt(int32_t index) const { return list_.GetAt(index); }

 private:
  ObjectList<Condition> list_;
};

class MultiTrigger : public PropertyTriggerBase {
 public:
  MultiTrigger();
  ~MultiTrigger() override;
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t GetConditionPropertyIds(DependencyObject* target, PropertyId* ids, int32_t capacity) override;
  int32_t IsMatch(DependencyObject* target) override;
  void SetConditions(Conditions* conditions);
  Conditions* GetConditions() const { return conditions_; }  // no reference added

 private:
  Conditions* conditions_ = nullptr;
};

class EventTrigger : public TriggerBase {
 public:
  EventTrigger();
  ~EventTrigger() override;
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void ResolveOwnedBindings() override;

  EventId GetRoutedEvent() const { return eventId_; }
  void SetRoutedEvent(EventId id) { eventId_ = id; }
  const char* GetSourceName() const { return sourceName_.c_str(); }
  void AddAction(TriggerAction* action);
  int32_t GetActionCount() const;
  TriggerAction* GetActionAt(int32_t index) const;
  int32_t InvokeActions(DependencyObject* target);
  int32_t StopActions(int32_t mode);

 private:
  EventId eventId_ = 0;
  ShortName sourceName_;
  TriggerActions* actions_ = nullptr;
};

class Triggers : public DependencyObject {
 public:
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  void ResolveOwnedBindings() override;
  // Appends (null ignored) and makes this collection the trigger's parent.
  void Add(TriggerBase* trigger);
  int32_t GetCount() const { return list_.GetCount(); }
  TriggerBase* GetAt(int32_t index) const { return list_.GetAt(index); }

 private:
  ObjectList<TriggerBase> list_;
};

}  // namespace PubQuillon
