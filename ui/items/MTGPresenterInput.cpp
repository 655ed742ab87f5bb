// The grouped grid presenter's input: presses, moves and releases (click selection, drag scrolling,
// item drags and the rubber band), the right button, double clicks, keys, the wheel, and the drop
// positions of a drag over the grid.

#include <algorithm>
#include <cmath>

#include "platform/NativeWindow.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SysDropTarget.h"
#include "ui/input/panels/SmallContainers.h"
#include "ui/items/MultiTemplateGrid.h"

namespace PubQuillon {
namespace {

// Turns pointer, key, wheel and gesture events into scrolling, zooming, selection changes, item
// drags and drop marks on grid_. One press is followed through pointerState_: a press sets 0,
// moves turn that into 1 (scrolling), 3 and then 2 (item drag) or 4 (rubber band), and a release
// goes back to -1, where moves are ignored. The press handler has to run first, since later steps
// read its pressPoint_, pressTime_ and pressedRef_. Selection itself lives in the grid, and
// pointer handlers put their changes between RaiseSelectBracket(1) and RaiseSelectBracket(0).
// Hover and drag-over code shares the indicators and stays out of the way while a drag is running.
constexpr uint32_t kVkShift = 0x10;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkSpace = 0x20;
constexpr uint32_t kVkPrior = 0x21;
constexpr uint32_t kVkNext = 0x22;
constexpr uint32_t kVkEnd = 0x23;
constexpr uint32_t kVkHome = 0x24;
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkUp = 0x26;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDown = 0x28;
constexpr uint32_t kVkA = 0x41;

// Down at the moment the event is handled.
bool KeyHeld(uint32_t vk) {
  const plat::WindowSystem& system = plat::GetWindowSystem();
  return system.IsKeyHeld(vk) || system.IsKeyDown(vk);
}

// Degrees counter-clockwise from rightwards (screen y grows downwards).
double DragAngle(double dx, double dy) {
  // A vertical drag has no finite slope, so it is answered before the division; no movement at all
  // also gives 90. Otherwise (10, -10), up and to the right, gives 45, (-10, -10) gives 135 and
  // (10, 10) gives 315.
  if (dx == 0) return dy > 0 ? 270 : 90;
  double a = std::atan(dy / dx) * -180 / 3.1415926;
  if (dx < 0) a += 180;
  if (a < 0) a += 360;
  return a;
}

// The factor within [lo, hi]; the upper limit wins when the two cross.
double LimitZoom(double factor, double lo, double hi) {
  // The order of the two calls makes hi win: with lo 1.2 and hi 1.1 any factor gives 1.1.
  // std::clamp could not replace this, because it requires lo <= hi.
  return std::min(std::max(factor, lo), hi);
}

bool Valid(MTGItemRef r) {
  return MTGRefGroup(r) >= 0 && MTGRefItem(r) >= 0;
}

}  // namespace

// ---- Hit tests ----

MTGItemRef MTGContentPresenter::PressedItemOf(EventArgs* args, bool raiseGroupClick) {
  // Finds the item through the event's source element first. The result is an item or kMTGNullRef,
  // so a press on a group's own element also comes back as null, after the optional group click
  // has been raised.
  Ref<Object> source = Adopt(args->GetOriginalSource());
  MTGGroupNode* g = nullptr;
  MTGItemNode* i = nullptr;
  Element* found = FindNodesOfElement(dynamic_cast<Element*>(source.Get()), &g, &i);
  // The source may lie in no group at all, for instance when it is an element around the items.
  // Touch events carry a position, so they get a second try by hit test; other events end with
  // null.
  if (!g) {
    if (auto* touch = dynamic_cast<TouchEventArgs*>(args)) {
      Element* hit = nullptr;
      if (HitTest(touch->GetPosition(), &hit) && hit) {
        found = FindNodesOfElement(hit, &g, &i);
        // The hit test hands over a reference, which is given back here. After this, found is only
        // compared as a pointer.
        hit->Release();
      }
    }
  }
  if (!g) return kMTGNullRef;
  if (raiseGroupClick && !i && found == g->group && grid_) {
    auto click = Make<MultiTemplateItemEventArgs>(kEventGroupClicked, grid_, g->group,
                                                  MakeMTGRef(g->index, kMTGGroupPart));
    grid_->RaiseRoutedEvent(click.Get());
  }
  return i ? MakeMTGRef(g->index, i->index) : kMTGNullRef;
}

// Converts a window point to content coordinates, which do not change as the grid scrolls. With an
// offset of 300, a vertical grid turns a point 50 below the content's visible start into 350. The
// rubber band depends on this to keep its anchor on the same content while it scrolls.
DPOINT MTGContentPresenter::ToContent(const DPOINT& window) const {
  DPOINT p = WindowToLocal(window);
  ParentToLocal(&p);
  const DRect m = Margin();
  p.x -= m.left;
  p.y -= m.top;
  if (Vertical())
    p.y += grid_ ? grid_->GetScrollOffset() : 0;
  else
    p.x += grid_ ? grid_->GetScrollOffset() : 0;
  return p;
}

// ---- Press, move, release ----

void MTGContentPresenter::OnTouchDown(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  args->SetHandled(1);
  if (!grid_) return;
  // There is a single state for the presenter, so a new press restarts the sequence whatever the
  // earlier one had reached.
  pointerState_ = 0;
  pointerId_ = touch->GetPointerId();
  pressPoint_ = previousPoint_ = currentPoint_ = touch->GetPosition();
  pressTime_ = previousMoveTime_ = lastMoveTime_ = Now();
  pressOffset_ = grid_->GetScrollOffset();
  // A press stops a running glide and brings the offset back into range before anything is hit
  // tested, so the item found is the one under the pointer after the jump.
  if (grid_->GetDisplayMode() == 0) {
    StopGlide();
    grid_->ClampScrollOffset();
  }
  pressedRef_ = PressedItemOf(args, true);
  if (!Valid(pressedRef_)) ResetDoubleClickState();
}

// Decides whether a drag in this direction scrolls or is left for an item drag or the rubber band.
// The scroll angle is a tolerance on both sides of the scroll axis: with 30 in a vertical grid, a
// drag of (5, -20) has an angle of about 76 and lies between 60 and 120, so it scrolls. From 90 up
// every direction scrolls, below 0 none does.
bool MTGContentPresenter::DragScrolls(double dx, double dy) const {
  const uint32_t mode = grid_->GetTouchScroll();
  if (mode == 1 || (mode == 2 && pointerId_ == -1)) return false;
  const double theta = grid_->GetTouchScrollAngle();
  if (theta >= 90) return true;
  if (theta < 0) return false;
  const double a = DragAngle(dx, dy);
  // Rightwards is both 0 and 360, so a horizontal grid needs three intervals where a vertical one
  // needs two.
  if (!Vertical())
    return a <= theta || (180 - theta < a && a <= 180 + theta) || (360 - theta < a && a <= 360);
  return (90 - theta < a && a <= 90 + theta) || (270 - theta < a && a <= 270 + theta);
}

// The first move past the threshold picks what the press becomes, and later moves go straight to
// that action. Scrolling is tried first, then dragging the pressed item, then the rubber band.
void MTGContentPresenter::OnTouchMove(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  args->SetHandled(1);
  if (!grid_ || pointerState_ < 0) return;
  // The last two points and times move along together, so the pair always describes the latest
  // step of the pointer.
  previousPoint_ = currentPoint_;
  currentPoint_ = touch->GetPosition();
  previousMoveTime_ = lastMoveTime_;
  lastMoveTime_ = Now();
  const bool wall = grid_->GetDisplayMode() == 1;
  switch (pointerState_) {
    case 0: {
      if (wall) {
        pointerState_ = 1;
        WallDrag();
        return;
      }
      const DPOINT a = WindowToLocal(currentPoint_), b = WindowToLocal(pressPoint_);
      const double dx = a.x - b.x, dy = a.y - b.y;
      // Up to 15 units on each axis still count as a click; (15, 15) does nothing, (16, 0) starts
      // a drag. The wall display branches off above and has no such threshold.
      if (std::fabs(dx) <= 15 && std::fabs(dy) <= 15) return;
      // If none of the three choices applies, the state stays 0. The direction is then judged
      // again on the next move, and a release still counts as a click on empty space.
      if (DragScrolls(dx, dy)) {
        pointerState_ = 1;
        DragScroll();
      } else if (Valid(pressedRef_)) {
        // The drag itself starts on the next move. A release before that leaves the selection as
        // it is, since the release handler has no action for state 3.
        pointerState_ = 3;
      } else if (grid_->GetMultiSelect()) {
        pointerState_ = 4;
        StartBox();
        UpdateBox();
      }
      return;
    }
    case 1:
      if (wall)
        WallDrag();
      else
        DragScroll();
      return;
    case 2:
      if (DragDropSession* s = DragSessionRegistry::Find(pointerId_)) s->UpdateDrag(touch);
      return;
    case 3:
      StartItemDrag(touch);
      return;
    case 4:
      UpdateBox();
      return;
    default:
      return;
  }
}

// Finishes whatever the press became. The state is set to -1 before any event is raised, so code
// that runs from those events already finds the presenter idle.
void MTGContentPresenter::OnTouchUp(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  args->SetHandled(1);
  if (!grid_) return;
  const int32_t state = pointerState_;
  pointerState_ = -1;
  currentPoint_ = touch->GetPosition();
  if (state == 0 && Valid(pressedRef_)) {
    grid_->RaiseSelectBracket(1);
    ClickSelect(pressedRef_);
    grid_->RaiseSelectBracket(0);
    grid_->SetCurrentItem(pressedRef_);
    if (grid_->GetFocusItemScrollToCenter())
      EnsureVisibleCentered(pressedRef_, 1);
    else
      EnsureVisible(pressedRef_, 1);
    auto click =
        Make<MultiTemplateItemEventArgs>(kEventItemClicked, grid_, GetSlotElement(pressedRef_), pressedRef_);
    RaiseRoutedEvent(click.Get());
  } else if (state == 0) {
    if (grid_->GetSelectMode() == 0) ClearOnEmptySpace();
  } else if (state == 1) {
    // Outside the wall display, a scroll beyond the ends is brought back first, and only when
    // nothing had to bounce does the release speed turn into a flick.
    if (grid_->GetDisplayMode() == 0 && !BounceBack()) Flick();
  } else if (state == 2) {
    FlickDrop(touch);
  } else if (state == 4) {
    StopAutoScroll();
    grid_->DropSelectionSnapshot();
    // boxElement_ is set only when StartBox found a canvas and opened the selection bracket, so
    // this test also keeps the closing call paired with that opening one.
    if (boxElement_) {
      boxElement_->SetCanvasLeft(0);
      boxElement_->SetCanvasTop(0);
      boxElement_->SetWidth(0);
      boxElement_->SetHeight(0);
      boxElement_->SetVisible(0);
      boxElement_ = nullptr;
      grid_->RaiseSelectBracket(0);
    }
  }
}

// Applies a click on no item. Where an empty selection is not allowed, one selected item is kept
// instead of clearing everything.
void MTGContentPresenter::ClearOnEmptySpace() {
  grid_->RaiseSelectBracket(1);
  if (grid_->GetNullSelect())
    grid_->UnselectAll();
  else
    grid_->KeepLastSelected();
  grid_->RaiseSelectBracket(0);
}

// Holds the two limits on toggling: the last selected item cannot be deselected unless an empty
// selection is allowed, and a second item cannot be added without multiple selection. So in a
// single-selection grid with A selected, toggling B is refused and does not replace A.
bool MTGContentPresenter::ToggleRefused(MTGItemRef item) const {
  const bool selected = grid_->IsItemSelected(item) != 0;
  if (!grid_->GetNullSelect() && selected && !grid_->HasSelectedAtLeast(2)) return true;
  if (!grid_->GetMultiSelect() && !selected && grid_->HasSelectedAtLeast(1)) return true;
  return false;
}

bool MTGContentPresenter::Toggle(MTGItemRef item) {
  if (ToggleRefused(item)) return false;
  grid_->ToggleItem(item);
  return true;
}

// Applies a click according to the select mode and the keys held. The shift anchor is the fixed
// end of a range: shift clicks leave it alone, so a row of them re-spans from the same item, while
// other clicks move it. The caller opens and closes the select bracket.
void MTGContentPresenter::ClickSelect(MTGItemRef item) {
  const bool shift = KeyHeld(kVkShift), ctrl = KeyHeld(kVkControl);
  const MTGItemRef anchor = grid_->GetShiftAnchor();
  const bool multi = grid_->GetMultiSelect() != 0;
  if (grid_->GetSelectMode() == 0) {
    if (shift && multi) {
      grid_->SelectRange(MinMTGRef(anchor, item), MaxMTGRef(anchor, item), 1);
    } else if (shift) {
      grid_->SelectItem(item, 1);
    } else if (ctrl) {
      // A refused toggle leaves the anchor where it was, unlike in the other select mode below,
      // where the anchor moves even if the toggle was refused.
      if (Toggle(item)) grid_->SetShiftAnchor(item);
    } else {
      grid_->SelectItem(item, 1);
      grid_->SetShiftAnchor(item);
    }
    return;
  }
  if (!shift) {
    Toggle(item);
    grid_->SetShiftAnchor(item);
    return;
  }
  if (!multi) return;
  const MTGItemRef lo = MinMTGRef(anchor, item), hi = MaxMTGRef(anchor, item);
  // In this mode a shift click spreads the anchor's own state: a selected or null anchor selects
  // the range, an unselected one deselects it. With items 2 to 6 selected and the anchor on
  // unselected 8, a shift click on 5 deselects 5 to 8.
  if (!Valid(anchor) || grid_->IsItemSelected(anchor))
    grid_->SelectRange(lo, hi, 0);
  else if (grid_->GetNullSelect() || grid_->HasSelectionOutside(lo, hi))
    grid_->UnselectRange(lo, hi, 0);
  else
    grid_->KeepLastSelectedInRange(lo, hi);
}

// ---- Item drags ----

void MTGContentPresenter::StartItemDrag(TouchEventArgs* touch) {
  // Runs on the first move in state 3 and always leaves that state: to 2 once a drag session
  // exists, otherwise to -1, which makes the rest of this press do nothing.
  MTGGroupNode* g = nullptr;
  MTGItemNode* i = nullptr;
  FindNodesOfRef(pressedRef_, &g, &i);
  // The item can have gone between the press and this move, so the reference is looked up again
  // and a miss is treated like a click on empty space.
  if (!g || !i) {
    if (grid_->GetSelectMode() == 0) ClearOnEmptySpace();
    pointerState_ = -1;
    return;
  }
  // An unselected item is selected before the customizer is asked, so the selection it can read
  // from the grid already includes the dragged item. An item that is already selected leaves the
  // whole selection in place.
  if (!grid_->IsItemSelected(pressedRef_)) {
    grid_->RaiseSelectBracket(1);
    grid_->SelectItem(pressedRef_, grid_->GetSelectMode() == 0 ? 1 : 0);
    grid_->RaiseSelectBracket(0);
    grid_->SetCurrentItem(pressedRef_);
  }
  if (MyApp::IUnknown* customizer = grid_->PeekItemCustomizer()) {
    void* out = nullptr;
    if (customizer->QueryInterface(IID_IMTGDataItemDragDrop, &out) == plat::S_OK && out) {
      auto* drag = static_cast<IMTGDataItemDragDrop*>(out);
      QulArray* list = nullptr;
      const int32_t id = drag->QueryItemDrag(grid_, pressedRef_, i->element, &list);
      // A drag needs both a nonzero id and a list. The list is released below in either case, and
      // so is the interface obtained by QueryInterface.
      if (id != 0 && list) {
        if (DragDropSession* session = DragSessionRegistry::Create(pointerId_, grid_, touch->GetFlags())) {
          Ref<DDQulArray> items = Adopt(new DDQulArray);
          for (int32_t k = 0; k < list->GetCount(); ++k) {
            MyApp::IUnknown* entry = list->GetAt(k);
            if (!entry) continue;
            items->Add(dynamic_cast<Object*>(entry));
            // GetAt hands out a reference for each entry, which is given back once the entry is in
            // the new array.
            entry->Release();
          }
          session->SetItems(id, items.Get());
          session->Release();  // the registry keeps its own
          pointerState_ = 2;
        }
      }
      if (list) list->Release();
      drag->Release();
    }
  }
  // Still 3 here means that no session was made. State 2 must not be overwritten, because the
  // following moves are passed to the session under it.
  if (pointerState_ == 3) pointerState_ = -1;
}

// Reports a quick throw of dragged items. The time runs from the press, not from the start of the
// drag, so holding an item before throwing it rules this out: 100 units in 0.1 seconds count, the
// same distance in 0.2 seconds does not.
void MTGContentPresenter::FlickDrop(TouchEventArgs* touch) {
  const double t = static_cast<double>(Now() - pressTime_) / Frequency();
  const DPOINT a = WindowToLocal(touch->GetPosition()), b = WindowToLocal(pressPoint_);
  const double dist = std::hypot(a.x - b.x, a.y - b.y);
  if (!(t < 0.17 && dist > 30 && dist < 800)) return;
  std::vector<MTGItemRef> selected;
  for (int32_t n = 0; n < grid_->GetSelectedGroupCount(); ++n) {
    const int32_t g = grid_->GetSelectedGroup(n);
    for (int32_t k = 0; k < grid_->GetGroupSelectedCount(g); ++k)
      selected.push_back(MakeMTGRef(g, grid_->GetGroupSelectedItem(g, k)));
  }
  // Without selected items there is nothing to throw, so no event is raised.
  if (selected.empty()) return;
  auto flick = Make<MultiTemplateGridFlickDropEventArgs>(
      kEventItemFlickDropped, grid_, selected, DragAngle(a.x - b.x, a.y - b.y), touch->GetPosition());
  RaiseRoutedEvent(flick.Get());
}

// ---- Rubber band ----

void MTGContentPresenter::StartBox() {
  const bool shift = KeyHeld(kVkShift), ctrl = KeyHeld(kVkControl);
  // These cases combine the band with the selection that existed before it, so that selection is
  // saved before the first update changes it. The release handler drops the snapshot.
  if (shift || ctrl || grid_->GetSelectMode() == 1 || !grid_->GetNullSelect()) grid_->TakeSelectionSnapshot();
  Ref<Element> box = Adopt(grid_->GetSelectBoxElement());
  auto* canvas = box ? dynamic_cast<Canvas*>(box->GetParentElement()) : nullptr;
  // Without a box element on a canvas the press stays in state 4 but does nothing: UpdateBox
  // returns early, and no bracket has been opened.
  if (!canvas) return;
  boxElement_ = box;
  grid_->RaiseSelectBracket(1);
  // The anchor is kept in content coordinates for choosing items, while the box is placed in the
  // coordinates of its canvas.
  boxAnchor_ = ToContent(pressPoint_);
  DPOINT at = WindowToLocal(pressPoint_);
  canvas->ParentToLocal(&at);
  box->SetCanvasLeft(at.x);
  box->SetCanvasTop(at.y);
  box->SetWidth(0);
  box->SetHeight(0);
  box->SetVisible(1);
}

// Recomputes the whole band from boxAnchor_ and currentPoint_: first the items it covers, then its
// drawn rectangle, then scrolling near the edges. It takes no event, because all it needs is
// stored in members.
void MTGContentPresenter::UpdateBox() {
  if (!grid_ || !boxElement_) return;
  const bool shift = KeyHeld(kVkShift), ctrl = KeyHeld(kVkControl);
  const DPOINT now = ToContent(currentPoint_);
  double left = std::min(now.x, boxAnchor_.x), right = std::max(now.x, boxAnchor_.x);
  double top = std::min(now.y, boxAnchor_.y), bottom = std::max(now.y, boxAnchor_.y);
  // The band is shrunk on every side by a fifth of an item, at most 40, so it has to reach that
  // far into an item to pick it. Items 100 wide need more than 20 units of overlap, items 300 wide
  // need 40.
  const double e = std::min(grid_->GetEffectiveItemWidth() / 5, 40.0);
  const double f = std::min(grid_->GetEffectiveItemHeight() / 5, 40.0);
  left += e;
  right -= e;
  top += f;
  bottom -= f;
  // From here top and bottom run along the scroll axis and left and right across it. The insets
  // are applied before the swap because they belong to the item's real width and height.
  if (!Vertical()) {
    std::swap(left, top);
    std::swap(right, bottom);
  }
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  GetRangeFromInterval(top, bottom, &first, &last);
  const int32_t n = GetLineItemCount();
  double l = 0, p = 0, z = 0;
  GetLineLayout(GetCrossSize(), n, &l, &p, &z);
  // The rounding gives a gap to the next column for the left edge and to the previous one for the
  // right edge. With no lead, gaps of 10 and items of 90, a band from 95 to 98 gives first column
  // 1 and last column 0, so nothing is covered.
  const int32_t firstColumn = static_cast<int32_t>(std::trunc((left - l + p) / (z + p)));
  // An edge before the first column needs its own case: truncation rounds towards zero and would
  // turn -0.3 into column 0.
  const int32_t lastColumn = right - l >= 0 ? static_cast<int32_t>(std::trunc((right - l) / (z + p))) : -1;
  grid_->RaiseBoxSelectBracket(1);
  if (grid_->GetSelectMode() == 1 || (ctrl && !shift)) {
    if (grid_->GetNullSelect())
      grid_->BoxToggle(first, last, firstColumn, lastColumn, n, 1);
    else
      grid_->BoxToggleWithAnchor(first, last, firstColumn, lastColumn, n, 1);
  } else if (shift) {
    grid_->BoxAdd(first, last, firstColumn, lastColumn, n, 1);
  } else if (grid_->GetNullSelect()) {
    grid_->BoxSelect(first, last, firstColumn, lastColumn, n, 1);
  } else {
    grid_->BoxSelectWithAnchor(first, last, firstColumn, lastColumn, n, 1);
  }
  grid_->RaiseBoxSelectBracket(0);
  // The drawn band, in presenter coordinates, limited to the view (one unit past the axis ends).
  const DRect m = Margin();
  const double offset = grid_->GetScrollOffset();
  auto toPresenter = [&](DPOINT c) {
    c.x += m.left;
    c.y += m.top;
    if (Vertical())
      c.y -= offset;
    else
      c.x -= offset;
    return c;
  };
  DPOINT a = toPresenter(boxAnchor_), b = toPresenter(now);
  DPOINT lo{std::min(a.x, b.x), std::min(a.y, b.y)}, hi{std::max(a.x, b.x), std::max(a.y, b.y)};
  const double axis = GetAxisSize();
  const double cross = Vertical() ? GetActualWidth() : GetActualHeight();
  for (DPOINT* c : {&lo, &hi}) {
    double& along = Vertical() ? c->y : c->x;
    double& across = Vertical() ? c->x : c->y;
    // An anchor that has scrolled far out of view is pulled in to just past the edge, so that side
    // of the box is not seen as the band's end.
    along = std::clamp(along, -1.0, axis + 1);
    across = std::clamp(across, 0.0, cross);
    // Undoes the ParentToLocal step of ToContent. The point is then in the same frame that
    // StartBox passes to the canvas.
    LocalToParent(c);
    if (Element* canvas = boxElement_->GetParentElement()) canvas->ParentToLocal(c);
  }
  boxElement_->SetCanvasLeft(lo.x);
  boxElement_->SetCanvasTop(lo.y);
  boxElement_->SetWidth(hi.x - lo.x);
  boxElement_->SetHeight(hi.y - lo.y);
  // Near an end the content scrolls under the band.
  DPOINT in = WindowToLocal(currentPoint_);
  ParentToLocal(&in);
  const double along = Vertical() ? in.y : in.x;
  // The outer 10 units at either end, and everything beyond them, scroll the content. With an axis
  // of 500, positions below 10 scroll back and those above 490 scroll on.
  autoScrollDirection_ = along < 10 ? -1 : along > axis - 10 ? 1 : 0;
  if (autoScrollDirection_ == 0)
    StopAutoScroll();
  else
    StartAutoScroll(1);
}

// ---- Other pointer input ----

void MTGContentPresenter::OnRButtonUp(EventArgs* args) {
  // Without a context menu the event is left unhandled. Otherwise, in select mode 0, a right click
  // on an unselected item selects it alone before the menu is requested, while one on a selected
  // item keeps the selection, so the menu can act on all of it.
  if (!grid_ || !grid_->GetHasContextMenu()) return;
  args->SetHandled(1);
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (grid_->GetSelectMode() == 0) {
    const MTGItemRef item = PressedItemOf(args, false);
    if (Valid(item)) {
      if (!grid_->IsItemSelected(item)) {
        grid_->RaiseSelectBracket(1);
        grid_->SelectItem(item, 1);
        grid_->RaiseSelectBracket(0);
        grid_->SetShiftAnchor(item);
      }
    } else {
      ClearOnEmptySpace();
    }
  }
  if (!touch) return;
  auto menu = Make<TouchEventArgs>(kEventContextMenuRequested, grid_, touch->GetPosition(),
                                   touch->GetPointerId(), touch->GetTime());
  grid_->RaiseInputEvent(menu.Get());
}

void MTGContentPresenter::OnDoubleClicked(EventArgs* args) {
  args->SetHandled(1);
  if (!grid_) return;
  const MTGItemRef item = PressedItemOf(args, false);
  if (!Valid(item)) return;
  auto dbl = Make<MultiTemplateItemEventArgs>(kEventItemDblClicked, grid_, GetSlotElement(item), item);
  RaiseRoutedEvent(dbl.Get());
}

void MTGContentPresenter::OnQueryTouchStatus(EventArgs* args) {
  auto* query = dynamic_cast<QueryTouchStatusEventArgs*>(args);
  if (!query) return;
  args->SetHandled(1);
  if (!grid_) return;
  uint32_t status = 0x100;
  // The gesture is offered only together with multiple selection, which OnMultiSelectGesture
  // requires as well.
  if (grid_->GetMultiSelectGesture() && grid_->GetMultiSelect()) status |= 0x40;
  if (grid_->GetZoomGesture()) status |= 4;
  query->SetStatus(status);
}

void MTGContentPresenter::OnMouseWheel(EventArgs* args) {
  auto* wheel = dynamic_cast<MouseWheelEventArgs*>(args);
  if (!wheel) return;
  args->SetHandled(1);
  if (!grid_) return;
  const uint32_t mode = grid_->GetMouseWheelMode();
  if (mode == 4) return;
  const bool ctrl = KeyHeld(kVkControl);
  // Mode 1 always zooms, mode 2 zooms with Ctrl held and mode 3 without it; the remaining case
  // scrolls. Mode 4 has already returned, with the event marked as handled.
  const bool zoom = mode == 1 || (mode == 2 && ctrl) || (mode == 3 && !ctrl);
  if (grid_->GetDisplayMode() == 1) {
    WallZoom(wheel->GetDelta());
    return;
  }
  if (!zoom) {
    WheelScroll(wheel->GetDelta());
    return;
  }
  StopGlide();
  const double w = grid_->GetEffectiveItemWidth(), h = grid_->GetEffectiveItemHeight();
  // One notch in and one out cancel each other. A step that would pass a limit is cut to land on
  // it: an item at 98% of its largest size grows by about 1.02. At the limit the factor is 1 and
  // no layout is done.
  const double factor = LimitZoom(wheel->GetDelta() > 0 ? 1.05 : 1 / 1.05, MinZoom(w, h), MaxZoom(w, h));
  if (factor == 1) return;
  grid_->SetItemWidth(factor * w);
  grid_->SetItemHeight(factor * h);
  InvalidateLayout(kLayoutChildren, true);
}

// ---- Gestures ----

void MTGContentPresenter::OnBeginGesture(EventArgs* args) {
  args->SetHandled(1);
  if (!grid_) return;
  StopGlide();
  auto* gesture = dynamic_cast<GestureEventArgs*>(args);
  if (gesture && gesture->GetGestureKind() == kGestureZoom) {
    // The sizes at the start are the base for the whole gesture and have to be stored before
    // OnZoomGesture can work.
    zoomBaseWidth_ = grid_->GetEffectiveItemWidth();
    zoomBaseHeight_ = grid_->GetEffectiveItemHeight();
  }
}

void MTGContentPresenter::OnZoomGesture(EventArgs* args) {
  args->SetHandled(1);
  auto* zoom = dynamic_cast<ZoomGestureEventArgs*>(args);
  // The bases are divisors in MinZoom and MaxZoom, so nothing is done until both are positive.
  if (!grid_ || !zoom || zoomBaseWidth_ <= 0 || zoomBaseHeight_ <= 0) return;
  const double w = zoomBaseWidth_, h = zoomBaseHeight_;
  // The scale is applied to the sizes at the start, not to the current ones, so successive events
  // do not multiply: scales 1.1 and then 1.2 end at 1.2 times the start.
  const double s = LimitZoom(zoom->GetScale(), MinZoom(w, h), MaxZoom(w, h));
  grid_->SetItemWidth(s * w);
  grid_->SetItemHeight(s * h);
  InvalidateLayout(kLayoutChildren, true);
}

void MTGContentPresenter::OnEndGesture(EventArgs* args) {
  args->SetHandled(1);
}

MTGItemRef MTGContentPresenter::ItemElementAt(const DPOINT& window) {
  MTGGroupNode* g = nullptr;
  MTGItemNode* i = nullptr;
  Element* hit = nullptr;
  if (HitTest(window, &hit) && hit) {
    FindNodesOfElement(hit, &g, &i);
    hit->Release();
  }
  return g && i ? MakeMTGRef(g->index, i->index) : kMTGNullRef;
}

// Selects or toggles everything between the two touched items. Both points have to hit an item;
// MinMTGRef and MaxMTGRef then make the order of the fingers irrelevant.
void MTGContentPresenter::OnMultiSelectGesture(EventArgs* args) {
  args->SetHandled(1);
  auto* gesture = dynamic_cast<GestureTouchDataEventArgs*>(args);
  if (!grid_ || !gesture || !grid_->GetMultiSelect()) return;
  const MTGItemRef a = ItemElementAt(gesture->GetFirstPoint()), b = ItemElementAt(gesture->GetSecondPoint());
  if (!Valid(a) || !Valid(b)) return;
  const MTGItemRef lo = MinMTGRef(a, b), hi = MaxMTGRef(a, b);
  grid_->RaiseSelectBracket(1);
  if (grid_->GetSelectMode() == 0) {
    grid_->SelectRange(lo, hi, 1);
  } else if (grid_->GetNullSelect()) {
    grid_->ToggleRange(lo, hi);
  } else {
    grid_->TakeSelectionSnapshot();
    // With one item per line every item is in column 0, so the columns 0 to 10000 exclude nothing
    // and the call covers the full range. It works against a snapshot, which is therefore taken
    // just before and dropped just after.
    grid_->BoxToggleWithAnchor(lo, hi, 0, 10000, 1, 1);
    grid_->DropSelectionSnapshot();
  }
  grid_->RaiseSelectBracket(0);
}

// The largest factor by which items of w by h may grow. In item layout 1 only the size along the
// scroll axis counts. Otherwise both sizes do, and the one across the axis is also held to the
// content area, so one item still fits: 100 by 50 items with limits of 400 by 200 in a vertical
// grid 300 wide give 3.
double MTGContentPresenter::MaxZoom(double w, double h) const {
  const bool stretch = grid_->GetItemLayout() == 1;
  if (!Vertical())
    return stretch ? grid_->GetItemMaxWidth() / w
                   : std::min(grid_->GetItemMaxWidth() / w,
                              std::min(grid_->GetItemMaxHeight(), GetContentHeight()) / h);
  return stretch ? grid_->GetItemMaxHeight() / h
                 : std::min(grid_->GetItemMaxHeight() / h,
                            std::min(grid_->GetItemMaxWidth(), GetContentWidth()) / w);
}

double MTGContentPresenter::MinZoom(double w, double h) const {
  if (grid_->GetItemLayout() == 1)
    return !Vertical() ? grid_->GetItemMinWidth() / w : grid_->GetItemMinHeight() / h;
  // The larger ratio is used so that neither size falls below its minimum: 100 by 100 items with
  // minimums of 50 and 80 may shrink to 0.8.
  return std::max(grid_->GetItemMinWidth() / w, grid_->GetItemMinHeight() / h);
}

// ---- Keys ----

// Lines of the expanded, non-empty groups in order: (group, first item of the line).
MTGItemRef MTGContentPresenter::MoveLines(MTGItemRef from, int32_t lines) const {
  const int32_t per = GetLineItemCount();
  int32_t g = MTGRefGroup(from), line = MTGRefItem(from) / per;
  // The column is taken once from the starting item, so passing over a short line does not lose it
  // for the lines after it.
  const int32_t column = MTGRefItem(from) % per;
  const int32_t step = lines > 0 ? 1 : -1;
  MTGItemRef at = from;
  for (int32_t left = std::abs(lines); left > 0; --left) {
    int32_t ng = g, nl = line + step;
    while (true) {
      const int32_t n = grid_->GetGroupItemCount(ng);
      const bool usable = grid_->IsGroupExpanded(ng) && n > 0;
      // Collapsed and empty groups are stepped over without using up a line. Going forward a group
      // is entered at its first line, going back at its last.
      if (usable && nl >= 0 && nl <= (n - 1) / per) break;
      ng += step;
      // At either end the move stops on the last line reached, so a page step near the end still
      // goes as far as it can.
      if (ng < 0 || ng >= grid_->GetGroupCount()) return at;
      const int32_t m = grid_->GetGroupItemCount(ng);
      nl = step > 0 ? 0 : (m > 0 ? (m - 1) / per : 0);
    }
    g = ng;
    line = nl;
    // A short last line has no item in the wanted column, so its last item is used: with 4 per
    // line and 9 items, one line down from item 6 gives 8, not 10.
    at = MakeMTGRef(g, std::min(line * per + column, grid_->GetGroupItemCount(g) - 1));
  }
  return at;
}

// Moves item by item across group borders in the same way. Stepping back into an empty group gives
// index -1, which fails the loop's test, so that group is passed over.
MTGItemRef MTGContentPresenter::MoveItems(MTGItemRef from, int32_t items) const {
  int32_t g = MTGRefGroup(from), i = MTGRefItem(from);
  const int32_t step = items > 0 ? 1 : -1;
  MTGItemRef at = from;
  for (int32_t left = std::abs(items); left > 0; --left) {
    int32_t ng = g, ni = i + step;
    while (!(grid_->IsGroupExpanded(ng) && ni >= 0 && ni < grid_->GetGroupItemCount(ng))) {
      ng += step;
      if (ng < 0 || ng >= grid_->GetGroupCount()) return at;
      ni = step > 0 ? 0 : grid_->GetGroupItemCount(ng) - 1;
    }
    g = ng;
    i = ni;
    at = MakeMTGRef(g, i);
  }
  return at;
}

// Works out a target from the current item, scrolls to it, adjusts the selection in select mode 0
// and then makes it current. With Ctrl alone only the current item moves; Space can then toggle it
// without touching the others.
void MTGContentPresenter::OnKeyDown(EventArgs* args) {
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  if (!key) return;
  args->SetHandled(1);
  if (!grid_ || grid_->GetGroupCount() == 0) return;
  const uint32_t vk = key->GetKey();
  const bool shift = KeyHeld(kVkShift), ctrl = KeyHeld(kVkControl);
  const MTGItemRef current = grid_->GetCurrentItem();
  if (vk == kVkSpace) {
    if (!Valid(current)) return;
    grid_->RaiseSelectBracket(1);
    Toggle(current);
    grid_->RaiseSelectBracket(0);
    return;
  }
  if (vk == kVkA && ctrl) {
    if (!grid_->GetMultiSelect()) return;
    grid_->RaiseSelectBracket(1);
    grid_->SelectAll();
    grid_->RaiseSelectBracket(0);
    return;
  }
  // Bit 30 of the key data tells that the key was already down, which marks an auto-repeat.
  const bool repeat = (key->GetKeyData() & (int64_t{1} << 30)) != 0;
  // Holding a key speeds it up: each repeat adds 0.04 and only the whole part counts, so after
  // about 25 repeats the arrows move by 2. A fresh press starts at 1 again.
  keyRepeat_ = repeat ? std::min(keyRepeat_ + 0.04, 2.0) : 1;
  const int32_t n = static_cast<int32_t>(keyRepeat_);
  const bool v = Vertical();
  const double e = GetItemExtent(), s = AxisSpacing();
  // The number of whole lines that fit the view, and at least one: a view of 500 with lines of 90
  // and gaps of 10 gives 510 / 100, so 5. The last line needs no gap after it, hence the added
  // spacing.
  const int32_t page = e + s > 0 ? std::max(1, static_cast<int32_t>((GetAxisSize() + s) / (e + s))) : 1;
  MTGItemRef target = kMTGNullRef;
  // With no current item, any navigation key goes to the first item.
  if (!Valid(current)) {
    switch (vk) {
      case kVkDown:
      case kVkUp:
      case kVkLeft:
      case kVkRight:
      case kVkHome:
      case kVkEnd:
      case kVkPrior:
      case kVkNext:
        target = MakeMTGRef(0, 0);
        break;
      default:
        return;
    }
  } else {
    switch (vk) {
      case kVkDown:
        target = v ? MoveLines(current, n) : MoveItems(current, n);
        break;
      case kVkUp:
        target = v ? MoveLines(current, -n) : MoveItems(current, -n);
        break;
      case kVkRight:
        target = v ? MoveItems(current, n) : MoveLines(current, n);
        break;
      case kVkLeft:
        target = v ? MoveItems(current, -n) : MoveLines(current, -n);
        break;
      case kVkHome:
        target = MakeMTGRef(0, 0);
        break;
      case kVkEnd: {
        const int32_t g = grid_->GetGroupCount() - 1;
        target = MakeMTGRef(g, grid_->GetGroupItemCount(g) - 1);
        break;
      }
      case kVkPrior:
        target = MoveLines(current, -page);
        break;
      case kVkNext:
        target = MoveLines(current, page);
        break;
      default:
        return;
    }
  }
  // A move that could not leave its place, such as at the ends, changes neither the scroll
  // position nor the selection.
  if (target == current) return;
  if (grid_->GetFocusItemScrollToCenter())
    EnsureVisibleCentered(target, 1);
  else
    EnsureVisible(target, 1);
  if (grid_->GetSelectMode() == 0) {
    const MTGItemRef anchor = grid_->GetShiftAnchor();
    if (shift) {
      grid_->SelectRange(MinMTGRef(anchor, target), MaxMTGRef(anchor, target), 1);
    } else if (!ctrl) {
      grid_->SelectItem(target, 1);
      grid_->SetShiftAnchor(target);
    }
  }
  grid_->SetCurrentItem(target);
}

// ---- Hover ----

void MTGContentPresenter::OnMouseEnter(EventArgs* args) {
  EnterOrLeave(args);
}

void MTGContentPresenter::OnMouseLeave(EventArgs* args) {
  EnterOrLeave(args);
}

void MTGContentPresenter::EnterOrLeave(EventArgs* args) {
  auto* e = dynamic_cast<MouseEnterLeaveEventArgs*>(args);
  if (!e) return;
  Ref<Element> other = Adopt(e->GetRelatedElement());
  // Crossing between this element and its own descendants is not a real entry or exit, so the
  // indicators stay.
  if (other && (other.Get() == this || IsAncestorOf(this, other.Get()))) return;
  // During a drag the indicators show the drop position and must not be cleared by hover events.
  if (DragSessionRegistry::Find(e->GetPointerId()) || systemDragOver_) return;
  ClearIndicators();
}

// Lets a handler of the query event decide whether the item gets a hover effect, and how. An
// unhandled query or mode 0 counts as a refusal and returns false.
bool MTGContentPresenter::AskHover(TouchEventArgs* hover, MTGItemRef item) {
  auto query = Make<MultiTemplateGridQueryMouseOverEventArgs>(
      kEventQueryItemMouseOver, grid_, hover->GetPosition(), hover->GetPointerId(), hover->GetTime());
  query->SetItemRef(item);
  grid_->RaiseRoutedEvent(query.Get());
  if (!query->GetHandled() || query->GetMode() == 0) return false;
  RequestHover(item, query->GetMode(), query->GetExtents(), query->GetDelay());
  return true;
}

void MTGContentPresenter::OnPointerHover(EventArgs* args) {
  auto* hover = dynamic_cast<TouchEventArgs*>(args);
  if (!hover || !grid_) return;
  Ref<Object> source = Adopt(args->GetOriginalSource());
  auto* on = dynamic_cast<Element*>(source.Get());
  if (on != this && !IsAncestorOf(this, on)) return;
  if (DragSessionRegistry::Find(hover->GetPointerId()) || systemDragOver_) return;
  const DPOINT p = WindowToLocal(hover->GetPosition());
  MTGItemRef item = kMTGNullRef;
  if (Valid(indicatorRef_)) {
    DRect r;
    GetSlotRect(indicatorRef_, &r);
    // The item already marked is tested with its rectangle widened by its transition and before
    // any other item, so it keeps the hover while the effect has shifted it or its neighbours.
    WidenByTransition(indicatorRef_, &r);
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) item = indicatorRef_;
  }
  if (!Valid(item)) item = GetItemAtPoint(p);
  if (!Valid(item)) {
    ClearIndicators();
    return;
  }
  if (AskHover(hover, item)) return;
  if (item != indicatorRef_) {
    ClearIndicators();
    return;
  }
  const MTGItemRef plain = GetItemAtPoint(p);
  if (plain != indicatorRef_ || !AskHover(hover, plain)) ClearIndicators();
}

