// Template grid scrolling: the offset with its clamping and rounding to lines or pages, the bound scroll
// bar, the pinned item, bringing an item into view, the scroll anchor and the decelerating smooth scroll.

#include <algorithm>
#include <cmath>

#include "ui/controls/ScrollBar.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

// Nearest multiple (halves away from zero) for mode 0, the next one up for 1, down for -1.
double RoundToMultiple(double value, double unit, int32_t mode) {
  // A unit of zero or less can't be divided by, so the value comes back unrounded.
  if (unit <= 0) return value;
  switch (mode) {
    case 0: {
      const double sign = value < 0 ? -1 : 1;
      // The sign is taken off first because the cast cuts toward zero. With a unit of 100, 250
      // gives 2.5 + 0.5 = 3 and so 300, and -250 gives -300.
      return sign * static_cast<double>(static_cast<int64_t>(std::fabs(value) / unit + 0.5)) * unit;
    }
    case 1:
      return std::ceil(value / unit) * unit;
    case -1:
      return std::floor(value / unit) * unit;
    default:
      return 0;
  }
}

}  // namespace

int64_t TGContentPresenter::Now() {
  int64_t c = 0;
  Application::GetPerformanceCounter(&c);
  return c;
}

// ---- Grid: offset ----

double TemplateGrid::GetScrollUnit(int32_t unit) const {
  // A line is one cell plus its margin along the scroll axis. A unit that is neither line nor page
  // counts as 1, which leaves values in pixels.
  if (unit == kTGUnitLine)
    return IsVertical() ? templateHeight_ + templateMarginV_ : templateWidth_ + templateMarginH_;
  if (unit == kTGUnitPage) return IsVertical() ? GetPageHeight() : GetPageWidth();
  return 1;
}

double TemplateGrid::PixelsToUnits(double value, int32_t unit) const {
  const double u = GetScrollUnit(unit);
  return u == 0 ? value : value / u;
}

double TemplateGrid::RoundScrollOffset(double offset, int32_t unit, int32_t mode) const {
  if (unit != kTGUnitLine && unit != kTGUnitPage) return offset;
  return RoundToMultiple(offset, GetScrollUnit(unit), mode);
}

int32_t TemplateGrid::GetScrollRounding() const {
  // Rounding is off while a glide or the pointer moves the content; otherwise a small step would
  // fall back onto the unit it started from.
  if (!presenter_ || presenter_->IsScrollAnimating() || presenter_->IsPointerBusy()) return 0;
  if (IsPageMode()) return kTGUnitPage;
  if (HasOption(kTGRoundItemPosition)) return kTGUnitLine;
  return 0;
}

double TemplateGrid::SetScrollOffset(double x, bool clamp, bool relayout) {
  // Zero is applied last, so a negative extent also gives offset 0.
  if (clamp) x = std::max(std::min(x, GetScrollExtent()), 0.0);
  if (const int32_t unit = GetScrollRounding()) x = RoundScrollOffset(x, unit, 0);
  ApplyScrollOffset(x, relayout);
  return scrollOffset_;
}

int32_t TemplateGrid::ApplyScrollOffset(double x, bool relayout) {
  // An unchanged offset stops here: no bar update, no event and no relayout. ReapplyScrollOffset
  // has to work around this test.
  if (x == scrollOffset_) return 0;
  scrollOffset_ = x;
  // The flag is off while the bar itself drives the scrolling, so its value isn't written back
  // under the user's drag.
  if (syncScrollBar_)
    if (ScrollBar* bar = FindScrollBar()) {
      // The bar counts in the same unit as the maximum set in UpdateScrollBarRange: pages, lines
      // or pixels.
      double v = x;
      if (IsPageMode())
        v = PixelsToUnits(x, kTGUnitPage);
      else if (HasOption(kTGRoundItemPosition))
        v = PixelsToUnits(x, kTGUnitLine);
      bar->SetValue(v);
    }
  auto args = Make<ScrollEventArgs>(kEventTemplateScrollOffsetChanged, this, kScrollDrag, scrollOffset_);
  RaiseRoutedEvent(args.Get());
  if (relayout) RelayoutPresenter();
  return 1;
}

