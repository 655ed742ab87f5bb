/*
 * Keeps a scroll bar's value, thumb position and "Scroll" events in step with its named parts.
 * Measuring turns the value into lengths: line buttons first, then the thumb, then the two page
 * regions from what is left, and arranging lays them end to end. Pointer events on the parts
 * arrive at one handler, which steps the value, moves it to a point or drags it, and a clock
 * callback repeats held steps. A changed value invalidates the child layout, so the thumb moves
 * only through the next layout pass. Drag arithmetic reads the laid-out lengths back, and so
 * depends on a finished arrange.
 */
#include "ui/controls/ScrollBar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/StringUtils.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

const double kZero = 0, kHundred = 100, kFive = 5, kOne = 1;
const int32_t kFalse = 0;
// Defaults are given by address, which is why the numbers above are named constants. The getters
// of the numeric properties repeat the same defaults as literals in the class, so a default has to
// be changed in both places.
const PropertyTableRow kScrollBarRows[] = {
    {"Minimum", kPropMinimum, kKindDouble, &kZero, 0},
    {"Maximum", kPropMaximum, kKindDouble, &kHundred, 0},
    {"Value", kPropValue, kKindDouble, &kZero, 0},
    {"LargeChange", kPropLargeChange, kKindDouble, &kFive, 0},
    {"SmallChange", kPropSmallChange, kKindDouble, &kOne, 0},
    {"ViewportSize", kPropViewportSize, kKindDouble, &kFive, 0},
    {"IsMoveToPointEnabled", kPropIsMoveToPointEnabled, kKindBool, &kFalse, 0},
};

// The part names in lookup order (the order of the Part enumeration).
const char* const kPartNames[] = {"polarul", "polardr", "pageul", "pagedr", "thumb"};

// The first repeat comes this long after the press, the next ones at this interval (seconds).
constexpr double kRepeatDelay = 0.3;
constexpr double kRepeatInterval = 0.03;
// Children are placed this far inside their slot so that rounding never moves them back a pixel.
constexpr double kPlacementNudge = 1e-11;

}  // namespace

// Writes through count without a check, so it must not be null. The rows are static and stay owned
// here.
const PropertyTableRow* ScrollBar::GetPropertyRows(size_t* count) {
  *count = sizeof(kScrollBarRows) / sizeof(kScrollBarRows[0]);
  return kScrollBarRows;
}

ScrollBar::ScrollBar() = default;

ScrollBar::~ScrollBar() = default;

Object* ScrollBar::Clone() {
  auto* copy = new ScrollBar;
  copy->CopyFrom(this);
  return copy;
}

// Parts, press state and repeat state are not taken over: a fresh copy finds its own parts on its
// first measure or arrange.
void ScrollBar::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  QueueArrangedNotification();
}

// The repeat ends before the parts go, since a later tick would otherwise still work on a cleared
// bar.
void ScrollBar::Clear() {
  if (repeating_) StopRepeat();
  ReleaseParts();
  Element::Clear();
}

// The base result is ignored, and without a loader only the base part runs. Missing or empty
// attributes leave the property as it was.
int32_t ScrollBar::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  struct Attribute {
    const wchar_t* name;
    PropertyId id;
  };
  // Value last, so that it is clamped to the range just read.
  static const Attribute kAttributes[] = {
      {L"Minimum", kPropMinimum},
      {L"Maximum", kPropMaximum},
      {L"LargeChange", kPropLargeChange},
      {L"SmallChange", kPropSmallChange},
      {L"ViewportSize", kPropViewportSize},
      {L"IsMoveToPointEnabled", kPropIsMoveToPointEnabled},
      {L"Value", kPropValue},
  };
  for (const Attribute& a : kAttributes) {
    std::string text;
    if (!loader->GetAttributeA(text, a.name) || text.empty()) continue;
    // Text taken by a markup extension must not go on to the number parsing below, which would
    // overwrite the property with whatever strtod makes of it.
    if (ApplyMarkupExtensionText(loader, a.id, text.c_str())) continue;
    if (a.id == kPropIsMoveToPointEnabled) {
      SetIsMoveToPointEnabled(ParseBool(text.c_str()));
      continue;
    }
    // Text that does not start with a number gives 0, and trailing characters are ignored: "12px"
    // gives 12.
    const double v = std::strtod(text.c_str(), nullptr);
    switch (a.id) {
      case kPropMinimum:
        SetMinimum(v);
        break;
      case kPropMaximum:
        SetMaximum(v);
        break;
      case kPropLargeChange:
        SetLargeChange(v);
        break;
      case kPropSmallChange:
        SetSmallChange(v);
        break;
      case kPropViewportSize:
        SetViewportSize(v);
        break;
      default:
        SetValue(v);
        break;
    }
  }
  QueueArrangedNotification();
  return 1;
}

