// Element: deferred, incremental layout. Measure and Arrange only record what the parent offers and
// queue the element; the update pass measures and arranges one element at a time.

#include <cmath>

#include "ui/window/Application.h"
#include "ui/window/Element.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {
// May return null, so callers set the state bit first and queue second: the bit survives and
// RequeueDeferredWork can queue the work later.
ElementUpdateQueues* Queues() {
  return GetElementUpdateQueues();
}
}  // namespace

// Records the offer, margin included, and queues the element; nothing is measured here. An equal
// offer is ignored unless a measure is already due.
void Element::Measure(double width, double height) {
  if (!state_.Test(kStateMeasureDirty) && width == availableWidth_ && height == availableHeight_) return;
  availableWidth_ = width;
  availableHeight_ = height;
  InvalidateLayout(kLayoutAvailable, false);
}

// The slot still includes the margin, which ArrangeOverride takes off. An equal slot is ignored
// unless the arrange bit is set.
void Element::Arrange(double left, double top, double right, double bottom) {
  if (!state_.Test(kStateArrangeDirty) && left == finalRect_.left && top == finalRect_.top &&
      right == finalRect_.right && bottom == finalRect_.bottom)
    return;
  finalRect_ = {left, top, right, bottom};
  InvalidateLayout(kLayoutFinalRect, false);
}

// Measure outranks arrange in a mixed mask: 0x240 touches only 0xA40 and gives 2, while 0x140 also
// hits 0x5BF through 0x100 and gives 1.
int32_t Element::GetLayoutInvalidation(uint32_t mask) {
  if (mask & 0x5BF) return 1;
  if (mask & 0xA40) return 2;
  return 0;
}

// A mask with no known bit returns early, and then no repaint is requested either.
void Element::InvalidateLayout(uint32_t mask, bool repaint) {
  const int32_t kind = GetLayoutInvalidation(mask);
  if (kind == 0) return;
  if (kind & 1)
    InvalidateMeasure();
  else if (kind & 2)
    InvalidateArrange();
  if (repaint && window_) window_->RequestRepaint();
}

// The arrange bit is set as well, so that a following Arrange with an unchanged slot is not
// dropped.
void Element::InvalidateMeasure() {
  state_.Set(kStateMeasureDirty | kStateArrangeDirty);
  if (ElementUpdateQueues* q = Queues()) q->QueueMeasure(this);
}

void Element::InvalidateArrange() {
  state_.Set(kStateArrangeDirty);
  if (ElementUpdateQueues* q = Queues()) q->QueueArrange(this);
}

void Element::QueueArrangedNotification() {
  state_.Set(kStateArrangedPending);
  if (ElementUpdateQueues* q = Queues()) q->QueueArrangedNotification(this);
}

void Element::InvalidateRenderTransform() {
  state_.Set(kStateTransformDirty);
  if (ElementUpdateQueues* q = Queues()) q->QueueTransformUpdate(this);
}

void Element::InvalidateRender() {
  state_.Set(kStateRenderDirty);
  if (ElementUpdateQueues* q = Queues()) q->QueueRenderUpdate(this);
}

// Acts at once on the parent's answer, unlike NotifyParentOfChildResize, which puts a measure off.
void Element::NotifyParentOfChildChange(uint32_t mask) {
  Element* parent = GetParentElement();
  if (!parent) return;
  // Bit 1 asks for a new measure (which arranges again too), bit 2 for a new arrange only.
  const int32_t answer = parent->IsAffectedByChildChange(this, mask);
  if (answer & 1)
    parent->InvalidateMeasure();
  else if (answer & 2)
    parent->InvalidateArrange();
}

// Asks the parent the same question as NotifyParentOfChildChange, but a measure answer becomes an
// arrange entry marked for remeasuring.
void Element::NotifyParentOfChildResize(uint32_t mask) {
  Element* parent = GetParentElement();
  if (!parent) return;
  const int32_t answer = parent->IsAffectedByChildChange(this, mask);
  if (answer & 1) {
    if (parent->state_.Test(kStateMeasureDirty)) return;  // its measure is queued already
    // The new size comes from the parent's own arrange, whose other children are still queued for
    // theirs: measuring the parent at once for each of them would make a panel's layout quadratic in
    // its children. Its arrange entry, queued behind theirs, turns into the measure.
    parent->state_.Set(kStateRemeasurePending);
    parent->InvalidateArrange();
  } else if (answer & 2) {
    parent->InvalidateArrange();
  }
}

