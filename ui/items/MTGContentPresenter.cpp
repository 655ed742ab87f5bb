// The grouped grid presenter's layout: the closed-form geometry of groups,
// titles and item lines, the visible range, realisation and recycling of
// elements for what is in view, and the arrange pass.

#include <algorithm>
#include <cmath>

#include "ui/items/MultiTemplateGrid.h"

namespace PubQuillon {

MTGContentPresenter::MTGContentPresenter() {
  SetOwnsInternalChildren(true);
  SetClipBound(1);
}

// Releasing the nodes moves their elements into the pending lists, so it has to come before the
// loops. In the other order those elements would be left undisposed.
MTGContentPresenter::~MTGContentPresenter() {
  ReleaseAllNodes();
  for (int k = 0; k < 3; ++k) {
    for (Element* e : pending_[k]) Object::Dispose(e);
    for (Element* e : free_[k]) Object::Dispose(e);
  }
}

// Copies just the Element part. Realised nodes, recycled elements and the grid pointer are not
// carried over, so the copy shares no child with the source.
Object* MTGContentPresenter::Clone() {
  auto* copy = new MTGContentPresenter;
  copy->Element::CopyFrom(this);
  return copy;
}

// The grid pointer is dropped after the nodes because releasing a node calls the grid's unbind
// methods, which are skipped once the pointer is null. Flushing first moves pending elements into
// the free lists, so one loop disposes of everything.
void MTGContentPresenter::Clear() {
  StopMotion();
  ReleaseAllNodes();
  for (int k = 0; k < 3; ++k) {
    FlushPending(static_cast<MTGElementKind>(k));
    for (Element* e : free_[k]) Object::Dispose(e);
    free_[k].clear();
  }
  grid_ = nullptr;
  Element::Clear();
}

// Direction 1 lays the lines out along x. Any other value, and having no grid, counts as vertical.
bool MTGContentPresenter::Vertical() const {
  return !grid_ || grid_->GetDirection() != 1;
}

DRect MTGContentPresenter::Margin() const {
  return grid_ ? grid_->GetContentMargin() : DRect{0, 0, 0, 0};
}

// A negative entry in viewSize_ means no override, and the element's own actual width is used.
// Zero is a real override.
double MTGContentPresenter::ViewWidth() const {
  return viewSize_[0] >= 0 ? viewSize_[0] : GetActualWidth();
}

double MTGContentPresenter::ViewHeight() const {
  return viewSize_[1] >= 0 ? viewSize_[1] : GetActualHeight();
}

double MTGContentPresenter::GetContentWidth() const {
  const DRect m = Margin();
  return ViewWidth() - m.left - m.right;
}

double MTGContentPresenter::GetContentHeight() const {
  const DRect m = Margin();
  return ViewHeight() - m.top - m.bottom;
}

double MTGContentPresenter::GetAxisSize() const {
  return Vertical() ? ViewHeight() : ViewWidth();
}

// The cross size leaves out the content margin, unlike GetAxisSize, which spans the whole view.
// Line layout needs the room items can really use.
double MTGContentPresenter::GetCrossSize() const {
  return Vertical() ? GetContentWidth() : GetContentHeight();
}

double MTGContentPresenter::GetItemExtent() const {
  if (!grid_) return 0;
  return Vertical() ? grid_->GetEffectiveItemHeight() : grid_->GetEffectiveItemWidth();
}

double MTGContentPresenter::AxisSpacing() const {
  if (!grid_) return 0;
  return Vertical() ? grid_->GetEffectiveItemVSpace() : grid_->GetEffectiveItemHSpace();
}

// ---- Geometry ----

int32_t MTGContentPresenter::GetLineItemCount() const {
  if (!grid_) return 1;
  if (grid_->GetItemLayout() == 1) return 1;
  // A non-zero line count set on the grid wins over the computed one, whatever the item size.
  if (grid_->GetLineCount() != 0) return static_cast<int32_t>(grid_->GetLineCount());
  const double c = Vertical() ? grid_->GetEffectiveItemWidth() : grid_->GetEffectiveItemHeight();
  const double x = Vertical() ? grid_->GetEffectiveItemHSpace() : grid_->GetEffectiveItemVSpace();
  const double a = c + x;
  // Guards the divisions below when both item size and spacing are zero. One item per line is the
  // smallest answer, since callers divide by this count.
  if (a <= 0) return 1;
  const double k = GetCrossSize();
  // n items need n-1 gaps, hence k + x; alignment 3 also has a gap at both ends, n+1 in all, hence
  // k - x. With k 320, size 100 and spacing 10, the first gives 330/110 = 3 items and the second
  // 310/110, cut to 2.
  const double q = grid_->GetItemLayoutAlign() == 3 ? (k - x) / a : (k + x) / a;
  return static_cast<int32_t>(std::max(q, 1.0));
}

void MTGContentPresenter::GetLineLayout(double k, int32_t n, double* first, double* gap, double* size) const {
  *first = 0;
  *gap = 0;
  *size = k;
  // Item layout 1 keeps the defaults set above: one item filling the whole cross size, with no
  // offset and no gap.
  if (!grid_ || grid_->GetItemLayout() == 1) return;
  const double c = Vertical() ? grid_->GetEffectiveItemWidth() : grid_->GetEffectiveItemHeight();
  const double x = Vertical() ? grid_->GetEffectiveItemHSpace() : grid_->GetEffectiveItemVSpace();
  *size = c;
  *gap = x;
  // With k 350, three items of 100 and spacing 10, the line takes 320. Case 1 centres it at 15,
  // case 2 pushes it to 30, and case 3 shares the free 50 among four equal gaps of 12.5. Other
  // values start at 0.
  switch (grid_->GetItemLayoutAlign()) {
    case 1:
      *first = (k - n * (c + x) + x) / 2;
      break;
    case 2:
      *first = k - n * (c + x) + x;
      break;
    case 3:
      *first = (k - n * c) / (n + 1);
      *gap = *first;
      break;
    default:
      break;
  }
}

// A collapsed or empty group takes no content space at all, not even its head and tail space. The
// title is not included; callers add it.
double MTGContentPresenter::GetGroupContentExtent(int32_t group) const {
  if (!grid_ || !grid_->IsGroupExpanded(group)) return 0;
  const int32_t n = grid_->GetGroupItemCount(group);
  if (n <= 0) return 0;
  // Rounds up without floating point: 7 items at 3 per line give 6 / 3 + 1 = 3 lines, with two
  // gaps between them.
  const int32_t lines = (n - 1) / GetLineItemCount() + 1;
  return lines * GetItemExtent() + (lines - 1) * AxisSpacing() + grid_->GetItemHeadSpace() +
         grid_->GetItemTailSpace();
}

// The result is in content coordinates, before margin and scroll offset. It sums all earlier
// groups, so loops over items should compute it once per group and pass it to SlotRectAt.
double MTGContentPresenter::GetGroupStart(int32_t group) const {
  if (!grid_) return 0;
  const double title = grid_->GetTitleBarSize(), space = grid_->GetGroupSpace();
  double start = 0;
  for (int32_t g = 0; g < group && g < grid_->GetGroupCount(); ++g)
    start += GetGroupContentExtent(g) + title + space;
  return start;
}

double MTGContentPresenter::GetTotalExtent() const {
  if (!grid_) return 0;
  const int32_t groups = grid_->GetGroupCount();
  if (groups == 0) return 0;
  double total = 0;
  for (int32_t g = 0; g < groups; ++g) total += GetGroupContentExtent(g);
  // Group space lies between groups, so the last group has none after it, unlike in GetGroupStart,
  // which adds it for each group passed.
  return total + groups * grid_->GetTitleBarSize() + (groups - 1) * grid_->GetGroupSpace();
}

double MTGContentPresenter::GetMaxScrollOffset() const {
  if (!grid_ || grid_->GetGroupCount() == 0) return 0;
  const double axisContent = Vertical() ? GetContentHeight() : GetContentWidth();
  // Content shorter than the view gives zero, never a negative limit.
  return std::max(0.0, GetTotalExtent() - axisContent);
}

// Turns a reference into a rectangle in the same coordinates as the presenter's actual position,
// with margin added and scroll taken off. The caller supplies the group's start, which must belong
// to the reference's group.
void MTGContentPresenter::SlotRectAt(MTGItemRef item, double groupStart, DRect* out) const {
  const DRect m = Margin();
  const bool v = Vertical();
  const int32_t g = MTGRefGroup(item), i = MTGRefItem(item);
  const double crossOrigin = (v ? GetActualX() : GetActualY()) + (v ? m.left : m.top);
  const double axisOrigin = (v ? GetActualY() : GetActualX()) + (v ? m.top : m.left) + groupStart -
                            (grid_ ? grid_->GetScrollOffset() : 0);
  const double k = GetCrossSize();
  const double title = grid_ ? grid_->GetTitleBarSize() : 0;
  double c0 = crossOrigin, c1 = crossOrigin + k, a0 = axisOrigin, a1 = axisOrigin;
  if (i == kMTGTitlePart) {
    a1 = axisOrigin + title;
  } else if (i == kMTGGroupPart) {
    a1 = axisOrigin + title + GetGroupContentExtent(g);
  } else {
    // Items of a collapsed group have no place. The rectangle returned has its right and bottom
    // below its left and top, so no point can fall inside it.
    if (!grid_ || !grid_->IsGroupExpanded(g)) {
      *out = DRect{0, 0, -1, -1};
      return;
    }
    const int32_t n = GetLineItemCount();
    double l = 0, p = 0, z = 0;
    GetLineLayout(k, n, &l, &p, &z);
    const double e = GetItemExtent(), s = AxisSpacing();
    c0 = crossOrigin + l + (i % n) * (z + p);
    c1 = c0 + z;
    a0 = axisOrigin + title + grid_->GetItemHeadSpace() + (i / n) * (e + s);
    a1 = a0 + e;
  }
  *out = v ? DRect{c0, a0, c1, a1} : DRect{a0, c0, a1, c1};
}

void MTGContentPresenter::GetSlotRect(MTGItemRef item, DRect* out) const {
  SlotRectAt(item, GetGroupStart(MTGRefGroup(item)), out);
}

// Here p is measured from the top of the first line, after title and head space. The result has no
// upper cap, so in the tail space it can pass the last item; RealiseRange then finds an empty
// span.
double MTGContentPresenter::FirstItemAt(int32_t group, double p) const {
  const int32_t n = grid_->GetGroupItemCount(group);
  const double e = GetItemExtent(), s = AxisSpacing();
  if (n <= 0 || e + s <= 0) return -1;
  const double line = std::trunc((p + s) / (e + s));
  return std::max(line, 0.0) * GetLineItemCount();
}

double MTGContentPresenter::LastItemAt(int32_t group, double p) const {
  const int32_t n = grid_->GetGroupItemCount(group);
  const double e = GetItemExtent(), s = AxisSpacing();
  if (n <= 0 || e + s <= 0 || p < 0) return -1;
  const double last = GetLineItemCount() * (std::trunc(p / (e + s)) + 1) - 1;
  return std::min(last, static_cast<double>(n - 1));
}

double MTGContentPresenter::GetRangeFromInterval(double a, double b, MTGItemRef* first,
                                                 MTGItemRef* last) const {
  *first = *last = kMTGNullRef;
  // The walk below takes an interval in content coordinates and returns the start of the group
  // holding the first reference. ArrangeNodes relies on that start to place its first node without
  // summing again.
  if (!grid_) return 0;
  const int32_t groups = grid_->GetGroupCount();
  // An empty grid reports group -1 with the group part, which differs from the null reference but
  // likewise makes RealiseRange drop every node.
  if (groups == 0) {
    *first = *last = MakeMTGRef(-1, kMTGGroupPart);
    return 0;
  }
  // The interval ends above the content, so both references stay null.
  if (b < 0) return 0;
  const double title = grid_->GetTitleBarSize(), space = grid_->GetGroupSpace();
  const double head = grid_->GetItemHeadSpace();
  bool haveFirst = false, haveLast = false;
  double result = 0;
  // The interval begins above the content, in the leading margin for instance, so the range opens
  // with the first title and the start stays zero.
  if (a < 0) {
    *first = MakeMTGRef(0, kMTGTitlePart);
    haveFirst = true;
  }
  double start = 0;
  for (int32_t g = 0; g < groups && !(haveFirst && haveLast); ++g) {
    const double end = start + GetGroupContentExtent(g) + title + space;
    // The space after a group counts as part of it. The comparison is strict, so an interval
    // starting exactly where a group ends begins with the next one.
    if (!haveFirst && end > a) {
      const double ap = a - start;
      *first = ap < title ? MakeMTGRef(g, kMTGTitlePart)
                          : MakeMTGRef(g, static_cast<int32_t>(FirstItemAt(g, ap - title - head)));
      result = start;
      haveFirst = true;
    }
    // Tested in the same pass as the first end, since both ends often fall in one group.
    if (haveFirst && !haveLast && end > b) {
      const double bp = b - start;
      *last = bp < title + head ? MakeMTGRef(g, kMTGTitlePart)
                                : MakeMTGRef(g, static_cast<int32_t>(LastItemAt(g, bp - title - head)));
      haveLast = true;
    }
    start = end;
  }
  if (!haveFirst) {
    *first = *last = kMTGNullRef;
    return 0;
  }
  // The interval reaches past the content, so the range closes with the last item, or with the
  // last title if that group is empty.
  if (!haveLast) {
    const int32_t g = groups - 1;
    const int32_t n = grid_->GetGroupItemCount(g);
    *last = MakeMTGRef(g, n > 0 ? n - 1 : kMTGTitlePart);
  }
  return result;
}

double MTGContentPresenter::GetVisibleRange(MTGItemRef* first, MTGItemRef* last) const {
  if (!grid_) {
    *first = *last = kMTGNullRef;
    return 0;
  }
  const DRect m = Margin();
  const bool v = Vertical();
  double a = 0, b = 0;
  if (grid_->GetDisplayMode() == 1) {
    WallInterval(&a, &b);
  } else {
    // Content begins after the margin, so a margin of 20 at scroll offset 0 gives a = -20. The
    // interval spans the full view, which keeps what shows through the margins realised.
    a = grid_->GetScrollOffset() - (v ? m.top : m.left);
    b = a + (v ? ViewHeight() : ViewWidth());
  }
  return GetRangeFromInterval(a, b, first, last);
}

// Tests just the visible range, not the whole grid. Titles and group elements never match, and
// points on an edge count as inside.
MTGItemRef MTGContentPresenter::GetItemAtPoint(const DPOINT& p) const {
  if (!grid_) return kMTGNullRef;
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  GetVisibleRange(&first, &last);
  const int32_t g0 = MTGRefGroup(first), g1 = MTGRefGroup(last);
  if (g0 < 0 || g1 < 0) return kMTGNullRef;
  for (int32_t g = g0; g <= g1; ++g) {
    if (!grid_->IsGroupExpanded(g)) continue;
    // The range may open with a title, whose part is negative, so the scan is raised to item 0.
    const int32_t lo = std::max(g == g0 ? MTGRefItem(first) : 0, 0);
    const int32_t hi = g == g1 && MTGRefItem(last) >= 0 ? MTGRefItem(last) : grid_->GetGroupItemCount(g) - 1;
    const double start = GetGroupStart(g);
    for (int32_t i = lo; i <= hi; ++i) {
      DRect r;
      SlotRectAt(MakeMTGRef(g, i), start, &r);
      if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return MakeMTGRef(g, i);
    }
  }
  return kMTGNullRef;
}

// ---- Realisation ----

Element* MTGContentPresenter::Acquire(MTGElementKind kind) {
  // Pending elements come first because they are still children: reuse costs a reorder instead of
  // a removal and an insertion. Next come detached ones from the free list, and the grid creates a
  // new one last. The result can be null.
  if (!pending_[kind].empty()) {
    Element* e = pending_[kind].back();
    pending_[kind].pop_back();
    MoveChildToEnd(e);
    return e;
  }
  if (!free_[kind].empty()) {
    Element* e = free_[kind].back();
    free_[kind].pop_back();
    InsertChild(-1, e);
    return e;
  }
  if (!grid_) return nullptr;
  Element* e = kind == kMTGItemElement    ? grid_->CreateItemElement()
               : kind == kMTGTitleElement ? grid_->CreateTitleElement()
                                          : grid_->CreateGroupElement();
  if (e) InsertChild(-1, e);
  return e;
}

// The element stays a child until FlushPending, which gives other nodes of the same pass the
// chance to take it over.
void MTGContentPresenter::ToPending(MTGElementKind kind, Element* e) {
  if (e) pending_[kind].push_back(e);
}

// Detaches what nobody took over and keeps it for later. The free lists own these elements until
// Acquire hands them out again or they are disposed of.
void MTGContentPresenter::FlushPending(MTGElementKind kind) {
  for (Element* e : pending_[kind]) {
    RemoveChild(e);
    free_[kind].push_back(e);
  }
  pending_[kind].clear();
}

// The node is returned even when no element could be had, because its index keeps the chain
// contiguous. The title is left to RealiseRange, which decides whether the group needs one.
MTGGroupNode* MTGContentPresenter::NewGroupNode(int32_t group) {
  auto* node = new MTGGroupNode;
  node->index = group;
  node->group = Acquire(kMTGGroupElement);
  if (node->group && grid_) {
    grid_->BindGroupElement(node->group, group);
    grid_->UpdateGroupElement(node->group, group);
  }
  return node;
}

MTGItemNode* MTGContentPresenter::NewItemNode(int32_t group, int32_t item) {
  auto* node = new MTGItemNode;
  node->index = item;
  node->element = Acquire(kMTGItemElement);
  if (node->element && grid_) {
    grid_->BindItemElement(node->element, MakeMTGRef(group, item));
    grid_->UpdateItemElement(node->element, MakeMTGRef(group, item));
  }
  return node;
}

// Unbinding comes before the element is made reusable, so its next owner never receives one still
// bound to this item. The group is passed in because an item node stores just its own index.
void MTGContentPresenter::ReleaseItemNode(int32_t group, MTGItemNode* node) {
  if (node->element) {
    if (grid_) grid_->UnbindItemElement(node->element, MakeMTGRef(group, node->index));
    ToPending(kMTGItemElement, node->element);
  }
  delete node;
}

// The caller must already have unlinked the node, or be dropping the whole list, as the node is
// deleted here with all its items.
void MTGContentPresenter::ReleaseGroupNode(MTGGroupNode* node) {
  if (node->group) {
    if (grid_) grid_->UnbindGroupElement(node->group, node->index);
    ToPending(kMTGGroupElement, node->group);
  }
  if (node->title) {
    if (grid_) grid_->UnbindTitleElement(node->title, node->index);
    ToPending(kMTGTitleElement, node->title);
  }
  for (MTGItemNode* i = node->items; i;) {
    MTGItemNode* next = i->next;
    ReleaseItemNode(node->index, i);
    i = next;
  }
  delete node;
}

void MTGContentPresenter::ReleaseAllNodes() {
  for (MTGGroupNode* g = head_; g;) {
    MTGGroupNode* next = g->next;
    ReleaseGroupNode(g);
    g = next;
  }
  head_ = nullptr;
}

// Brings the node lists in line with the range and returns whether anything changed. Indices in
// each list stay ascending without holes, which is why comparing the two ends is enough to skip
// the group step.
bool MTGContentPresenter::RealiseRange(MTGItemRef first, MTGItemRef last) {
  bool changed = false;
  const int32_t fg = MTGRefGroup(first), lg = MTGRefGroup(last);
  MTGGroupNode* tail = head_;
  while (tail && tail->next) tail = tail->next;
  // 1. The group nodes.
  if (!(head_ && head_->index == fg && tail->index == lg)) {
    MTGGroupNode** link = &head_;
    while (*link) {
      MTGGroupNode* n = *link;
      if (n->index < fg || n->index > lg) {
        *link = n->next;
        ReleaseGroupNode(n);
        changed = true;
      } else {
        link = &n->next;
      }
    }
    // Nothing overlapped the new range, so one node is seeded for the loops below to grow from.
    if (!head_ && fg >= 0 && lg >= 0 && lg >= fg) {
      head_ = NewGroupNode(fg);
      changed = true;
    }
    // What survived is contiguous, so adding at the ends is enough. Going from groups 2..4 to 3..6
    // releases 2, keeps 3 and 4, and appends 5 and 6.
    while (head_ && head_->index > fg) {
      MTGGroupNode* n = NewGroupNode(head_->index - 1);
      n->next = head_;
      head_ = n;
      changed = true;
    }
    tail = head_;
    while (tail && tail->next) tail = tail->next;
    while (tail && tail->index < lg) {
      tail->next = NewGroupNode(tail->index + 1);
      tail = tail->next;
      changed = true;
    }
  }
  const bool stick = grid_ && grid_->GetTitleStick();
  for (MTGGroupNode* node = head_; node; node = node->next) {
    const int32_t g = node->index;
    // 2. The title.
    const bool wanted = stick || node != head_ || MTGRefItem(first) == kMTGTitlePart;
    // Every group after the first shows its title. The first needs one if the range starts at the
    // title or if titles stick.
    if (wanted && !node->title) {
      node->title = Acquire(kMTGTitleElement);
      if (node->title) {
        grid_->BindTitleElement(node->title, g);
        grid_->UpdateTitleElement(node->title, g);
        changed = true;
      }
    } else if (!wanted && node->title) {
      grid_->UnbindTitleElement(node->title, g);
      ToPending(kMTGTitleElement, node->title);
      node->title = nullptr;
      changed = true;
    }
    // 3. The item span.
    int32_t lo = -1, hi = -1;
    const int32_t n = grid_->GetGroupItemCount(g);
    if (grid_->IsGroupExpanded(g) && n > 0) {
      // Only the ends of the range cut into a group. For a range from group 1 item 4 to group 3
      // item 1, group 1 runs from item 4 to its end, group 2 is whole and group 3 has items 0 and
      // 1.
      const bool isHead = node == head_, isTail = !node->next;
      if (!isHead) {
        lo = 0;
        hi = isTail ? MTGRefItem(last) : n - 1;
      } else if (!isTail) {
        lo = std::max(MTGRefItem(first), 0);
        hi = n - 1;
      } else if (MTGRefItem(last) >= 0) {
        lo = std::max(MTGRefItem(first), 0);
        hi = MTGRefItem(last);
      }
      if (hi > n - 1) hi = n - 1;
      // An inverted span, such as a range that ends on the title, becomes -1, so the loop below
      // releases every item of the group.
      if (hi < lo) lo = hi = -1;
    }
    // 4. The item nodes.
    MTGItemNode** link = &node->items;
    while (*link) {
      MTGItemNode* i = *link;
      if (lo < 0 || i->index < lo || i->index > hi) {
        *link = i->next;
        ReleaseItemNode(g, i);
        changed = true;
      } else {
        link = &i->next;
      }
    }
    if (lo < 0) continue;
    if (!node->items) {
      node->items = NewItemNode(g, lo);
      changed = true;
    }
    while (node->items->index > lo) {
      MTGItemNode* i = NewItemNode(g, node->items->index - 1);
      i->next = node->items;
      node->items = i;
      changed = true;
    }
    MTGItemNode* itail = node->items;
    while (itail->next) itail = itail->next;
    while (itail->index < hi) {
      itail->next = NewItemNode(g, itail->index + 1);
      itail = itail->next;
      changed = true;
    }
  }
  // 5. The sticky title draws over the items.
  if (stick && head_ && head_->title) MoveChildToEnd(head_->title);
  // 6. What left the view leaves the children.
  FlushPending(kMTGGroupElement);
  // Flushing waits until all groups are done, so an element retired by one group can serve another
  // without leaving the children.
  FlushPending(kMTGTitleElement);
  FlushPending(kMTGItemElement);
  return changed;
}

// ---- Arrange ----

void MTGContentPresenter::PlaceElement(Element* e, MTGItemRef slot, DRect r) {
  if (!e) return;
  // The rectangle is adjusted before measuring, so the element is measured at exactly the size it
  // is then arranged to.
  WidenByTransition(slot, &r);
  e->Measure(r.right - r.left, r.bottom - r.top);
  e->Arrange(r.left, r.top, r.right, r.bottom);
}

// The start must be that of the group in head_, as returned by UpdateVisibleRange. Later groups
// follow by adding the same extents GetGroupStart sums.
void MTGContentPresenter::ArrangeNodes(double start) {
  if (!grid_) return;
  const bool v = Vertical();
  const DRect m = Margin();
  const double title = grid_->GetTitleBarSize(), space = grid_->GetGroupSpace();
  const bool stick = grid_->GetTitleStick() != 0;
  double x = start;
  for (MTGGroupNode* node = head_; node; node = node->next) {
    const int32_t g = node->index;
    const double content = GetGroupContentExtent(g);
    if (node->group) {
      DRect r;
      SlotRectAt(MakeMTGRef(g, kMTGGroupPart), x, &r);
      PlaceElement(node->group, MakeMTGRef(g, kMTGGroupPart), r);
    }
    if (node->title) {
      DRect r;
      SlotRectAt(MakeMTGRef(g, kMTGTitlePart), x, &r);
      if (node == head_ && stick) {
        const double o = v ? r.top : r.left;
        const double edge = (v ? GetActualY() + m.top : GetActualX() + m.left);
        // The title holds at the view's content edge until the group's end pushes it out. With
        // edge 0 and content 200, a title at -50 is drawn at 0, while one at -220 is drawn at -20,
        // its far side level with the group's end.
        const double at = std::min(std::max(edge, o), o + content);
        if (v) {
          r.top = at;
          r.bottom = at + title;
        } else {
          r.left = at;
          r.right = at + title;
        }
      }
      PlaceElement(node->title, MakeMTGRef(g, kMTGTitlePart), r);
    }
    for (MTGItemNode* i = node->items; i; i = i->next) {
      DRect r;
      SlotRectAt(MakeMTGRef(g, i->index), x, &r);
      PlaceElement(i->element, MakeMTGRef(g, i->index), r);
    }
    x += content + title + space;
  }
}

double MTGContentPresenter::UpdateVisibleRange() {
  MTGItemRef first = kMTGNullRef, last = kMTGNullRef;
  const double start = GetVisibleRange(&first, &last);
  // Realisation is the left operand, so it runs even without a grid. The event is raised just when
  // nodes or titles changed, not on each scroll step.
  if (RealiseRange(first, last) && grid_) {
    auto args = Make<MTGVisibleItemChangedEventArgs>(kEventVisibleItemChanged, grid_, first, last);
    RaiseRoutedEvent(args.Get());
  }
  RelayoutStep(first, last);
  return start;
}

void MTGContentPresenter::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  if (!grid_) return;
  // Runs before the visible range is worked out, so an offset it sets takes effect in this same
  // pass.
  grid_->ApplyPendingVisibleItem();
  ArrangeNodes(UpdateVisibleRange());
}

