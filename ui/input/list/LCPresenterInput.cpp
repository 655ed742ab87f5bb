// The line presenter toward the user: selecting lines with the pointer (plain, Ctrl, Shift), clicks and
// double clicks, dragging the selected lines out, the wheel and the keys, bringing a line into view
// with an eased scroll and a bounce back into range, and the growth of the current line.

#include <algorithm>
#include <cmath>

#include "platform/NativeWindow.h"
#include "ui/controls/ScrollBar.h"
#include "ui/input/dragdrop/SystemDragSession.h"
#include "ui/input/list/ListCtrl.h"
#include "ui/window/Application.h"
#include "ui/window/CallbackList.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

// Either query is enough, so a modifier that only one of them reports still counts as held.
bool ModifierHeld(uint32_t vk) {
  const plat::WindowSystem& system = plat::GetWindowSystem();
  return system.IsKeyHeld(vk) || system.IsKeyDown(vk);
}

int64_t Now() {
  int64_t c = 0;
  Application::GetPerformanceCounter(&c);
  return c;
}

// The result is at least 1 because ScrollAnimationStep divides by it.
int64_t Frequency() {
  int64_t f = 1;
  Application::GetPerformanceFrequency(&f);
  return f > 0 ? f : 1;
}

// The presenter and the frame tick's counter and frequency of a clock callback; false when either is
// missing.
bool ReadTick(Object* listener, EventArgs* args, LCContentPresenter** self, int64_t* counter,
              int64_t* frequency) {
  *self = dynamic_cast<LCContentPresenter*>(listener);
  auto* tick = dynamic_cast<TimerEventArgs*>(args);
  if (!*self || !tick) return false;
  tick->GetCounter(counter);
  tick->GetFrequency(frequency);
  return true;
}

}  // namespace

// ---- Points and lines ----

int32_t LCContentPresenter::LineFromPosition(double y) const {
  if (y < 0) return static_cast<int32_t>(y);
  if (!list_ || !list_->GetItemTransform()) return static_cast<int32_t>(y);
  const int32_t count = GetLineCount();
  // Only realised lines grow: before them every line is one line height, within them each adds its
  // extra, after them the total growth is taken off.
  if (y < realizedLo_) return std::min(static_cast<int32_t>(y), count);
  double cumulative = realizedLo_;
  for (int32_t j = realizedLo_; j < realizedHi_; ++j) {
    cumulative += 1 + GetLineExtra(j);
    if (cumulative > y) return j;
  }
  const int32_t line = realizedHi_ + static_cast<int32_t>(y - cumulative);
  return std::min(line, count);
}

DPOINT LCContentPresenter::PressPoint(EventArgs* args, bool withOffset, bool* outside) const {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  return PressPoint(touch ? touch->GetPosition() : DPOINT{0, 0}, withOffset, outside);
}

// The caller must have checked list_. A point beyond the columns is first moved left by the width
// of the fill item, so a press on the fill counts as inside: with columns 300 wide in all, no
// horizontal offset and a fill of 100, x = 350 becomes 250 and is inside, while 450 becomes 350
// and is outside.
DPOINT LCContentPresenter::PressPoint(const DPOINT& windowPoint, bool withOffset, bool* outside) const {
  DPOINT p = WindowToLocal(windowPoint);
  p.x -= list_->GetActualX();
  p.y -= list_->GetActualY();
  if (withOffset) p.y += list_->GetVerticalOffset();
  const double total = list_->GetHeader() ? list_->GetHeader()->GetTotalWidth() : 0;
  const double limit = std::trunc(total - list_->GetHorizontalOffset());
  if (list_->GetLastFill() && fillActive_ && p.x > limit)
    if (Element* fill = PeekFillItem(0)) p.x -= fill->GetActualWidth();
  if (outside) *outside = p.x > limit;
  return p;
}

// Gives -1 without columns, without a line height to divide by, or for a point right of the
// columns and the fill.
int32_t LCContentPresenter::LineFromPoint(double x, double y) const {
  if (!list_ || list_->GetColumnCount() <= 0) return -1;
  bool outside = false;
  DPOINT p = PressPoint(DPOINT{x, y}, true, &outside);
  if (outside || list_->GetLineHeight() <= 0) return -1;
  if (list_->IsHeaderVisible()) p.y -= list_->GetHeadHeight();
  return LineFromPosition(p.y / list_->GetLineHeight());
}