// Property names must match in case, unlike the event name below. Null and unknown names are left
// to the base class.
PropertyId ScrollBar::GetPropertyId(const char* name) {
  if (name)
    for (const PropertyTableRow& row : kScrollBarRows)
      if (std::strcmp(name, row.name) == 0) return row.id;
  return Element::GetPropertyId(name);
}

EventId ScrollBar::GetEventIdByName(const char* name) {
  if (name && MyApp::CompareNoCase(name, "Scroll") == 0) return kEventScroll;
  return Element::GetEventIdByName(name);
}

int32_t ScrollBar::SetValue(double v) {
  const double lo = GetMinimum(), hi = GetMaximum();
  // Written as a negation so that a NaN limit is refused as well as a reversed range.
  if (!(hi >= lo)) return 0;
  return SetDoubleProperty(kPropValue, std::min(std::max(v, lo), hi));
}

void ScrollBar::OnPropertyChanged(PropertyId id) {
  switch (id) {
    case kPropMinimum:
    case kPropMaximum:
      // Pulls the value into the new range. While the limits are reversed SetValue does nothing,
      // so they may be set one after the other: going from 0..100 to 200..300 with value 0,
      // Minimum 200 leaves the value alone, then Maximum 300 lifts it to 200.
      SetValue(GetValue());
      InvalidateValueLayout();
      return;
    case kPropValue:
    case kPropViewportSize:
      InvalidateValueLayout();
      return;
    // The change sizes matter only to the next step, so no layout is needed.
    case kPropLargeChange:
    case kPropSmallChange:
      return;
    default:
      Element::OnPropertyChanged(id);
  }
}

void ScrollBar::InvalidateValueLayout() {
  InvalidateLayout(kLayoutChildren, true);
}

// ---- Steps ----

void ScrollBar::RaiseScroll(int32_t kind) {
  auto args = Make<ScrollEventArgs>(kEventScroll, this, kind, GetValue());
  RaiseRoutedEvent(args.Get());
}

// Shared by the four user steps. The value is stored before the event is raised, so handlers read
// the new one; a refused change raises nothing.
int32_t ScrollBar::Step(double delta, int32_t kind) {
  if (!SetValue(GetValue() + delta)) return 0;
  RaiseScroll(kind);
  InvalidateValueLayout();
  return 1;
}

int32_t ScrollBar::LineUp() {
  return Step(-GetSmallChange(), kScrollLineUp);
}
int32_t ScrollBar::LineDown() {
  return Step(GetSmallChange(), kScrollLineDown);
}
int32_t ScrollBar::PageUp() {
  return Step(-GetLargeChange(), kScrollPageUp);
}
int32_t ScrollBar::PageDown() {
  return Step(GetLargeChange(), kScrollPageDown);
}

// ---- Parts ----

void ScrollBar::EnsureParts() {
  // The lookup runs once. A part that was missing stays missing until ReleaseParts resets the
  // flag.
  if (partsFound_) return;
  partsFound_ = true;
  for (int32_t i = 0; i < kPartCount; ++i) {
    Element* found = nullptr;
    // A lookup that yields the bar itself is dropped, because a counted reference to itself would
    // keep the bar alive.
    if (FindName(kPartNames[i], &found) && found == this) ReleaseRef(found);
    parts_[i] = Adopt(found);
  }
  InvalidateValueLayout();
  for (const Ref<Element>& part : parts_) {
    if (!part) continue;
    part->AddHandler(kEventTouchDown, this, &ScrollBar::OnPartPointerEvent);
    part->AddHandler(kEventTouchMove, this, &ScrollBar::OnPartPointerEvent);
    part->AddHandler(kEventTouchUp, this, &ScrollBar::OnPartPointerEvent);
  }
}