// ---- Drop positions ----

void MTGContentPresenter::GetInsertPosition(const DPOINT& content, MTGItemRef* insert, MTGItemRef* first,
                                            MTGItemRef* last) const {
  *insert = *first = *last = kMTGNullRef;
  // Finds the gap for a drop from layout arithmetic. All three results stay null when the point is
  // past the last group or the group is collapsed or empty, and the caller then offers no gap.
  if (!grid_) return;
  const bool v = Vertical();
  const double pa = v ? content.y : content.x, pc = v ? content.x : content.y;
  const double title = grid_->GetTitleBarSize(), space = grid_->GetGroupSpace(),
               head = grid_->GetItemHeadSpace();
  double start = 0;
  int32_t g = 0;
  for (; g < grid_->GetGroupCount(); ++g) {
    const double end = start + GetGroupContentExtent(g) + title + space;
    // Half of the space between two groups belongs to each of them. With 400 of content, a title
    // of 30 and a space of 20, the first group ends at 450 but takes points up to 440.
    if (end - space / 2 > pa) break;
    start = end;
  }
  if (g >= grid_->GetGroupCount() || !grid_->IsGroupExpanded(g)) return;
  const int32_t n = grid_->GetGroupItemCount(g);
  if (n <= 0) return;
  const int32_t per = GetLineItemCount();
  const double e = GetItemExtent(), s = AxisSpacing();
  if (e + s <= 0) return;
  if (per < 2) {
    MTGItemRef vf = kMTGNullRef, vl = kMTGNullRef;
    // With one item per line, the range around the gap is the visible part of the group; where the
    // view starts or ends in another group, the group's own first or last item is used.
    GetVisibleRange(&vf, &vl);
    *first = MakeMTGRef(g, MTGRefGroup(vf) == g ? std::max(MTGRefItem(vf), 0) : 0);
    *last = MakeMTGRef(g, MTGRefGroup(vl) == g && MTGRefItem(vl) >= 0 ? MTGRefItem(vl) : n - 1);
    const double a = pa - (start + title + head);
    // The index changes at the middle of an item: with items of 90 and gaps of 10, position 44
    // gives 0 and 45 gives 1. The result can be n, which means after the last item.
    const int32_t at = std::min(n, std::max(0, static_cast<int32_t>(std::trunc((a + s + e / 2) / (e + s)))));
    *insert = MakeMTGRef(g, at);
    return;
  }
  // Half of the line spacing is added so that a gap between two lines is shared equally by both.
  const double a = pa - (start + title + head - s / 2);
  const int32_t line = std::clamp(static_cast<int32_t>(std::trunc(a / (e + s))), 0, (n - 1) / per);
  double l = 0, p = 0, z = 0;
  GetLineLayout(GetCrossSize(), per, &l, &p, &z);
  // Columns also change at an item's middle, so past the middle of the last one c equals per, one
  // more than the last column.
  int32_t c = std::max(0, static_cast<int32_t>(std::trunc((pc - l + p + z / 2) / (p + z))));
  int32_t w = line;
  if (c > per - 1 && w < (n - 1) / per) {
    c = 0;
    ++w;
  } else if (c > per - 1) {
    c = per;
  }
  *first = MakeMTGRef(g, w * per);
  *last = MakeMTGRef(g, std::min(w * per + per - 1, n - 1));
  *insert = MakeMTGRef(g, std::min(n, c + w * per));
}