// Queues again whatever the state bits still call for. Measure and arrange are alternatives
// because InvalidateMeasure covers both.
void Element::RequeueDeferredWork() {
  if (state_.Test(kStateMeasureDirty))
    InvalidateMeasure();
  else if (state_.Test(kStateArrangeDirty))
    InvalidateArrange();
  if (state_.Test(kStateArrangedPending)) QueueArrangedNotification();
  if (state_.Test(kStateTransformDirty)) InvalidateRenderTransform();
  if (state_.Test(kStateRenderDirty)) InvalidateRender();
}

void Element::ProcessMeasure() {
  // Returning before MeasureCore leaves the dirty bits standing, so the work is not lost for an
  // element that is not rendered now.
  if (IsNotRendered()) return;
  MeasureCore(availableWidth_, availableHeight_);
}

void Element::ProcessArrange() {
  if (IsNotRendered()) return;
  // The mark is not cleared here but in MeasureCore, once the measure really runs.
  if (state_.Test(kStateRemeasurePending)) {
    InvalidateMeasure();  // measured first, then arranged again
    return;
  }
  ArrangeCore(finalRect_);
}

void Element::ProcessArrangedNotification() {
  if (IsNotRendered()) return;
  // Cleared before the callbacks, so that a notification requested by OnArranged or a handler is
  // kept for another round.
  state_.Clear(kStateArrangedPending);
  OnArranged();
  auto args = Make<EventArgs>(kEventIntegrateStage, this);
  RaiseRoutedEvent(args.Get());
}

void Element::ProcessRenderUpdate() {
  if (IsRenderSkipped()) return;
  state_.Clear(kStateRenderDirty);
  OnRenderUpdate();
  OnRenderStateUpdated();
}

// Turns the offer into a desired size without margin. Offered 200 with margins of 10 on each side
// and MaxWidth 150, the content is offered 150; if it wants 90 and MinWidth is 100, the desired
// width is 100.
void Element::MeasureCore(double width, double height) {
  DRect m;
  GetMargin(&m);
  DPOINT available{width - (m.left + m.right), height - (m.top + m.bottom)};
  // Cleared before MeasureOverride: children that report a new size during it can then mark this
  // element again.
  state_.Clear(kStateMeasureDirty | kStateRemeasurePending);
  ApplySizeLimits(&available);
  DPOINT desired = MeasureOverride(available);
  ApplySizeLimits(&desired);
  SetDesiredWidth(desired.x);
  SetDesiredHeight(desired.y);
}

// Used both for the space offered and for the size wanted. An exact size ends the check; otherwise
// maximum, then minimum, so MaxWidth 50 with MinWidth 80 gives 80.
void Element::ApplySizeLimits(DPOINT* size) {
  if (!size) return;
  auto limit = [this](double& v, PropertyId exact, PropertyId maxId, PropertyId minId) {
    if (IsSet(exact)) {
      v = GetDoubleProperty(exact);
      return;
    }
    if (IsSet(maxId)) {
      const double mx = GetDoubleProperty(maxId);
      if (mx < v) v = mx;
    }
    if (IsSet(minId)) {
      const double mn = GetDoubleProperty(minId);
      if (mn > v) v = mn;
    }
  };
  limit(size->x, kPropWidth, kPropMaxWidth, kPropMinWidth);
  limit(size->y, kPropHeight, kPropMaxHeight, kPropMinHeight);
}

void Element::SetDesiredWidth(double v) {
  // NaN differs from itself, so a NaN size is stored and reported on each call.
  if (v == desiredWidth_ && !std::isnan(v)) return;
  desiredWidth_ = v;
  NotifyParentOfChildChange(kChildDesiredWidth);
}

void Element::SetDesiredHeight(double v) {
  if (v == desiredHeight_ && !std::isnan(v)) return;
  desiredHeight_ = v;
  NotifyParentOfChildChange(kChildDesiredHeight);
}

// A set width counts even before the element was measured, since desiredWidth_ is then not read.
double Element::GetDesiredWidthWithMargin() const {
  DRect m;
  GetMargin(&m);
  return (IsSet(kPropWidth) ? GetWidth() : desiredWidth_) + m.left + m.right;
}

double Element::GetDesiredHeightWithMargin() const {
  DRect m;
  GetMargin(&m);
  return (IsSet(kPropHeight) ? GetHeight() : desiredHeight_) + m.top + m.bottom;
}