void MTGContentPresenter::OnRenderTransformChanged() {
  // In display mode 1 the range comes from WallInterval instead of the scroll offset, so a changed
  // transform calls for a new arrange.
  if (grid_ && grid_->GetDisplayMode() == 1) InvalidateArrange();
}

void MTGContentPresenter::OnPropertyChanged(PropertyId id) {
  Element::OnPropertyChanged(id);
  if ((id != kPropActualWidth && id != kPropActualHeight) || !grid_) return;
  // The snapshot is taken before the calls below can move the scroll offset, and while
  // previousWidth_ and previousHeight_ still hold the old size. One already held is kept.
  if (grid_->GetMoveItemAnimation() && arranged_ && !HasRelayoutSnapshot()) CaptureRelayoutSnapshot();
  grid_->SyncScrollBar();
  grid_->SyncScrollBarViewport();
  grid_->ClampScrollOffset();
  previousWidth_ = GetActualWidth();
  previousHeight_ = GetActualHeight();
}

// ---- Lookups ----

Element* MTGContentPresenter::FindNodesOfElement(Element* element, MTGGroupNode** group,
                                                 MTGItemNode** item) const {
  *group = nullptr;
  *item = nullptr;
  if (!element || element == this) return nullptr;
  // Climbs from a nested element, such as one inside an item, to the slot element holding it. The
  // item stays null when that is a title or group element.
  for (Element* e = element; e && e != this; e = e->GetParentElement()) {
    for (MTGGroupNode* g = head_; g; g = g->next) {
      if (e == g->title || e == g->group) {
        *group = g;
        return e;
      }
      for (MTGItemNode* i = g->items; i; i = i->next)
        if (e == i->element) {
          *group = g;
          *item = i;
          return e;
        }
    }
  }
  return nullptr;
}

