// Template grid item effects: the records that widen or shift item cells and ease between offsets, the
// mouse-over growth after the application's delay, the drop-onto growth and the insert gap while a drag
// is over the grid, the grid's drag handlers with their TemplateQueryDrop and TemplateDrop events, and
// the glide of the items after a drop or a layout change.

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SysDropTarget.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

// As a record's target this means the item's plain cell: a record that rests there is erased by
// the animation tick, while one resting on other offsets stays and keeps its item grown or
// shifted.
constexpr double kZero[4] = {0, 0, 0, 0};
constexpr double kDefaultDropInsets = 0.2;
// Width of the strips at both ends of the presenter, along the scroll direction, in which a drag
// scrolls the grid. It is in the units of the element's size, not a fraction of it.
constexpr double kEdgeZone = 20;

bool IsZero(const double* v) {
  return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0;
}

// Exact comparison needs no tolerance here, because the tick copies the target itself into the
// current offsets once they are close enough.
bool Same(const double* a, const double* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Rounds to four decimals, so 1.23456 becomes 12346 / 10000 = 1.2346. The hover test uses it so
// that the tiny errors of widening a cell do not decide whether a pointer on the edge is inside.
double Round4(double v) {
  return std::trunc(v * 10000 + 0.5) / 10000;
}

int64_t Now() {
  int64_t c = 0;
  Application::GetPerformanceCounter(&c);
  return c;
}

// The element is the presenter or lies inside it.
bool InPresenter(const TGContentPresenter* p, const Element* e) {
  return e && (e == p || Element::IsAncestorOf(p, e));
}

// The cast gives null for a sender that is not an element, and null counts as outside the
// presenter.
bool InPresenter(const TGContentPresenter* p, const EventManager* e) {
  return InPresenter(p, dynamic_cast<const Element*>(e));
}

// A drag from elsewhere than this grid: an in-application drag whose session started on another
// element, or a desktop drag whose source is not the grid.
bool FromElsewhere(const TemplateGrid* grid, EventArgs* dragArgs) {
  // An in-application drag without a session counts as the grid's own, and so do arguments of
  // neither drag type.
  if (auto* d = dynamic_cast<DragDropEventArgs*>(dragArgs))
    return d->GetSession() && d->GetSession()->GetSourceElement() != grid;
  if (auto* s = dynamic_cast<SystemDragDropInEventArgs*>(dragArgs)) return s->GetTarget() != grid;
  return false;
}

// Registers or unregisters the frame callback of the element, keeping its flag in step.
void SetFrameCallback(Element* self, EventCallback callback, bool* on, bool want) {
  // The flag makes repeated calls harmless, so callers start and stop without asking first.
  // Without an application nothing is registered and the flag stays as it was, so a later call
  // tries again.
  if (*on == want) return;
  Application* app = GetApplication();
  if (!app) return;
  const CallbackEntry entry{self, callback};
  if (want)
    app->RegisterClockCallback(&entry);
  else
    app->UnregisterClockCallback(&entry);
  *on = want;
}

// The offsets that widen the cell `to` into the rectangle `from`, the glide's start; a start further
// than the diagonal from the cell is brought along the line between their centres to that distance.
// False for an empty cell.
bool GlideOffsets(DRect from, const DRect& to, double diagonal, double* offsets) {
  // Example: the cell is 0..100 across, the old place 300..400 and the diagonal 150. The centres
  // are 300 apart, so f is 0.5 and the start becomes 150..250. The offsets are then -1.5 on the
  // left and 1.5 on the right, which WidenByRecord turns back into 150..250.
  const double dx = (from.left + from.right - to.left - to.right) / 2,
               dy = (from.top + from.bottom - to.top - to.bottom) / 2;
  const double d = std::hypot(dx, dy);
  // Scaling each edge by f, not just the centre, also brings the start's size nearer to the cell's
  // by the same share.
  if (d > diagonal && d > 0) {
    const double f = diagonal / d;
    from = {to.left + (from.left - to.left) * f, to.top + (from.top - to.top) * f,
            to.right + (from.right - to.right) * f, to.bottom + (from.bottom - to.bottom) * f};
  }
  const double w = to.right - to.left, h = to.bottom - to.top;
  // Offsets are fractions of the cell's size, so an empty cell would divide by zero. The output is
  // left unwritten then, and callers must skip the item.
  if (w <= 0 || h <= 0) return false;
  offsets[0] = (to.left - from.left) / w;
  offsets[1] = (to.top - from.top) / h;
  offsets[2] = (from.right - to.right) / w;
  offsets[3] = (from.bottom - to.bottom) / h;
  return true;
}

}  // namespace

// ---- Records ----

TGMoveRecord::TGMoveRecord(int32_t i, int32_t k, const double* offsets, const double* to)
    : index(i), kind(k), startCounter(Now()) {
  // The item is drawn at the given offsets at once and eases to the target from there. Growth
  // passes zero and the insets, a glide passes the old place's offsets and zero.
  std::copy(offsets, offsets + 4, start);
  std::copy(offsets, offsets + 4, current);
  std::copy(to, to + 4, target);
}

void TGMoveRecord::Restart() {
  startCounter = Now();
}

// Starting again from the offsets now shown lets an effect turn round in mid-motion without a
// jump. This does not register the frame callback; the caller must also call StartMoveAnimation.
void TGMoveRecord::AimAt(const double* offsets) {
  std::copy(offsets, offsets + 4, target);
  std::copy(current, current + 4, start);
  Restart();
}

