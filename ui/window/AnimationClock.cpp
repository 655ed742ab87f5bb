#include "ui/window/AnimationClock.h"

#include <cstring>

#include "ui/core/MarkupValue.h"
#include "ui/window/Application.h"

namespace PubQuillon {

Clock::~Clock() {
  UnregisterTick();
  ReleaseRef(context_);
}

void Clock::SetCallback(Object* context, TickCallback callback) {
  ReplaceRef(context_, context);
  callback_ = callback;
}

void Clock::Start() {
  if (state_ == kClockRunning) return;
  int64_t counter = 0;
  Application::GetPerformanceCounter(&counter);
  if (state_ == kClockStopped) {
    start_ = counter;
    firstTicks_ = 0;
  } else {
    start_ = counter - start_;
  }
  RegisterTick();
  state_ = kClockRunning;
}

void Clock::Pause() {
  if (state_ != kClockRunning) return;
  int64_t counter = 0;
  Application::GetPerformanceCounter(&counter);
  start_ = counter - start_;
  state_ = kClockPaused;
}

void Clock::Stop() {
  if (state_ == kClockStopped) return;
  UnregisterTick();
  start_ = 0;
  state_ = kClockStopped;
}

void Clock::RegisterTick() {
  Application* app = GetApplication();
  if (!app || registered_) return;
  const CallbackEntry entry{this, &Clock::OnFrameTick};
  app->RegisterClockCallback(&entry);
  registered_ = 1;
}

void Clock::UnregisterTick() {
  Application* app = GetApplication();
  if (app && registered_) {
    const CallbackEntry entry{this, &Clock::OnFrameTick};
    app->UnregisterClockCallback(&entry);
  }
  registered_ = 0;
}

void Clock::OnFrameTick(Object* listener, EventManager* /*sender*/, EventArgs* args) {
  auto* clock = static_cast<Clock*>(listener);
  auto* tick = static_cast<TimerEventArgs*>(args);
  if (!clock || !tick || !clock->context_ || !clock->callback_ || clock->state_ != kClockRunning) return;
  int64_t counter = 0, frequency = 1;
  tick->GetCounter(&counter);
  tick->GetFrequency(&frequency);
  if (frequency <= 0) return;
  if (clock->firstTicks_ < 3) {
    clock->start_ = counter - clock->firstTicks_ * (frequency / 60);
    ++clock->firstTicks_;
  }
  const double elapsed = static_cast<double>(counter - clock->start_) / static_cast<double>(frequency);
  // The handler may stop the run and drop the clock: the owner is held around the call.
  Ref<Object> context(clock->context_);
  clock->callback_(context.Get(), elapsed);
}

Object* RepeatBehavior::Clone() {
  return new RepeatBehavior(kind_, value_);
}

void RepeatBehavior::CopyFrom(Object* source) {
  Object::CopyFrom(source);
  auto* src = dynamic_cast<RepeatBehavior*>(source);
  if (!src || src == this) return;
  kind_ = src->kind_;
  value_ = src->value_;
}

RepeatBehavior* RepeatBehavior::Parse(const char* text) {
  if (!text) return nullptr;
  if (std::strcmp(text, "Forever") == 0) return new RepeatBehavior(kRepeatIterationCount, kForever);
  const char* colon = std::strchr(text, ':');
  const size_t length = std::strlen(text);
  if (colon && colon != text && colon != text + length - 1)
    return new RepeatBehavior(kRepeatDuration, ParseTimeSpan(text));
  return new RepeatBehavior(kRepeatIterationCount, ParseDouble(text));
}

}  // namespace PubQuillon
