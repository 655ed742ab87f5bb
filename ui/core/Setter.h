#pragma once
// A Setter gives one property (of the target, or of a named element inside a control template) one
// value: markup text that the target's class parses, a {StaticResource} value resolved at load, or a
// {DynamicResource} looked up at each evaluation. Setters are shared: the style or trigger holds one and
// every styled element's property slot holds another reference to the same object.

#include <cstdint>
#include <string>

#include "ui/core/DependencyObject.h"
#include "ui/core/ObjectList.h"

namespace PubQuillon {

class MarkupExtension;
class PropertyTriggerBase;

class Setter : public DependencyObject {
 public:
  Setter();
  ~Setter() override;
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;

  const char* GetTargetName() const { return targetName_.c_str(); }
  const char* GetPropertyName() const { return propertyName_.c_str(); }
  const wchar_t* GetValueText() const { return valueText_.c_str(); }
  void SetTargetName(const char* name) { targetName_ = name ? name : ""; }
  void SetPropertyName(const char* name) { propertyName_ = name ? name : ""; }
  void SetValueText(const wchar_t* text) { valueText_ = text ? text : L""; }
  void SetExtension(MarkupExtension* extension);
  void SetResolvedValue(QulValue* value);
  MarkupExtension* GetExtension() const { return extension_; }  // no reference added

  void SetOwnerTrigger(PropertyTriggerBase* trigger) { ownerTrigger_ = trigger; }
  PropertyTriggerBase* GetOwnerTrigger() const { return ownerTrigger_; }

  // The value this setter gives the target (new reference), or null.
  QulValue* GetValue(DependencyObject* target);
  int32_t HasTargetAndValue() const { return !targetName_.empty() && !valueText_.empty() ? 1 : 0; }

 private:
  std::string targetName_;
  std::string propertyName_;
  std::wstring valueText_;
  MarkupExtension* extension_ = nullptr;         // kept only for a {DynamicResource}
  QulValue* resolved_ = nullptr;                 // a {StaticResource} value resolved at load
  PropertyTriggerBase* ownerTrigger_ = nullptr;  // uncounted
};

class Setters : public DependencyObject {
 public:
  Object* Clone() override;
  void CopyFrom(Object* source) override;

  void Add(Setter* setter) { list_.Append(setter); }
  int32_t GetCount() const { return list_.GetCount(); }
  Setter* GetAt(int32_t index) const { return list_.GetAt(index); }
  void ClearOwners();

 private:
  // Released, not disposed, when the collection goes: property slots may still hold the setters.
  ObjectList<Setter> list_;
};

}  // namespace PubQuillon