bool TGMoveRecord::IsAtRest() const {
  return Same(current, target);
}

void TGDelayedMove::Restart() {
  startCounter = Now();
}

// The pointer leads into moveRecords_, so use it before any record is added or erased.
TGMoveRecord* TGContentPresenter::FindRecord(int32_t index) {
  for (TGMoveRecord& r : moveRecords_)
    if (r.index == index) return &r;
  return nullptr;
}

const TGMoveRecord* TGContentPresenter::FindMoveRecord(int32_t index) const {
  for (const TGMoveRecord& r : moveRecords_)
    if (r.index == index) return &r;
  return nullptr;
}

void TGContentPresenter::RemoveRecordsOf(int32_t index) {
  std::erase_if(moveRecords_, [index](const TGMoveRecord& r) { return r.index == index; });
}

// Positive offsets push a side outwards: 0.2 on all sides of a 100 by 50 cell adds 20 left and
// right and 10 above and below. Opposite values on facing sides shift the cell without changing
// its size. With arranged set, a record of kind 3 leaves the rectangle alone.
void TGContentPresenter::WidenByRecord(int32_t index, DRect* r, bool arranged) const {
  const TGMoveRecord* m = FindMoveRecord(index);
  if (!m || (arranged && m->kind == 3)) return;
  // The size is taken before any edge moves; otherwise the right and bottom offsets would be
  // scaled by an already widened cell.
  const double w = r->right - r->left, h = r->bottom - r->top;
  r->left -= m->current[0] * w;
  r->top -= m->current[1] * h;
  r->right += m->current[2] * w;
  r->bottom += m->current[3] * h;
}

void TGContentPresenter::StartMoveAnimation() {
  SetFrameCallback(this, &TGContentPresenter::OnMoveAnimationTick, &moveAnimating_, true);
}

void TGContentPresenter::StopMoveAnimation() {
  SetFrameCallback(this, &TGContentPresenter::OnMoveAnimationTick, &moveAnimating_, false);
}

void TGContentPresenter::OnMoveAnimationTick(Object* listener, EventManager* /*sender*/, EventArgs* args) {
  auto* self = dynamic_cast<TGContentPresenter*>(listener);
  auto* tick = dynamic_cast<TimerEventArgs*>(args);
  if (!self || !tick) return;
  // The frequency starts at 1 so that the division in the tick stays defined if the arguments
  // leave it unset.
  int64_t counter = 0, frequency = 1;
  tick->GetCounter(&counter);
  tick->GetFrequency(&frequency);
  self->MoveAnimationTick(counter, frequency);
}

void TGContentPresenter::MoveAnimationTick(int64_t counter, int64_t frequency) {
  // Keeps the presenter alive until the relayout at the end has returned.
  Ref<TGContentPresenter> hold(this);
  bool changed = false, running = false;
  for (auto it = moveRecords_.begin(); it != moveRecords_.end();) {
    TGMoveRecord& m = *it;
    if (!m.IsAtRest()) {
      const double t = static_cast<double>(counter - m.startCounter) / static_cast<double>(frequency);
      DRect cell{0, 0, 0, 0};
      GetItemRect(m.index, &cell);
      // Fast at first, then slowing: with t in seconds, p is about 0.58 after 0.1 s and 0.90 after
      // 0.25 s. The factor 1.03 lets the curve reach 1, at about 0.43 s, where the bare power
      // would only come near it.
      const double p = std::min((1 - std::pow(2.0, -12 * t)) * 1.03, 1.0);
      for (int side = 0; side < 4; ++side) {
        // Sides 0 and 2 are left and right and are measured by the width, the others by the
        // height. With a width of 100, an offset 0.004 short of its target is 0.4 away and snaps
        // to it; 0.01 short is a whole unit and goes on.
        const double size = side % 2 == 0 ? cell.right - cell.left : cell.bottom - cell.top;
        const double delta = m.target[side] - m.start[side];
        const double moved = delta * p;
        // Less than half a pixel from the target is the target.
        m.current[side] = std::fabs(delta - moved) * size < 0.5 ? m.target[side] : m.start[side] + moved;
      }
      changed = true;
    }
    // Tested again because the step above may just have arrived. A record at rest on zero has no
    // effect left and is erased; one at rest elsewhere is kept, since it holds the item's grown or
    // shifted place.
    if (!m.IsAtRest()) {
      running = true;
    } else if (IsZero(m.target)) {
      it = moveRecords_.erase(it);
      continue;
    }
    ++it;
  }
  if (!running || moveRecords_.empty()) StopMoveAnimation();
  if (changed) RelayoutSelf();
}

// Keeps the indices in step when an item is inserted (by 1) or removed (by -1) at index. On
// removal at 3, the record of item 3 goes first and that of item 5 becomes 4; on insertion at 3,
// the record of item 3 becomes 4.
void TGContentPresenter::ShiftEffects(int32_t index, int32_t by) {
  if (by < 0) RemoveRecordsOf(index);
  for (TGMoveRecord& r : moveRecords_)
    if (r.index >= index) r.index += by;
  if (delayedMove_ && delayedMove_->index >= index) {
    if (by < 0 && delayedMove_->index == index)
      delayedMove_.reset();
    else
      delayedMove_->index += by;
  }
  // In gap mode the target is an insertion position, not an item, so it outlives the removal of
  // the item at that index.
  if (effectTarget_ < 0) return;
  if (by > 0 ? effectTarget_ >= index : effectTarget_ > index)
    effectTarget_ += by;
  else if (by < 0 && effectTarget_ == index && effectMode_ != kTGEffectInsertGap)
    effectTarget_ = -1;  // the item with the effect is gone
}

