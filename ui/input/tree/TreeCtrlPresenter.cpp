// The tree view's presenter: the shown nodes in display order, row elements for the rows in view, the
// fixed-height stacking under the two scroll offsets; and the control's scrolling and scroll bars.

#include <algorithm>
#include <cmath>

#include "ui/controls/ScrollBar.h"
#include "ui/input/tree/TreeCtrl.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

// The width offered when measuring a row that sets none of its own, so the viewport does not limit
// how wide its content may ask to be.
constexpr double kUnbounded = 268435455.0;

// The node after `node` in display order, below `top` (null past the end).
TreeItem* NextShown(TreeItem* node) {
  // Children come before siblings. Without shown children, the loop climbs until the node or one
  // of its ancestors has a next sibling, so a last child is followed by its parent's sibling.
  if (node->GetFirstChild() && node->IsExpanded()) return node->GetFirstChild();
  for (TreeItem* n = node; n; n = n->GetParent())
    if (n->GetNextSibling()) return n->GetNextSibling();
  return nullptr;
}

}  // namespace

TreeCtrlContentPresenter::TreeCtrlContentPresenter() {
  SetClipBound(1);
}

TreeCtrlContentPresenter::~TreeCtrlContentPresenter() {
  ClearItems(1);
}

Object* TreeCtrlContentPresenter::Clone() {
  auto* copy = new TreeCtrlContentPresenter;
  copy->CopyFrom(this);
  return copy;
}

// Rows, elements and the control are not copied; a clone starts with an empty row list.
void TreeCtrlContentPresenter::CopyFrom(Object* source) {
  Element::CopyFrom(source);
}

void TreeCtrlContentPresenter::Clear() {
  // The rows leave before the element base disposes its children.
  ClearItems(1);
  Element::Clear();
}

void TreeCtrlContentPresenter::OnPropertyChanged(PropertyId id) {
  Element::OnPropertyChanged(id);
  if (!control_) return;
  int32_t axis = -1;
  if (id == kPropActualWidth) axis = kTreeAxisH;
  if (id == kPropActualHeight) axis = kTreeAxisV;
  if (axis < 0) return;
  // The order matters: the bar gets its viewport size, then its range, and the clamp then pulls in
  // an offset that the new size has put out of range.
  control_->UpdateScrollBarViewport(axis);
  control_->UpdateScrollBarRange(axis);
  control_->ClampScrollOffset(axis);
  // A taller viewport shows more rows.
  if (axis == kTreeAxisV) InvalidateArrange();
}

int32_t TreeCtrlContentPresenter::IsAffectedByChildChange(Element* /*child*/, uint32_t mask) {
  // A row's new desired width is its width in the next arrange.
  return (mask & kChildDesiredWidth) ? 2 : 0;
}

// Only rows that already have elements are measured here; rows that scroll into view are measured
// in ArrangeItems. The presenter takes all the space it is offered and reports its content size
// through GetExtent instead.
DPOINT TreeCtrlContentPresenter::MeasureOverride(const DPOINT& available) {
  if (control_) {
    RebuildItems();
    MeasureItems();
  }
  return available;
}

void TreeCtrlContentPresenter::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  if (control_) ArrangeItems();
}

TreeItem* TreeCtrlContentPresenter::GetItemAt(int32_t index) const {
  if (index < 0 || index >= GetItemCount()) return nullptr;
  return rows_[static_cast<size_t>(index)];
}

// The node carries its own row number, so the lookup needs no search. The comparison with rows_
// rejects a stale number or one that belongs to another list.
int32_t TreeCtrlContentPresenter::IndexOfItem(TreeItem* node) const {
  if (!node) return -1;
  const int32_t i = node->rowIndex;
  return i >= 0 && i < GetItemCount() && rows_[static_cast<size_t>(i)] == node ? i : -1;
}

TreeItem* TreeCtrlContentPresenter::GetAdjacentItem(TreeItem* node, int32_t next) const {
  const int32_t i = IndexOfItem(node);
  if (i < 0) return nullptr;
  // At either end the index falls outside the list, and GetItemAt answers null.
  return GetItemAt(next ? i + 1 : i - 1);
}

DPOINT TreeCtrlContentPresenter::GetExtent() const {
  const double h = control_ ? control_->GetItemHeight() : 0;
  // The height counts all shown rows, with or without elements: 50 rows of 20 make 1000. The width
  // is the widest row arranged since the list was last built or emptied.
  return {widest_, GetItemCount() * h};
}

void TreeCtrlContentPresenter::InvalidateItems() {
  InvalidateLayout(kLayoutChildren, true);
}

