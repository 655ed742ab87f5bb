// Template grid input: the keyboard moving the focused item (and in a "ToggleOff" grid the selection with
// it), the mouse wheel scrolling with acceleration or zooming the cell size, and clicks selecting items.

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "platform/NativeWindow.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/panels/SmallContainers.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

constexpr uint32_t kKeyA = 0x41;
constexpr int32_t kSelectToggleOff = 0;
constexpr int32_t kWheelScroll = 0;
constexpr int32_t kWheelScrollAndZoom = 1;
constexpr int32_t kWheelDisable = 2;
constexpr double kWheelZoomStep = 1.05;
constexpr int32_t kTouchScrollOn = 0;
// Scrolls just for pointers whose id is not -1; OnTouchMove makes the test.
constexpr int32_t kTouchScrollOnTouchScreen = 2;
// A navigation key that does nothing (a target below 0 is clamped to the first item instead).
constexpr int32_t kNoMove = INT32_MIN;

// A modifier as the message being handled left it, or as the keyboard holds it now.
bool ModifierHeld(uint32_t vk) {
  const plat::WindowSystem& system = plat::GetWindowSystem();
  return system.IsKeyHeld(vk) || system.IsKeyDown(vk);
}

// The target of the paged Up and Down keys: the items of a page run row by row, the keys walk its
// columns. kNoMove when the key does nothing.
int32_t PagedTarget(int32_t f, int32_t count, int32_t rows, int32_t cols, bool down) {
  if (rows < 1 || cols < 1) return kNoMove;
  // With 2 rows, 3 columns and 10 items, page 0 holds items 0 to 5 and page 1 holds 6 to 9. Down
  // from item 3 goes to the top of the next column, item 1, and from item 5 to item 6 on the next
  // page.
  const int32_t perPage = rows * cols;
  int32_t page = f / perPage;
  const int32_t r = f - page * perPage;
  int32_t row = r / cols, col = r % cols;
  // The last row of a column: the page's last row, or on the final page the row of the last item for
  // the columns it reaches, one less for the others.
  auto lastRowOf = [&](int32_t column) {
    // In that grid page 1 gives (9 - 6) / 3 = 1 with last column 0, so column 0 ends in row 1 and
    // columns 1 and 2 end in row 0. An earlier page gives a larger quotient and is capped at its
    // last row.
    int32_t last = (count - 1 - page * perPage) / cols;
    if (last > rows - 1) return rows - 1;
    const int32_t lastCol = (count - 1 - page * perPage) % cols;
    if (column > lastCol) --last;
    return last;
  };
  if (down) {
    if (row >= lastRowOf(col)) {
      row = 0;
      if (++col >= cols) {
        col = 0;
        ++page;
      }
    } else {
      ++row;
    }
    const int32_t t = page * perPage + row * cols + col;
    // Leaving the last filled column of the final page lands past the end, as from item 8 above to
    // 12, and the key then does nothing.
    return t > count - 1 ? kNoMove : t;
  }
  // The page before is full, so its last cell exists. From item 0 the result is -1, which
  // OnKeyDown clamps back to item 0.
  if (row == 0 && col == 0) {
    --page;
    row = rows - 1;
    col = cols - 1;
  } else if (row == 0) {
    --col;
    row = lastRowOf(col);
  } else {
    --row;
  }
  return page * perPage + row * cols + col;
}

// The angle of a move, 0 rightwards and 90 upwards on the screen, 0 to 360.
double MoveAngle(double dx, double dy) {
  // A vertical move would divide by zero below. A positive dy points down the screen, hence 270.
  if (dx == 0) return dy > 0 ? 270 : 90;
  // Screen y grows downwards, so the sign is flipped. A move of (10, -10) gives 45, (-10, -10)
  // gives -45 + 180 = 135, and (10, 10) gives -45 + 360 = 315.
  double angle = std::atan(dy / dx) * -180 / 3.1415926;
  if (dx < 0)
    angle += 180;
  else if (angle < 0)
    angle += 360;
  return angle;
}

// The caller owns the returned interface and must release it, as StartItemDrag does at its end.
IDCDataItemDragDrop* QueryItemDragInterface(MyApp::IUnknown* customizer) {
  if (!customizer) return nullptr;
  void* out = nullptr;
  if (customizer->QueryInterface(IID_IDCDataItemDragDrop, &out) != plat::S_OK || !out) return nullptr;
  return static_cast<IDCDataItemDragDrop*>(out);
}

}  // namespace

// ---- Keyboard ----

void TemplateGrid::OnKeyDown(EventArgs* args) {
  UnpinItem();
  if (presenter_ && IsFocused()) presenter_->OnKeyDown(args);
}