// ---- Effects ----

void TGContentPresenter::ClearEffects() {
  // Items ease back instead of jumping, and the tick erases their records on arrival. Records
  // already aimed at zero are passed over: this method can run on each hover or drag move, and
  // aiming them again would restart their way back every time.
  bool aimed = false;
  for (TGMoveRecord& r : moveRecords_) {
    if (IsZero(r.target)) continue;
    r.AimAt(kZero);
    aimed = true;
  }
  if (aimed) StartMoveAnimation();
  delayedMove_.reset();
  StopDelayTimer();
  oldItemRects_.clear();
  effectTarget_ = gapFirst_ = gapLast_ = -1;
  effectMode_ = kTGEffectNone;
}

void TGContentPresenter::SetMouseOverItem(int32_t index, int32_t type, const double* insets, double delay) {
  // The target is set as soon as the item is scheduled, before it grows, so further hovers over
  // the same item return here and leave its delay running.
  if (index == effectTarget_) return;
  bool aimed = false;
  for (TGMoveRecord& r : moveRecords_) {
    // The new item's own record is left alone. If it is still shrinking from an earlier hover,
    // ApplyDelayedMove turns it round from its present size.
    if (r.index == index || IsZero(r.target)) continue;
    r.AimAt(kZero);
    aimed = true;
  }
  if (aimed) StartMoveAnimation();
  ScheduleDelayedMove(index, type, insets, delay);
  effectTarget_ = index;
}

void TGContentPresenter::ScheduleDelayedMove(int32_t index, int32_t type, const double* insets,
                                             double delay) {
  // One move can wait at a time. A request for another item, type or insets replaces it and starts
  // the delay afresh, while an equal one lets the clock run on; a different delay alone does not
  // count as a change.
  if (!delayedMove_) {
    delayedMove_ = std::make_unique<TGDelayedMove>();
    delayedMove_->index = index;
    delayedMove_->type = type;
    std::copy(insets, insets + 4, delayedMove_->insets);
    delayedMove_->delay = delay;
    delayedMove_->Restart();
  } else if (delayedMove_->index != index || delayedMove_->type != type ||
             !Same(delayedMove_->insets, insets)) {
    delayedMove_->index = index;
    delayedMove_->type = type;
    std::copy(insets, insets + 4, delayedMove_->insets);
    delayedMove_->delay = delay;
    delayedMove_->Restart();
  }
  StartDelayTimer();
}

void TGContentPresenter::StartDelayTimer() {
  SetFrameCallback(this, &TGContentPresenter::OnDelayTick, &delayTimerOn_, true);
}

void TGContentPresenter::StopDelayTimer() {
  SetFrameCallback(this, &TGContentPresenter::OnDelayTick, &delayTimerOn_, false);
}

void TGContentPresenter::OnDelayTick(Object* listener, EventManager* /*sender*/, EventArgs* /*args*/) {
  auto* self = dynamic_cast<TGContentPresenter*>(listener);
  if (!self) return;
  Ref<TGContentPresenter> hold(self);
  if (TGDelayedMove* d = self->delayedMove_.get()) {
    int64_t frequency = 1;
    Application::GetPerformanceFrequency(&frequency);
    // Counter ticks divided by the frequency give seconds, so the delay is in seconds too. At
    // 10,000,000 ticks per second a delay of 0.5 is due after 5,000,000.
    if (static_cast<double>(Now() - d->startCounter) / static_cast<double>(frequency) >= d->delay) {
      // The copy is needed because d points into the object that the reset destroys.
      const TGDelayedMove due = *d;
      self->delayedMove_.reset();
      self->ApplyDelayedMove(due.index, due.type, due.insets);
    }
  }
  if (!self->delayedMove_) self->StopDelayTimer();
}

void TGContentPresenter::ApplyDelayedMove(int32_t index, int32_t type, const double* insets) {
  // Kind 3 differs from kind 2 in two places: WidenByRecord leaves its cell alone when arranged,
  // and the hover test does not count its grown area as the item.
  const int32_t kind = type == 2 ? 3 : 2;
  TGItemNode* node = FindItemNode(index);
  // An item without a realised element has nothing to grow, so any record it still has is dropped
  // at once instead of eased.
  if (!node || !node->element) {
    RemoveRecordsOf(index);
    return;
  }
  if (TGMoveRecord* r = FindRecord(index)) {
    if (!Same(r->target, insets)) {
      r->AimAt(insets);
      r->kind = kind;
      StartMoveAnimation();
    }
  } else if (!IsZero(insets)) {
    // A new record begins at the plain cell and grows to the insets. Zero insets would move
    // nothing and need no record.
    moveRecords_.emplace_back(index, kind, kZero, insets);
    StartMoveAnimation();
  }
  MoveChildToEnd(node->element);  // drawn over its neighbours
}

// The output must have room for four values. With the default of 0.2 a cell 100 wide grows to 140,
// 20 on each side.
void TGContentPresenter::GetDropTargetInsets(double* out) const {
  if (grid_ && grid_->GetDropTargetInsets()) {
    std::copy(grid_->GetDropTargetInsets()->begin(), grid_->GetDropTargetInsets()->end(), out);
    return;
  }
  std::fill(out, out + 4, kDefaultDropInsets);
}