void ScrollBar::ReleaseParts() {
  partsFound_ = false;
  for (Ref<Element>& part : parts_) part = nullptr;
}

// Builds a size from a length along the axis and one across it. Along counts as 0 unless alongSet;
// across is the part's own size with margin when set, otherwise the whole available extent.
DPOINT ScrollBar::MeasurePartSize(Element* part, double along, bool alongSet, const DPOINT& available) const {
  const bool vertical = IsVertical();
  double a = alongSet ? along : 0;
  double across = vertical ? available.x : available.y;
  if (vertical ? part->IsSet(kPropWidth) : part->IsSet(kPropHeight))
    across = vertical ? part->GetWidthWithMargin() : part->GetHeightWithMargin();
  return vertical ? DPOINT{across, a} : DPOINT{a, across};
}

// The order matters, because each step takes its length off track and the next one divides the
// remainder. An overlay bar finds its parts but does not size them here.
DPOINT ScrollBar::MeasureOverride(const DPOINT& available) {
  EnsureParts();
  if (IsOverlay()) return available;
  const bool vertical = IsVertical();
  double track = vertical ? available.y : available.x;
  auto alongOf = [vertical](const DPOINT& size) { return vertical ? size.y : size.x; };
  auto alongSet = [vertical](Element* e) { return e->IsSet(vertical ? kPropHeight : kPropWidth) != 0; };
  auto alongWithMargin = [vertical](Element* e) {
    return vertical ? e->GetHeightWithMargin() : e->GetWidthWithMargin();
  };
  // 1. The line buttons take their explicit length along the axis, or none.
  for (int32_t i : {kPartLineUp, kPartLineDown}) {
    Element* button = parts_[i].Get();
    if (!button) continue;
    const DPOINT size = MeasurePartSize(button, alongWithMargin(button), alongSet(button), available);
    button->Measure(size.x, size.y);
    track -= alongOf(size);
  }
  const double lo = GetMinimum(), hi = GetMaximum(), range = hi - lo;
  // 2. The thumb covers the viewport's share of what is left, within its own limits.
  if (Element* thumb = parts_[kPartThumb].Get()) {
    double along = 0;
    if (alongSet(thumb)) {
      along = alongWithMargin(thumb);
    } else {
      // With 210 left after the buttons, a range of 100 and a viewport of 5, the thumb gets 210 *
      // 5 / 105 = 10. An empty or reversed range gives it the whole track.
      along = range > 0 ? std::max(0.0, track * GetViewportSize() / (range + GetViewportSize()))
                        : std::max(0.0, track);
      const PropertyId minId = vertical ? kPropMinHeight : kPropMinWidth;
      const PropertyId maxId = vertical ? kPropMaxHeight : kPropMaxWidth;
      if (thumb->IsSet(minId)) along = std::max(along, thumb->GetDoubleProperty(minId));
      // Applied after the minimum, so the maximum wins when the two conflict.
      if (thumb->IsSet(maxId)) along = std::min(along, thumb->GetDoubleProperty(maxId));
    }
    const DPOINT size = MeasurePartSize(thumb, along, true, available);
    thumb->Measure(size.x, size.y);
    thumb->SetDesiredWidth(size.x);
    thumb->SetDesiredHeight(size.y);
    // A minimum length can exceed the space and make this negative: 8 left and a minimum of 20
    // give -12. The page lengths below are therefore held at 0 or more.
    track -= along;
  }
  // 3. and 4. The page regions share the rest in the ratio of the value's distance to either end.
  auto measurePage = [&](Element* page, double along) {
    vertical ? page->SetHeight(along) : page->SetWidth(along);
    const DPOINT size = MeasurePartSize(page, along, true, available);
    page->Measure(size.x, size.y);
  };
  if (Element* up = parts_[kPartPageUp].Get()) {
    double along = 0;
    // With 200 left, range 100 and value 25, this region gets 50 and the one below keeps 150.
    // Without a range both get 0.
    if (range > 0) along = std::max(0.0, track * std::max(0.0, GetValue() - lo) / range);
    measurePage(up, along);
    track -= along;
  }
  if (Element* down = parts_[kPartPageDown].Get()) measurePage(down, range > 0 ? std::max(0.0, track) : 0);
  return available;
}