void LCContentPresenter::SelectWithFill(int32_t line, int32_t exclusive) {
  list_->SelectLine(line, exclusive);
  if (list_->GetLastFill() && fillActive_) NotifyFill(line, exclusive);
}

// ---- Pointer ----

void LCContentPresenter::OnQueryTouchStatus(EventArgs* args) {
  args->SetHandled(1);
  if (auto* query = dynamic_cast<QueryTouchStatusEventArgs*>(args)) query->SetStatus(kTouchDoubleClick);
}

// With multiple selection on, Ctrl toggles the line and moves the anchor to it, while Shift
// rebuilds the range from the anchor and leaves the anchor alone. With the anchor at 3, Shift on 6
// selects 3 to 6, and Shift on 1 after that selects 1 to 3.
void LCContentPresenter::OnTouchDown(EventArgs* args) {
  args->SetHandled(1);
  if (!list_ || list_->GetColumnCount() <= 0) return;
  bool outside = false;
  DPOINT p = PressPoint(args, true, &outside);
  // Stored with the header height still in it, so OnTouchUp and OnTouchMove take that height off
  // themselves.
  pressPosition_ = p;
  pressInside_ = !outside;
  if (outside || list_->GetLineHeight() <= 0) return;
  if (list_->IsHeaderVisible()) p.y -= list_->GetHeadHeight();
  const int32_t line = LineFromPosition(p.y / list_->GetLineHeight());
  const bool multi = list_->GetMultiSelect() != 0;
  const bool fills = list_->GetLastFill() && fillActive_;
  if (multi && ModifierHeld(plat::VK_CONTROL)) {
    if (list_->IsRowSelected(line)) {
      list_->DeselectRow(line);
      if (fills) NotifyFillDeselected(line);
    } else {
      SelectWithFill(line, 0);
    }
    anchorLine_ = line;
    return;
  }
  if (multi && ModifierHeld(plat::VK_SHIFT)) {
    list_->DeselectAll();
    if (fills) NotifyAllFillsDeselected();
    // The pressed line is left out here and selected last, because SelectLine makes its line the
    // current one and the pressed line has to end up current.
    for (int32_t i = std::min(line, anchorLine_); i <= std::max(line, anchorLine_); ++i)
      if (i != line) SelectWithFill(i, 0);
    SelectWithFill(line, 0);
    return;
  }
  int32_t selected = 0;
  list_->GetSelectedLines(nullptr, &selected);
  // A press on one of several selected lines may begin a drag of them all, so the selection is
  // kept for now and OnTouchUp reduces it to this line if nothing was dragged out.
  if (selected > 1 && list_->IsRowSelected(line)) {
    deferredClick_ = true;
    return;
  }
  deferredClick_ = false;
  SelectWithFill(line, 1);
  anchorLine_ = line;
}

void LCContentPresenter::OnTouchUp(EventArgs* args) {
  args->SetHandled(1);
  if (!list_) return;
  double y = pressPosition_.y;
  if (pressInside_ && list_->IsHeaderVisible()) y -= list_->GetHeadHeight();
  const double h = list_->GetLineHeight();
  // This is the line that was pressed, not the one under the pointer at release.
  const int32_t line = h > 0 ? LineFromPosition(y / h) : -1;
  auto clicked = Make<LineTemplateItemEventArgs>(kEventLineClicked, this, line);
  RaiseRoutedEvent(clicked.Get());
  if (deferredClick_) {
    // Reads dragSession_, so it has to run before the block below lets the session go.
    if (!(dragSession_ && dragSession_->DidDragOut())) SelectWithFill(line, 1);
    deferredClick_ = false;
  }
  if (SystemDragDropAndClipBoardSession* s = dragSession_) {
    dragSession_ = nullptr;
    s->Release();
  }
}