// Offers a drop on the item under the pointer first and, if that is not accepted, a drop in the
// gap nearby. The state set by the handler of the query event decides which indicator appears, and
// it is returned to the caller; 0 means no drop here.
int32_t MTGContentPresenter::EvaluateDragOver(EventArgs* e) {
  if (!grid_) return 0;
  auto* inApp = dynamic_cast<DragDropEventArgs*>(e);
  auto* system = dynamic_cast<SystemDragDropInEventArgs*>(e);
  if (!inApp && !system) return 0;
  const DPOINT window = inApp ? inApp->GetPosition() : system->GetPosition();
  // Drags that belong to this grid are asked with different states from foreign ones, so a handler
  // can tell moving its own items from receiving others.
  const bool own = inApp ? (inApp->GetSession() && inApp->GetSession()->GetSourceElement() == grid_)
                         : system->GetTarget() == grid_;
  auto query = [&](int32_t state, MTGItemRef target) {
    auto args = Make<MultiTemplateGridDropEventArgs>(kEventQueryItemDrop, grid_, state);
    args->SetTargetRef(target);
    args->SetDragArgs(inApp);
    args->SetSystemDragArgs(system);
    grid_->RaiseRoutedEvent(args.Get());
    return args->GetHandled() ? args->GetState() : 0;
  };
  const MTGItemRef item = GetItemAtPoint(WindowToLocal(window));
  int32_t state = 0;
  if (Valid(item)) state = query(own ? kMTGDropOntoOwn : kMTGDropOntoForeign, item);
  MTGItemRef insert = kMTGNullRef, first = kMTGNullRef, last = kMTGNullRef;
  if (state == 0) {
    GetInsertPosition(ToContent(window), &insert, &first, &last);
    if (MTGRefGroup(insert) >= 0) state = query(own ? kMTGDropGapOwn : kMTGDropGapForeign, insert);
  }
  if (state == kMTGDropOntoOwn || state == kMTGDropOntoForeign) {
    dropMode_ = 1;
    dropTarget_ = item;
    ShowDropTarget(item);
  } else if (state == kMTGDropGapOwn || state == kMTGDropGapForeign) {
    dropMode_ = 2;
    dropTarget_ = insert;
    ShowDropGap(insert, first, last);
  } else {
    // A refusal also resets the stored target, so a position accepted earlier in the drag does not
    // linger.
    dropMode_ = 0;
    dropTarget_ = kMTGNullRef;
    ClearIndicators();
  }
  return state;
}

void MTGContentPresenter::StoreDragEvent(EventArgs* e) {
  storedDrag_ = e;
}

}  // namespace PubQuillon