void TGContentPresenter::OnKeyDown(EventArgs* args) {
  auto* keyArgs = dynamic_cast<KeyEventArgs*>(args);
  if (!keyArgs) return;
  // Keys that no branch below acts on are marked handled as well.
  args->SetHandled(1);
  if (!grid_) return;
  const int32_t count = grid_->GetSourceCount();
  if (count < 1) return;
  const uint32_t key = keyArgs->GetKey();
  const bool ctrl = ModifierHeld(plat::VK_CONTROL);
  const bool shift = ModifierHeld(plat::VK_SHIFT);
  if (key == plat::VK_SPACE) {
    grid_->RaiseSelectBracket(true);
    if (grid_->GetFocusedItem() >= 0) grid_->ToggleItem(grid_->GetFocusedItem());
    grid_->RaiseSelectBracket(false);
    return;
  }
  if (key == kKeyA) {
    // Without multi-select, Ctrl+A is let through just for a single-item source, where selecting
    // everything cannot select more than one item.
    if (ctrl && (grid_->HasOption(kTGMultiSelect) || count == 1)) grid_->SelectAll();
    return;
  }
  // The virtual key codes from Page Up to Down are contiguous: the two page keys, End, Home and
  // the four arrows. This is why the switch below can treat its default case as Down.
  if (key < plat::VK_PRIOR || key > plat::VK_DOWN) return;

  const int32_t f = grid_->GetFocusedItem();
  // With no focused item the target stays 0, so the first navigation key of any kind goes to the
  // first item.
  int32_t t = 0;
  if (f >= 0) {
    // Holding a key adds 0.04 per repeat up to 2, so arrow steps are one item or line for 24
    // repeats and two from the 25th. A fresh press starts again at 1. The page keys and the paged
    // Up and Down do not use the factor.
    keyRepeatFactor_ = keyArgs->IsRepeat() ? std::min(keyRepeatFactor_ + 0.04, 2.0) : 1.0;
    // The small allowance keeps the 25th repeat's sum of steps from falling just short of 2.
    const int32_t k = static_cast<int32_t>(keyRepeatFactor_ + 1e-9);
    const int32_t perLine = std::max(GetItemsPerLine(), 1);
    const bool paged = grid_->IsPageMode();
    const bool vertical = grid_->IsVertical();
    // A step across lines: nothing from the first line backwards or from the last line forwards.
    auto lineStep = [&](bool forward) {
      if (forward) return IsInLastLine(f) ? kNoMove : f + perLine * k;
      return f < perLine ? kNoMove : f - perLine * k;
    };
    switch (key) {
      case plat::VK_PRIOR:
        t = f - GetItemsPerPage();
        break;
      case plat::VK_NEXT:
        t = f + GetItemsPerPage();
        break;
      case plat::VK_HOME:
        t = 0;
        break;
      case plat::VK_END:
        t = count - 1;
        break;
      // In a vertical grid Left and Right walk along a line and Up and Down cross lines; in a
      // horizontal one the roles swap. Paged grids walk item by item sideways and leave Up and
      // Down to PagedTarget.
      case plat::VK_LEFT:
        t = paged || vertical ? f - k : lineStep(false);
        break;
      case plat::VK_RIGHT:
        t = paged || vertical ? f + k : lineStep(true);
        break;
      case plat::VK_UP:
        if (paged)
          t = PagedTarget(f, count, GetPageRows(), GetPageColumns(), false);
        else
          t = vertical ? lineStep(false) : f - k;
        break;
      default:  // Down
        if (paged)
          t = PagedTarget(f, count, GetPageRows(), GetPageColumns(), true);
        else
          t = vertical ? lineStep(true) : f + k;
        break;
    }
    // This test has to precede the clamp, which would turn the marker into item 0.
    if (t == kNoMove) return;
  }
  // Overshoots end on the first or last item: with four items per line, Down from item 7 of 10
  // aims at 11 and lands on 9.
  t = std::clamp(t, 0, count - 1);
  if (t == f) return;
  // In the other select modes the arrows move the focus and leave the selection alone.
  if (grid_->GetSelectMode() == kSelectToggleOff) {
    const int32_t a = grid_->GetSelectionAnchor();
    // Shift leaves the anchor where it is, so further Shift moves span from the same item. A plain
    // move makes its target the new anchor, and Ctrl moves just the focus.
    if (shift) {
      grid_->RaiseSelectBracket(true);
      grid_->SelectRange(std::min(a, t), std::max(a, t), 1);
      grid_->RaiseSelectBracket(false);
    } else if (!ctrl) {
      grid_->RaiseSelectBracket(true);
      grid_->SelectItem(t, 1);
      grid_->RaiseSelectBracket(false);
      grid_->SetSelectionAnchor(t);
    }
  }
  grid_->SetFocusedItem(t);
}

// ---- Mouse wheel ----

void TGContentPresenter::OnMouseWheel(EventArgs* args) {
  auto* wheel = dynamic_cast<MouseWheelEventArgs*>(args);
  if (!wheel) return;
  args->SetHandled(1);
  if (!grid_) return;
  const int32_t mode = grid_->GetMouseWheelMode();
  if (mode == kWheelDisable) return;
  // The old time is saved before it is overwritten because the burst test below needs both. The
  // time is stored for swallowed notches too, so the 100 ms run from the latest notch, not from
  // the latest page turn. Unsigned subtraction keeps the difference right when the counter wraps.
  const uint32_t previous = lastWheelTime_;
  lastWheelTime_ = static_cast<uint32_t>(wheel->GetTime());
  grid_->UnpinItem();
  const double delta = wheel->GetDelta();
  // In plain scroll mode Ctrl asks for zooming. In scroll-and-zoom mode Ctrl plays no part:
  // something must be selected and, outside the ToggleOff mode, wheelZoomPermit_ must be set,
  // which a click on empty space clears.
  const bool zoom = grid_->HasOption(kTGMouseWheelZoom) &&
                    ((mode == kWheelScroll && ModifierHeld(plat::VK_CONTROL)) ||
                     (mode == kWheelScrollAndZoom && grid_->GetSelectedCount() > 0 &&
                      (grid_->GetSelectMode() == kSelectToggleOff || wheelZoomPermit_)));
  if (zoom) {
    // Just the sign of the delta counts here, so a large delta zooms by one step like a small one.
    ZoomByWheel(wheel->GetPosition(), delta > 0);
    return;
  }
  const bool paged = grid_->IsPageMode();
  if (paged && lastWheelTime_ - previous < 100) return;  // a page per burst of notches
  SettleScrollAnimation(true);
  const double maxSpeed = grid_->GetFlickMaxSpeed();
  const double duration = paged ? 0.3 : grid_->GetWheelScrollDuration();
  const double gain = paged ? 0.1 : 0.4;
  const double step = grid_->GetScrollStep();
  const int32_t direction = delta > 0 ? 1 : 0;
  // A motion that brakes evenly from this speed to rest covers speed * duration / 2, which is one
  // step. With a step of 100 and 0.5 s the speed is 400 and the braking 800, and 400 * 0.5 / 2
  // gives 100 again.
  double speed = 2 * step / duration;
  // A further notch in the same direction adds to the speed still left: 300 left plus 0.4 of the
  // basic 400 makes 460 at a speed ratio of 1. A turn of direction or a resting grid starts from
  // the basic speed.
  if (scrollAnimating_ && direction == lastWheelDirection_)
    speed = std::fabs(scrollVelocity_) + 2 * step / duration * gain * grid_->GetWheelSpeedRatio();
  else
    lastWheelDirection_ = direction;
  speed = std::min(speed, maxSpeed);
  scrollVelocity_ = delta > 0 ? -speed : speed;
  scrollDuration_ = duration;
  // The acceleration is kept relative to the direction of travel, so a negative value brakes
  // whichever sign scrollVelocity_ has. AlignScrollEnd and LimitScrollToOverscroll rely on this.
  scrollAccel_ = -speed / duration;
  scrollStartOffset_ = grid_->GetScrollOffset();
  scrollStartCounter_ = Now();
  // Aligning comes before limiting, because it may lengthen the motion and the overscroll limit
  // has to hold for the final one.
  if (paged)
    AlignScrollEnd(kTGUnitPage);
  else if (grid_->HasOption(kTGRoundItemPosition))
    AlignScrollEnd(kTGUnitLine);
  LimitScrollToOverscroll();
  // The new motion is already written at this point, so StopScrollAnimation must leave the
  // velocity, acceleration and duration fields alone. StartSettleMotion uses the same order.
  StopScrollAnimation();
  StartScrollAnimationTimer(false);
}