double TemplateGrid::OffsetScroll(double delta, bool clamp, bool relayout) {
  const double old = scrollOffset_;
  // Returns the distance really moved. From 90 with an extent of 100 and no rounding, a clamped
  // delta of 50 gives 10.
  return SetScrollOffset(old + delta, clamp, relayout) - old;
}

void TemplateGrid::ReapplyScrollOffset() {
  const double old = scrollOffset_;
  // A clamped offset can't be -1, so the old offset now counts as a change and reaches the bar,
  // the event and the layout again.
  scrollOffset_ = -1;
  ScrollTo(old);
}

// ---- Grid: scroll bar ----

ScrollBar* TemplateGrid::FindScrollBar() {
  // The bar is looked up by name at each call instead of being kept, so callers must expect null
  // when the name is empty, unknown or belongs to another kind of element.
  if (scrollBarName_.empty()) return nullptr;
  Element* found = nullptr;
  if (!FindName(scrollBarName_.c_str(), &found) || !found) return nullptr;
  auto* bar = dynamic_cast<ScrollBar*>(found);
  found->Release();  // the tree holds it
  return bar;
}

void TemplateGrid::SetScrollBarName(const char* name) {
  const std::string next = name ? name : "";
  if (next == scrollBarName_) return;
  // The old bar must lose its handler before the name changes, because FindScrollBar searches for
  // the current name.
  if (ScrollBar* old = FindScrollBar())
    old->RemoveHandler(kEventScroll, this, &TemplateGrid::OnScrollBarScroll);
  scrollBarName_ = next;
  if (ScrollBar* bar = FindScrollBar()) bar->AddHandler(kEventScroll, this, &TemplateGrid::OnScrollBarScroll);
  // The new bar gets its range and viewport before the offset is written to it. A null or empty
  // name finds no bar and simply leaves the grid unbound.
  UpdateScrollBarRange();
  UpdateScrollBarViewport();
  ApplyPinnedItem();
  ReapplyScrollOffset();
}

void TemplateGrid::UpdateScrollBarRange() {
  ScrollBar* bar = FindScrollBar();
  if (!bar) return;
  double e = GetScrollExtent();
  if (IsPageMode())
    e = PixelsToUnits(e, kTGUnitPage);
  else if (HasOption(kTGRoundItemPosition))
    e = PixelsToUnits(e, kTGUnitLine);
  bar->SetMinimum(0);
  // With nothing to scroll, the maximum becomes 1 so that the range isn't empty, and the bar is
  // hidden or disabled below. An extent of 1200 with lines of 100 gives 12.
  bar->SetMaximum(e == 0 ? 1 : e);
  SetIsScrollVisible(e != 0);
  if (autoHideScroll_)
    bar->SetVisible(e != 0);
  else
    bar->SetEnable(e != 0);
}

void TemplateGrid::UpdateScrollBarViewport() {
  if (!presenter_) return;
  if (ScrollBar* bar = FindScrollBar())
    bar->SetViewportSize(IsVertical() ? presenter_->GetActualHeight() : presenter_->GetActualWidth());
}

void TemplateGrid::OnScrollBarScroll(Object* listener, EventManager* /*sender*/, EventArgs* args) {
  if (auto* grid = dynamic_cast<TemplateGrid*>(listener)) grid->HandleScrollBarScroll(args);
}