// Takes a node out of the live list along with its element. The parent check leaves an element
// alone that has moved elsewhere, and the list's reference goes last because it may be what keeps
// the node alive.
void TreeCtrlContentPresenter::DropLive(size_t index, bool unrealise) {
  TreeItem* node = live_[index];
  live_.erase(live_.begin() + static_cast<std::ptrdiff_t>(index));
  node->presented = false;
  if (Element* row = node->GetElement())
    if (row->GetParentElement() == this) RemoveChild(row);
  if (unrealise) node->Unrealize();
  node->Release();
}

void TreeCtrlContentPresenter::ClearItems(int32_t unrealise) {
  // Without unrealising, the nodes keep their elements until the next arrange tells whether they are
  // still in view.
  while (!live_.empty()) {
    TreeItem* node = live_.back();
    // The parked list takes a reference of its own, as DropLive gives up the one held by live_.
    if (!unrealise) parked_.push_back(AddRefed(node));
    DropLive(live_.size() - 1, unrealise != 0);
  }
  if (unrealise) ReleaseParked(true);
  for (TreeItem* node : rows_) {
    node->rowIndex = -1;
    node->Release();
  }
  rows_.clear();
  widest_ = 0;
}

// Swapping first leaves parked_ empty while elements are being given up. Unless all must go, a
// node presented again in the meantime keeps its element and loses just the parked reference.
void TreeCtrlContentPresenter::ReleaseParked(bool all) {
  std::vector<TreeItem*> parked;
  parked.swap(parked_);
  for (TreeItem* node : parked) {
    if (all || !node->presented) node->Unrealize();
    node->Release();
  }
}

void TreeCtrlContentPresenter::RemoveItem(TreeItem* node, int32_t unrealise) {
  const int32_t at = IndexOfItem(node);
  if (at < 0) return;
  for (size_t i = 0; i < live_.size(); ++i)
    if (live_[i] == node) {
      DropLive(i, unrealise != 0);
      break;
    }
  rows_.erase(rows_.begin() + at);
  node->rowIndex = -1;
  // The rows behind the gap are renumbered, or IndexOfItem would reject them: taking row 2 out of
  // five turns rows 3 and 4 into 2 and 3.
  for (size_t i = static_cast<size_t>(at); i < rows_.size(); ++i)
    rows_[i]->rowIndex = static_cast<int32_t>(i);
  node->Release();
}

void TreeCtrlContentPresenter::AppendShown(TreeItem* node) {
  node->AddRef();
  node->rowIndex = GetItemCount();
  rows_.push_back(node);
}

// Rebuilds the display order once until kItemsBuilt is cleared, and answers 1 if it did so. Live
// nodes that are still shown keep their elements; new rows get theirs in ArrangeItems.
int32_t TreeCtrlContentPresenter::RebuildItems() {
  if (!control_ || !control_->GetRoot() || TestFlags(kItemsBuilt)) return 0;
  SetFlags(kItemsBuilt);
  // The rows in view keep their elements until the arrange sees whether they are still in view.
  std::vector<TreeItem*> kept;
  kept.swap(live_);
  for (TreeItem* node : rows_) {
    // Resetting the number marks the node as not shown. The walk below numbers the shown ones
    // again, which is how the last loop tells the two apart.
    node->rowIndex = -1;
    node->Release();
  }
  rows_.clear();
  widest_ = 0;
  if (control_->HasItemTemplate())
    for (TreeItem* n = control_->GetFirstDisplayedItem(); n; n = NextShown(n)) AppendShown(n);
  // Nodes that are no longer shown give their elements up at once.
  for (TreeItem* node : kept) {
    if (IndexOfItem(node) >= 0) {
      // The reference moves back together with the pointer, so no count changes.
      live_.push_back(node);
      continue;
    }
    node->presented = false;
    if (Element* row = node->GetElement())
      if (row->GetParentElement() == this) RemoveChild(row);
    node->Unrealize();
    node->Release();
  }
  std::sort(live_.begin(), live_.end(), [](TreeItem* a, TreeItem* b) { return a->rowIndex < b->rowIndex; });
  return 1;
}

// A cached width other than zero means the row was arranged before, and its measure is skipped. A
// row with no width or height of its own is sized to its content in that direction.
void TreeCtrlContentPresenter::MeasureRow(TreeItem* node) {
  Element* row = node->GetElement();
  if (!row || node->GetCachedWidth() != 0) return;
  const bool noWidth = row->IsWidthUnset() != 0;
  const bool noHeight = row->IsHeightUnset() != 0;
  const double w = noWidth ? kUnbounded : row->GetWidthWithMargin();
  row->SetSizeToContentX(noWidth);
  row->SetSizeToContentY(noHeight);
  row->Measure(w, control_ ? control_->GetItemHeight() : 0);
}