void TGContentPresenter::SetDropTargetItem(int32_t index) {
  // Drag moves come in quick succession, so the same target returns early and its growth runs on
  // undisturbed.
  if (effectMode_ == kTGEffectDropTarget && index == effectTarget_) return;
  for (TGMoveRecord& r : moveRecords_)
    if (r.index != index && !IsZero(r.target)) r.AimAt(kZero);
  TGItemNode* node = FindItemNode(index);
  if (node && node->element) {
    double grow[4];
    GetDropTargetInsets(grow);
    if (TGMoveRecord* r = FindRecord(index)) {
      if (!Same(r->target, grow)) r->AimAt(grow);
    } else if (!IsZero(grow)) {
      moveRecords_.emplace_back(index, 1, kZero, grow);
    }
    MoveChildToEnd(node->element);
  } else {
    // The index is still stored as the target below, so a drop onto an item without an element is
    // reported with the right index.
    RemoveRecordsOf(index);
  }
  // Started whenever a record exists, even if all are at rest; the tick stops itself when none is
  // running.
  if (!moveRecords_.empty()) StartMoveAnimation();
  effectMode_ = kTGEffectDropTarget;
  effectTarget_ = index;
}

// Gives the shift that moves an item away from the gap at unchanged size: items before it go
// towards the start, the others towards the end. They part sideways where neighbours in order lie
// side by side, as in a vertical grid with several items per line, and up and down where they are
// stacked.
void TGContentPresenter::GetGapShift(bool before, double* out) const {
  std::fill(out, out + 4, 0.0);
  if (!grid_) return;
  const int32_t perLine = GetItemsPerLine();
  const bool paged = grid_->IsPageMode();
  const bool sideways =
      ((grid_->IsVertical() || paged) && perLine > 1) || (!grid_->IsVertical() && !paged && perLine < 2);
  double r = 0;
  // A ratio that was set is used as it stands, without the limits below.
  if (grid_->GetInsertGapRatio()) {
    r = *grid_->GetInsertGapRatio();
  } else {
    DRect cell{0, 0, 0, 0};
    GetItemRect(0, &cell);
    const double s = sideways ? cell.right - cell.left : cell.bottom - cell.top;
    // A cell without size leaves the zeros filled in above, so no gap opens.
    if (s <= 0) return;
    const double d = 0.15 * s;
    // A size of 50 would give 7.5, so the ratio becomes 10 / 50 = 0.2; 100 keeps 0.15 and moves
    // 15; 400 would give 60, so the ratio becomes 40 / 400 = 0.1.
    r = d < 10 ? 10 / s : d > 40 ? 40 / s : 0.15;  // a shift of 10 to 40 units
  }
  const double sign = before ? 1 : -1;
  if (sideways) {
    out[0] = sign * r;
    out[2] = -sign * r;
  } else {
    out[1] = sign * r;
    out[3] = -sign * r;
  }
}

void TGContentPresenter::OpenInsertGap(int32_t index, int32_t first, int32_t last) {
  if (effectMode_ == kTGEffectInsertGap && index == effectTarget_ && first == gapFirst_ && last == gapLast_)
    return;
  for (TGMoveRecord& r : moveRecords_)
    if ((r.index < first || r.index > last) && !IsZero(r.target)) r.AimAt(kZero);
  // With index 5 and the range 4 to 5, item 4 moves towards the start and item 5 towards the end.
  // A first of -1 means there is nothing to part, and the loop does not run.
  for (int32_t i = first; i >= 0 && i <= last; ++i) {
    double shift[4];
    GetGapShift(i < index, shift);
    if (TGMoveRecord* r = FindRecord(i)) {
      if (!Same(r->target, shift)) r->AimAt(shift);
    } else if (!IsZero(shift)) {
      moveRecords_.emplace_back(i, 0, kZero, shift);  // kept for an item out of view too
    }
  }
  if (!moveRecords_.empty()) StartMoveAnimation();
  effectTarget_ = index;
  gapFirst_ = first;
  gapLast_ = last;
  effectMode_ = kTGEffectInsertGap;
}

// Asks the application whether a drop of this kind is welcome; only a handled event means yes. The
// handlers may detach the grid from the presenter, so callers must test grid_ again afterwards.
bool TGContentPresenter::QueryDrop(int32_t kind, int32_t index, EventArgs* dragArgs) {
  if (!grid_) return false;
  Ref<TemplateGrid> grid(grid_);
  auto query = Make<TemplateGridDropEventArgs>(kEventTemplateQueryDrop, grid.Get(), kind);
  query->SetItemIndex(index);
  // The arguments are of one drag type or the other, so at least one of these two casts gives
  // null.
  query->SetDragArgs(dynamic_cast<DragDropEventArgs*>(dragArgs));
  query->SetSystemDragArgs(dynamic_cast<SystemDragDropInEventArgs*>(dragArgs));
  grid->RaiseRoutedEvent(query.Get());
  return query->GetHandled() != 0;
}