void Element::ArrangeCore(const DRect& rect) {
  state_.Clear(kStateArrangeDirty);
  ArrangeOverride(rect);
  // Runs after ArrangeOverride because the back object takes exactly the rectangle just computed.
  // Its size-to-content flags are cleared so that it fills that rectangle instead of shrinking to
  // its own desired size.
  if (backObject_) {
    backObject_->Measure(actualWidth_, actualHeight_);
    backObject_->SetSizeToContentX(0);
    backObject_->SetSizeToContentY(0);
    backObject_->Arrange(actualX_, actualY_, actualX_ + actualWidth_, actualY_ + actualHeight_);
  }
}

// Shrinks the slot by the margin, picks a size, then aligns it. In a slot of 0 to 200 with margins
// of 10 and a set width of 100, Head gives x = 10, Tail 190 - 100 = 90 and Center (10 + 190 - 100)
// / 2 = 50.
void Element::ArrangeOverride(const DRect& rect) {
  DRect m;
  GetMargin(&m);
  const double left = rect.left + m.left, top = rect.top + m.top;
  const double right = rect.right - m.right, bottom = rect.bottom - m.bottom;
  double width = right - left;
  if (IsSet(kPropWidth))
    width = GetWidth();
  else if (GetSizeToContentX())
    width = desiredWidth_;
  double height = bottom - top;
  if (IsSet(kPropHeight))
    height = GetHeight();
  else if (GetSizeToContentY())
    height = desiredHeight_;
  auto place = [](uint32_t align, double head, double tail, double size) {
    if (align == kAlignHead) return head;
    if (align == kAlignTail) return tail - size;
    // Center and Stretch. A stretched element without its own size is as wide as the space, so the
    // formula returns the head edge.
    return (head + tail - size) / 2;
  };
  const double x = place(GetHorizontalAlignment(), left, right, width);
  const double y = place(GetVerticalAlignment(), top, bottom, height);
  SetActualRect(x, y, width, height);
}

void Element::SetActualRect(double x, double y, double width, double height) {
  actualWidth_ = width;
  SetDoubleProperty(kPropActualWidth, width);
  actualHeight_ = height;
  SetDoubleProperty(kPropActualHeight, height);
  actualX_ = x;
  SetDoubleProperty(kPropActualX, x);
  actualY_ = y;
  SetDoubleProperty(kPropActualY, y);
}

// Child Measure calls only queue, so the sizes read here come from earlier measures; a child whose
// size then changes notifies this element, which can measure again. Without children the result is
// 0 by 0.
DPOINT Element::MeasureContentChildren(const DPOINT& available) {
  DPOINT desired{0, 0};
  for (Element* child : children_) {
    child->SetSizeToContentX(GetSizeToContentX());
    child->SetSizeToContentY(GetSizeToContentY());
    child->Measure(available.x, available.y);
    desired = {child->GetDesiredWidthWithMargin(), child->GetDesiredHeightWithMargin()};
  }
  return desired;
}

// Needs the actual rectangle to be set already. Children get it as it stands, in the same
// coordinates as their parent's position.
void Element::ArrangeContentChildren() {
  DRect own;
  GetActualRect(&own);
  for (Element* child : children_) child->Arrange(own.left, own.top, own.right, own.bottom);
}

void Element::GetActualRect(DRect* out) const {
  if (!out) return;
  *out = {actualX_, actualY_, actualX_ + actualWidth_, actualY_ + actualHeight_};
}

void Element::ParentToLocal(DPOINT* p) const {
  if (!p) return;
  p->x -= actualX_;
  p->y -= actualY_;
}

void Element::LocalToParent(DPOINT* p) const {
  if (!p) return;
  p->x += actualX_;
  p->y += actualY_;
}

// Narrows the given slot to the element's size with margin. In a slot of 0 to 300, Canvas.Right 20
// and width 50 give 230 to 280.
void Element::ArrangeInCanvas(DRect* r) const {
  if (!r) return;
  const double a = GetDesiredWidthWithMargin(), b = GetDesiredHeightWithMargin();
  if (IsSet(kPropCanvasLeft)) {
    r->left += GetCanvasLeft();
    r->right = r->left + a;
  } else if (IsSet(kPropCanvasRight)) {
    r->right -= GetCanvasRight();
    r->left = r->right - a;
  } else {
    r->right = r->left + a;
  }
  if (IsSet(kPropCanvasTop)) {
    r->top += GetCanvasTop();
    r->bottom = r->top + b;
  } else if (IsSet(kPropCanvasBottom)) {
    r->bottom -= GetCanvasBottom();
    r->top = r->bottom - b;
  } else {
    r->bottom = r->top + b;
  }
}

}  // namespace PubQuillon
