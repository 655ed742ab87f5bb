/*
 * Runs timelines on a clock and gives each target its own copy of a template's storyboard.
 * Storyboard::Begin makes a fresh Clock whose callback ticks the timelines; once the end time is
 * reached, a short countdown of ticks leads to Stop. StoryboardTemplate keeps one storyboard as
 * the pattern and a map of clones by target: Begin and GetStoryboard create a clone on demand,
 * while the other per-target calls act only on an existing one. Clones go through ReleaseTarget,
 * either when their target is cleared or when the template lets go of them all.
 */
#include "ui/markup/Storyboard.h"

#include <string>
#include <vector>

#include "ui/core/ElementUpdateQueues.h"
#include "ui/core/EventArgs.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/NameScope.h"
#include "ui/window/AnimationClock.h"

namespace PubQuillon {

// Storyboard.

Storyboard::~Storyboard() = default;

TypeId Storyboard::GetTypeId() const {
  return kTypeStoryboard;
}

Object* Storyboard::Clone() {
  auto* copy = new Storyboard;
  copy->CopyFrom(this);
  return copy;
}

void Storyboard::CopyFrom(Object* source) {
  auto* src = dynamic_cast<Storyboard*>(source);
  if (!src || src == this) return;
  ParallelTimeline::CopyFrom(source);
  // The clock, the target and the countdown are not copied here: they belong to a run, not to the
  // definition.
  beginMode_ = src->beginMode_;
}

void Storyboard::Clear() {
  // Ends the clock directly, without the EndRun and the stopped event that Stop would bring.
  if (Ref<Clock> clock = clock_) {
    clock->Stop();
    clock_ = nullptr;
  }
  target_ = nullptr;
  ParallelTimeline::Clear();
}

int32_t Storyboard::LoadFromMarkup(MarkupLoader* loader) {
  Timeline::LoadFromMarkup(loader);
  std::string mode;
  if (!loader || !loader->GetAttributeA(mode, L"BeginMode")) return 1;
  // The comparison is exact, and other text leaves the mode as it was.
  if (mode == "Replay")
    beginMode_ = kBeginReplay;
  else if (mode == "StopAndReplay")
    beginMode_ = kBeginStopAndReplay;
  else if (mode == "DontReplay")
    beginMode_ = kBeginDontReplay;
  return 1;
}

// Having no clock counts as stopped, so callers that see running or paused may use clock_
// unchecked.
int32_t Storyboard::GetClockState() const {
  return clock_ ? clock_->GetState() : kClockStopped;
}

void Storyboard::RaiseStoryboardEvent(EventId id) {
  auto args = Make<EventArgs>(id, this);
  RaiseEvent(args.Get());
}

void Storyboard::Begin(DependencyObject* target) {
  // The handlers of the events may let go of the storyboard.
  Ref<Storyboard> self(this);
  // Withdraws a stop requested earlier, even when the call only resumes a paused clock.
  countdown_ = kCountdownTiming;
  const int32_t state = GetClockState();
  // A paused run simply continues; the target passed in and the begin mode play no part.
  if (state == kClockPaused) {
    clock_->Start();
    return;
  }
  if (state == kClockRunning && beginMode_ == kBeginDontReplay) return;
  // Ends a run still in progress before the new one starts. On a stopped storyboard this raises no
  // event.
  Stop(beginMode_ == kBeginStopAndReplay ? kFillOnStop : kKeepOnStop);
  if (target != target_.Get()) target_ = target;
  // A new clock identifies the run: if a handler of the started event stops or restarts the
  // storyboard, clock_ differs from this one, which is then not started.
  auto clock = Make<Clock>();
  clock->SetCallback(this, &Storyboard::ClockCallback);
  clock_ = clock;
  RaiseStoryboardEvent(kEventStoryboardStarted);
  BeginRun(target);
  // A handler may have ended the run already.
  if (clock_.Get() == clock.Get()) clock->Start();
}

void Storyboard::Stop(int32_t mode) {
  Ref<Storyboard> self(this);
  // Read before the clock is dropped, since without a clock the answer would be stopped and the
  // run would end without its event.
  const int32_t state = GetClockState();
  if (Ref<Clock> clock = clock_) {
    clock->Stop();
    clock_ = nullptr;
  }
  if (state == kClockStopped) return;
  // Keeps the target alive through EndRun and the stopped event.
  Ref<DependencyObject> target = target_;
  EndRun(target.Get(), mode);
  RaiseStoryboardEvent(kEventStoryboardStopped);
}

void Storyboard::Pause() {
  if (GetClockState() == kClockRunning) clock_->Pause();
}

void Storyboard::Resume() {
  if (GetClockState() == kClockPaused) clock_->Start();
}

void Storyboard::RequestStop() {
  countdown_ = 0;
}

void Storyboard::ClockCallback(Object* context, double elapsed) {
  if (auto* storyboard = dynamic_cast<Storyboard*>(context)) storyboard->OnClockTick(elapsed);
}

void Storyboard::OnClockTick(double t) {
  Ref<Storyboard> self(this);
  if (countdown_ < 0) {
    double end = 0;
    if (!GetEndTime(&end)) return;
    Ref<DependencyObject> target = target_;
    Tick(target.Get(), t);
    // The tick comes first, so the timelines see the final time before the countdown starts. With
    // an end of 2 and t at 2.01, they are ticked with 2.01 and the countdown becomes 0.
    if (t >= end && countdown_ < 0) countdown_ = 0;
  } else if (countdown_ < 2) {
    // From 0, the next two ticks raise the count to 1 and 2, and the third one calls Stop.
    ++countdown_;
  } else {
    Stop(kFillOnStop);
  }
}

// StoryboardTemplate.

// Registered for each target's clearing with its own reference, so that the targets do not hold the
// template; the template detaches it when it goes.
class StoryboardTemplate::TargetWatcher : public Object {
 public:
  explicit TargetWatcher(StoryboardTemplate* owner) : owner_(owner) {}
  void Detach() { owner_ = nullptr; }
  static void OnTargetClearing(Object* listener, EventManager* sender, EventArgs* args) {
    // The cast relies on this handler being registered with a TargetWatcher as its listener.
    auto* watcher = static_cast<TargetWatcher*>(listener);
    if (!watcher->owner_ || !args || args->GetEventId() != kEventClearing) return;
    // Holds the template while the clone is torn down.
    Ref<StoryboardTemplate> owner(watcher->owner_);
    owner->ReleaseTarget(dynamic_cast<DependencyObject*>(sender));
  }