void TGContentPresenter::UpdateDropFeedback(EventArgs* dragArgs) {
  if (!grid_) return;
  DPOINT p{0, 0};
  if (auto* d = dynamic_cast<DragDropEventArgs*>(dragArgs))
    p = d->GetPosition();
  else if (auto* s = dynamic_cast<SystemDragDropInEventArgs*>(dragArgs))
    p = s->GetPosition();
  else
    return;
  Ref<TGContentPresenter> hold(this);
  const bool elsewhere = FromElsewhere(grid_, dragArgs);
  const int32_t i = GetVisibleItemAt(p);
  int32_t kind = kGridDropNone;
  // Dropping onto the item under the pointer is offered first. The insertion between items is
  // asked about only if there is no such item or the handlers refuse it.
  if (i >= 0) {
    kind = elsewhere ? kGridDropOntoForeign : kGridDropOntoOwn;
    if (!QueryDrop(kind, i, dragArgs)) kind = kGridDropNone;
  }
  int32_t n = -1, first = -1, last = -1;
  if (kind == kGridDropNone && grid_) {
    // The insertion index is looked up in content coordinates, so the presenter's own position is
    // taken off first; GetVisibleItemAt above takes the drag position as it is.
    const DPOINT q = LocalToContent({p.x - GetActualX(), p.y - GetActualY()});
    n = GetInsertionIndexAt(q, &first, &last);
    kind = elsewhere ? kGridDropInsertForeign : kGridDropInsertOwn;
    if (!QueryDrop(kind, n, dragArgs)) kind = kGridDropNone;
  }
  // The handlers asked above may have detached the grid.
  if (!grid_) return;
  if (kind == kGridDropOntoOwn || kind == kGridDropOntoForeign)
    SetDropTargetItem(i);
  else if (kind == kGridDropInsertOwn || kind == kGridDropInsertForeign)
    OpenInsertGap(n, first, last);
  else
    ClearEffects();
}

void TGContentPresenter::DragEdgeScroll(EventArgs* dragArgs, const DPOINT& position) {
  if (!grid_) return;
  const bool vertical = grid_->IsVertical();
  const double along = vertical ? position.y - GetActualY() : position.x - GetActualX();
  const double size = vertical ? GetActualHeight() : GetActualWidth();
  const double offset = grid_->GetScrollOffset();
  // In a presenter 300 high, a drag above 20 scrolls back and one below 280 scrolls on, each only
  // while there is something left to scroll that way. If the presenter is so small that the strips
  // overlap, the first one wins.
  autoScrollDirection_ = along < kEdgeZone && offset > 0                                 ? -1
                         : along > size - kEdgeZone && grid_->GetScrollExtent() > offset ? 1
                                                                                         : 0;
  if (autoScrollDirection_ == 0) {
    StopAutoScroll();
  } else if (autoScrollMode_ == 0) {
    // Only done when no scroll is running; a running one just gets the new direction set above.
    SaveDragArgs(dragArgs);
    StartAutoScroll(2);
  }
}

void TGContentPresenter::LeaveDragOver() {
  StopAutoScroll();
  ClearEffects();
  EndDragScroll();
}

void TGContentPresenter::EndDragScroll() {
  StopAutoScroll();
  if (!grid_) return;
  // Scrolling during a drag can stop anywhere, so the offset is settled on a page in page mode, or
  // on a line if the grid rounds its item positions. Otherwise it stays where it is.
  if (grid_->IsPageMode())
    SnapScroll(kTGUnitPage);
  else if (grid_->HasOption(kTGRoundItemPosition))
    SnapScroll(kTGUnitLine);
}

// ---- Mouse-over ----

void TGContentPresenter::OnMouseEnter(EventArgs* args) {
  auto* e = dynamic_cast<MouseEnterLeaveEventArgs*>(args);
  if (!e || !grid_) return;
  Ref<Element> related = Adopt(e->GetRelatedElement());
  // Moving between elements inside the presenter is no real entry or exit. During either sort of
  // drag the effects belong to the drag feedback and must not be cleared here.
  if (InPresenter(this, related.Get()) || DragSessionRegistry::Find(e->GetPointerId()) || systemDragActive_)
    return;
  ClearEffects();
}

void TGContentPresenter::OnMouseLeave(EventArgs* args) {
  OnMouseEnter(args);  // the same test: a transition from or to outside the presenter ends the effects
}

bool TGContentPresenter::QueryMouseOver(TouchEventArgs* hover, int32_t index) {
  Ref<TemplateGrid> grid(grid_);
  auto query = Make<TemplateGridQueryMouseOverEventArgs>(kEventTemplateQueryMouseOver, grid.Get(),
                                                         hover->GetPosition(), hover->GetPointerId(),
                                                         hover->GetTime());
  query->SetItemIndex(index);
  grid->RaiseRoutedEvent(query.Get());
  // The grid is tested again because a handler may have detached it. Unhandled, or handled with no
  // effect, both count as a refusal, and the caller then tries another item or clears the effects.
  if (!grid_ || !query->GetHandled() || query->GetEffectType() == kMouseOverNoEffect) return false;
  SetMouseOverItem(index, query->GetEffectType(), query->GetInsets(), query->GetDelay());
  return true;
}