void TGContentPresenter::ZoomByWheel(const DPOINT& point, bool grow) {
  StopScrollAnimation();
  // The anchor has to be captured while the old cell size still applies; RestoreScrollAnchor uses
  // it after the size change. Each way out releases it.
  CaptureScrollAnchor(&point);
  // GetMinZoom and GetMaxZoom divide by these base sizes, so they must be current before the
  // factor is clamped.
  zoomBaseWidth_ = grid_->GetTemplateWidth();
  zoomBaseHeight_ = grid_->GetTemplateHeight();
  // Shrinking uses the reciprocal, so a notch in and a notch out cancel: 100 goes to 105 and back
  // to 100.
  double f = grow ? kWheelZoomStep : 1 / kWheelZoomStep;
  f = std::min(std::max(f, GetMinZoom()), GetMaxZoom());
  // A cell already at its limit yields limit / base = 1, and the layout is left untouched.
  if (f == 1) {
    ReleaseScrollAnchor();
    return;
  }
  ApplyZoom(f);
  RestoreScrollAnchor(&point, true);
  ReleaseScrollAnchor();
  InvalidateLayout(kLayoutChildren, true);
}

// ---- Zoom gestures ----

void TGContentPresenter::ApplyZoom(double f) {
  // The factor applies to the base size and not to the present one, so the steps of one gesture do
  // not compound: from a base of 100, factors 1.2 and then 1.3 give 120 and 130.
  f = std::min(std::max(f, GetMinZoom()), GetMaxZoom());
  grid_->ChangeTemplateWidth(f * zoomBaseWidth_, false);
  grid_->ChangeTemplateHeight(f * zoomBaseHeight_, false);
  grid_->UpdateScrollBarRange();
  grid_->ReapplyScrollOffset();
}

void TGContentPresenter::OnSysBeginGesture(EventArgs* args) {
  args->SetHandled(1);
  if (!grid_) return;
  zoomBaseWidth_ = grid_->GetTemplateWidth();
  zoomBaseHeight_ = grid_->GetTemplateHeight();
  // Zero marks that no step has arrived yet; OnSysZoomGesture takes its reference distance from
  // the first one.
  gestureStartDistance_ = 0;
}

void TGContentPresenter::OnSysEndGesture(EventArgs* args) {
  args->SetHandled(1);
  gestureStartDistance_ = 0;
  ReleaseScrollAnchor();
}

void TGContentPresenter::OnSysZoomGesture(EventArgs* args) {
  args->SetHandled(1);
  auto* step = dynamic_cast<TwoTouchEventArgs*>(args);
  if (!grid_ || !step) return;
  grid_->UnpinItem();
  const DPOINT p = step->GetPosition();
  // The first step of a gesture fixes the finger distance and the item under the fingers.
  if (gestureStartDistance_ == 0) {
    gestureStartDistance_ = step->distance;
    ReleaseScrollAnchor();
    CaptureScrollAnchor(&p);
    return;
  }
  // Fingers that started 200 apart and are now 300 apart give 1.5 times the base size. The anchor
  // is then restored at the present finger position, so the content also follows a moving pair of
  // fingers.
  ApplyZoom(step->distance / gestureStartDistance_);
  RestoreScrollAnchor(&p, true);
  InvalidateLayout(kLayoutChildren, true);
}

// The system asks how a touch here is to be treated: a finger is coming down, so a running glide
// stops where it is.
void TGContentPresenter::OnQuerySysGestureStatus(EventArgs*) {
  StopScrollAnimation();
}

void TGContentPresenter::OnBeginGesture(EventArgs* args) {
  args->SetHandled(1);
  if (!grid_) return;
  StopScrollAnimation();
  auto* gesture = dynamic_cast<GestureTouchDataEventArgs*>(args);
  // Any kind of gesture stops a running scroll, but just a zoom needs the anchor and the base
  // sizes.
  if (!gesture || gesture->GetGestureKind() != kGestureZoom) return;
  GestureTouchPoint a{}, b{};
  if (gesture->GetTouchPoint(0, &a) && gesture->GetTouchPoint(1, &b)) {
    const DPOINT mid{(a.x + b.x) / 2, (a.y + b.y) / 2};
    CaptureScrollAnchor(&mid);
  }
  zoomBaseWidth_ = grid_->GetTemplateWidth();
  zoomBaseHeight_ = grid_->GetTemplateHeight();
}

void TGContentPresenter::OnEndGesture(EventArgs* args) {
  args->SetHandled(1);
  auto* gesture = dynamic_cast<GestureEventArgs*>(args);
  if (gesture && gesture->GetGestureKind() == kGestureZoom) ReleaseScrollAnchor();
}

void TGContentPresenter::OnZoomGesture(EventArgs* args) {
  args->SetHandled(1);
  auto* zoom = dynamic_cast<ZoomGestureEventArgs*>(args);
  if (!grid_ || !zoom) return;
  grid_->UnpinItem();
  // The scale is multiplied with the sizes stored by OnBeginGesture, so it has to be relative to
  // the start of the gesture.
  ApplyZoom(zoom->GetScale());
  const DPOINT mid = zoom->GetMidPoint();
  RestoreScrollAnchor(&mid, true);
  InvalidateLayout(kLayoutChildren, true);
}

double TGContentPresenter::GetMaxZoom() const {
  // A factor of 1 means no change, and it keeps the divisions below away from a missing base size.
  if (!grid_ || zoomBaseWidth_ <= 0 || zoomBaseHeight_ <= 0) return 1;
  const bool stretch = grid_->GetLayoutKind() == kTGLayoutStretch;
  if (grid_->IsVertical()) {
    if (stretch) return grid_->GetTemplateMaxHeight() / zoomBaseHeight_;
    // Across the scroll axis a cell may also not outgrow the content area. With a base of 100 by
    // 80, maxima of 400 by 200 and a content width of 300, the limits are 3 and 2.5, and the
    // smaller one wins. In the stretch layout just the size along the scroll axis sets the limit.
    return std::min(std::min(grid_->GetTemplateMaxWidth(), GetContentWidth()) / zoomBaseWidth_,
                    grid_->GetTemplateMaxHeight() / zoomBaseHeight_);
  }
  if (stretch) return grid_->GetTemplateMaxWidth() / zoomBaseWidth_;
  return std::min(std::min(grid_->GetTemplateMaxHeight(), GetContentHeight()) / zoomBaseHeight_,
                  grid_->GetTemplateMaxWidth() / zoomBaseWidth_);
}

