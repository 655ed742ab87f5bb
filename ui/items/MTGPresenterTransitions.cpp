// The grouped grid presenter's item transitions: a slot is arranged into its rectangle widened (or
// shifted) by a record that eases towards its target on the transition clock. Hover and drag-target
// enlargements, the gap opened where a drag would insert, the reorder glide after an in-grid drop and
// the relayout glide after a size change all work through the same records.

#include <algorithm>
#include <cmath>

#include "ui/items/MultiTemplateGrid.h"
#include "ui/window/Application.h"

namespace PubQuillon {
namespace {

// Keeps a list of records, each holding four fractions of a slot's size for left, top, right and
// bottom, and eases the current values towards the target. Indicator and relayout methods create
// or redirect records and start the clock; TransitionTick advances them and requests a layout, and
// WidenByTransition applies them to a rectangle. A record that reaches zero is erased, while one
// resting on another target stays and holds its slot enlarged or shifted. Layout changes are
// animated by starting a slot with the widening that covers its old place and easing that to zero.
bool IsZero(const double* w) {
  return w[0] == 0 && w[1] == 0 && w[2] == 0 && w[3] == 0;
}

// Exact comparison is enough, because a finished side is assigned its target value rather than
// approaching it.
bool Same(const double* a, const double* b) {
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

// Rounds to four decimals: 1.23456 gives 12346.1, cut to 12346, so 1.2346.
double Round4(double v) {
  return std::trunc(v * 10000 + 0.5) / 10000;
}

bool ReadTick(EventArgs* args, int64_t* counter, double* frequency) {
  auto* tick = dynamic_cast<TimerEventArgs*>(args);
  if (!tick) return false;
  int64_t f = 1;
  tick->GetCounter(counter);
  tick->GetFrequency(&f);
  *frequency = static_cast<double>(f > 0 ? f : 1);
  return true;
}

}  // namespace

void MTGContentPresenter::OnTransitionClock(Object* listener, EventManager*, EventArgs* args) {
  auto* self = dynamic_cast<MTGContentPresenter*>(listener);
  int64_t counter = 0;
  double frequency = 1;
  if (self && ReadTick(args, &counter, &frequency)) self->TransitionTick(counter, frequency);
}

void MTGContentPresenter::OnHoverClock(Object* listener, EventManager*, EventArgs* args) {
  auto* self = dynamic_cast<MTGContentPresenter*>(listener);
  int64_t counter = 0;
  double frequency = 1;
  if (self && ReadTick(args, &counter, &frequency)) self->HoverTick(counter, frequency);
}

// Only the clocks stop; the records keep their present widening.
void MTGContentPresenter::StopTransitionClocks() {
  StopClock(&OnTransitionClock, &transitionRunning_);
  StopClock(&OnHoverClock, &hoverRunning_);
}

// The pointer leads into transitions_, so it must not be kept across an insertion or erasure.
MTGContentPresenter::Transition* MTGContentPresenter::FindTransition(MTGItemRef item) {
  for (Transition& t : transitions_)
    if (t.item == item) return &t;
  return nullptr;
}

// Drops the record without easing, so the slot takes its plain rectangle at the next layout.
void MTGContentPresenter::DeleteTransition(MTGItemRef item) {
  for (auto it = transitions_.begin(); it != transitions_.end(); ++it)
    if (it->item == item) {
      transitions_.erase(it);
      return;
    }
}

void MTGContentPresenter::Retarget(Transition* t, const double* w) {
  // An unchanged target leaves the easing alone; restarting it on each repeated call would keep
  // setting its time back.
  if (Same(t->target, w)) return;
  std::copy(w, w + 4, t->target);
  // Starting from the present widening avoids a jump when the direction changes halfway.
  std::copy(t->current, t->current + 4, t->start);
  t->startTime = Now();
  StartClock(&OnTransitionClock, &transitionRunning_);
}

// The record is not removed here; TransitionTick erases it once it has eased to zero.
void MTGContentPresenter::Relax(Transition* t) {
  const double zero[4] = {0, 0, 0, 0};
  Retarget(t, zero);
}

// Does not look for an existing record, so callers try FindTransition or an equivalent search
// first to keep one per slot.
void MTGContentPresenter::CreateTransition(MTGItemRef item, int32_t kind, const double* start,
                                           const double* target) {
  Transition t;
  t.item = item;
  t.kind = kind;
  std::copy(start, start + 4, t.start);
  std::copy(start, start + 4, t.current);
  std::copy(target, target + 4, t.target);
  t.startTime = Now();
  transitions_.push_back(t);
  StartClock(&OnTransitionClock, &transitionRunning_);
}

// Returns 0 and leaves out untouched when the slot has no record.
int32_t MTGContentPresenter::GetWidening(MTGItemRef item, double* out) const {
  for (const Transition& t : transitions_)
    if (t.item == item) {
      std::copy(t.current, t.current + 4, out);
      return 1;
    }
  return 0;
}

void MTGContentPresenter::WidenByTransition(MTGItemRef item, DRect* r) const {
  for (const Transition& t : transitions_) {
    if (t.item != item) continue;
    // Records of kind 3 are eased like the others but leave this rectangle unchanged.
    if (t.kind == 3) return;
    // Both sizes are taken before any edge moves, so opposite sides use the same base. At width
    // 200, fractions of 0.2 on left and right give 280, while 0.1 and -0.1 shift the slot left by
    // 20.
    const double w = r->right - r->left, h = r->bottom - r->top;
    // Group and title parts have negative item numbers and change only along the scroll axis.
    const bool part = MTGRefItem(item) < 0;
    const bool axisX = !Vertical();
    if (!part || axisX) {
      r->left -= w * t.current[0];
      r->right += w * t.current[2];
    }
    if (!part || !axisX) {
      r->top -= h * t.current[1];
      r->bottom += h * t.current[3];
    }
    r->left = Round4(r->left);
    r->top = Round4(r->top);
    r->right = Round4(r->right);
    r->bottom = Round4(r->bottom);
    return;
  }
}

void MTGContentPresenter::TransitionTick(int64_t counter, double frequency) {
  bool changed = false, active = false;
  for (size_t k = 0; k < transitions_.size();) {
    Transition& t = transitions_[k];
    if (!Same(t.current, t.target)) {
      const double s = static_cast<double>(counter - t.startTime) / frequency;
      // The factor 1.03 lets the curve reach 1 after about 0.43 s instead of only approaching it;
      // at 0.1 s it stands near 0.58.
      const double p = std::min(1.0, (1 - std::pow(2, -12 * s)) * 1.03);
      DRect r;
      GetSlotRect(t.item, &r);
      const double sizes[4] = {r.right - r.left, r.bottom - r.top, r.right - r.left, r.bottom - r.top};
      for (int side = 0; side < 4; ++side) {
        const double d = t.target[side] - t.start[side];
        // A side snaps to its target when less than half a unit is left: for a width of 200, a
        // remainder below 0.0025. A slot of zero size therefore finishes at once.
        t.current[side] = std::fabs(d - d * p) * sizes[side] < 0.5 ? t.target[side] : t.start[side] + d * p;
      }
      changed = true;
    }
    if (!Same(t.current, t.target)) {
      active = true;
    } else if (IsZero(t.target)) {
      transitions_.erase(transitions_.begin() + static_cast<std::ptrdiff_t>(k));
      // The next record has moved into position k, so the index must not advance.
      continue;
    }
    ++k;
  }
  // Records resting on a target need no clock; only those still easing keep it running.
  if (!active || transitions_.empty()) StopClock(&OnTransitionClock, &transitionRunning_);
  if (changed) InvalidateLayout(kLayoutChildren, true);
}

// ---- Indicators ----

void MTGContentPresenter::ShowDropTarget(MTGItemRef item) {
  // Repeated calls for the same target end here, so a drag hovering over it does not cause a
  // layout each time.
  if (indicatorState_ == 1 && indicatorRef_ == item) return;
  for (Transition& t : transitions_)
    if (t.item != item && !IsZero(t.target)) Relax(&t);
  if (Element* e = GetSlotElement(item)) {
    // A fifth of the size on each side: a slot 200 wide grows to 280.
    const double grow[4] = {0.2, 0.2, 0.2, 0.2}, zero[4] = {0, 0, 0, 0};
    if (Transition* t = FindTransition(item))
      Retarget(t, grow);
    else
      CreateTransition(item, 1, zero, grow);
    // Makes the enlarged slot the last child, since it now overlaps its neighbours.
    MoveChildToEnd(e);
  } else {
    // Without an element there is nothing to enlarge, so a leftover record goes too.
    DeleteTransition(item);
  }
  indicatorState_ = 1;
  indicatorRef_ = item;
  InvalidateLayout(kLayoutChildren, true);
}

void MTGContentPresenter::ShowDropGap(MTGItemRef insert, MTGItemRef first, MTGItemRef last) {
  if (!grid_) return;
  if (indicatorState_ == 2 && indicatorRef_ == insert && gapFirst_ == first && gapLast_ == last) return;
  const int32_t g = MTGRefGroup(insert);
  for (Transition& t : transitions_) {
    const bool inLine = MTGRefGroup(t.item) == g && MTGRefItem(t.item) >= MTGRefItem(first) &&
                        MTGRefItem(t.item) <= MTGRefItem(last);
    if (!inLine && !IsZero(t.target)) Relax(&t);
  }
  const int32_t per = GetLineItemCount();
  // Tells whether neighbours within the line follow each other along y: a vertical grid with one
  // item per line, or a horizontal one with several.
  const bool alongY = (Vertical() && per == 1) || (!Vertical() && per >= 2);
  const double c = alongY ? grid_->GetEffectiveItemHeight() : grid_->GetEffectiveItemWidth();
  // Each side gives way by 15 percent of the item size, held between 10 and 40 units: size 200
  // gives 30 or 0.15, size 400 gives 40 or 0.1, size 40 gives 10 or 0.25.
  const double e = c > 0 ? std::clamp(0.15 * c, 10.0, 40.0) / c : 0;
  const double zero[4] = {0, 0, 0, 0};
  for (int32_t i = MTGRefItem(first); i >= 0 && i <= MTGRefItem(last); ++i) {
    // Slots before the insertion point shift back and the rest shift forward, opening twice the
    // distance between them. Opposite signs on the two edges keep each slot's size.
    const double s = i < MTGRefItem(insert) ? e : -e;
    const double w[4] = {alongY ? 0 : s, alongY ? s : 0, alongY ? 0 : -s, alongY ? -s : 0};
    const MTGItemRef r = MakeMTGRef(g, i);
    if (Transition* t = FindTransition(r))
      Retarget(t, w);
    else
      CreateTransition(r, 0, zero, w);
  }
  indicatorState_ = 2;
  indicatorRef_ = insert;
  gapFirst_ = first;
  gapLast_ = last;
  InvalidateLayout(kLayoutChildren, true);
}

void MTGContentPresenter::ClearIndicators() {
  for (size_t k = 0; k < transitions_.size();) {
    MTGGroupNode* g = nullptr;
    MTGItemNode* i = nullptr;
    FindNodesOfRef(transitions_[k].item, &g, &i);
    // Records of groups that no longer exist are dropped at once; the rest ease back to zero.
    if (!g) {
      transitions_.erase(transitions_.begin() + static_cast<std::ptrdiff_t>(k));
      continue;
    }
    if (!IsZero(transitions_[k].target)) Relax(&transitions_[k]);
    ++k;
  }
  // A hover still waiting for its delay is cancelled with the visible indicators.
  hoverPending_ = false;
  StopClock(&OnHoverClock, &hoverRunning_);
  indicatorState_ = 0;
  indicatorRef_ = gapFirst_ = gapLast_ = kMTGNullRef;
}

// The widening that puts the new rectangle onto the old one, the old one brought to within a view
// diagonal of the new one first.
void MTGContentPresenter::WideningBetween(DRect o, const DRect& n, double* w) const {
  const double diagonal = std::hypot(GetActualWidth(), GetActualHeight());
  const double dx = (o.left + o.right) / 2 - (n.left + n.right) / 2;
  const double dy = (o.top + o.bottom) / 2 - (n.top + n.bottom) / 2;
  const double d = std::hypot(dx, dy);
  if (d > diagonal && d > 0) {
    // With a diagonal of 1000 and centres 1500 apart, k is one third and the old rectangle moves
    // 500 closer. Far slots thus do not race across the view.
    const double k = (d - diagonal) / d;
    o.left -= dx * k;
    o.right -= dx * k;
    o.top -= dy * k;
    o.bottom -= dy * k;
  }
  const double nw = n.right - n.left, nh = n.bottom - n.top;
  // The inverse of WidenByTransition. For a new span of 100 to 200 and an old one of 300 to 400,
  // the fractions are -2 and 2, which put the edges back at 300 and 400. A zero size gives 0
  // instead of a division.
  w[0] = nw != 0 ? (n.left - o.left) / nw : 0;
  w[2] = nw != 0 ? (o.right - n.right) / nw : 0;
  w[1] = nh != 0 ? (n.top - o.top) / nh : 0;
  w[3] = nh != 0 ? (o.bottom - n.bottom) / nh : 0;
}

void MTGContentPresenter::AnimateReorder(MTGItemRef insert) {
  if (!grid_) return;
  const int32_t g = MTGRefGroup(insert), k = MTGRefItem(insert);
  const int32_t n = grid_->GetGroupItemCount(g);
  // Only a selection lying entirely in the target group is animated; otherwise the indicators are
  // simply cleared.
  if (grid_->GetSelectedGroupCount() != 1 || grid_->GetSelectedGroup(0) != g || n <= 0) {
    ClearIndicators();
    return;
  }
  // 1. The new order: the unselected items, the selected block inserted at b.
  std::vector<int32_t> rest, block;
  int32_t before = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (grid_->GetSnapshotFlag(MakeMTGRef(g, i))) {
      block.push_back(i);
      // Counts the selected items ahead of the insertion point, since taking them out moves that
      // point forward.
      before += i < k;
    } else {
      rest.push_back(i);
    }
  }
  // With 5 items, 1 and 2 selected and insertion at 4, before is 2 and b is 2. The rest 0, 3, 4
  // then gives the order 0, 3, 1, 2, 4.
  const int32_t b = std::clamp(k - before, 0, static_cast<int32_t>(rest.size()));
  std::vector<int32_t> order(rest.begin(), rest.begin() + b);
  order.insert(order.end(), block.begin(), block.end());
  order.insert(order.end(), rest.begin() + b, rest.end());
  // 2. The moved slots in view.
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  GetVisibleRange(&first, &last);
  const int32_t lo = MTGRefGroup(first) == g ? std::max(MTGRefItem(first), 0) : 0;
  const int32_t hi =
      MTGRefGroup(last) == g && MTGRefItem(last) >= 0 ? std::min(MTGRefItem(last), n - 1) : n - 1;
  std::vector<std::pair<int32_t, int32_t>> pairs;
  for (int32_t j = lo; j <= hi; ++j)
    if (order[static_cast<size_t>(j)] != j) pairs.emplace_back(order[static_cast<size_t>(j)], j);
  // 3. Everything else relaxes.
  for (Transition& t : transitions_) {
    const bool moved = std::any_of(pairs.begin(), pairs.end(),
                                   [&](const auto& p) { return MTGRefItem(t.item) == p.second; });
    if (!moved && !IsZero(t.target)) Relax(&t);
  }
  // 4. Each moved slot starts where its item was.
  const double zero[4] = {0, 0, 0, 0};
  for (const auto& [q, j] : pairs) {
    const MTGItemRef slot = MakeMTGRef(g, j);
    Transition* t = nullptr;
    for (Transition& c : transitions_)
      if (MTGRefItem(c.item) == j) {
        t = &c;
        break;
      }
    Element* e = GetSlotElement(slot);
    if (!e) {
      DeleteTransition(slot);
      continue;
    }
    DRect o, nr;
    // The element's arranged rectangle is preferred to the computed one, so the glide starts from
    // where the item was last placed.
    if (Element* old = GetSlotElement(MakeMTGRef(g, q)))
      o = DRect{old->GetActualX(), old->GetActualY(), old->GetActualX() + old->GetActualWidth(),
                old->GetActualY() + old->GetActualHeight()};
    else
      GetSlotRect(MakeMTGRef(g, q), &o);
    GetSlotRect(slot, &nr);
    double w[4];
    WideningBetween(o, nr, w);
    if (t) {
      if (!IsZero(t->target)) {
        // Written directly instead of through Retarget, which would start from the present
        // widening rather than from the old place.
        std::copy(zero, zero + 4, t->target);
        std::copy(w, w + 4, t->current);
        std::copy(w, w + 4, t->start);
        t->startTime = Now();
        StartClock(&OnTransitionClock, &transitionRunning_);
      }
    } else if (!IsZero(w)) {
      CreateTransition(slot, 0, w, zero);
    }
    MoveChildToEnd(e);
  }
  // 5. The moved block stays selected.
  std::vector<int32_t> flags(static_cast<size_t>(n), 0);
  // The block now fills the slots from b onwards: 2 and 3 in the example above.
  for (size_t i = 0; i < block.size(); ++i) flags[static_cast<size_t>(b) + i] = 1;
  // The snapshot has to hold the new flags before the selection is restored from it.
  grid_->SetSnapshotGroupFlags(g, flags);
  grid_->RestoreSelectionSnapshot();
  // 6.
  indicatorState_ = 0;
  indicatorRef_ = gapFirst_ = gapLast_ = kMTGNullRef;
  InvalidateLayout(kLayoutChildren, true);
}

// ---- Hover ----

void MTGContentPresenter::RequestHover(MTGItemRef item, int32_t mode, const double* w, double delay) {
  // The reference is set below when a hover is requested, so repeated calls for the same slot
  // return here and the delay runs on undisturbed.
  if (item == indicatorRef_) return;
  for (Transition& t : transitions_)
    if (t.item != item && !IsZero(t.target)) Relax(&t);
  // The delay starts again only for a request that differs in slot, mode or widening.
  if (!hoverPending_ || hover_.item != item || hover_.mode != mode || !Same(hover_.widening, w)) {
    hover_.item = item;
    hover_.mode = mode;
    std::copy(w, w + 4, hover_.widening);
    hover_.delay = delay;
    hover_.start = Now();
    hoverPending_ = true;
  }
  StartClock(&OnHoverClock, &hoverRunning_);
  indicatorRef_ = item;
}

void MTGContentPresenter::HoverTick(int64_t counter, double frequency) {
  if (hoverPending_ && static_cast<double>(counter - hover_.start) / frequency >= hover_.delay) {
    hoverPending_ = false;
    // Mode 2 becomes kind 3, which WidenByTransition skips.
    const int32_t kind = hover_.mode == 2 ? 3 : 2;
    if (Element* e = GetSlotElement(hover_.item)) {
      const double zero[4] = {0, 0, 0, 0};
      if (Transition* t = FindTransition(hover_.item)) {
        t->kind = kind;
        std::copy(hover_.widening, hover_.widening + 4, t->target);
        // An existing record continues from its present widening towards the hover's.
        std::copy(t->current, t->current + 4, t->start);
        t->startTime = Now();
        StartClock(&OnTransitionClock, &transitionRunning_);
      } else if (!IsZero(hover_.widening)) {
        CreateTransition(hover_.item, kind, zero, hover_.widening);
      }
      MoveChildToEnd(e);
    } else {
      DeleteTransition(hover_.item);
    }
  }
  if (!hoverPending_) StopClock(&OnHoverClock, &hoverRunning_);
}

// ---- Relayout glide ----

void MTGContentPresenter::CaptureRelayoutSnapshot() {
  // The first capture wins until RelayoutStep uses it, so several changes before one layout still
  // glide from the earliest geometry.
  if (!grid_ || snapshot_.taken) return;
  snapshot_.taken = true;
  // Falls back to the present size when no earlier one has been recorded.
  snapshot_.width = previousWidth_ > 0 ? previousWidth_ : GetActualWidth();
  snapshot_.height = previousHeight_ > 0 ? previousHeight_ : GetActualHeight();
  const double* sizes = grid_->GetPreviousItemSizes();
  std::copy(sizes, sizes + 4, snapshot_.sizes);
  snapshot_.offset = grid_->GetScrollOffset();
  InvalidateLayout(kLayoutChildren, true);
}

void MTGContentPresenter::RelayoutStep(MTGItemRef newFirst, MTGItemRef newLast) {
  if (!snapshot_.taken || !grid_) return;
  // Cleared at once, so each snapshot drives one glide.
  snapshot_.taken = false;
  const double nowOffset = grid_->GetScrollOffset();
  // 2. The earlier geometry.
  viewSize_[0] = snapshot_.width;
  // View size, item sizes and offset are swapped temporarily, so that the ordinary range and
  // rectangle methods answer for the old layout. All three must be restored before new rectangles
  // are read.
  viewSize_[1] = snapshot_.height;
  grid_->SetItemSizeOverrides(snapshot_.sizes);
  grid_->SetScrollOffset(snapshot_.offset, 0, 0, 0);
  MTGItemRef oldFirst = kMTGNullRef, oldLast = kMTGNullRef;
  GetVisibleRange(&oldFirst, &oldLast);
  // 3. The compared range.
  const MTGItemRef from = MaxMTGRef(oldFirst, newFirst), to = MinMTGRef(oldLast, newLast);
  // If no slot was in view both before and after, the old layout is scrolled until newFirst stands
  // at its start, which gives nearby positions to compare.
  if (CompareMTGRefs(from, to) > 0)
    grid_->SetScrollOffset(snapshot_.offset + SlotToStartDelta(newFirst, snapshot_.offset), 0, 0, 0);
  // 4. The old rectangles.
  std::vector<std::pair<MTGItemRef, DRect>> slots;
  auto add = [&](MTGItemRef r) {
    DRect o;
    GetSlotRect(r, &o);
    double w[4];
    // Includes a widening in progress, so an interrupted glide goes on from where it stands.
    if (GetWidening(r, w)) {
      const double ow = o.right - o.left, oh = o.bottom - o.top;
      o = DRect{o.left - ow * w[0], o.top - oh * w[1], o.right + ow * w[2], o.bottom + oh * w[3]};
    }
    slots.emplace_back(r, o);
  };
  const int32_t g0 = MTGRefGroup(from), g1 = MTGRefGroup(to);
  for (int32_t g = std::max(g0, 0); g0 >= 0 && g <= g1; ++g) {
    add(MakeMTGRef(g, kMTGGroupPart));
    // The title of the first group is left out when the range begins at one of its items.
    if (!(g == g0 && MTGRefItem(from) >= 0)) add(MakeMTGRef(g, kMTGTitlePart));
    if (!grid_->IsGroupExpanded(g)) continue;
    const int32_t lo = g == g0 ? std::max(MTGRefItem(from), 0) : 0;
    const int32_t hi = g == g1 && MTGRefItem(to) >= 0 ? MTGRefItem(to) : grid_->GetGroupItemCount(g) - 1;
    for (int32_t i = lo; i <= hi; ++i) add(MakeMTGRef(g, i));
  }
  // 5. Back to the current geometry; every listed slot glides from its old place.
  viewSize_[0] = viewSize_[1] = -1;
  grid_->SetItemSizeOverrides(nullptr);
  grid_->SetScrollOffset(nowOffset, 0, 0, 0);
  // Slots outside the compared range lose their records and take their new places directly.
  transitions_.erase(std::remove_if(transitions_.begin(), transitions_.end(),
                                    [&](const Transition& t) {
                                      return std::none_of(slots.begin(), slots.end(),
                                                          [&](const auto& s) { return s.first == t.item; });
                                    }),
                     transitions_.end());
  const double zero[4] = {0, 0, 0, 0};
  for (const auto& [r, o] : slots) {
    DRect nr;
    GetSlotRect(r, &nr);
    double w[4];
    WideningBetween(o, nr, w);
    if (Transition* t = FindTransition(r)) {
      t->kind = 4;
      // An existing record is overwritten whatever its kind, so a hover or gap gives way to the
      // relayout glide.
      std::copy(w, w + 4, t->current);
      std::copy(w, w + 4, t->start);
      std::copy(zero, zero + 4, t->target);
      t->startTime = Now();
    } else {
      CreateTransition(r, 4, w, zero);
    }
  }
  // Needed for the overwritten records, since only CreateTransition starts the clock itself.
  StartClock(&OnTransitionClock, &transitionRunning_);
}

}  // namespace PubQuillon