void TGContentPresenter::OnPointerHover(EventArgs* args) {
  auto* hover = dynamic_cast<TouchEventArgs*>(args);
  if (!hover || !grid_) return;
  Ref<EventManager> sender = Adopt(args->GetSender());
  if (!InPresenter(this, sender.Get()) || DragSessionRegistry::Find(hover->GetPointerId()) ||
      systemDragActive_)
    return;
  Ref<TGContentPresenter> hold(this);
  const DPOINT p = hover->GetPosition();
  int32_t i = -1;
  // The grown area of the item with the effect still counts as that item.
  if (effectTarget_ >= 0) {
    // The grown item covers part of its neighbours. Without this test a pointer on the overlap
    // would switch to the neighbour, and the effect would flip between the two. Kind 3 is left
    // out, so there the plain cells decide.
    const TGMoveRecord* m = FindMoveRecord(effectTarget_);
    if (m && m->kind != 3) {
      DRect r{0, 0, 0, 0};
      GetItemRect(effectTarget_, &r);
      WidenByRecord(effectTarget_, &r, false);
      if (p.x >= Round4(r.left) && p.x <= Round4(r.right) && p.y >= Round4(r.top) && p.y <= Round4(r.bottom))
        i = effectTarget_;
    }
  }
  if (i < 0) i = GetVisibleItemAt(p);
  if (i < 0) {
    ClearEffects();
    return;
  }
  if (QueryMouseOver(hover, i) || !grid_) return;
  // The item with the effect was refused although the pointer may be only on its grown edge, so
  // the item whose cell really lies there gets its turn before everything is cleared.
  if (i == effectTarget_) {
    const int32_t j = GetVisibleItemAt(p);
    if (j >= 0 && j != effectTarget_ && QueryMouseOver(hover, j)) return;
  }
  if (grid_) ClearEffects();
}

// ---- The glide after a drop ----

void TGContentPresenter::AnimateItemMove(int32_t n, int32_t count, int32_t type) {
  if (!grid_) return;
  const int32_t total = grid_->GetSourceCount();
  if (total < 1) return;
  // The old index of each new position (-1 for a new item).
  std::vector<int32_t> old;
  int32_t s = 0, selected = 0;
  // Type 1 is a move of the grid's own selected items. With six items, 1 and 4 selected and n = 3,
  // the others are 0, 2, 3, 5; one moved item lay before 3, so s is 2 and the new order reads 0,
  // 2, 1, 4, 3, 5.
  if (type == 1) {
    std::vector<int32_t> moved;
    for (int32_t i = 0; i < total; ++i) {
      if (grid_->GetSnapshotFlag(i)) {
        moved.push_back(i);
        if (i < n) ++s;
      } else {
        old.push_back(i);
      }
    }
    selected = static_cast<int32_t>(moved.size());
    s = std::clamp(n - s, 0, static_cast<int32_t>(old.size()));
    old.insert(old.begin() + s, moved.begin(), moved.end());
  } else {
    // Otherwise count new items stand at n. With n = 2 and count = 2 the list reads 0, 1, -1, -1,
    // 2, 3 and so on, so position 4 shows what was item 2. Surplus entries at the end do no harm,
    // as only visible positions are read.
    for (int32_t i = 0; i < total; ++i) old.push_back(i);
    const int32_t at = std::clamp(n, 0, total);
    old.insert(old.begin() + at, static_cast<size_t>(std::max(count, 0)), -1);
  }
  int32_t first = -1, last = -1;
  GetVisibleRange(&first, &last);
  std::vector<std::pair<int32_t, int32_t>> pairs;
  // Only visible positions that now show a different item need a glide.
  for (int32_t k = first; k >= 0 && k <= last && k < static_cast<int32_t>(old.size()); ++k)
    if (old[static_cast<size_t>(k)] != k) pairs.emplace_back(old[static_cast<size_t>(k)], k);
  const auto isPairTarget = [&pairs](int32_t k) {
    return std::any_of(pairs.begin(), pairs.end(), [k](const auto& pr) { return pr.second == k; });
  };
  // Items that keep their place may still be shifted by the insert gap, so they ease back to their
  // cells.
  for (TGMoveRecord& r : moveRecords_)
    if (!isPairTarget(r.index) && !IsZero(r.target)) r.AimAt(kZero);
  const double diagonal = std::hypot(GetActualWidth(), GetActualHeight());
  // The old places first: where the old items were drawn when the drop came.
  std::vector<DRect> from;
  for (const auto& [o, k] : pairs) {
    DRect a{0, 0, 0, 0};
    const auto kept = std::find_if(oldItemRects_.begin(), oldItemRects_.end(),
                                   [o = o](const auto& entry) { return entry.first == o; });
    // A new item has no old place and starts from the cell at the insertion position. For the
    // others the rectangle captured before the drop comes first, then the element's present one,
    // then the plain cell.
    if (o < 0) {
      GetItemRect(n, &a);
    } else if (kept != oldItemRects_.end()) {
      a = kept->second;
    } else if (TGItemNode* node = FindItemNode(o); node && node->element) {
      node->element->GetActualRect(&a);
    } else {
      GetItemRect(o, &a);
    }
    from.push_back(a);
  }
  oldItemRects_.clear();
  for (size_t p = 0; p < pairs.size(); ++p) {
    const int32_t k = pairs[p].second;
    TGItemNode* node = FindItemNode(k);
    if (!node || !node->element) {
      RemoveRecordsOf(k);
      continue;
    }
    DRect b{0, 0, 0, 0};
    GetItemRect(k, &b);
    double offsets[4];
    if (!GlideOffsets(from[p], b, diagonal, offsets)) continue;
    if (TGMoveRecord* r = FindRecord(k)) {
      // Current and start are both overwritten, unlike in AimAt: the record now serves another
      // item at this index, which must appear at its own old place first.
      std::copy(kZero, kZero + 4, r->target);
      std::copy(offsets, offsets + 4, r->current);
      std::copy(offsets, offsets + 4, r->start);
      r->kind = 0;
      r->Restart();
    } else if (!IsZero(offsets)) {
      moveRecords_.emplace_back(k, 0, offsets, kZero);
    }
    MoveChildToEnd(node->element);
  }
  if (type == 1) {
    // The moved items stay selected at their new places; every other item keeps its state.
    for (int32_t i = 0; i < total; ++i) grid_->SetSnapshotFlag(i, i >= s && i < s + selected ? 1 : 0);
    grid_->RestoreSelectionSnapshot(1);
  }
  // With the mode back at none, the next drag over the grid sets up its feedback afresh instead of
  // being taken for an unchanged target.
  effectTarget_ = gapFirst_ = gapLast_ = -1;
  effectMode_ = kTGEffectNone;
  if (!moveRecords_.empty()) StartMoveAnimation();
  RelayoutSelf();
}