void TemplateGrid::HandleScrollBarScroll(EventArgs* args) {
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!scroll) return;
  args->SetHandled(1);
  // The end of a drag brings no new position; the event is only marked handled.
  if (scroll->GetScrollKind() == kScrollDragEnd) return;
  syncScrollBar_ = false;
  // Scrolling by the bar releases the pinned item, which would otherwise pull the grid back when
  // it is next applied.
  UnpinItem();
  double v = scroll->GetValue();
  // The bar's value is in pages or lines here. With lines of 100 pixels, 2.6 becomes 260 and is
  // rounded to 300.
  if (IsPageMode())
    v = RoundScrollOffset(UnitsToPixels(v, kTGUnitPage), kTGUnitPage, 0);
  else if (HasOption(kTGRoundItemPosition))
    v = RoundScrollOffset(UnitsToPixels(v, kTGUnitLine), kTGUnitLine, 0);
  v = std::trunc(v);
  if (HasOption(kTGAnimationScrollByScrollbar) && presenter_) {
    AnimateScrollTo(v);
    // Starting a glide can first stop a running one, which turns syncing back on, so it is turned
    // off again. StopScrollAnimation restores it when the glide ends.
    syncScrollBar_ = false;
    return;
  }
  if (presenter_) presenter_->StopScrollAnimation();
  ScrollTo(v);
  syncScrollBar_ = true;
}

// ---- Grid: pinned item, animated scrolling ----

void TemplateGrid::PinItemToTop(int32_t index) {
  if (index == pinnedItem_) return;
  pinnedItem_ = index;
  ApplyPinnedItem();
}

void TemplateGrid::ApplyPinnedItem() {
  // A negative index means that no item is pinned.
  if (pinnedItem_ >= 0 && presenter_) presenter_->ScrollPinnedItemToTop();
}

void TemplateGrid::AnimateScrollBy(double delta) {
  if (!presenter_) return;
  // The distance counts from the offset before settling. From 100 with a delta of 50, if settling
  // moves the grid to 110, the new glide covers 40 and still ends at 150.
  const double s0 = scrollOffset_;
  presenter_->SettleScrollAnimation(true);
  presenter_->StartScrollAnimation(s0 + delta - scrollOffset_);
}

// ---- Presenter ----

void TGContentPresenter::ScrollPinnedItemToTop() {
  if (!grid_) return;
  const int32_t line = grid_->GetPinnedItem() / GetItemsPerLine();
  if (line == 0) {
    grid_->ScrollTo(0);
    return;
  }
  const double start = grid_->IsVertical() ? grid_->TemplateMargin().top : grid_->TemplateMargin().left;
  grid_->ScrollTo(line * grid_->GetScrollUnit(kTGUnitLine) + start);
}

// Shared steps of bringing an item into view: `band` is the length of the part of the view the item
// must lie in, centred on the view's centre (the whole view when it equals the content length).
static int32_t BringIntoBand(TGContentPresenter* p, TemplateGrid* grid, int32_t index, bool animate,
                             bool centred) {
  // A running glide must be settled before the offset is read, or the distance would start from a
  // stale position.
  p->SettleScrollAnimation(animate);
  const bool v = grid->IsVertical();
  const double offset = grid->GetScrollOffset();
  double d = 0;
  if (grid->IsPageMode()) {
    const int32_t perPage = std::max(1, p->GetItemsPerPage());
    // Page mode shows the item's whole page: item 13 with six per page is on page 2, so pages of
    // 400 give 800.
    const double target = (index / perPage) * grid->GetScrollUnit(kTGUnitPage);
    d = target - offset;
    if (d == 0) return 0;
  } else {
    const double length = v ? p->GetContentHeight() : p->GetContentWidth();
    double viewStart = offset, viewEnd = offset + length;
    if (centred) {
      // The band shrinks to one cell around the centre. For a view of 0 to 400 and a cell of 100
      // it is 150 to 250, so an item at 300 to 400 moves by 150 and lands centred.
      const double cell = v ? grid->GetTemplateHeight() : grid->GetTemplateWidth();
      const double centre = offset + length / 2;
      viewStart = centre - cell / 2;
      viewEnd = centre + cell / 2;
    }
    DRect r;
    p->GetItemRect(index, &r);
    const DPOINT a = p->LocalToContent({r.left - p->GetActualX(), r.top - p->GetActualY()});
    const DPOINT b = p->LocalToContent({r.right - p->GetActualX(), r.bottom - p->GetActualY()});
    const double top = v ? a.y : a.x, bottom = v ? b.y : b.x;
    if (bottom > viewEnd)
      d = bottom - viewEnd;
    else if (top < viewStart)
      d = top - viewStart;
    else
      return 0;
    if (grid->HasOption(kTGRoundItemPosition))
      d = grid->RoundScrollOffset(offset + d, kTGUnitLine, 0) - offset;
  }
  if (animate)
    p->StartScrollAnimation(d);
  else
    grid->ScrollByDelta(d);
  return 1;
}