// Walks the children and cuts each one's desired length off the near end of r, centring it across
// the axis: an 11 wide child in a 17 wide vertical bar starts 3 in. Line buttons keep their place
// among the children, so "polardr" must come after the track parts to end up at the far end.
void ScrollBar::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  EnsureParts();
  DRect r;
  GetActualRect(&r);
  const bool vertical = IsVertical();
  Element* const trackParts[] = {parts_[kPartPageUp].Get(), parts_[kPartThumb].Get(),
                                 parts_[kPartPageDown].Get()};
  size_t nextTrack = 0;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    // A track child only marks a slot; what goes into it is the next track part in reading order.
    // With the children ordered thumb, "pageul", "pagedr", the first slot still receives "pageul".
    if (std::find(std::begin(trackParts), std::end(trackParts), child) != std::end(trackParts)) {
      // The track always reads page region, thumb, page region, wherever they stand among the children.
      while (nextTrack < 3 && !trackParts[nextTrack]) ++nextTrack;
      if (nextTrack < 3) child = trackParts[nextTrack++];
    }
    const double w = child->GetDesiredWidthWithMargin(), h = child->GetDesiredHeightWithMargin();
    double x = 0, y = 0;
    if (vertical) {
      x = (r.left + r.right - w) / 2;
      y = r.top;
      r.top += h;
    } else {
      y = (r.top + r.bottom - h) / 2;
      x = r.left;
      r.left += w;
    }
    child->Arrange(x + kPlacementNudge, y + kPlacementNudge, x + kPlacementNudge + w,
                   y + kPlacementNudge + h);
  }
}

void ScrollBar::OnArranged() {
  Element::OnArranged();
  RecordPageLengths();
}

void ScrollBar::RecordPageLengths() {
  drag_.pageUpLength = LaidOutLength(parts_[kPartPageUp].Get());
  drag_.pageDownLength = LaidOutLength(parts_[kPartPageDown].Get());
}

// The axis comes from the drag record, not from the layout method, so a press has to set
// drag_.horizontal before positions are read for it.
double ScrollBar::LaidOutStart(Element* e) const {
  if (!e) return 0;
  return drag_.horizontal ? e->GetActualX() : e->GetActualY();
}

double ScrollBar::LaidOutLength(Element* e) const {
  if (!e) return 0;
  return drag_.horizontal ? e->GetActualWidth() : e->GetActualHeight();
}

// Sets bit 1 for a change along the axis and bit 2 for one across it; in overlay both directions
// count as 1. A vertical bar whose child changes both sizes returns 3.
int32_t ScrollBar::IsAffectedByChildChange(Element*, uint32_t mask) {
  const bool vertical = IsVertical(), overlay = IsOverlay();
  int32_t result = 0;
  if (mask & kChildDesiredWidth) result |= (!vertical || overlay) ? 1 : 2;
  if (mask & kChildDesiredHeight) result |= (vertical || overlay) ? 1 : 2;
  return result;
}

// ---- Pointer input on the parts ----

void ScrollBar::OnPartPointerEvent(Object* listener, EventManager* sender, EventArgs* args) {
  auto* bar = dynamic_cast<ScrollBar*>(listener);
  auto* part = dynamic_cast<Element*>(sender);
  if (bar && part) bar->HandlePartPointer(part, args);
}

