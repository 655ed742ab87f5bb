// The grouped grid presenter's motion: drag scrolling with an elastic pull past the ends, the
// decelerating glide after a flick or a wheel notch, the bounce back into range, animated scrolls that
// bring slots into view or page, the edge auto-scroll, the scroll anchor, and the "3DWall" mode's eased
// glide, tilt and zoom. Every animation is a frame-clock callback working from counter differences.

#include <algorithm>
#include <cmath>

#include "ui/items/MultiTemplateGrid.h"
#include "ui/markup/Transforms.h"
#include "ui/window/Application.h"

namespace PubQuillon {
namespace {

// Flick, WheelScroll, BounceBack and AnimateScrollBy fill in a glide's start offset, start time,
// signed speed, acceleration and duration; GlideTick then computes the offset for the current
// counter and hands it to the grid. A finished glide goes through BounceBack, which may start the
// next one. In display mode 1 the same clock drives WallGlideTick instead, which closes part of
// the remaining distance to wallTarget_ on each tick while separate clocks ease the tilt and the
// scale. A glide's parameters must be complete before ApplyEndLimit, which shortens the duration
// they define.
constexpr double kPi = 3.1415926;

// Zero counts as positive, so a standstill still yields a usable factor of 1.
double Sign(double v) {
  return v < 0 ? -1 : 1;
}

// Cuts towards zero on both sides: 3.7 becomes 3 and -3.7 becomes -3.
double Trunc(double v) {
  return static_cast<double>(static_cast<int64_t>(v));
}

// A glide's position truncated, forgiving the rounding of v T + a T^2 / 2 that would leave a glide
// meant to end on a whole offset one unit short of it.
double TruncGlide(double v) {
  // An end computed as 299.99999999 becomes 300 instead of 299, while 299.5 still gives 299.
  return Trunc(v + (v < 0 ? -1e-7 : 1e-7));
}

// Returns false and leaves the outputs alone when the event is not a timer event. A frequency of
// zero or less becomes 1, because the tick methods divide by it.
bool ReadTick(EventArgs* args, int64_t* counter, int64_t* frequency) {
  auto* tick = dynamic_cast<TimerEventArgs*>(args);
  if (!tick) return false;
  tick->GetCounter(counter);
  tick->GetFrequency(frequency);
  if (*frequency <= 0) *frequency = 1;
  return true;
}

}  // namespace

int64_t MTGContentPresenter::Now() {
  int64_t c = 0;
  Application::GetPerformanceCounter(&c);
  return c;
}

double MTGContentPresenter::Frequency() {
  int64_t f = 1;
  Application::GetPerformanceFrequency(&f);
  return static_cast<double>(f > 0 ? f : 1);
}

// ---- Clocks ----

void MTGContentPresenter::StartClock(EventCallback callback, bool* running) {
  // The flag makes starting idempotent, so callers may ask on every move without registering the
  // callback twice.
  if (*running) return;
  Application* app = GetApplication();
  // Without an application the flag stays false, and a later call can try again.
  if (!app) return;
  const CallbackEntry entry{this, callback};
  app->RegisterClockCallback(&entry);
  *running = true;
}

void MTGContentPresenter::StopClock(EventCallback callback, bool* running) {
  if (!*running) return;
  if (Application* app = GetApplication()) {
    // The entry must carry the same object and callback pair that StartClock registered.
    const CallbackEntry entry{this, callback};
    app->UnregisterClockCallback(&entry);
  }
  *running = false;
}

// Generates the static callbacks: each turns the listener back into the presenter, reads the tick
// and forwards it to the member method. A foreign listener or a non-timer event is ignored.
#define MTG_CLOCK(Name, Method)                                                                              \
  void MTGContentPresenter::Name(Object* listener, EventManager*, EventArgs* args) {                         \
    auto* self = dynamic_cast<MTGContentPresenter*>(listener);                                               \
    int64_t counter = 0, frequency = 1;                                                                      \
    if (self && ReadTick(args, &counter, &frequency)) self->Method(counter, static_cast<double>(frequency)); \
  }
MTG_CLOCK(OnGlideClock, GlideTick)
MTG_CLOCK(OnTiltClock, TiltTick)
MTG_CLOCK(OnScaleClock, ScaleTick)
MTG_CLOCK(OnTiltReturnClock, TiltReturnTick)
MTG_CLOCK(OnAutoScrollClock, AutoScrollTick)
#undef MTG_CLOCK

void MTGContentPresenter::StopMotion() {
  // Stops the glide clock directly instead of through StopGlide, so the scroll bar is not
  // synchronized here. Targets and glide parameters keep their values.
  StopClock(&OnGlideClock, &glideRunning_);
  StopClock(&OnTiltClock, &tiltRunning_);
  StopClock(&OnScaleClock, &scaleRunning_);
  StopClock(&OnTiltReturnClock, &tiltReturnRunning_);
  StopClock(&OnAutoScrollClock, &autoScrollRunning_);
  StopTransitionClocks();
}

// ---- Glide ----

double MTGContentPresenter::GetOverscroll() const {
  if (!grid_) return 0;
  // The elastic distance is a share of the item extent held between the grid's two bounds; the
  // minimum must not exceed the maximum, as std::clamp requires.
  return std::clamp(GetItemExtent() * grid_->GetOverscrollFactor(), grid_->GetOverscrollMin(),
                    grid_->GetOverscrollMax());
}

void MTGContentPresenter::StartGlide() {
  StartClock(&OnGlideClock, &glideRunning_);
}

void MTGContentPresenter::StopGlide() {
  StopClock(&OnGlideClock, &glideRunning_);
  // ScrollWallTo switches this off for the length of its glide; ending any glide through here
  // switches it on again and brings the bar up to date once.
  syncScrollBar_ = true;
  if (grid_) grid_->SyncScrollBarValue();
}

// Re-registers the clock but leaves the glide's parameters untouched, so they may be set before
// the call.
void MTGContentPresenter::RestartGlide() {
  StopGlide();
  StartGlide();
}

// Moves a running glide to the present moment without waiting for the next frame.
void MTGContentPresenter::AdvanceGlide() {
  if (glideRunning_) GlideTick(Now(), Frequency());
}

void MTGContentPresenter::GlideTick(int64_t counter, double frequency) {
  if (!grid_) return;
  if (grid_->GetDisplayMode() == 1) {
    WallGlideTick(counter, frequency);
    return;
  }
  // A start time of zero means that no glide has been set up.
  if (!glideStart_) return;
  // Capping the time at the duration makes the last tick land on the computed end, however late
  // the frame arrives.
  const double t = std::min(glideT_, static_cast<double>(counter - glideStart_) / frequency);
  // The formula works on the speed's magnitude with a negative acceleration and applies the
  // direction afterwards. With a speed of -1000, an acceleration of -2000 and 0.5 s, the travel is
  // 500 - 250 = 250, taken backwards.
  const double offset = glideStartOffset_ + Sign(glideV_) * (std::fabs(glideV_) * t + glideA_ * t * t / 2);
  grid_->ScrollTo(TruncGlide(offset), 0, 1);
  if (t >= glideT_) {
    // The stop comes first, because BounceBack may start a new glide on the same clock that a
    // later stop would cancel.
    StopGlide();
    BounceBack();
  }
}

// Returns 1 when the offset was out of range and a glide back was started, 0 when there was
// nothing to do.
int32_t MTGContentPresenter::BounceBack() {
  if (!grid_) return 0;
  const double offset = grid_->GetScrollOffset(), max = GetMaxScrollOffset();
  double d = 0;
  if (offset < 0)
    d = -offset;
  else if (offset > max)
    d = max - offset;
  else
    return 0;
  // Chooses speed and acceleration so that the glide comes to rest on the boundary. At offset
  // -100, d is 100, the duration 0.4 s, the acceleration -1250 and the speed 500: 500 * 0.4 - 1250
  // * 0.16 / 2 = 100, ending at 0.
  glideT_ = std::min(0.3 + std::fabs(d) / 1000, 0.5);
  glideA_ = -2 * std::fabs(d) / (glideT_ * glideT_);
  glideV_ = Sign(d) * 2 * std::fabs(d) / glideT_;
  glideStartOffset_ = offset;
  glideStart_ = Now();
  RestartGlide();
  GlideTick(Now(), Frequency());
  return 1;
}

// Cuts the glide's duration so that it stops at the elastic limit instead of passing it. The
// speed, acceleration, duration and start offset must already be set.
void MTGContentPresenter::ApplyEndLimit() {
  const double av = std::fabs(glideV_);
  const double end = glideStartOffset_ + Sign(glideV_) * (av * glideT_ + glideA_ * glideT_ * glideT_ / 2);
  const double o = GetOverscroll(), max = GetMaxScrollOffset();
  const double limit = glideV_ > 0 ? max + o : -o;
  // A glide that ends inside the limit on its own keeps its duration.
  if ((glideV_ > 0 && end <= limit) || (glideV_ <= 0 && end >= limit)) return;
  const bool beyond = glideV_ > 0 ? glideStartOffset_ >= limit : glideStartOffset_ <= limit;
  const double dist = std::fabs(limit - glideStartOffset_);
  const double root = glideV_ * glideV_ + 2 * glideA_ * dist;
  // A start already at or past the limit gets no travel, and the other two cases have no solution
  // below: a negative root, or a division by zero. With duration 0 the next GlideTick finishes at
  // once and lets BounceBack take over.
  if (beyond || root < 0 || glideA_ == 0) {
    glideT_ = 0;
    return;
  }
  // Solves v t + a t^2 / 2 = dist for the first crossing. With speed 1000, acceleration -1000 and
  // 375 to go, the root is 500 and the time (500 - 1000) / -1000 = 0.5 s, which indeed covers 500
  // - 125 = 375.
  glideT_ = (std::sqrt(root) - av) / glideA_;
}

void MTGContentPresenter::Flick() {
  if (!grid_) return;
  const double f = Frequency();
  // The speed comes from the last two moves alone, not from the whole drag.
  const double dt = static_cast<double>(lastMoveTime_ - previousMoveTime_) / f;
  // Previous minus current, so a pointer moving towards smaller coordinates raises the offset.
  const double d = Vertical() ? previousPoint_.y - currentPoint_.y : previousPoint_.x - currentPoint_.x;
  const double c = static_cast<double>(Now() - lastMoveTime_) / f;
  // No flick follows if the pointer rested 0.2 s or longer before this call, or if the last move
  // covered 5 units or less. The positive dt also guards the division below.
  if (!(dt > 0 && c < 0.2 && std::fabs(d) > 5)) return;
  // Counting from the last move rather than from now lets the first tick make up the time since
  // then.
  glideStart_ = lastMoveTime_;
  glideStartOffset_ = grid_->GetScrollOffset();
  glideV_ = d / dt * grid_->GetFlickSpeedFactor();
  glideA_ = grid_->GetDeceleration();
  glideV_ = Sign(glideV_) * std::min(std::fabs(glideV_), grid_->GetMaxFlickSpeed());
  // The time needed to slow to a standstill: 2000 units per second at 1000 per second squared take
  // 2 s. Without deceleration the duration is 0 and nothing glides.
  glideT_ = glideA_ != 0 ? std::fabs(glideV_) / std::fabs(glideA_) : 0;
  ApplyEndLimit();
  RestartGlide();
  GlideTick(Now(), f);
}

// Works from the press point and the offset stored at the press, not from the previous move, so
// rounding in single moves does not add up.
void MTGContentPresenter::DragScroll() {
  if (!grid_) return;
  const DPOINT now = WindowToLocal(currentPoint_), press = WindowToLocal(pressPoint_);
  const double d = Vertical() ? now.y - press.y : now.x - press.x;
  double target = pressOffset_ - d;
  const double o = GetOverscroll();
  // Without an elastic zone the target is passed on unshaped; the formulas below divide by o.
  if (o <= 0) {
    grid_->ScrollTo(target, 1, 1);
    return;
  }
  // The pull past an end is divided by k first; an elastic distance of 100 gives 600 / 100 = 6.
  const double k = std::clamp(600 / o, 4.0, 10.0);
  const double max = GetMaxScrollOffset();
  if (target < 0) {
    const double g = target / k;
    // The resistance grows until the limit is reached smoothly. With o = 100 and k = 6, a target
    // of -120 gives g = -20 and then -20 - 20 * 80 / 100 = -36; at g = -100 the result is -100,
    // where it stays.
    target = g > -o ? g + g * (o + g) / o : -o;
  } else if (target > max) {
    const double g = max + (target - max) / k;
    const double u = max + o;
    // The mirror image for the far end: 120 past max gives g = max + 20 and a target of max + 36.
    target = g < u ? g + (u - g) / o * (g - max) : u;
  }
  grid_->ScrollTo(Trunc(target), 0, 1);
}

void MTGContentPresenter::WheelScroll(double delta) {
  if (!grid_) return;
  const double t = grid_->GetWheelScrollDuration();
  const double step = grid_->GetWheelStep();
  const int32_t direction = delta > 0 ? 1 : 0;
  double speed = 0;
  if (glideRunning_) {
    // Brings the running glide up to date, which may finish it; that is why glideRunning_ is
    // tested again below.
    GlideTick(Now(), Frequency());
  }
  if (glideRunning_ && direction == lastWheelDirection_) {
    // A further notch in the same direction adds to the speed the running glide started with, not
    // to its present one. With a step of 120, 0.4 s and a repeat factor of 1, 600 becomes 600 +
    // 600 / 2.5 = 840.
    speed = std::fabs(glideV_) + 2 * step / t / 2.5 * grid_->GetWheelRepeatFactor();
  } else {
    lastWheelDirection_ = direction;
    // A speed of 2 * step / t falling to zero over t covers one step: 600 units per second for 0.4
    // s travels 120.
    speed = 2 * step / t;
  }
  speed = std::min(speed, grid_->GetMaxFlickSpeed());
  // A positive delta scrolls towards the start.
  glideV_ = delta > 0 ? -speed : speed;
  glideT_ = t;
  glideA_ = -speed / t;
  glideStartOffset_ = grid_->GetScrollOffset();
  glideStart_ = Now();
  // Rounding changes both duration and acceleration, so it has to precede the end limit.
  if (grid_->GetRoundMouseWheel()) RoundGlideToLine();
  ApplyEndLimit();
  RestartGlide();
}

// Steps one line down within an expanded group, stopping at its last item: with 4 per line and 10
// items, item 6 leads to 9. From the last line it goes to the next group's title, and in the last
// group the slot itself comes back. Callers must have checked grid_.
MTGItemRef MTGContentPresenter::NextLine(MTGItemRef r) const {
  const int32_t g = MTGRefGroup(r), i = MTGRefItem(r), n = grid_->GetGroupItemCount(g);
  const int32_t per = GetLineItemCount();
  if (grid_->IsGroupExpanded(g) && n > 0 && i / per < (n - 1) / per)
    return i < 0 ? MakeMTGRef(g, 0) : MakeMTGRef(g, std::min(i + per, n - 1));
  return g < grid_->GetGroupCount() - 1 ? MakeMTGRef(g + 1, kMTGTitlePart) : r;
}

MTGItemRef MTGContentPresenter::PreviousLine(MTGItemRef r) const {
  const int32_t g = MTGRefGroup(r), i = MTGRefItem(r), n = grid_->GetGroupItemCount(g);
  const int32_t per = GetLineItemCount();
  if (grid_->IsGroupExpanded(g) && n > 0 && i / per > 0) return MakeMTGRef(g, std::max(i - per, 0));
  if (g <= 0) return r;
  const int32_t np = grid_->GetGroupItemCount(g - 1);
  if (!grid_->IsGroupExpanded(g - 1) || np <= 0) return MakeMTGRef(g - 1, kMTGTitlePart);
  // The first item of the previous group's last line: with 10 items and 4 per line, 4 * (9 / 4) =
  // 8.
  return MakeMTGRef(g - 1, per * ((np - 1) / per));
}

MTGItemRef MTGContentPresenter::FirstRefAt(double offset) const {
  const DRect m = Margin();
  double a = offset - (Vertical() ? m.top : m.left);
  // A sticky title covers the start of the view, so the first slot is looked up behind it.
  if (grid_->GetTitleStick()) a += grid_->GetTitleBarSize();
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  GetRangeFromInterval(a, a + GetAxisSize(), &first, &last);
  return first;
}

// Stretches or shortens a wheel glide so that it ends with a line at the start of the view.
void MTGContentPresenter::RoundGlideToLine() {
  const double d = Sign(glideV_) * (std::fabs(glideV_) * glideT_ + glideA_ * glideT_ * glideT_ / 2);
  const double end = glideStartOffset_ + d;
  // Glides that would leave the range are not rounded; the end limit and BounceBack deal with
  // them.
  if (d == 0 || end < 0 || end > GetMaxScrollOffset()) return;
  const MTGItemRef f1 = FirstRefAt(glideStartOffset_);
  MTGItemRef f2 = FirstRefAt(end);
  // Makes sure a notch moves on by a line when the glide would end at the line it started from;
  // the next test does the same backwards.
  if (d > 0 && CompareMTGRefs(f2, f1) <= 0) f2 = NextLine(f2);
  if (d < 0 && CompareMTGRefs(f2, f1) >= 0) f2 = PreviousLine(f2);
  const double rounded = glideStartOffset_ + SlotToStartDelta(f2, glideStartOffset_);
  const double v = std::fabs(glideV_);
  // Keeps the starting speed and adjusts the time instead. For 150 units at 600 per second the
  // time is 0.5 s and the acceleration -1200, giving 300 - 150 = 150.
  glideT_ = v > 0 ? 2 * std::fabs(rounded - glideStartOffset_) / v : 0;
  glideA_ = glideT_ > 0 ? -v / glideT_ : 0;
}

void MTGContentPresenter::AnimateScrollBy(double y) {
  if (!grid_) return;
  if (grid_->GetDisplayMode() == 1) {
    const double offset = grid_->GetScrollOffset();
    // Only a glide at rest resets the tick time; otherwise its first tick would count the whole
    // idle period as elapsed.
    if (!glideRunning_) wallTickTime_ = Now();
    wallTarget_ = std::clamp(offset + y, -150.0, GetMaxScrollOffset() + 150);
    wallDuration_ = std::clamp(std::fabs(wallTarget_ - offset) / 600, 0.5, 1.0);
    StartGlide();
    if (HasWallPart("PT")) {
      tiltSpeed_ = 0.5;
      tiltMode_ = 1;
      if (!tiltRunning_) tiltTime_ = Now();
      // The tilt opposes the scroll and grows ever more slowly with it: a y of 300 gives about -45
      // degrees, before limiting.
      tiltTarget_ = std::clamp(std::atan2(y, 300) * -180 / kPi, -TiltLimit(), TiltLimit());
      StartClock(&OnTiltClock, &tiltRunning_);
    }
    return;
  }
  const double a = std::fabs(y);
  // Like BounceBack, a glide ending at rest: for y = 300 the time is 0.5 s, the speed 1200 and the
  // acceleration -2400, so 600 - 300 = 300. A destination out of range is corrected when the glide
  // finishes.
  glideT_ = std::min(0.2 + a / 1000, 0.6);
  glideA_ = -2 * a / (glideT_ * glideT_);
  glideV_ = Sign(y) * 2 * a / glideT_;
  glideStartOffset_ = grid_->GetScrollOffset();
  glideStart_ = Now();
  RestartGlide();
}

void MTGContentPresenter::StopScrolling() {
  StopGlide();
  if (HasWallPart("PT") && !TiltingBackToZero()) {
    // Restarts the waiting period of TiltReturnTick, so the tilt holds for half a second more
    // before it returns.
    lastMoveTime_ = Now();
    StartClock(&OnTiltReturnClock, &tiltReturnRunning_);
  }
}

// ---- Bringing slots into view ----

void MTGContentPresenter::ViewAxis(double* c, double* f) const {
  *c = Vertical() ? GetActualY() : GetActualX();
  *f = *c + GetAxisSize();
}

void MTGContentPresenter::ScrollByMaybeAnimated(double delta, int32_t animate) {
  if (grid_) grid_->ScrollByAnimated(delta, animate);
}

void MTGContentPresenter::EnsureVisible(MTGItemRef item, int32_t animate) {
  if (!grid_) return;
  DRect r;
  GetSlotRect(item, &r);
  const double s = Vertical() ? r.top : r.left, e = Vertical() ? r.bottom : r.right;
  double c = 0, f = 0;
  ViewAxis(&c, &f);
  // Slots other than titles count as hidden while they are under the sticky title bar.
  if (grid_->GetTitleStick() && MTGRefItem(item) != kMTGTitlePart) c += grid_->GetTitleBarSize();
  // Scrolls the least distance needed: in a view from 0 to 500, a slot at 450 to 550 moves by 50
  // and one at -30 to 70 by -30.
  if (e > f)
    ScrollByMaybeAnimated(e - f, animate);
  else if (s < c)
    ScrollByMaybeAnimated(s - c, animate);
}

void MTGContentPresenter::EnsureVisibleCentered(MTGItemRef item, int32_t animate) {
  if (!grid_) return;
  DRect r;
  GetSlotRect(item, &r);
  const double s = Vertical() ? r.top : r.left, e = Vertical() ? r.bottom : r.right;
  double c = 0, f = 0;
  ViewAxis(&c, &f);
  const double extent = GetItemExtent();
  // The start of a band one item long in the middle of the view. For a view of 0 to 500 and an
  // extent of 100 it is 200, so a slot at 350 to 450 scrolls by 150.
  const double h = (c + f) / 2 - extent / 2;
  if (e > h + extent)
    ScrollByMaybeAnimated(e - h - extent, animate);
  else if (s < h)
    ScrollByMaybeAnimated(s - h, animate);
}

// Gives the distance from atOffset that puts the slot at the start of the view, without scrolling.
// The rectangle belongs to the present offset, hence the correction: top 100 at offset 300, asked
// for 250, gives 150, that is, a final offset of 400.
double MTGContentPresenter::SlotToStartDelta(MTGItemRef item, double atOffset) const {
  if (!grid_) return 0;
  DRect r;
  GetSlotRect(item, &r);
  double c = 0, f = 0;
  ViewAxis(&c, &f);
  if (grid_->GetTitleStick() && MTGRefItem(item) != kMTGTitlePart) c += grid_->GetTitleBarSize();
  return (Vertical() ? r.top : r.left) + grid_->GetScrollOffset() - atOffset - c;
}

void MTGContentPresenter::ScrollSlotToStart(MTGItemRef item, int32_t animate) {
  if (grid_) ScrollByMaybeAnimated(SlotToStartDelta(item, grid_->GetScrollOffset()), animate);
}

void MTGContentPresenter::ScrollSlotToEnd(MTGItemRef item, int32_t animate) {
  if (!grid_) return;
  DRect r;
  GetSlotRect(item, &r);
  double c = 0, f = 0;
  ViewAxis(&c, &f);
  ScrollByMaybeAnimated((Vertical() ? r.bottom : r.right) - f, animate);
}

void MTGContentPresenter::PageStep(int32_t forward, int32_t animate) {
  if (!grid_) return;
  const DRect m = Margin();
  auto range = [&](MTGItemRef* first, MTGItemRef* last) {
    double a = grid_->GetScrollOffset() - (Vertical() ? m.top : m.left);
    if (grid_->GetTitleStick()) a += grid_->GetTitleBarSize();
    GetRangeFromInterval(a, a + GetAxisSize(), first, last);
  };
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  range(&first, &last);
  if (forward) {
    // The last slot of this page becomes the first of the next, so the reader keeps a point of
    // reference.
    ScrollSlotToStart(last, animate);
    return;
  }
  const double before = grid_->GetScrollOffset();
  // The page before is found by really scrolling there: the first slot goes to the end, then the
  // range is read again and its first slot aligned to the start.
  ScrollSlotToEnd(first, 0);
  range(&first, &last);
  ScrollSlotToStart(first, 0);
  const double destination = grid_->GetScrollOffset();
  // The old offset must be back before the animated scroll, or the animation would begin at its
  // destination.
  grid_->SetScrollOffset(before, 0, 0, 0);
  grid_->ScrollToAnimated(destination, animate);
}

// ---- Auto-scroll ----

void MTGContentPresenter::StartAutoScroll(int32_t mode) {
  // The mode is updated even when the clock already runs.
  autoScrollMode_ = mode;
  StartClock(&OnAutoScrollClock, &autoScrollRunning_);
}

void MTGContentPresenter::StopAutoScroll() {
  StopClock(&OnAutoScrollClock, &autoScrollRunning_);
}

void MTGContentPresenter::AutoScrollTick(int64_t, double) {
  if (!grid_ || autoScrollDirection_ == 0) return;
  // The step applies per tick, not per second: an extent of 110 with a spacing of 10 moves 20
  // units each time.
  const double step = std::max(1.0, (GetItemExtent() + AxisSpacing()) / 6);
  const double before = grid_->GetScrollOffset();
  grid_->ScrollByAnimated(autoScrollDirection_ > 0 ? step : -step, 0);
  // An unchanged offset means the end has been reached; the drag is then evaluated once more in
  // mode 2 and the clock stops.
  if (grid_->GetScrollOffset() != before) {
    if (autoScrollMode_ == 1) UpdateBox();
    InvalidateLayout(kLayoutChildren, true);
    return;
  }
  if (autoScrollMode_ == 2 && storedDrag_) EvaluateDragOver(storedDrag_.Get());
  StopAutoScroll();
}

// ---- Scroll anchor ----

DPOINT MTGContentPresenter::AnchorPoint(const DPOINT* point) const {
  if (point) return *point;
  const DRect m = Margin();
  return DPOINT{GetActualX() + m.left + GetContentWidth() / 2, GetActualY() + m.top + GetContentHeight() / 2};
}

int32_t MTGContentPresenter::FindScrollAnchor(const DPOINT* point) {
  // An existing anchor is kept and 0 returned; ClearScrollAnchor must run before another can be
  // found.
  if (anchorSet_ || !grid_) return 0;
  const DPOINT p = AnchorPoint(point);
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  GetVisibleRange(&first, &last);
  double best = -1;
  for (int32_t g = std::max(MTGRefGroup(first), 0); g >= 0 && g <= MTGRefGroup(last); ++g) {
    if (!grid_->IsGroupExpanded(g)) continue;
    const int32_t lo = std::max(g == MTGRefGroup(first) ? MTGRefItem(first) : 0, 0);
    const int32_t hi =
        g == MTGRefGroup(last) && MTGRefItem(last) >= 0 ? MTGRefItem(last) : grid_->GetGroupItemCount(g) - 1;
    for (int32_t i = lo; i <= hi; ++i) {
      DRect r;
      GetSlotRect(MakeMTGRef(g, i), &r);
      const double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
      const double d = std::hypot(p.x - cx, p.y - cy);
      // The comparison is strict, so the earlier of two equally distant slots wins.
      if (best >= 0 && d >= best) continue;
      best = d;
      anchorRef_ = MakeMTGRef(g, i);
      anchorDistance_ = Vertical() ? p.y - cy : p.x - cx;
      anchorSet_ = true;
    }
  }
  return anchorSet_ ? 1 : 0;
}

void MTGContentPresenter::ScrollToAnchor(const DPOINT* point) {
  if (!anchorSet_ || !grid_) return;
  const DPOINT p = AnchorPoint(point);
  DRect r;
  GetSlotRect(anchorRef_, &r);
  const double centre = Vertical() ? (r.top + r.bottom) / 2 : (r.left + r.right) / 2;
  // Restores the stored distance between point and slot centre. A point at 250 over a centre at
  // 230 stored 20; if layout moved the centre to 330, the scroll is 20 + 330 - 250 = 100. The
  // anchor stays set afterwards.
  grid_->ScrollBy(anchorDistance_ + centre - (Vertical() ? p.y : p.x), 0, 1);
}

void MTGContentPresenter::ClearScrollAnchor() {
  anchorSet_ = false;
  anchorRef_ = kMTGNullRef;
  anchorDistance_ = 0;
}

// Keeps the anchor on its slot when groups before it come or go: with by = 1 at group 1, an anchor
// in group 2 moves to group 3.
void MTGContentPresenter::ShiftAnchorGroup(int32_t group, int32_t by) {
  if (anchorSet_ && MTGRefGroup(anchorRef_) >= group)
    anchorRef_ = MakeMTGRef(MTGRefGroup(anchorRef_) + by, MTGRefItem(anchorRef_));
}

void MTGContentPresenter::ShiftAnchorItem(int32_t group, int32_t item, int32_t by) {
  if (anchorSet_ && MTGRefGroup(anchorRef_) == group && MTGRefItem(anchorRef_) >= item)
    anchorRef_ = MakeMTGRef(group, MTGRefItem(anchorRef_) + by);
}

// ---- The wall ----

DependencyObject* MTGContentPresenter::WallPart(const char* name) const {
  // Callers own the returned reference and wrap it with Adopt so that it is released.
  return DependencyObject::FindName(name);  // reference added
}

bool MTGContentPresenter::HasWallPart(const char* name) const {
  Ref<DependencyObject> part = Adopt(WallPart(name));
  return part.Get() != nullptr;
}

double MTGContentPresenter::PartValue(const char* name, PropertyId id, double fallback) const {
  Ref<DependencyObject> part = Adopt(WallPart(name));
  double v = fallback;
  // A missing part and a failed read both give the fallback, whatever the read left in v.
  if (!part || !part->GetValue(id, kKindDouble, &v)) return fallback;
  return v;
}

void MTGContentPresenter::SetPartValue(const char* name, PropertyId id, double v) {
  Ref<DependencyObject> part = Adopt(WallPart(name));
  if (part) part->SetValue(id, kKindDouble, &v);
  InvalidateRenderTransform();
}

double MTGContentPresenter::GetWallAngle() const {
  return PartValue("PT", kPropPerspectiveAngle, 0);
}

double MTGContentPresenter::GetWallScale() const {
  return PartValue("ST", kPropScaleX, 1);
}

double MTGContentPresenter::TiltLimit() const {
  if (!HasWallPart("ST")) return 62.85714285714286;
  // Runs from 50 at scale 0.25 to 80 at scale 2. At scale 1 it gives 50 + 30 * 0.75 / 1.75, the
  // same value as without the part "ST".
  return 50 + 30 * (GetWallScale() - 0.25) / 1.75;
}

bool MTGContentPresenter::TiltingBackToZero() const {
  return tiltRunning_ && tiltMode_ == 2 && tiltTarget_ == 0;
}

// Finds the stretch of content the transformed wall shows, by sending both ends of the view
// through the transform and back. It needs a grid.
void MTGContentPresenter::WallInterval(double* a, double* b) const {
  const bool v = Vertical();
  const double s = v ? GetActualHeight() : GetActualWidth();
  DPOINT lead{0, 0}, trail{v ? 0 : GetActualWidth(), v ? GetActualHeight() : 0};
  for (DPOINT* p : {&lead, &trail}) {
    LocalToParent(p);
    *p = WindowToLocal(*p);
    ParentToLocal(p);
  }
  double la = v ? lead.y : lead.x, ta = v ? trail.y : trail.x;
  // A projected end outside the plausible range is replaced by a bound four view sizes away, which
  // keeps the interval finite and the right way round.
  if (la < -4 * s || la > s) la = -4 * s;
  if (ta > 4 * s || ta < 0) ta = 4 * s;
  const DRect m = Margin();
  const double shift = grid_->GetScrollOffset() - (v ? m.top : m.left);
  *a = la + shift;
  *b = ta + shift;
}

void MTGContentPresenter::WallGlideTick(int64_t counter, double frequency) {
  const double offset = grid_->GetScrollOffset();
  const double r = wallTarget_ - offset;
  // The share of the duration that passed since the last tick, not since the start, because the
  // distance is measured afresh each time.
  const double b = std::min(1.0, static_cast<double>(counter - wallTickTime_) / frequency / wallDuration_);
  // Near the target the tilt's waiting period may begin, unless the tilt is already returning.
  if (std::fabs(r) < 200 && !TiltingBackToZero() && HasWallPart("PT"))
    StartClock(&OnTiltReturnClock, &tiltReturnRunning_);
  if (std::fabs(r) < 0.1) {
    grid_->SetScrollOffset(wallTarget_, 1, syncScrollBar_ ? 1 : 0, 1);
    StopGlide();
  } else {
    // Closes (1 - 2^(-4b)) / (1 - 2^-4) of the remaining distance. A tick of 0.1 s with a duration
    // of 0.5 s has b = 0.2 and closes about 45 percent; b = 1 closes all of it.
    grid_->SetScrollOffset(offset + r * (1 - std::pow(2, -4 * b)) / (1 - std::pow(2, -4)), 1,
                           syncScrollBar_ ? 1 : 0, 1);
  }
  wallTickTime_ = counter;
}

void MTGContentPresenter::WallDrag() {
  if (!grid_) return;
  const double w = Vertical() ? previousPoint_.y - currentPoint_.y : previousPoint_.x - currentPoint_.x;
  double u = 1.8 * w;
  // A small wall moves further per pointer unit: at scale 0.25 a move of 10 gives 18 / 0.707,
  // about 25.5.
  if (HasWallPart("ST")) u /= std::pow(GetWallScale(), 0.25);
  const double offset = grid_->GetScrollOffset();
  if (glideRunning_) {
    // Moves made during a glide pile up on its target, so quick drags carry further.
    wallTarget_ += u;
  } else {
    wallTickTime_ = lastMoveTime_;
    wallTarget_ = offset + u;
  }
  wallTarget_ = std::clamp(wallTarget_, -150.0, GetMaxScrollOffset() + 150);
  wallDuration_ = std::clamp(std::fabs(wallTarget_ - offset) / 600, 0.5, 3.0);
  StartGlide();
  if (!HasWallPart("PT")) return;
  tiltSpeed_ = 0.6;
  tiltMode_ = 1;
  const double step = std::atan2(w, 300) * -180 / kPi;
  double base = GetWallAngle();
  if (tiltRunning_)
    base = step > 0 ? std::max(base, tiltTarget_) : std::min(base, tiltTarget_);
  else
    tiltTime_ = lastMoveTime_;
  tiltTarget_ = std::clamp(base + step, -TiltLimit(), TiltLimit());
  StartClock(&OnTiltClock, &tiltRunning_);
  // A new move cancels the pending return to zero.
  StopClock(&OnTiltReturnClock, &tiltReturnRunning_);
}

void MTGContentPresenter::ScrollWallTo(double target) {
  if (!grid_) return;
  // Until StopGlide resets it, the wall's ticks pass 0 for the scroll bar argument of
  // SetScrollOffset.
  syncScrollBar_ = false;
  const double offset = grid_->GetScrollOffset();
  if (!glideRunning_) wallTickTime_ = Now();
  wallTarget_ = std::clamp(target, -150.0, GetMaxScrollOffset() + 150);
  wallDuration_ = std::clamp(std::fabs(wallTarget_ - offset) / 600, 0.5, 1.0);
  StartClock(&OnGlideClock, &glideRunning_);
  if (!HasWallPart("PT")) return;
  tiltSpeed_ = 0.5;
  tiltMode_ = 1;
  const double step = std::atan2(wallTarget_ - offset, 300) * -180 / kPi;
  if (tiltRunning_) {
    tiltTarget_ += step;
  } else {
    tiltTime_ = lastMoveTime_;
    tiltTarget_ = GetWallAngle() + step;
  }
  tiltTarget_ = std::clamp(tiltTarget_, -TiltLimit(), TiltLimit());
  StartClock(&OnTiltClock, &tiltRunning_);
}

void MTGContentPresenter::TiltTick(int64_t counter, double frequency) {
  if (!HasWallPart("PT")) {
    StopClock(&OnTiltClock, &tiltRunning_);
    return;
  }
  const double dt = static_cast<double>(counter - tiltTime_) / frequency;
  const double angle = GetWallAngle();
  const double r = tiltTarget_ - angle;
  if (tiltMode_ == 1) {
    if (std::fabs(r) < 0.01) {
      SetPartValue("PT", kPropPerspectiveAngle, tiltTarget_);
      StopClock(&OnTiltClock, &tiltRunning_);
    } else {
      // In mode 1 tiltSpeed_ acts as a duration. With 0.5 and a tick of 0.05 s, f is 0.4 and about
      // 19 percent of the remaining angle is closed; f = 4 closes it entirely.
      const double f = std::min(4.0, dt / (tiltSpeed_ / 4));
      SetPartValue("PT", kPropPerspectiveAngle,
                   angle + r * (1 - std::pow(2, -0.6 * f)) / (1 - std::pow(2, -2.4)));
    }
  } else {
    // In the other mode tiltSpeed_ is a rate: 20 moves the angle by 1 in 0.05 s.
    const double step = dt * tiltSpeed_;
    if (std::fabs(r) <= step) {
      SetPartValue("PT", kPropPerspectiveAngle, tiltTarget_);
      StopGlide();
      StopClock(&OnTiltClock, &tiltRunning_);
    } else {
      SetPartValue("PT", kPropPerspectiveAngle, angle + Sign(r) * step);
    }
  }
  tiltTime_ = counter;
}

void MTGContentPresenter::TiltReturnTick(int64_t counter, double frequency) {
  // Polls until half a second has passed since the last move, then hands over to the tilt clock in
  // mode 2 and stops itself.
  if (static_cast<double>(counter - lastMoveTime_) / frequency <= 0.5) return;
  tiltSpeed_ = 20;
  tiltMode_ = 2;
  tiltTarget_ = 0;
  if (!tiltRunning_) tiltTime_ = counter;
  StartClock(&OnTiltClock, &tiltRunning_);
  StopClock(&OnTiltReturnClock, &tiltReturnRunning_);
}

void MTGContentPresenter::WallZoom(double delta) {
  if (!HasWallPart("ST")) return;
  scaleDuration_ = 1.0;
  const double step = delta > 0 ? 0.2 : -0.2;
  if (scaleRunning_) {
    // Notches during a running zoom add to its target, so none is lost. Only the sign of delta
    // matters.
    scaleTarget_ += step;
  } else {
    scaleTime_ = Now();
    scaleTarget_ = GetWallScale() + step;
  }
  scaleTarget_ = std::clamp(scaleTarget_, 0.25, 2.0);
  StartClock(&OnScaleClock, &scaleRunning_);
}

void MTGContentPresenter::ScaleTick(int64_t counter, double frequency) {
  if (!HasWallPart("ST")) {
    StopClock(&OnScaleClock, &scaleRunning_);
    return;
  }
  const double f =
      std::min(2.0, static_cast<double>(counter - scaleTime_) / frequency / (scaleDuration_ / 2));
  const double sx = GetWallScale(), sy = PartValue("ST", kPropScaleY, 1);
  if (std::fabs(scaleTarget_ - sx) < 0.001 && std::fabs(scaleTarget_ - sy) < 0.001) {
    SetPartValue("ST", kPropScaleX, scaleTarget_);
    SetPartValue("ST", kPropScaleY, scaleTarget_);
    StopClock(&OnScaleClock, &scaleRunning_);
  } else {
    // Eases like the wall's glide: a tick of 0.1 s with a duration of 1 s gives f = 0.2 and closes
    // about 26 percent.
    const double k = (1 - std::pow(2, -2 * f)) / (1 - std::pow(2, -4));
    SetPartValue("ST", kPropScaleX, sx + (scaleTarget_ - sx) * k);
    SetPartValue("ST", kPropScaleY, sy + (scaleTarget_ - sy) * k);
  }
  if (HasWallPart("PT")) {
    // The limit depends on the scale just written, so zooming out pulls the angle in: 70 is
    // allowed at scale 2 but becomes 50 at 0.25.
    const double limit = TiltLimit();
    SetPartValue("PT", kPropPerspectiveAngle, std::clamp(GetWallAngle(), -limit, limit));
    tiltTarget_ = std::clamp(tiltTarget_, -limit, limit);
  }
  scaleTime_ = counter;
}

}  // namespace PubQuillon