// The group is filled in even if the item is not realised, so callers can tell the two cases
// apart.
void MTGContentPresenter::FindNodesOfRef(MTGItemRef item, MTGGroupNode** group, MTGItemNode** node) const {
  *group = nullptr;
  *node = nullptr;
  for (MTGGroupNode* g = head_; g; g = g->next) {
    if (g->index != MTGRefGroup(item)) continue;
    *group = g;
    if (MTGRefItem(item) >= 0)
      for (MTGItemNode* i = g->items; i; i = i->next)
        if (i->index == MTGRefItem(item)) *node = i;
    return;
  }
}

Element* MTGContentPresenter::GetSlotElement(MTGItemRef item) const {
  MTGGroupNode* g = nullptr;
  MTGItemNode* i = nullptr;
  FindNodesOfRef(item, &g, &i);
  if (!g) return nullptr;
  if (MTGRefItem(item) == kMTGTitlePart) return g->title;
  if (MTGRefItem(item) == kMTGGroupPart) return g->group;
  return i ? i->element : nullptr;
}

int32_t MTGContentPresenter::GetRealizedCount(MTGElementKind kind) const {
  int32_t n = 0;
  for (MTGGroupNode* g = head_; g; g = g->next) {
    if (kind == kMTGTitleElement) n += g->title != nullptr;
    if (kind == kMTGGroupElement) n += g->group != nullptr;
    if (kind == kMTGItemElement)
      for (MTGItemNode* i = g->items; i; i = i->next) n += i->element != nullptr;
  }
  return n;
}