int32_t TGContentPresenter::BringItemIntoView(int32_t index, bool animate) {
  if (!grid_) return 0;
  return BringIntoBand(this, grid_, index, animate, false);
}

int32_t TGContentPresenter::CenterItemInView(int32_t index, bool animate) {
  if (!grid_) return 0;
  return BringIntoBand(this, grid_, index, animate, !grid_->IsPageMode());
}

void TGContentPresenter::StartScrollAnimation(double d) {
  if (!grid_) return;
  const double a = std::fabs(d);
  // The speed falls evenly to zero at the end. A distance of 300 takes 0.5 s, starts at 1200 per
  // second and slows by 2400 per second squared: 600 - 300 = 300. From 400 on, the duration stays
  // at 0.6 s.
  scrollDuration_ = std::min(0.2 + a / 1000, 0.6);
  scrollAccel_ = -2 * a / (scrollDuration_ * scrollDuration_);
  scrollVelocity_ = 2 * a / scrollDuration_ * (d <= 0 ? -1 : 1);
  scrollStartOffset_ = grid_->GetScrollOffset();
  scrollStartCounter_ = Now();
  // Stopping leaves the values set above alone. Without it the timer start would return early and
  // keep the old clamp flag.
  StopScrollAnimation();
  StartScrollAnimationTimer(true);
}

void TGContentPresenter::StartScrollAnimationTimer(bool clamp) {
  if (scrollAnimating_) return;
  Application* app = GetApplication();
  if (!app) return;
  const CallbackEntry entry{this, &TGContentPresenter::OnScrollAnimationTick};
  app->RegisterClockCallback(&entry);
  scrollAnimating_ = true;
  scrollClamp_ = clamp;
}

void TGContentPresenter::StopScrollAnimation() {
  if (!scrollAnimating_) return;
  if (Application* app = GetApplication()) {
    const CallbackEntry entry{this, &TGContentPresenter::OnScrollAnimationTick};
    app->UnregisterClockCallback(&entry);
  }
  scrollAnimating_ = false;
  scrollClamp_ = false;
  // The bar follows the offset again, also after a glide that the bar itself started.
  if (grid_) grid_->SetSyncScrollBar(true);
}

void TGContentPresenter::SettleScrollAnimation(bool catchUp) {
  if (!scrollAnimating_) return;
  if (!catchUp) {
    StopScrollAnimation();
    return;
  }
  int64_t frequency = 1;
  Application::GetPerformanceFrequency(&frequency);
  // Catching up runs one tick for the present moment. If the time is up, that tick also ends the
  // glide, with its event or a follow-up glide.
  ScrollAnimationTick(Now(), frequency);
}

void TGContentPresenter::OnScrollAnimationTick(Object* listener, EventManager* /*sender*/, EventArgs* args) {
  auto* self = dynamic_cast<TGContentPresenter*>(listener);
  auto* tick = dynamic_cast<TimerEventArgs*>(args);
  if (!self || !tick) return;
  int64_t counter = 0, frequency = 1;
  tick->GetCounter(&counter);
  tick->GetFrequency(&frequency);
  self->ScrollAnimationTick(counter, frequency);
}

