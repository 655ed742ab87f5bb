#pragma once
// Trigger actions: BeginStoryboard starts a storyboard on the trigger's element, StopStoryboard stops the
// storyboard that a named BeginStoryboard started. Storyboard is the root timeline of the animation
// library, which derives it; the object model only begins and stops it.

#include <cstdint>

#include "ui/core/DependencyObject.h"
#include "ui/core/ObjectList.h"
#include "ui/core/ShortName.h"

namespace PubQuillon {

class Storyboard : public DependencyObject {
 public:
  Object* Clone() override;
  // Begins the storyboard on the target according to its begin mode.
  virtual void Begin(DependencyObject* target);
  // Stops it with a stop mode (kStopByAction, kStopByDetach).
  virtual void Stop(int32_t mode);
};

class TriggerAction : public DependencyObject {
 public:
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  virtual void Invoke(DependencyObject* target);
  virtual void Stop(int32_t mode);
};

class BeginStoryboard : public TriggerAction {
 public:
  BeginStoryboard();
  ~BeginStoryboard() override;
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  void ResolveOwnedBindings() override;
  void Invoke(DependencyObject* target) override;
  void Stop(int32_t mode) override;

  // The action becomes the storyboard's parent.
  void SetStoryboard(Storyboard* storyboard);
  Storyboard* GetStoryboard() const;  // reference added

 private:
  Storyboard* storyboard_ = nullptr;
};

class StopStoryboard : public TriggerAction {
 public:
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  void Invoke(DependencyObject* target) override;

  // 1 to 31 characters kept (longer names cut); an empty name leaves the stored one.
  void SetBeginStoryboardName(const char* name);
  const char* GetBeginStoryboardName() const { return name_.c_str(); }

 private:
  ShortName name_;
};

class TriggerActions : public DependencyObject {
 public:
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  void ResolveOwnedBindings() override;
  // Appends (null ignored) and makes this collection the action's parent.
  void Add(TriggerAction* action);
  int32_t GetCount() const { return list_.GetCount(); }
  TriggerAction* GetAt(int32_t index) const { return list_.GetAt(index); }

 private:
  ObjectList<TriggerAction> list_;
};

}  // namespace PubQuillon