// ---- Data changes ----

void MTGContentPresenter::Relayout() {
  if (grid_) grid_->InvalidateLayout(kLayoutChildren, true);
  InvalidateLayout(kLayoutChildren, true);
}

// The released elements wait in the pending lists, still children, and the next RealiseRange takes
// them up again.
void MTGContentPresenter::ResetNodes() {
  ReleaseAllNodes();
  Relayout();
}

void MTGContentPresenter::OnGroupInserted(int32_t group) {
  for (MTGGroupNode** link = &head_; *link; link = &(*link)->next) {
    MTGGroupNode* n = *link;
    if (n->index < group) continue;
    // Read before the shift changes it. With nodes 3, 4 and 5, inserting at 4 leaves 3, 5 and 6,
    // so a new node 4 must fill the hole; inserting at 1 just moves all three up.
    const bool was = n->index == group;
    for (MTGGroupNode* m = n; m; m = m->next) ++m->index;
    if (was) {
      MTGGroupNode* made = NewGroupNode(group);
      made->next = n;
      *link = made;
    }
    break;
  }
  ShiftAnchorGroup(group, 1);
  Relayout();
}

void MTGContentPresenter::OnGroupRemoved(int32_t group) {
  for (MTGGroupNode** link = &head_; *link;) {
    MTGGroupNode* n = *link;
    // The node is released under its old index, the one its elements were bound with. Later nodes
    // move down by one, which closes the hole.
    if (n->index == group) {
      *link = n->next;
      ReleaseGroupNode(n);
      continue;
    }
    if (n->index > group) --n->index;
    link = &n->next;
  }
  ShiftAnchorGroup(group, -1);
  Relayout();
}