double TGContentPresenter::GetMinZoom() const {
  if (!grid_ || zoomBaseWidth_ <= 0 || zoomBaseHeight_ <= 0) return 1;
  if (grid_->GetLayoutKind() == kTGLayoutStretch)
    return grid_->IsVertical() ? grid_->GetTemplateMinHeight() / zoomBaseHeight_
                               : grid_->GetTemplateMinWidth() / zoomBaseWidth_;
  // Neither side may fall below its minimum, so the larger ratio wins: a base of 100 by 80 with
  // minima of 50 by 60 gives 0.75.
  return std::max(grid_->GetTemplateMinWidth() / zoomBaseWidth_,
                  grid_->GetTemplateMinHeight() / zoomBaseHeight_);
}

// ---- Motion endings ----

void TGContentPresenter::AlignScrollEnd(int32_t kind, const double* distance) {
  // Moves the end of the pending motion to a boundary of the given unit. The starting speed is
  // kept; duration and braking are recomputed. The velocity, acceleration and duration must be set
  // before the call.
  if (kind == 0 || !grid_ || scrollVelocity_ == 0) return;
  const double speed = std::fabs(scrollVelocity_);
  const double t = scrollDuration_;
  const double natural = (scrollVelocity_ < 0 ? -1 : 1) * (speed * t + scrollAccel_ * t * t / 2);
  const double d = distance ? *distance : natural;
  const double offset = grid_->GetScrollOffset();
  // Both d and c are signed distances from the present offset: where the motion would end, and
  // where the boundary lies in its direction of travel.
  const double c = grid_->RoundScrollOffset(offset + d, kind, scrollVelocity_ > 0 ? 1 : -1) - offset;
  if (c == d) return;
  if (c != 0) {
    // To stop after 150 from a speed of 400, the motion needs 2 * 150 / 400 = 0.75 s and a braking
    // of about 533.
    scrollDuration_ = 2 * std::fabs(c) / speed;
    scrollAccel_ = -speed / scrollDuration_;
  } else {
    // The grid already rests on the boundary. Clearing the motion also avoids dividing by a zero
    // duration above.
    scrollDuration_ = scrollAccel_ = scrollVelocity_ = 0;
  }
}

// Shortens the pending motion so that it ends at most the overscroll limit beyond either end. Only
// the duration changes, so a cut motion ends while still moving. scrollStartOffset_ must already
// hold the start.
void TGContentPresenter::LimitScrollToOverscroll() {
  if (!grid_) return;
  const double v = scrollVelocity_, a = scrollAccel_, t = scrollDuration_;
  const double speed = std::fabs(v);
  const double end = scrollStartOffset_ + (v < 0 ? -1 : 1) * (speed * t + a * t * t / 2);
  const double extent = GetScrollExtent();
  const double c = GetOverscrollLimit();
  double room = 0;
  if (end > extent + c) {
    room = extent + c - scrollStartOffset_;
    // A negative room means that the start already lies beyond the limit, and nothing is left to
    // travel. The other end tests the opposite sign before turning the room into a positive
    // distance.
    if (room < 0) {
      scrollDuration_ = 0;
      return;
    }
  } else if (end < -c) {
    room = -c - scrollStartOffset_;
    if (room > 0) {
      scrollDuration_ = 0;
      return;
    }
    room = -room;
  } else {
    return;
  }
  // The time at which the decelerating motion has covered the room.
  const double r = v * v + 2 * a * room;
  if (r < 0)
    scrollDuration_ = 0;
  else if (a != 0)
    scrollDuration_ = (std::sqrt(r) - speed) / a;
  else
    scrollDuration_ = speed > 0 ? room / speed : 0;
}

int32_t TGContentPresenter::StartSettleMotion(double distance, double duration) {
  // The motion starts at twice the average speed and brakes to rest exactly at the distance: 90 in
  // 0.3 s starts at 600 with an acceleration of -2000. The duration must not be 0, and both
  // callers pass at least 0.2.
  const double a = std::fabs(distance);
  scrollStartOffset_ = grid_->GetScrollOffset();
  scrollDuration_ = duration;
  scrollAccel_ = -2 * a / (duration * duration);
  scrollVelocity_ = (distance < 0 ? -1 : 1) * 2 * a / duration;
  StopScrollAnimation();
  StartScrollAnimationTimer(false);
  scrollStartCounter_ = Now();
  int64_t frequency = 1;
  Application::GetPerformanceFrequency(&frequency);
  // The first tick runs at once with no time elapsed instead of waiting for the timer.
  ScrollAnimationTick(scrollStartCounter_, frequency);
  return 1;
}

int32_t TGContentPresenter::SnapScroll(int32_t kind) {
  if (!grid_) return 0;
  const double offset = grid_->GetScrollOffset();
  // Truncation treats a remainder smaller than one unit as settled, so a fraction does not start
  // another motion. The return value tells callers whether one was started.
  const double d = std::trunc(grid_->RoundScrollOffset(offset, kind, 0) - offset);
  if (d == 0) return 0;
  // The duration grows with the distance: 50 units take 0.25 s, and from 100 units on it stays at
  // 0.3 s.
  return StartSettleMotion(d, std::min(0.2 + std::fabs(d) / 1000, 0.3));
}

int32_t TGContentPresenter::BounceBack() {
  if (!grid_) return 0;
  const double offset = grid_->GetScrollOffset();
  const double extent = GetScrollExtent();
  // The distance is signed towards the valid range: offset -40 gives 40, and offset 1030 with an
  // extent of 1000 gives -30.
  const double d = offset < 0 ? -offset : offset > extent ? extent - offset : 0;
  if (d == 0) return 0;
  return StartSettleMotion(d, std::min(0.3 + std::fabs(d) / 1000, 0.5));
}

// ---- Pointer ----

int32_t TGContentPresenter::ItemUnderPointer(EventArgs* args) const {
  // Adopt takes over the reference that GetSender returns. The sending element is tried first, and
  // the position decides when it belongs to no item node.
  Ref<EventManager> sender = Adopt(args->GetSender());
  if (TGItemNode* n = FindItemNodeOfElement(dynamic_cast<Element*>(sender.Get()))) return n->index;
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  return touch ? GetVisibleItemAt(touch->GetPosition()) : -1;
}