 private:
  StoryboardTemplate* owner_;  // uncounted; cleared by the template
};

StoryboardTemplate::StoryboardTemplate() : watcher_(Make<TargetWatcher>(this)) {}

StoryboardTemplate::~StoryboardTemplate() {
  // Runs while the watcher is still attached; detaching it then makes any late call return at the
  // owner test.
  ReleaseClones();
  watcher_->Detach();
}

void StoryboardTemplate::Clear() {
  ReleaseClones();
  if (Storyboard* old = storyboard_.Detach()) {
    old->SetParent(nullptr);
    Object::Dispose(old);
  }
  DependencyObject::Clear();
}

int32_t StoryboardTemplate::LoadFromMarkup(MarkupLoader* loader) {
  std::string key;
  if (loader && loader->GetAttributeA(key, L"Key")) key_.Assign(key.c_str());
  return 1;
}

void StoryboardTemplate::SetStoryboard(Storyboard* storyboard) {
  if (storyboard == storyboard_.Get()) return;
  // Held before the old storyboard is disposed, in case that one had the last reference to the new
  // one. Clones already made are not replaced.
  Ref<Storyboard> hold(storyboard);
  if (Storyboard* old = storyboard_.Detach()) Object::Dispose(old);
  storyboard_ = storyboard;
}

// The pointer is uncounted, so callers that act on the clone wrap it in a Ref.
Storyboard* StoryboardTemplate::FindClone(DependencyObject* target) const {
  auto it = clones_.find(target);
  return it == clones_.end() ? nullptr : it->second.storyboard.Get();
}

Storyboard* StoryboardTemplate::CloneFor(DependencyObject* target) {
  if (Storyboard* existing = FindClone(target)) return existing;
  if (!storyboard_ || !target) return nullptr;
  Clone entry;
  // The scope is kept with the clone because ReleaseTarget needs it to unregister the names.
  entry.scope = Adopt(target->FindNameScope());
  {
    // The cloned timelines' names register in the target's scope.
    CurrentNameScopeGuard guard(entry.scope.Get());
    entry.storyboard = Adopt(dynamic_cast<Storyboard*>(storyboard_->Clone()));
  }
  if (!entry.storyboard) return nullptr;
  entry.storyboard->SetParent(target);
  RequestBindingResolve(entry.storyboard.Get());
  // Reached once per clone, since an existing one returns early; ReleaseTarget removes the handler
  // again.
  target->AddHandler(kEventClearing, watcher_.Get(), &TargetWatcher::OnTargetClearing);
  // Taken before the entry is moved into the map, which empties it.
  Storyboard* clone = entry.storyboard.Get();
  clones_.emplace(target, std::move(entry));
  return clone;
}

Storyboard* StoryboardTemplate::GetStoryboard(DependencyObject* target) {
  return AddRefed(CloneFor(target));
}

void StoryboardTemplate::Begin(DependencyObject* target) {
  if (Ref<Storyboard> clone = CloneFor(target)) clone->Begin(target);
}

void StoryboardTemplate::Stop(DependencyObject* target) {
  // Only requests the stop: the run ends through the tick countdown, not within this call.
  if (Ref<Storyboard> clone = FindClone(target)) clone->RequestStop();
}

void StoryboardTemplate::Pause(DependencyObject* target) {
  if (Ref<Storyboard> clone = FindClone(target)) clone->Pause();
}

void StoryboardTemplate::Resume(DependencyObject* target) {
  if (Ref<Storyboard> clone = FindClone(target)) clone->Resume();
}

void StoryboardTemplate::RemoveAnimations(DependencyObject* target) {
  if (Ref<Storyboard> clone = FindClone(target)) clone->RemoveFromTarget(target);
}

void StoryboardTemplate::ReleaseTarget(DependencyObject* target) {
  auto it = clones_.find(target);
  if (it == clones_.end()) return;
  // Moved out and erased before the teardown, so that a nested call for the same target finds
  // nothing and returns.
  Clone entry = std::move(it->second);
  clones_.erase(it);
  target->RemoveHandler(kEventClearing, watcher_.Get(), &TargetWatcher::OnTargetClearing);
  if (!entry.storyboard) return;
  // The names went into the scope that was the target's when the clone was made; by the time a
  // target is cleared it no longer finds that scope itself.
  if (entry.scope) entry.storyboard->UnregisterNames(entry.scope.Get());
  entry.scope = nullptr;
  // A storyboard holds itself through its property slots: disposing it lets go of its target too.
  entry.storyboard->SetParent(nullptr);
  Object::Dispose(entry.storyboard.Detach());
}

// Starts from the first entry each time, because ReleaseTarget erases it and an iterator kept
// across the call would be invalid.
void StoryboardTemplate::ReleaseClones() {
  while (!clones_.empty()) ReleaseTarget(clones_.begin()->first);
}

}  // namespace PubQuillon