void ScrollBar::HandlePartPointer(Element* part, EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  // Scroll handlers run inside this call and may drop the last outside reference; this one keeps
  // the bar alive until the end.
  Ref<ScrollBar> self(this);
  // Kept in window coordinates for the repeat ticks, which hit-test the held part at the latest
  // pointer position.
  lastWindowPoint_ = touch->GetPosition();
  const EventId id = args->GetEventId();
  const bool down = id == kEventTouchDown, up = id == kEventTouchUp, move = id == kEventTouchMove;
  const DPOINT p = WindowToLocal(touch->GetPosition());
  if (part == parts_[kPartLineUp].Get() || part == parts_[kPartLineDown].Get()) {
    const bool lineUp = part == parts_[kPartLineUp].Get();
    if (down) {
      lineUp ? LineUp() : LineDown();
      pressMode_ = lineUp ? kPressLineUp : kPressLineDown;
      StartRepeat();
    } else if (up) {
      StopRepeat();
    }
    return;
  }
  if (part == parts_[kPartPageUp].Get() || part == parts_[kPartPageDown].Get()) {
    const bool pageUp = part == parts_[kPartPageUp].Get();
    const bool toPoint = GetIsMoveToPointEnabled() != 0;
    if (down) {
      // Set before MoveToPoint, which refuses to act unless a page region is the pressed part.
      pressMode_ = pageUp ? kPressPageUp : kPressPageDown;
      pressPoint_ = p;
      if (toPoint) {
        drag_.moved = MoveToPoint(pressPoint_);
      } else {
        lastPoint_ = pressPoint_;
        pageUp ? PageUp() : PageDown();
        StartRepeat();
      }
    } else if (move) {
      if (toPoint)
        drag_.moved |= MoveToPoint(p);
      else
        lastPoint_ = p;
    } else if (up) {
      if (toPoint) {
        // The end event is raised only if the press or a move changed the value, so a click
        // without effect stays silent.
        if (drag_.moved) {
          RaiseScroll(kScrollDragEnd);
          drag_.moved = 0;
        }
        pressMode_ = kPressNone;
      } else {
        StopRepeat();
      }
    }
    return;
  }
  if (part == parts_[kPartThumb].Get()) {
    if (down) {
      pressPoint_ = lastPoint_ = p;
      pressMode_ = kPressThumb;
      // The reset also zeroes the recorded page lengths, and LimitDragDistance refuses movement
      // while they are 0. The notification queued below has them recorded again in OnArranged.
      drag_ = DragRecord{};
      drag_.horizontal = IsVertical() ? 0 : 1;
      // Where on the thumb it was grabbed; needs horizontal set first, as both terms read the axis
      // from it.
      drag_.grabOffset = AlongOf(pressPoint_) - LaidOutStart(part);
      QueueArrangedNotification();
    } else if (move) {
      if (AlongOf(p) != AlongOf(lastPoint_)) {
        double delta = 0;
        if (ComputeDragDelta(p, &delta)) {
          DragBy(delta);
          QueueArrangedNotification();
        }
      }
      // Advanced even when the move was refused, so distance covered beyond an end does not pile
      // up.
      lastPoint_ = p;
    } else if (up) {
      if (drag_.moved) {
        RaiseScroll(kScrollDragEnd);
        drag_.moved = 0;
      }
      pressMode_ = kPressNone;
    }
  }
}

// ---- Auto-repeat ----

void ScrollBar::StartRepeat() {
  Application* app = GetApplication();
  if (!app) return;
  const CallbackEntry entry{this, &ScrollBar::OnRepeatTick};
  app->RegisterClockCallback(&entry);
  // Reached only with an application; without one the press has made its single step and nothing
  // repeats.
  repeating_ = true;
  firstTick_ = true;
}

void ScrollBar::StopRepeat() {
  if (Application* app = GetApplication()) {
    const CallbackEntry entry{this, &ScrollBar::OnRepeatTick};
    app->UnregisterClockCallback(&entry);
  }
  repeating_ = false;
  // Ending the repeat also forgets the held part, so a stray tick finds no mode to act on.
  pressMode_ = kPressNone;
}

void ScrollBar::OnRepeatTick(Object* listener, EventManager*, EventArgs* args) {
  if (auto* bar = dynamic_cast<ScrollBar*>(listener)) bar->RepeatTick(args);
}

void ScrollBar::RepeatTick(EventArgs* args) {
  auto* tick = dynamic_cast<TimerEventArgs*>(args);
  if (!tick) return;
  int64_t counter = 0, frequency = 1;
  tick->GetCounter(&counter);
  tick->GetFrequency(&frequency);
  const double now = frequency > 0 ? static_cast<double>(counter) / static_cast<double>(frequency) : 0;
  if (firstTick_) {
    // The delay counts from the first tick, not from the press itself. If that tick is at 10.00 s,
    // the next step is due at 10.30 s.
    nextRepeat_ = now + kRepeatDelay;
    firstTick_ = false;
  }
  if (now < nextRepeat_) return;
  // Counted from the current tick, so a late tick gives one step and missed ones are not made up.
  nextRepeat_ = now + kRepeatInterval;
  Ref<ScrollBar> self(this);
  const int32_t mode = pressMode_;
  // The range check must precede IsPointOverPart, which uses the mode as an array index. A pointer
  // that has left the part only pauses the repeat.
  if (mode < kPressLineUp || mode > kPressPageDown || !IsPointOverPart(mode)) return;
  switch (mode) {
    case kPressLineUp:
      if (!LineUp()) StopRepeat();
      break;
    case kPressLineDown:
      if (!LineDown()) StopRepeat();
      break;
    case kPressPageUp:
      // A held page region shrinks as the thumb approaches, and paging pauses once the thumb has
      // reached the pointer and the hit test fails.
      PageUp();
      break;
    default:
      PageDown();
      break;
  }
}

