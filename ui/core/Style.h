#pragma once
// A keyed bundle of setters, property and event triggers and based-on styles. Applying a style copies no
// value: it hands the setters themselves to the target's property slots (the style-setter and
// style-trigger layers), which ask them for values at each evaluation.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/core/Object.h"
#include "ui/core/ShortName.h"

namespace PubQuillon {

class DependencyObject;
class MarkupExtension;
class MarkupLoader;
class Setter;
class Setters;
class Triggers;
class TriggerBase;

// What style and template installation need of an element for event triggers.
class StyleEventTriggerHost {
 public:
  // Appends a trigger clone to the element's style event triggers (the element takes its own reference).
  virtual void AddStyleEventTrigger(TriggerBase* trigger) = 0;
  // The element's style event-trigger collection, or null (no reference added).
  virtual Triggers* GetStyleEventTriggers() = 0;
  // The same for the event triggers of the element's control template.
  virtual void AddTemplateEventTrigger(TriggerBase* trigger) = 0;

 protected:
  ~StyleEventTriggerHost() = default;
};

class Style : public Object {
 public:
  Style();
  ~Style() override;
  // Drops the based-on links, so that styles based on each other (built by hand) can be freed.
  void Clear() override;

  int32_t LoadFromMarkup(MarkupLoader* loader);
  void AddSetter(Setter* setter);
  Setters* GetSetters() const { return setters_; }  // no reference added
  void SetTriggers(Triggers* triggers);
  Triggers* GetTriggers() const;  // reference added
  void AddBasedOn(const char* text);
  void ResolveBasedOn(MarkupLoader* loader);
  size_t GetBasedOnCount() const { return basedOn_.size(); }
  Style* GetResolvedBasedOn(size_t index) const;  // no reference added

  void SetKey(const char* key);
  // The key after the key rule: a keyless style with a target type is keyed "<TargetType>Default".
  const char* GetKey();
  void SetTargetType(const char* type) { targetType_ = type ? type : ""; }
  const char* GetTargetType() const { return targetType_.c_str(); }
  uint32_t GetTargetCID() const { return targetCid_; }

  // 1 when at least one setter of this style itself was installed.
  int32_t Apply(DependencyObject* target);

 private:
  struct BasedOn {
    MarkupExtension* extension;  // counted
    Style* style;                // counted, filled by ResolveBasedOn
  };
  void ApplyTriggers(DependencyObject* target, int32_t& result);

  ShortName key_;
  bool hasKey_ = false;
  std::string targetType_;
  uint32_t targetCid_ = 0;
  Setters* setters_ = nullptr;
  Triggers* triggers_ = nullptr;
  std::vector<BasedOn> basedOn_;
  bool applying_ = false;  // guards a based-on chain that comes back to this style
};

}  // namespace PubQuillon
