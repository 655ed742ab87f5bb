#pragma once
// Trigger actions: BeginStoryboard starts a storyboard on the trigger's element, StopStoryboard stops the
// storyboard that a named BeginStoryboard started. The storyboard itself (the root of a timeline tree run
// by a clock) belongs to the animation library, which implements StoryboardControl and builds the
// storyboard nodes of markup; the object model only holds, begins and stops it.

#include <cstdint>

#include "ui/core/DependencyObject.h"
#include "ui/core/ObjectList.h"
#include "ui/core/ShortName.h"

namespace PubQuillon {

// What the trigger actions ask of a storyboard.
class StoryboardControl {
 public:
  // Begins the storyboard on the target according to its begin mode.
  virtual void Begin(DependencyObject* target) = 0;
  // Stops it with a stop mode (kStopByAction, kStopByDetach).
  virtual void Stop(int32_t mode) = 0;

 protected:
  ~StoryboardControl() = default;
};

// The animation library's builders of "Storyboard" nodes (the loader's current node): the storyboard of a
// BeginStoryboard with its timelines, and a keyed storyboard of a resources block, which becomes a
// storyboard template. Each returns a new object with one reference, or null.
struct StoryboardBuilders {
  DependencyObject* (*storyboard)(MarkupLoader* loader);
  DependencyObject* (*storyboardTemplate)(MarkupLoader* loader);
};
// Null removes them; without builders storyboard nodes build nothing.
void SetStoryboardBuilders(const StoryboardBuilders* builders);
const StoryboardBuilders* GetStoryboardBuilders();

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

  // The action becomes the storyboard's parent; an object that is no storyboard is held but never run.
  void SetStoryboard(DependencyObject* storyboard);
  DependencyObject* GetStoryboard() const;  // reference added

 private:
  DependencyObject* storyboard_ = nullptr;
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