// Whether a drag starts depends on the line that was pressed, which must be selected, and not on
// the line now under the pointer. While a session exists, further moves do nothing.
void LCContentPresenter::OnTouchMove(EventArgs* /*args*/) {
  if (!list_ || dragSession_ || !pressInside_) return;
  int32_t selected = 0;
  list_->GetSelectedLines(nullptr, &selected);
  const double h = list_->GetLineHeight();
  if (selected < 1 || h <= 0) return;
  double y = pressPosition_.y;
  if (list_->IsHeaderVisible()) y -= list_->GetHeadHeight();
  if (!list_->IsRowSelected(LineFromPosition(y / h))) return;
  dragSession_ = new SystemDragDropAndClipBoardSession();
  dragSession_->SetSourceElement(this);
  // The second reference keeps the session alive until Start returns, even if OnTouchUp drops the
  // member's reference in the meantime.
  Ref<SystemDragDropAndClipBoardSession> hold(dragSession_);
  dragSession_->Start();
}

// The press is handled first, so the line is selected as for a single click, and then the cell
// under the pointer is looked up. Unlike PressPoint, this makes no allowance for the fill item, so
// a double click right of the columns raises no cell event.
void LCContentPresenter::OnDoubleClicked(EventArgs* args) {
  OnTouchDown(args);
  args->SetHandled(1);
  if (!list_ || list_->GetColumnCount() <= 0 || list_->GetLineHeight() <= 0) return;
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  DPOINT p = WindowToLocal(touch->GetPosition());
  p.x -= list_->GetActualX();
  p.y -= list_->GetActualY();
  ListHeadPanel* header = list_->GetHeader();
  const double total = header ? header->GetTotalWidth() : 0;
  const double hoff = list_->GetHorizontalOffset();
  if (p.x > std::trunc(total - hoff)) return;
  const int32_t columns = list_->GetColumnCount();
  const double x = p.x + hoff;
  int32_t column = 0;
  double left = 0;
  for (int32_t k = 0; k < columns; ++k) {
    double w = 0, e = 0;
    if (header) {
      // The header alternates items and edges, so column k has its item at 2k and its edge at 2k +
      // 1. Adopt takes over the reference that GetElement hands out.
      Ref<Element> item = Adopt(header->GetElement(2 * k));
      Ref<Element> edge = Adopt(header->GetElement(2 * k + 1));
      w = item ? item->GetActualWidth() : 0;
      e = edge ? edge->GetActualWidth() : 0;
    }
    // Without a header, or while its elements have no width, the list's own widths stand in.
    if (w == 0) w = list_->PeekColumnWidth(k);
    if (e == 0) e = list_->GetEdgeWidth();
    if (x >= left && x < left + w + e) {
      column = k;
      break;
    }
    left += w + e;
  }
  double y = p.y + list_->GetVerticalOffset();
  if (list_->IsHeaderVisible()) y -= list_->GetHeadHeight();
  const int32_t cell = LineFromPosition(y / list_->GetLineHeight()) * columns + column;
  if (ElementListNode* node = FindCellNode(cell))
    if (node->element) {
      auto dbl = Make<TemplateItemEventArgs>(kEventCellDoubleClicked, this, node->element, cell);
      RaiseRoutedEvent(dbl.Get());
    }
}

void LCContentPresenter::OnMouseWheel(EventArgs* args) {
  args->SetHandled(1);
  auto* wheel = dynamic_cast<MouseWheelEventArgs*>(args);
  if (!list_ || !wheel) return;
  const double d = wheel->GetDelta();
  const double v = list_->GetVerticalOffset();
  const double m = list_->GetMaxVerticalOffset();
  if (d > 0) {
    // SetVerticalOffset raises its event even for an unchanged offset, so the wheel stops here
    // when the list is already at the end.
    if (v == 0) return;
    list_->SetVerticalOffset(std::max(v - d, 0.0), true);
  } else {
    if (v == m) return;
    list_->SetVerticalOffset(std::min(v - d, m), true);
  }
}

// ---- Keys ----