void MTGContentPresenter::OnItemInserted(MTGItemRef item) {
  const int32_t g = MTGRefGroup(item), at = MTGRefItem(item);
  MTGGroupNode* node = nullptr;
  MTGItemNode* unused = nullptr;
  // The title part is passed because only the group node is wanted. If the group is not realised,
  // just the anchor shift and the relayout remain.
  FindNodesOfRef(MakeMTGRef(g, kMTGTitlePart), &node, &unused);
  if (node) {
    for (MTGItemNode** link = &node->items; *link; link = &(*link)->next) {
      MTGItemNode* n = *link;
      if (n->index < at) continue;
      const bool was = n->index == at;
      for (MTGItemNode* m = n; m; m = m->next) ++m->index;
      // As with groups, a node is made only if the insertion would split the realised run or push
      // its first item along.
      if (was) {
        MTGItemNode* made = NewItemNode(g, at);
        made->next = n;
        *link = made;
      }
      break;
    }
  }
  ShiftAnchorItem(g, at, 1);
  Relayout();
}

void MTGContentPresenter::OnItemRemoved(MTGItemRef item) {
  const int32_t g = MTGRefGroup(item), at = MTGRefItem(item);
  MTGGroupNode* node = nullptr;
  MTGItemNode* unused = nullptr;
  FindNodesOfRef(MakeMTGRef(g, kMTGTitlePart), &node, &unused);
  if (node) {
    for (MTGItemNode** link = &node->items; *link;) {
      MTGItemNode* n = *link;
      if (n->index == at) {
        *link = n->next;
        ReleaseItemNode(g, n);
        continue;
      }
      if (n->index > at) --n->index;
      link = &n->next;
    }
    // Detaches the removed item's element at once instead of leaving it a child until the next
    // realisation.
    FlushPending(kMTGItemElement);
  }
  ShiftAnchorItem(g, at, -1);
  Relayout();
}

void MTGContentPresenter::RefreshSlot(MTGItemRef item) {
  if (!grid_) return;
  Element* e = GetSlotElement(item);
  // A slot out of view needs no refresh, since it is updated when it is realised.
  if (!e) return;
  const int32_t g = MTGRefGroup(item);
  if (MTGRefItem(item) == kMTGTitlePart)
    grid_->UpdateTitleElement(e, g);
  else if (MTGRefItem(item) == kMTGGroupPart)
    grid_->UpdateGroupElement(e, g);
  else
    grid_->UpdateItemElement(e, item);
}

}  // namespace PubQuillon