void TGContentPresenter::ScrollAnimationTick(int64_t counter, int64_t frequency) {
  if (!grid_ || !scrollAnimating_) return;
  // A start of zero means not yet known, so the first tick supplies it and moves nothing.
  if (scrollStartCounter_ == 0) {
    scrollStartCounter_ = counter;
    return;
  }
  // Time is held at the duration, so a late tick lands on the target instead of running back along
  // the curve.
  const double t = std::min(
      static_cast<double>(counter - scrollStartCounter_) / static_cast<double>(frequency), scrollDuration_);
  double s = std::fabs(scrollVelocity_) * t + 0.5 * scrollAccel_ * t * t;
  if (scrollVelocity_ < 0) s = -s;
  // The offset goes to whole pixels: 100 + 33.4 + 0.5 is cut to 133. Unit rounding stays off
  // because the animating flag is still set.
  grid_->SetScrollOffset(static_cast<double>(static_cast<int64_t>(scrollStartOffset_ + s + 0.5)),
                         scrollClamp_, true);
  if (t < scrollDuration_) return;
  // The stop comes first, because a bounce or snap below can't start its own timer while the flag
  // is set.
  StopScrollAnimation();
  // An over-scrolled offset returns into range; else a rounded grid eases onto its nearest unit.
  if (!BounceBack()) {
    if (grid_->IsPageMode())
      SnapScroll(kTGUnitPage);
    else if (grid_->HasOption(kTGRoundItemPosition))
      SnapScroll(kTGUnitLine);
  }
  // A follow-up glide has begun, so the finished event waits for its end.
  if (scrollAnimating_) return;
  // The end snaps a rounded grid onto its unit (the offset is no longer held unrounded).
  if (grid_->IsPageMode() || grid_->HasOption(kTGRoundItemPosition)) grid_->ReapplyScrollOffset();
  auto args = Make<EventArgs>(kEventTemplateScrollFinished, grid_);
  RaiseRoutedEvent(args.Get());
}

// ---- Scroll anchor ----

int32_t TGContentPresenter::CaptureScrollAnchor(const DPOINT* point) {
  // The first anchor is kept; a later capture returns 0 while it is valid.
  if (anchorValid_ || !grid_) return 0;
  const DPOINT layout =
      point ? *point : DPOINT{GetContentX() + GetContentWidth() / 2, GetContentY() + GetContentHeight() / 2};
  const DPOINT content = LocalToContent({layout.x - GetActualX(), layout.y - GetActualY()});
  anchorItem_ = GetItemIndexAt(content, &anchorOffset_);
  anchorValid_ = true;
  return 1;
}

void TGContentPresenter::RestoreScrollAnchor(const DPOINT* point, bool relayout) {
  if (!anchorValid_ || !grid_ || anchorItem_ < 0) return;
  const DPOINT layout =
      point ? *point : DPOINT{GetContentX() + GetContentWidth() / 2, GetContentY() + GetContentHeight() / 2};
  const DPOINT content = LocalToContent({layout.x - GetActualX(), layout.y - GetActualY()});
  DRect r;
  GetItemRect(anchorItem_, &r);
  const DPOINT centre =
      LocalToContent({(r.left + r.right) / 2 - GetActualX(), (r.top + r.bottom) / 2 - GetActualY()});
  const bool v = grid_->IsVertical();
  // The anchored spot is the item's centre plus the stored offset. With the centre now at 500, an
  // offset of 20 and the point at 380, the grid scrolls by 520 - 380 = 140.
  const double c = (v ? centre.y : centre.x) + anchorOffset_;
  grid_->OffsetScroll(c - (v ? content.y : content.x), true, relayout);
}

void TemplateGrid::ReadLayoutGeometry(TGLayoutSnapshot* out) const {
  out->templateWidth = templateWidth_;
  out->templateHeight = templateHeight_;
  out->templateMarginH = templateMarginH_;
  out->templateMarginV = templateMarginV_;
  out->scrollOffset = scrollOffset_;
}

// Writes the fields directly, scroll offset included, so no event is raised, the bar isn't updated
// and no relayout starts.
void TemplateGrid::PutLayoutGeometry(const TGLayoutSnapshot& geometry) {
  templateWidth_ = geometry.templateWidth;
  templateHeight_ = geometry.templateHeight;
  templateMarginH_ = geometry.templateMarginH;
  templateMarginV_ = geometry.templateMarginV;
  scrollOffset_ = geometry.scrollOffset;
}

}  // namespace PubQuillon