void LCContentPresenter::OnKeyDown(EventArgs* args) {
  args->SetHandled(1);
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  if (!list_ || !key) return;
  const int32_t columns = list_->GetColumnCount();
  const int32_t count = list_->GetItemCount();
  if (columns <= 0 || count <= 0) return;
  const int32_t c = list_->GetCurrentLine();
  // Rounds so that a partly filled last line counts: 10 cells in 4 columns give 9 / 4 = 2, so the
  // lines are 0 to 2.
  const int32_t last = (count - 1) / columns;
  const double h = list_->GetLineHeight();
  const int32_t step = static_cast<int32_t>(lineStep_);
  const bool shiftMulti = list_->GetMultiSelect() && ModifierHeld(plat::VK_SHIFT);
  const bool fills = list_->GetLastFill() && fillActive_;
  auto jump = [&](int32_t t) {
    EnsureLineVisible(t, true);
    SelectWithFill(t, 1);
  };
  // Up and Down: to line t; with Shift the selection grows toward t, or shrinks when t was already
  // selected and the line beyond it (two lines back, `back` the direction) was not.
  auto moveTo = [&](int32_t t, int32_t back) {
    if (t == c) return;
    EnsureLineVisible(t, true);
    if (!shiftMulti) {
      SelectWithFill(t, 1);
      return;
    }
    if (list_->IsRowSelected(t) && !list_->IsRowSelected(t + 2 * back)) {
      list_->DeselectRow(t + back);
      if (fills) NotifyFillDeselected(t + back);
    }
    SelectWithFill(t, 0);
  };
  switch (key->GetKey()) {
    case plat::VK_PRIOR:
      if (h > 0) jump(std::max(c - static_cast<int32_t>(GetActualHeight() / h), 0));
      break;
    case plat::VK_NEXT:
      if (h > 0) jump(std::min(c + static_cast<int32_t>(GetActualHeight() / h), last));
      break;
    case plat::VK_END:
      jump(last);
      break;
    case plat::VK_HOME:
      jump(0);
      break;
    case plat::VK_LEFT:
      // The step comes from the bar's small change, so without a horizontal bar the Left and Right
      // keys do nothing.
      if (ScrollBar* bar = list_->GetHorizontalBar())
        if (list_->GetHorizontalOffset() > 0)
          list_->SetHorizontalOffset(std::max(list_->GetHorizontalOffset() - bar->GetSmallChange(), 0.0),
                                     true);
      break;
    case plat::VK_RIGHT:
      if (ScrollBar* bar = list_->GetHorizontalBar()) {
        const double m = list_->GetMaxHorizontalOffset();
        if (m > list_->GetHorizontalOffset())
          list_->SetHorizontalOffset(std::min(list_->GetHorizontalOffset() + bar->GetSmallChange(), m), true);
      }
      break;
    case plat::VK_UP:
      moveTo(std::clamp(c == -1 ? 0 : c - step, 0, last), 1);
      break;
    case plat::VK_DOWN:
      if (c != last) moveTo(std::clamp(c + step, 0, last), -1);
      break;
    default:
      break;
  }
}

// ---- Bringing lines into view ----

int32_t LCContentPresenter::EnsureLineVisible(int32_t line, bool animate) {
  if (!list_) return 0;
  // A running animation is first brought up to the present moment, so that the new distance is
  // measured from where the list really is. For a direct scroll it is stopped instead, or its next
  // tick would overwrite the new offset.
  if (scrollActive_) {
    if (animate)
      ScrollAnimationStep(Now(), Frequency());
    else
      StopScrollAnimation();
  }
  const double h = list_->GetLineHeight();
  double top = line * h;
  double bottom = top + h;
  if (list_->GetItemTransform())
    for (int32_t i = realizedLo_; i <= line && i < realizedHi_; ++i) {
      top += GetLineExtra(i) * h;
      bottom += GetLineExtra(i) * h;
    }
  const double v = list_->GetVerticalOffset();
  const double view = GetActualHeight();
  double d = 0;
  if (bottom > v + view)
    d = bottom - (v + view);
  else if (v > top)
    d = top - v;
  else
    return 0;
  if (animate)
    StartScrollAnimation(d);
  else
    list_->ScrollVertically(d);
  return 1;
}