int32_t ScrollBar::IsPointOverPart(int32_t mode) const {
  // Ordered like the press modes 0 to 3; the two must be changed together.
  static constexpr Part kModeParts[] = {kPartLineUp, kPartLineDown, kPartPageUp, kPartPageDown};
  Element* part = parts_[kModeParts[mode]].Get();
  if (!part) return 0;
  Element* hit = nullptr;
  const int32_t over = part->HitTest(lastWindowPoint_, &hit);
  ReleaseRef(hit);
  return over ? 1 : 0;
}

// ---- Move to point and thumb drag ----

int32_t ScrollBar::MoveToPoint(const DPOINT& p) {
  Element* up = parts_[kPartPageUp].Get();
  Element* down = parts_[kPartPageDown].Get();
  if (!up || !down || IsOverlay()) return 0;
  if (pressMode_ != kPressPageUp && pressMode_ != kPressPageDown) return 0;
  drag_.horizontal = IsVertical() ? 0 : 1;
  lastPoint_ = p;
  const double track = LaidOutLength(up) + LaidOutLength(down);
  // Without a laid-out track there is no point to move to: the value stays.
  if (!(track > 0)) return 0;
  const double lo = GetMinimum(), hi = GetMaximum();
  const double thumb = LaidOutLength(parts_[kPartThumb].Get());
  // Centres the thumb on the point. With range 0..100, page regions totalling 200, the upper one
  // starting at 20 and a thumb of 10, a press at 125 gives 100 * (125 - 20 - 5) / 200 = 50.
  // SetValue clamps points beyond the ends.
  const double target = lo + (hi - lo) * (AlongOf(p) - LaidOutStart(up) - thumb / 2) / track;
  const double before = GetValue();
  if (!SetValue(target) || GetValue() == before) return 0;
  RaiseScroll(kScrollDrag);
  InvalidateValueLayout();
  return 1;
}

// Lets the thumb follow only once the pointer has passed the grabbed spot in the direction of
// movement, and only while there is page length left on that side. If the pointer goes from 60 to
// 80 and the grabbed spot is at 74, the distance is 6, not 20. On 0 the output is left untouched.
int32_t ScrollBar::LimitDragDistance(const DPOINT& p, double* distance) const {
  double d = AlongOf(p) - AlongOf(lastPoint_);
  if (d == 0) return 0;
  const double grab = LaidOutStart(parts_[kPartThumb].Get()) + drag_.grabOffset;
  const double at = AlongOf(p);
  if (d > 0 && drag_.pageDownLength > 0 && at > grab) {
    *distance = std::min(d, at - grab);
    return 1;
  }
  if (d < 0 && drag_.pageUpLength > 0 && at < grab) {
    *distance = std::max(d, at - grab);
    return 1;
  }
  return 0;
}

// Converts the allowed distance to value units: 10 along a 200 track with range 100 is a change of
// 5. The thumb's own length is not part of the track, since it cannot travel over it.
int32_t ScrollBar::ComputeDragDelta(const DPOINT& p, double* delta) const {
  const double range = GetMaximum() - GetMinimum();
  if (!(range > 0) || IsOverlay()) return 0;
  double d = 0;
  if (!LimitDragDistance(p, &d)) return 0;
  const double track = LaidOutLength(parts_[kPartPageUp].Get()) + LaidOutLength(parts_[kPartPageDown].Get());
  if (!(track > 0)) return 0;
  *delta = range * d / track;
  return *delta != 0 ? 1 : 0;
}

int32_t ScrollBar::DragBy(double delta) {
  if (!SetValue(GetValue() + delta)) return 0;
  // Stays set until release, where it decides whether the drag end event is raised.
  drag_.moved = 1;
  RaiseScroll(kScrollDrag);
  InvalidateValueLayout();
  return 1;
}

}  // namespace PubQuillon