void TreeCtrlContentPresenter::MeasureItems() {
  for (TreeItem* node : live_) MeasureRow(node);
}

// Drops the elements of rows that left the viewport, creates those of rows that entered it, places
// them all and then brings both scroll bars up to date.
void TreeCtrlContentPresenter::ArrangeItems() {
  if (!control_) return;
  const double h = control_->GetItemHeight();
  const double v = control_->GetScrollOffset(kTreeAxisV);
  const double hOffset = control_->GetScrollOffset(kTreeAxisH);
  const int32_t n = GetItemCount();
  // The rows that touch the viewport; with no row height every row sits at the same place.
  int32_t first = 0, last = n - 1;
  if (h > 0) {
    // With 20-high rows, an offset of 50 and a viewport of 100, first is floor(2.5) = 2 and last
    // is ceil(7.5) - 1 = 7, so partly visible rows count at both ends.
    first = std::max(0, static_cast<int32_t>(std::floor(v / h)));
    last = std::min(n - 1, static_cast<int32_t>(std::ceil((v + GetActualHeight()) / h)) - 1);
  }
  // Runs backwards because DropLive erases from the list being walked.
  for (size_t i = live_.size(); i-- > 0;) {
    const int32_t at = IndexOfItem(live_[i]);
    if (at < first || at > last) DropLive(i, true);
  }
  bool added = false;
  for (int32_t i = first; i <= last; ++i) {
    TreeItem* node = rows_[static_cast<size_t>(i)];
    if (node->presented) continue;
    Element* row = node->Realize();
    if (!row) continue;
    if (row->GetParentElement() != this && !InsertChild(-1, row)) continue;
    node->presented = true;
    node->AddRef();
    live_.push_back(node);
    MeasureRow(node);
    added = true;
  }
  if (added)
    std::sort(live_.begin(), live_.end(), [](TreeItem* a, TreeItem* b) { return a->rowIndex < b->rowIndex; });
  // Must follow the loop above: only now do the presented flags tell which parked nodes came back
  // into view.
  ReleaseParked(false);
  const double x0 = GetActualX(), y0 = GetActualY();
  for (TreeItem* node : live_) {
    Element* row = node->GetElement();
    if (!row) continue;
    const double w = row->GetDesiredWidthWithMargin();
    node->SetCachedWidth(w);
    // The width grows and does not shrink here, so the horizontal range stays steady when a wide
    // row scrolls away.
    widest_ = std::max(widest_, w);
    const double left = x0 - hOffset;
    // Row 3 with 20-high rows and an offset of 50 lies 10 below the presenter's top.
    const double top = y0 + node->rowIndex * h - v;
    row->Arrange(left, top, left + w, top + h);
  }
  TreeCtrl* c = control_;
  // Arranging may have changed the widest row, so ranges are renewed before offsets are clamped. A
  // clamp that changes an offset invalidates the items again.
  c->UpdateScrollBarRange(kTreeAxisV);
  c->ClampScrollOffset(kTreeAxisV);
  c->UpdateScrollBarRange(kTreeAxisH);
  c->ClampScrollOffset(kTreeAxisH);
}

// Looks at realised rows only. Both edges count as inside, so a point on a shared border goes to
// the row that comes first in live_. With `rowOnly` the space beside a row counts as the row.
TreeItem* TreeCtrlContentPresenter::HitTest(const DPOINT& point, int32_t rowOnly) const {
  for (TreeItem* node : live_) {
    Element* row = node->GetElement();
    if (!row) continue;
    const double top = row->GetActualY(), bottom = top + row->GetActualHeight();
    if (point.y < top || point.y > bottom) continue;
    if (!rowOnly) {
      const double left = row->GetActualX(), right = left + row->GetActualWidth();
      if (point.x < left || point.x > right) continue;
    }
    return node;
  }
  return nullptr;
}

// ---- The control's scrolling ----

double TreeCtrl::GetScrollRange(int32_t axis) const {
  if (!presenter_) return 0;
  const DPOINT extent = presenter_->GetExtent();
  // Content of 1000 in a viewport of 300 can scroll by 700; content that fits gives 0.
  if (axis == kTreeAxisV) return std::max(0.0, extent.y - presenter_->GetActualHeight());
  return std::max(0.0, extent.x - presenter_->GetActualWidth());
}