int32_t LCContentPresenter::EnsureVisibleHorizontally(int32_t index) {
  if (!list_) return 0;
  // Items are taken to run down columns of n whole lines. With a height of 100 and lines of 20, n
  // is 5 and index 12 falls in column 2; with a width of 80 and an edge of 4 that column starts at
  // 168. The result is 1 only if the offset really moved.
  const double h = list_->GetLineHeight();
  const int32_t n = h > 0 ? static_cast<int32_t>(GetActualHeight() / h) : -1;
  if (n <= 0) return 0;
  const double w = list_->GetItemWidth();
  const double x = (index / n) * (w + list_->GetEdgeWidth());
  const double offset = list_->GetHorizontalOffset();
  const double view = GetActualWidth();
  if (x + w > offset + view) return list_->ScrollHorizontally(x + w - (offset + view)) != 0 ? 1 : 0;
  if (offset > x) return list_->ScrollHorizontally(x - offset) != 0 ? 1 : 0;
  return 0;
}

// ---- Scroll animation ----

void LCContentPresenter::StartScrollMotion(double distance, double duration, bool clamp) {
  // The motion slows evenly to a stop: distance 100 in 0.5 s starts at 400 per second with -800
  // per second squared, covers 75 by half time and ends at 200 - 100 = 100. Stopping first keeps
  // the callback from being registered twice and must precede setting scrollClamp_, which the stop
  // clears. The duration must be above zero.
  StopScrollAnimation();
  const double a = std::fabs(distance);
  scrollDuration_ = duration;
  scrollAccel_ = -2 * a / (duration * duration);
  scrollVelocity_ = (distance < 0 ? -1 : 1) * 2 * a / duration;
  scrollStartOffset_ = list_->GetVerticalOffset();
  scrollStartCounter_ = Now();
  if (Application* app = GetApplication()) {
    const CallbackEntry entry{this, &LCContentPresenter::OnScrollTick};
    app->RegisterClockCallback(&entry);
  }
  scrollActive_ = true;
  scrollClamp_ = clamp;
}

// The time grows with the distance, from 0.2 s up to 0.6 s: 100 takes 0.3 s, and 400 or more takes
// the full 0.6 s.
void LCContentPresenter::StartScrollAnimation(double distance) {
  if (!list_) return;
  StartScrollMotion(distance, std::min(0.2 + std::fabs(distance) / 1000, 0.6), true);
}

void LCContentPresenter::StopScrollAnimation() {
  if (!scrollActive_) return;
  if (Application* app = GetApplication()) {
    const CallbackEntry entry{this, &LCContentPresenter::OnScrollTick};
    app->UnregisterClockCallback(&entry);
  }
  scrollActive_ = false;
  scrollClamp_ = false;
}

void LCContentPresenter::OnScrollTick(Object* listener, EventManager*, EventArgs* args) {
  LCContentPresenter* self = nullptr;
  int64_t counter = 0, frequency = 1;
  if (ReadTick(listener, args, &self, &counter, &frequency)) self->ScrollAnimationStep(counter, frequency);
}

void LCContentPresenter::ScrollAnimationStep(int64_t counter, int64_t frequency) {
  if (!list_ || !scrollActive_) return;
  const double elapsed = static_cast<double>(counter - scrollStartCounter_) / static_cast<double>(frequency);
  // The clamp covers a tick stamped before the start, and makes a late last tick land exactly on
  // the target distance.
  const double t = std::clamp(elapsed, 0.0, scrollDuration_);
  const double s = std::fabs(scrollVelocity_) * t + scrollAccel_ * t * t / 2;
  list_->SetVerticalOffset(scrollStartOffset_ + (scrollVelocity_ < 0 ? -s : s), scrollClamp_);
  if (t < scrollDuration_) return;
  // Stopped before the range check, because BounceBack may return without starting a motion and
  // the finished one would then stay registered.
  StopScrollAnimation();
  BounceBack();
}