void TGContentPresenter::OnTouchDown(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  args->SetHandled(1);
  if (!grid_) return;
  // The states are 0 for a press not yet decided, 1 for scrolling, 2 for a running drag session, 3
  // for an item drag about to start, 4 for box selection and -1 for a press that does nothing
  // more.
  pointerState_ = 0;
  grid_->UnpinItem();
  StopScrollAnimation();
  grid_->ReapplyScrollOffset();
  pressPoint_ = currentPoint_ = previousPoint_ = touch->GetPosition();
  pressCounter_ = previousMoveCounter_ = lastMoveCounter_ = Now();
  // Taken after the animation has stopped and the offset was reapplied, because FollowPointer
  // measures the whole drag from this value.
  pressOffset_ = grid_->GetScrollOffset();
  pressedItem_ = ItemUnderPointer(args);
  // Only presses on items pair into double clicks.
  if (pressedItem_ < 0) ResetDoubleClickState();
}

void TGContentPresenter::OnTouchMove(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  args->SetHandled(1);
  if (!grid_) return;
  // The last two positions and their times are kept, since ReleaseScrolling derives the flick
  // speed from them.
  previousPoint_ = currentPoint_;
  currentPoint_ = touch->GetPosition();
  previousMoveCounter_ = lastMoveCounter_;
  lastMoveCounter_ = Now();
  scrollStartCounter_ = lastMoveCounter_;
  if (pointerState_ == 0) {
    const double dx = currentPoint_.x - pressPoint_.x, dy = currentPoint_.y - pressPoint_.y;
    // Up to 15 units on both axes the press remains a click; 16 on either axis decides what it
    // becomes.
    if (std::fabs(dx) <= 15 && std::fabs(dy) <= 15) return;
    const int32_t touchScroll = grid_->GetTouchScroll();
    const bool mayScroll = touchScroll == kTouchScrollOn ||
                           (touchScroll == kTouchScrollOnTouchScreen && touch->GetPointerId() != -1);
    const double angle = MoveAngle(dx, dy);
    // True within d degrees of the horizontal, to either side. For d = 30 these are the angles
    // below 30, between 150 and 210, and above 330.
    const auto nearAcross = [angle](double d) {
      return angle < d || (180 - d < angle && angle < 180 + d) || (360 - d < angle && angle <= 360);
    };
    const double d = grid_->GetDragAngle();
    // The drag sector lies across the scroll direction. A horizontal grid needs the angles near
    // the vertical: with a drag angle of 30 the test excludes all within 60 of the horizontal,
    // leaving about 60 to 120 and 240 to 300.
    const bool dragSector = grid_->IsVertical() ? nearAcross(d) : !nearAcross(90 - d);
    if (mayScroll && !dragSector) {
      pointerState_ = 1;
    } else if (pressedItem_ >= 0) {
      pointerState_ = 3;
    } else if (grid_->HasOption(kTGMultiSelect)) {
      pointerState_ = 4;
      StartBox(ModifierHeld(plat::VK_CONTROL), ModifierHeld(plat::VK_SHIFT));
    } else {
      return;  // decided again on the next move
    }
  }
  if (pointerState_ == 1) FollowPointer();
  if (pointerState_ == 2) {
    // The window layer feeds a running session itself; this keeps a session fed that it does not.
    if (DragDropSession* session = DragSessionRegistry::Find(touch->GetPointerId())) {
      Ref<DragDropSession> hold(session);
      session->UpdateDrag(touch);
    }
  }
  if (pointerState_ == 3) {
    StartItemDrag(touch);
    // A drag that did not start is not tried again on later moves, and since the state is no
    // longer 0 the release does not count as a click.
    if (pointerState_ == 3) pointerState_ = -1;
  }
  if (pointerState_ == 4 && FindBoxOnCanvas()) {
    UpdateSelectBox();
    const bool vertical = grid_->IsVertical();
    const double along = vertical ? currentPoint_.y - GetActualY() : currentPoint_.x - GetActualX();
    const double size = vertical ? GetActualHeight() : GetActualWidth();
    // Within 20 units of the leading or trailing edge, or beyond it, the grid scrolls that way.
    // The direction can change while the callback stays registered.
    autoScrollDirection_ = along < 20 ? -1 : along > size - 20 ? 1 : 0;
    if (autoScrollDirection_ == 0)
      StopAutoScroll();
    else if (autoScrollMode_ == 0)
      StartAutoScroll(1);
  }
}

// ---- Item drags ----

void TGContentPresenter::StartItemDrag(TouchEventArgs* touch) {
  const int32_t index = pressedItem_;
  // Selection handlers and the customizer run inside this method, so the presenter and the grid
  // are both held until it returns.
  Ref<TGContentPresenter> hold(this);
  Ref<TemplateGrid> grid(grid_);
  // An unselected item is selected before the customizer is asked; a press on a selected item
  // leaves the selection as it is.
  if (!grid->IsSelected(index)) {
    grid->RaiseSelectBracket(true);
    grid->SelectItem(index, grid->GetSelectMode() == kSelectToggleOff ? 1 : 0);
    grid->RaiseSelectBracket(false);
    grid->SetFocusedItem(index);
  }
  IDCDataItemDragDrop* drag = QueryItemDragInterface(grid->PeekItemCustomizer());
  if (!drag) return;
  DDQulArray* list = nullptr;
  const int32_t id = drag->QueryItemDrag(grid.Get(), index, GetItemElement(index), &list);
  if (id != 0 && list) {
    if (DragDropSession* session =
            DragSessionRegistry::Create(touch->GetPointerId(), grid.Get(), touch->GetFlags())) {
      // The session receives a fresh array without the null entries. Adopt releases the reference
      // that GetAt returns for each item.
      auto items = Make<DDQulArray>();
      for (int32_t i = 0; i < list->GetCount(); ++i) {
        Ref<Object> item = Adopt(list->GetAt(i));
        if (item) items->Add(item.Get());
      }
      session->SetItems(id, items.Get());
      // Drops the reference from Create; later moves look the session up again by pointer id.
      session->Release();
      pointerState_ = 2;
    }
  }
  // A list may come back together with an id of 0, so it is released outside the success branch.
  if (list) list->Release();
  drag->Release();
}