ScrollBar* TreeCtrl::PeekBar(int32_t axis) {
  ScrollBar* bar = axis == kTreeAxisV ? GetScrollBarV() : GetScrollBarH();
  if (bar) bar->Release();  // the control's subtree holds it
  return bar;
}

// Stores what it is given without clamping, so callers limit the value first. The bar is told even
// when the offset is unchanged, as its own range may have changed.
int32_t TreeCtrl::SetScrollOffset(int32_t axis, double value) {
  // A NaN offset would place every row nowhere.
  if (std::isnan(value)) return 0;
  double& offset = axis == kTreeAxisV ? vOffset_ : hOffset_;
  const bool changed = value != offset;
  // Stored before the bar is told, so a scroll event coming back from the bar would find the value
  // in place and change nothing.
  if (changed) offset = value;
  if (ScrollBar* bar = PeekBar(axis)) bar->SetValue(value);
  if (changed && presenter_) presenter_->InvalidateItems();
  return 1;
}

double TreeCtrl::ScrollTo(int32_t axis, double value) {
  value = std::max(0.0, std::min(value, GetScrollRange(axis)));
  SetScrollOffset(axis, value);
  return GetScrollOffset(axis);
}

// Answers the distance really moved: from 690 with a range of 700, a delta of 60 gives 10.
double TreeCtrl::ScrollBy(int32_t axis, double delta) {
  const double before = GetScrollOffset(axis);
  return ScrollTo(axis, before + delta) - before;
}

void TreeCtrl::ClampScrollOffset(int32_t axis) {
  const double range = GetScrollRange(axis);
  SetScrollOffset(axis, std::max(0.0, std::min(GetScrollOffset(axis), range)));
}

void TreeCtrl::UpdateScrollBarRange(int32_t axis) {
  ScrollBar* bar = PeekBar(axis);
  if (!bar || !presenter_) return;
  const double range = GetScrollRange(axis);
  bar->SetMinimum(0);
  // With nothing to scroll, the maximum is 1 rather than 0, so the bar keeps a range that is not
  // empty; it is then hidden or disabled.
  bar->SetMaximum(range == 0 ? 1 : range);
  if (autoHideScroll_)
    bar->SetVisible(range != 0);
  else
    bar->SetEnable(range != 0);
}

void TreeCtrl::UpdateScrollBarViewport(int32_t axis) {
  ScrollBar* bar = PeekBar(axis);
  if (!bar || !presenter_) return;
  bar->SetViewportSize(axis == kTreeAxisV ? presenter_->GetActualHeight() : presenter_->GetActualWidth());
}

// Walks the tree instead of reading row numbers, so it also works right after an expand or
// collapse, before the rows are rebuilt. The cost grows with the node's position; a node that is
// not shown gives -1.
double TreeCtrl::GetItemOffset(TreeItem* node) const {
  if (!root_ || !node) return -1;
  double offset = 0;
  for (TreeItem* n = GetFirstDisplayedItem(); n; n = NextShown(n)) {
    if (n == node) return offset;
    offset += itemHeight_;
  }
  return -1;
}

void TreeCtrl::EnsureVisible(TreeItem* node) {
  if (!node || !presenter_) return;
  const double a = GetItemOffset(node);
  const double v = vOffset_, h = itemHeight_, H = presenter_->GetActualHeight();
  if (a >= v && a + h <= v + H) return;
  // A row below the view is brought to its bottom edge, one above to its top. With an offset of
  // 100, a viewport of 200 and 20-high rows, a row at 300 gives 120 and a row at 40 gives 40.
  double target = a + h >= v + H ? a + h - H : a;
  target = std::max(0.0, std::min(target, GetScrollRange(kTreeAxisV)));
  SetScrollOffset(kTreeAxisV, target);
}

void TreeCtrl::OnScrollBarH(Object* listener, EventManager*, EventArgs* args) {
  auto* self = dynamic_cast<TreeCtrl*>(listener);
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!self || !scroll) return;
  args->SetHandled(1);
  // ScrollTo clamps to the true range, which matters when the bar's maximum is the substitute 1: a
  // value of 1 then becomes 0.
  self->ScrollTo(kTreeAxisH, scroll->GetValue());
}

void TreeCtrl::OnScrollBarV(Object* listener, EventManager*, EventArgs* args) {
  auto* self = dynamic_cast<TreeCtrl*>(listener);
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!self || !scroll) return;
  args->SetHandled(1);
  self->ScrollTo(kTreeAxisV, scroll->GetValue());
}

}  // namespace PubQuillon