void LCContentPresenter::BounceBack() {
  const double m = list_->GetMaxVerticalOffset();
  const double v = list_->GetVerticalOffset();
  if (v >= 0 && v <= m) return;
  const double distance = v < 0 ? -v : m - v;
  // The way back begins outside the range, so it runs unclamped; with the clamp its first step
  // would jump straight to the edge. An offset of -40 gives a distance of 40 in 0.34 s.
  StartScrollMotion(distance, std::min(0.3 + std::fabs(distance) / 1000, 0.5), false);
  ScrollAnimationStep(scrollStartCounter_, Frequency());
}

// ---- Line growth ----

void LCContentPresenter::StartTransformClock() {
  // SelectLine calls this on each selection, so the flag keeps the callback from being registered
  // again. Without an application the flag stays false and a later call tries again.
  if (transformClock_) return;
  Application* app = GetApplication();
  if (!app) return;
  const CallbackEntry entry{this, &LCContentPresenter::OnTransformTick};
  app->RegisterClockCallback(&entry);
  transformClock_ = true;
}

void LCContentPresenter::StopTransformClock() {
  if (!transformClock_) return;
  if (Application* app = GetApplication()) {
    const CallbackEntry entry{this, &LCContentPresenter::OnTransformTick};
    app->UnregisterClockCallback(&entry);
  }
  transformClock_ = false;
}

void LCContentPresenter::OnTransformTick(Object* listener, EventManager*, EventArgs* args) {
  LCContentPresenter* self = nullptr;
  int64_t counter = 0, frequency = 1;
  if (ReadTick(listener, args, &self, &counter, &frequency)) self->TransformTick(counter, frequency);
}

bool LCContentPresenter::StepTransform(ItemTransformState* s, int64_t counter, int64_t frequency) {
  // The first step only notes the time. Otherwise the growth would be measured from a counter left
  // over from an earlier run and would jump.
  if (!s->animating) {
    s->animating = 1;
    s->lastCounter = counter;
    return true;
  }
  const double dt = static_cast<double>(counter - s->lastCounter) / static_cast<double>(frequency);
  // The change depends on the time passed and not on the number of ticks: at speed 1, a tick after
  // 1/60 s gives 1 - 2^-0.1, about 0.067 of a line height.
  const double d = 1 - std::exp2(-6 * list_->GetItemTransformSpeed() * dt);
  const double maximum = list_->GetItemTransformMax();
  if (s->growing) {
    if (maximum > s->extra) s->extra += d;
    if (s->extra >= maximum) {
      s->extra = maximum;
      s->animating = 0;
      s->atMaximum = 1;
    }
  } else {
    s->atMaximum = 0;
    if (s->extra > 0) s->extra -= d;
    if (s->extra <= 0) s->Reset();
  }
  s->lastCounter = counter;
  return true;
}

void LCContentPresenter::TransformTick(int64_t counter, int64_t frequency) {
  if (!list_) return;
  const int32_t c = list_->GetCurrentLine();
  const int32_t lines = static_cast<int32_t>(lines_.size());
  bool stepped = false;
  ElementListNode* current = c >= 0 && c < lines ? lines_[static_cast<size_t>(c)].head : nullptr;
  // A line's growth is kept in the first node of its chain. If the current line is also realised,
  // the loop below steps it a second time with the same counter; the time passed is then zero, so
  // it does not grow twice. The loop is also what sets its direction.
  if (current && current->transform.extra < list_->GetItemTransformMax())
    stepped = StepTransform(&current->transform, counter, frequency) || stepped;
  for (int32_t j = realizedLo_; j < realizedHi_ && j < lines; ++j) {
    ElementListNode* head = lines_[static_cast<size_t>(j)].head;
    if (!head) continue;
    ItemTransformState& s = head->transform;
    if (s.animating) {
      s.growing = j == c ? 1 : 0;
      stepped = StepTransform(&s, counter, frequency) || stepped;
    } else if (s.atMaximum && j != c) {
      s.growing = 0;
      stepped = StepTransform(&s, counter, frequency) || stepped;
    }
  }
  if (stepped && current && current->transform.atMaximum) list_->RaiseTransformMax(c);
  // The clock ends itself once no line moves; the next selection starts it again.
  if (!stepped) StopTransformClock();
  EnsureLineVisible(c, false);
  InvalidateLayout(kLayoutChildren, true);
}

}  // namespace PubQuillon