// Takes the rectangles of the realised elements as arranged. It must run before the drop event,
// because the handlers may change the items.
void TGContentPresenter::CaptureOldItemRects() {
  oldItemRects_.clear();
  for (TGItemNode* node = realizedItems_; node; node = node->next) {
    if (!node->element) continue;
    DRect r{0, 0, 0, 0};
    node->element->GetActualRect(&r);
    oldItemRects_.emplace_back(node->index, r);
  }
}

// ---- Moves after a layout change ----

void TGContentPresenter::TakeLayoutSnapshot() {
  if (!grid_) return;
  auto snapshot = std::make_unique<TGLayoutSnapshot>();
  grid_->ReadLayoutGeometry(snapshot.get());
  // The previous size is stored, not the present one, so that the snapshot describes the layout
  // being left.
  snapshot->width = previousWidth_;
  snapshot->height = previousHeight_;
  layoutSnapshot_ = std::move(snapshot);
}

void TGContentPresenter::PrepareLayoutMoves(int32_t first, int32_t last) {
  // Moved out first, so a snapshot serves one layout change even if the method returns early.
  const std::unique_ptr<TGLayoutSnapshot> old = std::move(layoutSnapshot_);
  if (!grid_ || !old || first < 0) return;
  TGLayoutSnapshot now;
  grid_->ReadLayoutGeometry(&now);
  // While the old geometry is in the grid, oldView_ points to the snapshot. It belongs to this
  // call, so the pointer must be cleared before the return.
  oldView_ = old.get();
  grid_->PutLayoutGeometry(*old);
  int32_t oldFirst = -1, oldLast = -1;
  GetVisibleRange(&oldFirst, &oldLast);
  // Far from where the old view was, the old cells are looked at around the new range instead.
  if (oldFirst < 0 || std::max(first, oldFirst) > std::min(last, oldLast))
    grid_->ScrollToItemCentered((first + last) / 2);
  // Compared before the present geometry is put back, which would hide that the centring scrolled.
  // For new items 40 to 60 and old ones 0 to 20 the ranges do not meet, and item 50 is centred.
  const bool scrolled = grid_->GetScrollOffset() != old->scrollOffset;
  CaptureOldItemRects(first, last);
  oldView_ = nullptr;
  // StartItemMoves measures the new cells, so the present geometry must be back by then.
  grid_->PutLayoutGeometry(now);
  // The scroll under the old geometry told the bar and the listeners an offset that is gone again.
  if (scrolled) grid_->ReapplyScrollOffset();
  StartItemMoves();
}

void TGContentPresenter::CaptureOldItemRects(int32_t first, int32_t last) {
  oldItemRects_.clear();
  for (int32_t i = first; i >= 0 && i <= last; ++i) {
    DRect r{0, 0, 0, 0};
    if (!GetItemRect(i, &r)) continue;
    // An effect still running is included, so the glide starts from where the item was shown and
    // not from its plain cell.
    WidenByRecord(i, &r, true);
    oldItemRects_.emplace_back(i, r);
  }
}

void TGContentPresenter::StartItemMoves() {
  // Items outside the captured range lose their records at once; only the captured ones glide.
  std::erase_if(moveRecords_, [this](const TGMoveRecord& r) {
    return std::none_of(oldItemRects_.begin(), oldItemRects_.end(),
                        [&r](const auto& entry) { return entry.first == r.index; });
  });
  const double diagonal = std::hypot(GetActualWidth(), GetActualHeight());
  for (const auto& [i, old] : oldItemRects_) {
    DRect now{0, 0, 0, 0};
    GetItemRect(i, &now);
    double offsets[4];
    if (!GlideOffsets(old, now, diagonal, offsets)) continue;
    if (TGMoveRecord* r = FindRecord(i)) {
      // The captured rectangle already holds the old record's widening, so its offsets are
      // replaced, not added to.
      r->kind = 4;
      std::copy(offsets, offsets + 4, r->start);
      std::copy(offsets, offsets + 4, r->current);
      std::copy(kZero, kZero + 4, r->target);
      r->Restart();
    } else if (!IsZero(offsets)) {
      // A cell that neither moved nor changed size gives zero offsets and needs no record.
      moveRecords_.emplace_back(i, 4, offsets, kZero);
    }
  }
  oldItemRects_.clear();
  if (!moveRecords_.empty()) StartMoveAnimation();
}

// ---- The grid's drag handlers ----