void TGContentPresenter::FlickDrop(TouchEventArgs* touch) {
  int64_t frequency = 1;
  Application::GetPerformanceFrequency(&frequency);
  const double t = static_cast<double>(Now() - pressCounter_) / static_cast<double>(frequency);
  const DPOINT at = touch->GetPosition();
  const double dx = at.x - pressPoint_.x, dy = at.y - pressPoint_.y;
  const double d = std::hypot(dx, dy);
  // Just a quick throw counts: less than 0.17 s from press to release, over a distance above 30
  // and below 800.
  if (t >= 0.17 || d <= 30 || d >= 800) return;
  std::vector<int32_t> selected;
  for (int32_t i = 0; i < grid_->GetSourceCount(); ++i)
    if (grid_->IsSelected(i)) selected.push_back(i);
  if (selected.empty()) return;
  auto thrown = Make<TemplateGridFlickDropEventArgs>(kEventTemplateFlickDropped, grid_, selected,
                                                     MoveAngle(dx, dy), at);
  RaiseRoutedEvent(thrown.Get());
}

// ---- Box selection ----

Element* TGContentPresenter::FindBoxOnCanvas() const {
  Element* box = grid_ ? grid_->FindSelectBox() : nullptr;
  // The box is placed through canvas coordinates, so it is of use just as a direct child of a
  // Canvas.
  return box && dynamic_cast<Canvas*>(box->GetParentElement()) ? box : nullptr;
}

void TGContentPresenter::StartBox(bool ctrl, bool shift) {
  // The snapshot is needed where the result depends on the earlier selection. A plain ToggleOff
  // box selects exactly what it covers and does without.
  if (shift || ctrl || grid_->GetSelectMode() != kSelectToggleOff) grid_->TakeSelectionSnapshot();
  Element* box = FindBoxOnCanvas();
  if (!box) return;
  // This bracket stays open for the whole box drag; EndBox closes it.
  grid_->RaiseSelectBracket(true);
  // The origin is kept in content coordinates, so the corner stays with the items when the grid
  // scrolls under the box. UpdateSelectBox converts it back for drawing.
  boxOrigin_ = LocalToContent({pressPoint_.x - GetActualX(), pressPoint_.y - GetActualY()});
  Element* canvas = box->GetParentElement();
  box->SetCanvasLeft(pressPoint_.x - canvas->GetActualX());
  box->SetCanvasTop(pressPoint_.y - canvas->GetActualY());
  box->SetWidth(0);
  box->SetHeight(0);
  box->SetVisible(1);
}

void TGContentPresenter::UpdateSelectBox() {
  Element* box = FindBoxOnCanvas();
  if (!box || !grid_) return;
  const DPOINT now = LocalToContent({currentPoint_.x - GetActualX(), currentPoint_.y - GetActualY()});
  const DPOINT a = ContentToLocal(boxOrigin_);
  const DPOINT b = ContentToLocal(now);
  Element* canvas = box->GetParentElement();
  box->SetCanvasLeft(std::min(a.x, b.x) + GetActualX() - canvas->GetActualX());
  box->SetCanvasTop(std::min(a.y, b.y) + GetActualY() - canvas->GetActualY());
  box->SetWidth(std::fabs(a.x - b.x));
  box->SetHeight(std::fabs(a.y - b.y));
  // The selection works on the content rectangle, with its corners sorted because the pointer may
  // move in any direction from the origin.
  const DRect rect{std::min(boxOrigin_.x, now.x), std::min(boxOrigin_.y, now.y),
                   std::max(boxOrigin_.x, now.x), std::max(boxOrigin_.y, now.y)};
  CellRect cells;
  int32_t perLine = GetItemsPerLine(), rowMajor = 1;
  GetCellRangeOfRect(rect, &cells, &perLine, &rowMajor);
  const bool toggleOff = grid_->GetSelectMode() == kSelectToggleOff;
  const bool ctrl = ModifierHeld(plat::VK_CONTROL), shift = ModifierHeld(plat::VK_SHIFT);
  // Page cells do not follow the line mapping of the container's box operations.
  const bool paged = grid_->IsPageMode();
  grid_->RaiseBoxSelectBracket(true);
  if (toggleOff && shift) {  // adds the box to what was selected
    paged ? grid_->BoxSelectPagedFromSnapshot(cells, 0)
          : grid_->BoxSelectFromSnapshot(cells, perLine, rowMajor, 0);
  } else if (toggleOff && !ctrl) {  // exactly the items under the box
    paged ? grid_->BoxSelectPaged(cells, 1) : grid_->BoxSelect(cells, perLine, rowMajor, 1);
  } else {  // inverts them against the start
    paged ? grid_->BoxSelectPagedFromSnapshot(cells, 1)
          : grid_->BoxSelectFromSnapshot(cells, perLine, rowMajor, 1);
  }
  grid_->RaiseBoxSelectBracket(false);
}

void TGContentPresenter::EndBox() {
  autoScrollDirection_ = 0;
  // Scrolling stops before the snapshot is freed, because each tick may call UpdateSelectBox,
  // which reads it.
  StopAutoScroll();
  grid_->FreeSelectionSnapshot();
  if (Element* box = FindBoxOnCanvas()) {
    box->SetCanvasLeft(0);
    box->SetCanvasTop(0);
    box->SetWidth(0);
    box->SetHeight(0);
    box->SetVisible(0);
    grid_->RaiseSelectBracket(false);
  }
  // Automatic scrolling moves by fractions of a cell, so the grid may have to settle on a page or
  // line.
  if (grid_->IsPageMode())
    SnapScroll(kTGUnitPage);
  else if (grid_->HasOption(kTGRoundItemPosition))
    SnapScroll(kTGUnitLine);
}

void TGContentPresenter::StartAutoScroll(int32_t mode) {
  Application* app = GetApplication();
  if (!app) return;
  const CallbackEntry entry{this, &TGContentPresenter::OnAutoScrollTick};
  // The callback is registered only from mode 0; a start while it runs just switches the mode.
  // Mode 1 serves the selection box, mode 2 a drag whose arguments are in savedDragArgs_.
  if (autoScrollMode_ == 0) app->RegisterClockCallback(&entry);
  autoScrollMode_ = mode;
}

void TGContentPresenter::StopAutoScroll() {
  // The saved arguments are dropped even when no scrolling runs.
  savedDragArgs_ = nullptr;
  if (autoScrollMode_ == 0) return;
  if (Application* app = GetApplication()) {
    const CallbackEntry entry{this, &TGContentPresenter::OnAutoScrollTick};
    app->UnregisterClockCallback(&entry);
  }
  autoScrollMode_ = 0;
}

void TGContentPresenter::OnAutoScrollTick(Object* listener, EventManager* /*sender*/, EventArgs* /*args*/) {
  auto* self = dynamic_cast<TGContentPresenter*>(listener);
  if (!self || !self->grid_) return;
  TemplateGrid* grid = self->grid_;
  // Each tick moves a sixth of a cell with its margin, but at least 1: a height of 110 and a
  // margin of 10 give 20.
  const double step =
      std::max(1.0, grid->IsVertical() ? (grid->GetTemplateHeight() + grid->GetTemplateMarginV()) / 6
                                       : (grid->GetTemplateWidth() + grid->GetTemplateMarginH()) / 6);
  if (self->autoScrollDirection_ == 0) return;
  if (grid->ScrollByDelta(self->autoScrollDirection_ * step) != 0) {
    // The pointer may be still while the content moves, so the box has to be recomputed to take in
    // the items that arrive under it.
    if (self->autoScrollMode_ == 1) self->UpdateSelectBox();
    self->InvalidateLayout(kLayoutChildren, true);
  } else {
    // At an end a drag's feedback catches up with the content under the still pointer.
    Ref<TGContentPresenter> hold(self);
    if (self->autoScrollMode_ == 2 && self->savedDragArgs_) {
      // The local reference keeps the arguments alive through the call even if savedDragArgs_ is
      // cleared meanwhile.
      Ref<EventArgs> saved = self->savedDragArgs_;
      self->UpdateDropFeedback(saved.Get());
    }
    self->StopAutoScroll();
  }
}

void TGContentPresenter::FollowPointer() {
  const bool vertical = grid_->IsVertical();
  const double d = vertical ? currentPoint_.y - pressPoint_.y : currentPoint_.x - pressPoint_.x;
  // Content follows the pointer, so a move down or to the right lowers the offset.
  const double raw = pressOffset_ - d;
  const double c = GetOverscrollLimit();
  if (c <= 0) {
    grid_->SetScrollOffset(raw, true, true);
    return;
  }
  // Past either end the content lags ever more behind the pointer, up to the limit.
  const double extent = GetScrollExtent();
  // With a limit of 100 the divisor is 6. A pull of 300 past the start gives u = 50 and shows 50 *
  // (2 - 0.5) = 75; the full 100 is reached at a pull of 600, where the curve has flattened out.
  const double k = std::clamp(600 / c, 4.0, 10.0);
  double shown = raw;
  if (raw < 0) {
    const double u = -raw / k;
    shown = u < c ? -u * (2 - u / c) : -c;
  } else if (raw > extent) {
    const double u = (raw - extent) / k;
    shown = u < c ? extent + u * (2 - u / c) : extent + c;
  }
  grid_->SetScrollOffset(std::trunc(shown), false, true);
}

void TGContentPresenter::ReleaseScrolling() {
  // Content pulled past an end goes back first, and no flick is started from there.
  if (BounceBack()) return;
  int64_t frequency = 1;
  Application::GetPerformanceFrequency(&frequency);
  const double f = static_cast<double>(frequency);
  const bool vertical = grid_->IsVertical();
  const double dt = static_cast<double>(lastMoveCounter_ - previousMoveCounter_) / f;
  const double delta = vertical ? previousPoint_.y - currentPoint_.y : previousPoint_.x - currentPoint_.x;
  const double idle = static_cast<double>(Now() - lastMoveCounter_) / f;
  const bool paged = grid_->IsPageMode();
  // A flick needs two moves at different times, more than 5 units between them and less than 0.2 s
  // of rest before the release. Otherwise the grid just settles below.
  if (dt > 0 && idle < 0.2 && std::fabs(delta) > 5) {
    scrollStartOffset_ = grid_->GetScrollOffset();
    double v = delta / dt * grid_->GetFlickVelocityRatio();
    scrollAccel_ = grid_->GetFlickDeceleration();
    double speed = std::min(std::fabs(v), grid_->GetFlickMaxSpeed());
    if (paged) speed = std::min(speed, 4 * (vertical ? GetContentHeight() : GetContentWidth()));
    v = v < 0 ? -speed : speed;
    scrollVelocity_ = v;
    // The time to brake to rest: a speed of 1000 with a deceleration of 2000 takes 0.5 s.
    scrollDuration_ = scrollAccel_ != 0 ? speed / std::fabs(scrollAccel_) : 0;
    if (paged) {
      // This short distance replaces the natural one in AlignScrollEnd, so the page a flick ends
      // on does not depend on how fast it was.
      const double nudge = 0.1;
      AlignScrollEnd(kTGUnitPage, &nudge);
    } else if (grid_->HasOption(kTGRoundItemPosition)) {
      AlignScrollEnd(kTGUnitLine);
    }
    LimitScrollToOverscroll();
    StartScrollAnimationTimer(false);
    // The motion starts at the last move, so the flick carries on from where the pointer left it.
    scrollStartCounter_ = lastMoveCounter_;
    ScrollAnimationTick(Now(), frequency);
    return;
  }
  if (paged)
    SnapScroll(kTGUnitPage);
  else if (grid_->HasOption(kTGRoundItemPosition))
    SnapScroll(kTGUnitLine);
}

void TGContentPresenter::OnTouchUp(EventArgs* args) {
  if (!dynamic_cast<TouchEventArgs*>(args)) return;
  args->SetHandled(1);
  if (!grid_) return;
  const int32_t state = pointerState_;
  // The state is reset before the branches below raise events, so code they call already sees the
  // press as finished.
  pointerState_ = 0;
  if (state == 1) ReleaseScrolling();
  if (state == 2) FlickDrop(static_cast<TouchEventArgs*>(args));
  if (state == 4) EndBox();
  if (state != 0) return;
  const int32_t i = ItemUnderPointer(args);
  if (i < 0) {
    wheelZoomPermit_ = false;
    if (grid_->GetSelectMode() == kSelectToggleOff) grid_->UnselectAll();
    return;
  }
  // Selection and focus are updated before the click event is raised, so its handlers see the new
  // state.
  ApplyClick(i, ModifierHeld(plat::VK_CONTROL), ModifierHeld(plat::VK_SHIFT));
  grid_->SetFocusedItem(i);
  auto clicked = Make<TemplateItemEventArgs>(kEventTemplateClicked, grid_, GetItemElement(i), i);
  RaiseRoutedEvent(clicked.Get());
}