void TemplateGrid::DropOnEffect(int32_t mode, int32_t target, bool elsewhere, int32_t count,
                                EventArgs* dragArgs, bool readKindBack) {
  Ref<TGContentPresenter> p(presenter_);
  const auto raise = [&](int32_t kind) {
    auto drop = Make<TemplateGridDropEventArgs>(kEventTemplateDrop, this, kind);
    drop->SetItemIndex(target);
    drop->SetDragArgs(dynamic_cast<DragDropEventArgs*>(dragArgs));
    drop->SetSystemDragArgs(dynamic_cast<SystemDragDropInEventArgs*>(dragArgs));
    RaiseRoutedEvent(drop.Get());
    return drop;
  };
  if (mode == kTGEffectDropTarget) {
    raise(elsewhere ? kGridDropOntoForeign : kGridDropOntoOwn);
    p->ClearEffects();
  } else if (mode == kTGEffectInsertGap) {
    const int32_t kind = elsewhere ? kGridDropInsertForeign : kGridDropInsertOwn;
    // The selection and the drawn places must be saved before the event, since its handlers may
    // rearrange the items that both describe.
    TakeSelectionSnapshot();
    p->CaptureOldItemRects();
    const Ref<TemplateGridDropEventArgs> drop = raise(kind);
    // With readKindBack the handlers decide: a drag from elsewhere glides if they set the kind to
    // the own insertion. AnimateItemMove still gets the drag's own kind, so such a drop is treated
    // as count new items and not as a move of the selection.
    if (drop->GetHandled() && (readKindBack ? drop->GetKind() : kind) == kGridDropInsertOwn)
      p->AnimateItemMove(target, count, kind);
    else
      p->ClearEffects();
    FreeSelectionSnapshot();
  } else {
    // The last feedback found no welcome place, so no drop event is raised.
    p->ClearEffects();
  }
}

void TemplateGrid::OnDragDrop(EventArgs* args) {
  auto* drag = dynamic_cast<DragDropEventArgs*>(args);
  if (!drag || !presenter_) return;
  Ref<TGContentPresenter> p(presenter_);
  Ref<TemplateGrid> self(this);
  switch (drag->GetPhase()) {
    case kDragPhaseEnter:
      // Related elements inside the presenter mean the drag only crossed from one child to
      // another, which is neither an entry nor an exit.
      if (InPresenter(p.Get(), drag->GetRelatedElement())) return;
      p->QueryDrop(kGridDropNone, -1, drag);
      p->ClearEffects();
      return;
    case kDragPhaseLeave:
      if (InPresenter(p.Get(), drag->GetRelatedElement())) return;
      p->LeaveDragOver();
      p->QueryDrop(kGridDropNone, -1, drag);
      return;
    case kDragPhaseOver: {
      Ref<EventManager> sender = Adopt(args->GetSender());
      if (!InPresenter(p.Get(), sender.Get())) return;
      p->UpdateDropFeedback(drag);
      p->DragEdgeScroll(drag, drag->GetPosition());
      return;
    }
    default:
      break;
  }
  // The drop: the handler asks for the glide by leaving (or setting) the kind 1.
  const bool elsewhere = FromElsewhere(this, drag);
  // The number of new items matters only for a drag from elsewhere, and is 0 if it carries no item
  // list.
  DropOnEffect(p->GetEffectMode(), p->GetEffectTarget(), elsewhere,
               elsewhere && drag->GetItems() ? drag->GetItems()->GetCount() : 0, drag, true);
  p->EndDragScroll();
}

void TemplateGrid::OnSystemDragDropIn(EventArgs* args) {
  auto* drag = dynamic_cast<SystemDragDropInEventArgs*>(args);
  if (!drag || !presenter_) return;
  Ref<TGContentPresenter> p(presenter_);
  Ref<TemplateGrid> self(this);
  switch (drag->GetPhase()) {
    case kSystemDropEnter:
      if (!InPresenter(p.Get(), drag->GetRelatedElement())) {
        p->QueryDrop(kGridDropNone, -1, drag);
        p->ClearEffects();
        // While this is set, the mouse-over handlers leave the effects to the drag.
        p->SetSystemDragActive(1);
      }
      // Saved after each phase, because the drop below reads the saved mode and target, not the
      // live ones.
      p->SaveEffectState();
      return;
    case kSystemDropOver: {
      Ref<EventManager> sender = Adopt(args->GetSender());
      if (InPresenter(p.Get(), sender.Get())) {
        p->UpdateDropFeedback(drag);
        p->DragEdgeScroll(drag, drag->GetPosition());
      }
      p->SaveEffectState();
      return;
    }
    case kSystemDropLeave:
      if (!InPresenter(p.Get(), drag->GetRelatedElement())) {
        p->LeaveDragOver();
        p->QueryDrop(kGridDropNone, -1, drag);
        p->SetSystemDragActive(0);
      }
      p->SaveEffectState();
      return;
    case kSystemDropDrop:
      break;
    default:
      return;
  }
  // Only a drag that came from this grid glides; a handler's change of the kind is not read here.
  DropOnEffect(p->GetSavedEffectMode(), p->GetSavedEffectTarget(), FromElsewhere(this, drag), 0, drag, false);
  p->EndDragScroll();
  p->SetSystemDragActive(0);
  // Forgotten so that a later drop cannot act on this drag's target.
  p->ForgetSavedEffect();
}

// The four values are copied, so the caller's array may go away afterwards. Null brings back the
// default growth.
void TemplateGrid::SetDropTargetInsets(const double* insets) {
  if (insets)
    dropTargetInsets_ = std::array<double, 4>{insets[0], insets[1], insets[2], insets[3]};
  else
    dropTargetInsets_.reset();
}

// Null brings back the ratio worked out from the cell size. A ratio of 0 is a real setting: the
// insertion is still offered, but no gap opens.
void TemplateGrid::SetInsertGapRatio(const double* ratio) {
  if (ratio)
    insertGapRatio_ = *ratio;
  else
    insertGapRatio_.reset();
}

}  // namespace PubQuillon