void TGContentPresenter::ApplyClick(int32_t i, bool ctrl, bool shift) {
  const int32_t a = grid_->GetSelectionAnchor();
  const bool multi = grid_->HasOption(kTGMultiSelect);
  const bool toggleOff = grid_->GetSelectMode() == kSelectToggleOff;
  // Without multi-select a toggle may only clear the one selected item or select into an empty selection.
  const bool mayToggle = grid_->IsSelected(i) || grid_->GetSelectedCount() == 0;
  const auto bracketed = [this](const auto& change) {
    grid_->RaiseSelectBracket(true);
    change();
    grid_->RaiseSelectBracket(false);
  };
  if (toggleOff) {
    // Shift spans from the anchor and leaves it in place, so another Shift-click spans from the
    // same item.
    if (multi && shift) {
      bracketed([&] { grid_->SelectRange(std::min(i, a), std::max(i, a), 1); });
      return;
    }
    if (ctrl) {
      if (multi || mayToggle) bracketed([&] { grid_->ToggleItem(i); });
    } else {
      bracketed([&] { grid_->SelectItem(i, 1); });
    }
    // The anchor moves to the clicked item even when the toggle was refused.
    grid_->SetSelectionAnchor(i);
    return;
  }
  if (multi) {
    if (shift) {
      bracketed([&] {
        // The span takes on the state of its anchor: if item 3 was just toggled off, a Shift-click
        // on item 7 unselects 3 to 7, and if it was toggled on they are selected.
        if (a < 0 || grid_->IsSelected(a))
          grid_->SelectRange(std::min(i, a), std::max(i, a), 0);
        else
          grid_->UnselectRange(std::min(i, a), std::max(i, a), 0);
      });
      return;
    }
    bracketed([&] { grid_->ToggleItem(i); });
    grid_->SetSelectionAnchor(i);
    return;
  }
  if (mayToggle) {
    bracketed([&] { grid_->ToggleItem(i); });
    grid_->SetSelectionAnchor(i);
  }
}

void TGContentPresenter::OnRButtonUp(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  args->SetHandled(1);
  if (!grid_) return;
  grid_->UnpinItem();
  StopScrollAnimation();
  grid_->ReapplyScrollOffset();
  // A right click on a selected item keeps a multiple selection intact; on another item it selects
  // that one, and on empty space it clears the selection.
  if (grid_->GetSelectMode() == kSelectToggleOff) {
    const int32_t i = ItemUnderPointer(args);
    if (i < 0)
      grid_->UnselectAll();
    else if (!grid_->IsSelected(i))
      grid_->SelectItem(i, 1);
  }
  auto up = Make<TouchEventArgs>(kEventTemplateRButtonUp, grid_, touch->GetPosition(), touch->GetPointerId(),
                                 touch->GetTime());
  grid_->RaiseInputEvent(up.Get());
}

void TGContentPresenter::OnMultiSelectGesture(EventArgs* args) {
  args->SetHandled(1);
  auto* gesture = dynamic_cast<GestureTouchDataEventArgs*>(args);
  if (!grid_ || !gesture) return;
  const int32_t a = GetVisibleItemAt(gesture->GetFirstPoint());
  const int32_t b = GetVisibleItemAt(gesture->GetSecondPoint());
  // Both fingers must be on items, otherwise the selection is left alone.
  if (a < 0 || b < 0) return;
  grid_->RaiseSelectBracket(true);
  if (grid_->GetSelectMode() == kSelectToggleOff)
    grid_->SelectRange(std::min(a, b), std::max(a, b), 1);
  else
    grid_->ToggleRange(std::min(a, b), std::max(a, b));
  grid_->RaiseSelectBracket(false);
}

void TGContentPresenter::OnQueryTouchStatus(EventArgs* args) {
  args->SetHandled(1);
  auto* query = dynamic_cast<QueryTouchStatusEventArgs*>(args);
  if (!grid_ || !query) return;
  uint32_t status = kTouchDoubleClick;
  // The gesture is offered just when the grid also allows several selected items.
  if (grid_->HasOption(kTGMultiSelectGesture) && grid_->HasOption(kTGMultiSelect))
    status |= kTouchMultiSelect;
  if (grid_->HasOption(kTGZoomGesture)) status |= kTouchZoom;
  query->SetStatus(status);
}

void TGContentPresenter::OnDoubleClicked(EventArgs* args) {
  args->SetHandled(1);
  if (!grid_) return;
  const int32_t i = ItemUnderPointer(args);
  if (i < 0) return;
  auto twice = Make<TemplateItemEventArgs>(kEventTemplateDblClicked, grid_, GetItemElement(i), i);
  RaiseRoutedEvent(twice.Get());
}

// ---- Paged box selection ----

bool TemplateGrid::IsInPageBox(int32_t i, const CellRect& rect) const {
  // Callers must make sure that the presenter exists and that rows times columns is above 0,
  // because both values serve as divisors.
  const int32_t c = presenter_->GetPageColumns();
  const int32_t p = c * presenter_->GetPageRows();
  int32_t row = 0, column = 0;
  if (IsVertical()) {
    row = i / c;
    column = i % c;
  } else {  // pages side by side
    // With 3 columns and 2 rows, item 10 is the fifth cell of page 1: its row is 4 / 3 = 1 and its
    // column 1 + 3 = 4 across the pages.
    row = i % p / c;
    column = i % p % c + c * (i / p);
  }
  return rect.top <= row && row <= rect.bottom && rect.left <= column && column <= rect.right;
}

void TemplateGrid::BoxSelectPaged(const CellRect& rect, int32_t clearOutside) {
  if (!presenter_ || presenter_->GetPageColumns() * presenter_->GetPageRows() <= 0) return;
  const int32_t count = GetItemCount();
  for (int32_t i = 0; i < count; ++i) {
    const bool inside = IsInPageBox(i, rect);
    // Items already in the wanted state are skipped, so repeated updates during a drag touch just
    // those that enter or leave the box.
    if (inside && !IsSelected(i))
      SelectItem(i, 0);
    else if (!inside && clearOutside && IsSelected(i))
      UnselectItem(i, 0);
  }
}

void TemplateGrid::BoxSelectPagedFromSnapshot(const CellRect& rect, int32_t toggle) {
  if (!presenter_ || presenter_->GetPageColumns() * presenter_->GetPageRows() <= 0 || !HasSelectionSnapshot())
    return;
  const int32_t count = GetItemCount();
  for (int32_t i = 0; i < count; ++i) {
    // Each update starts from the snapshot and not from the present selection. With toggle set, an
    // item selected beforehand is cleared while the box covers it and selected again once the box
    // shrinks away.
    const int32_t before = GetSnapshotFlag(i);
    int32_t want = 1;
    if (!IsInPageBox(i, rect))
      want = before;
    else if (toggle && before)
      want = 0;
    if (want && !IsSelected(i))
      SelectItem(i, 0);
    else if (!want && IsSelected(i))
      UnselectItem(i, 0);
  }
}

}  // namespace PubQuillon
