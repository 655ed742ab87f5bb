// The grouped grid's data store: flags, selection operations and customiser calls.

#include "ui/items/MultiTemplateGridData.h"

#include <algorithm>

namespace PubQuillon {

// One rubber-band request, built afresh by the box operations and passed to the helpers. A band
// with firstColumn above lastColumn contains no item.
struct MultiTemplateGridData::Band {
  MTGItemRef from, to;
  int32_t firstColumn, lastColumn, columns;
  bool skipCollapsed;
};

namespace {

// Counts one group of the data object. GetAt hands out a reference, so it is released here once
// the count is read. A null source, a null group and a negative count all give 0, so the result
// can be used as a vector length.
int32_t GroupSize(QulArrayArray* source, int32_t g) {
  if (!source) return 0;
  QulArray* group = source->GetAt(g);
  if (!group) return 0;
  const int32_t n = std::max(group->GetCount(), 0);
  group->Release();
  return n;
}

}  // namespace

MultiTemplateGridData::~MultiTemplateGridData() {
  if (source_) source_->Release();
  if (customizer_) customizer_->Release();
}

Object* MultiTemplateGridData::Clone() {
  auto* copy = new MultiTemplateGridData;
  copy->CopyFrom(this);
  return copy;
}

void MultiTemplateGridData::Clear() {
  if (source_) {
    // The member is nulled before Release, because dropping the last reference can run application
    // code that calls back in; it then finds no source instead of a dying one.
    QulArrayArray* s = source_;
    source_ = nullptr;
    s->Release();
  }
  if (customizer_) {
    MyApp::IUnknown* c = customizer_;
    customizer_ = nullptr;
    c->Release();
  }
  selection_.clear();
  snapshot_.clear();
  hasSnapshot_ = false;
  Element::Clear();
}

// ---- Application objects ----

void MultiTemplateGridData::SetItemCustomizer(MyApp::IUnknown* customizer) {
  // AddRef comes before Release so that setting the customiser already held cannot drop its count
  // to zero in between.
  if (customizer) customizer->AddRef();
  if (customizer_) customizer_->Release();
  customizer_ = customizer;
}

void MultiTemplateGridData::SetDataSource(QulArrayArray* source) {
  // Setting the same object again does nothing, so it neither re-reads the counts nor sends the
  // reset notifications.
  if (source == source_) return;
  if (source) source->AddRef();
  if (source_) source_->Release();
  source_ = source;
  // The new source is already in place here while the flag lists still have their old lengths;
  // counts match the new source only from OnDataReset on.
  OnBeginDataReset();
  ResetFlags();
  OnDataReset();
}

QulArrayArray* MultiTemplateGridData::GetDataSource() const {
  if (source_) source_->AddRef();
  return source_;
}

// Fits the flag lists to the current source without announcing anything. Flags survive by
// position: a group holding 1,0,1 becomes 1,0 if it now has two items and 1,0,1,0 if it has four.
// Without a source both lists end up empty.
void MultiTemplateGridData::ResetFlags() {
  if (!source_) {
    selection_.clear();
    collapsed_.clear();
    return;
  }
  const auto groups = static_cast<size_t>(std::max(source_->GetCount(), 0));
  while (selection_.size() > groups) selection_.pop_back();
  // The size of selection_ is also the index of the group about to be appended; it is read before
  // emplace_back grows the list.
  while (selection_.size() < groups)
    selection_.emplace_back(static_cast<size_t>(GroupSize(source_, static_cast<int32_t>(selection_.size()))),
                            0);
  for (size_t g = 0; g < groups; ++g)
    selection_[g].resize(static_cast<size_t>(GroupSize(source_, static_cast<int32_t>(g))), 0);
  // Groups that are new to the list start expanded; the others keep their state by position.
  collapsed_.resize(groups, 0);
}

void MultiTemplateGridData::InsertGroup(int32_t group) {
  // Sent before any list changes, so a handler still sees the old group count and indices.
  OnGroupInserting(group);
  int32_t n = 0;
  if (source_) {
    const int32_t count = source_->GetCount();
    // The count is read from the source, which must therefore already contain the new group. An
    // index outside the source means the group was appended, so the last one is read: with four
    // groups, -1 reads group 3. An empty source gives index -1, a null group and a count of 0.
    n = GroupSize(source_, (group < 0 || group >= count) ? count - 1 : group);
  }
  std::vector<int32_t> flags(static_cast<size_t>(n), 0);
  // The same convention holds for both lists: an index outside the list appends, any other index
  // inserts before the group now there. The new group is unselected and expanded.
  if (group < 0 || group >= GetGroupCount())
    selection_.push_back(std::move(flags));
  else
    selection_.insert(selection_.begin() + group, std::move(flags));
  if (group < 0 || group >= static_cast<int32_t>(collapsed_.size()))
    collapsed_.push_back(0);
  else
    collapsed_.insert(collapsed_.begin() + group, 0);
  OnGroupInserted(group);
}

// The flags go between the two notifications, so OnGroupRemoving can still query the group and
// OnGroupRemoved sees the later groups moved down by one. An index outside the lists removes
// nothing, yet both notifications are sent.
void MultiTemplateGridData::RemoveGroup(int32_t group) {
  OnGroupRemoving(group);
  if (group >= 0 && group < GetGroupCount()) selection_.erase(selection_.begin() + group);
  if (group >= 0 && group < static_cast<int32_t>(collapsed_.size()))
    collapsed_.erase(collapsed_.begin() + group);
  OnGroupRemoved(group);
}

// An item index outside the group appends an unselected flag; inside it, the flags from that
// position on move up by one. For an unknown group no flag is added, but both notifications still
// go out.
void MultiTemplateGridData::InsertItem(MTGItemRef item) {
  OnItemInserting(item);
  const int32_t g = MTGRefGroup(item), i = MTGRefItem(item);
  if (g >= 0 && g < GetGroupCount()) {
    std::vector<int32_t>& list = selection_[static_cast<size_t>(g)];
    if (i < 0 || i >= static_cast<int32_t>(list.size()))
      list.push_back(0);
    else
      list.insert(list.begin() + i, 0);
  }
  OnItemInserted(item);
}

void MultiTemplateGridData::RemoveItem(MTGItemRef item) {
  // The item's flag is still readable in this handler; in OnItemRemoved the reference already
  // names the item that followed it, if there is one. A selected item that is removed gets no
  // OnItemUnselected.
  OnItemRemoving(item);
  const int32_t g = MTGRefGroup(item), i = MTGRefItem(item);
  if (g >= 0 && g < GetGroupCount()) {
    std::vector<int32_t>& list = selection_[static_cast<size_t>(g)];
    if (i >= 0 && i < static_cast<int32_t>(list.size())) list.erase(list.begin() + i);
  }
  OnItemRemoved(item);
}

int32_t MultiTemplateGridData::GetGroupItemCount(int32_t group) const {
  // The -1 ends a loop of the form i < GetGroupItemCount(g) at once, which the change operations
  // rely on if a handler makes a group disappear during the walk.
  if (group < 0 || group >= GetGroupCount()) return -1;
  return static_cast<int32_t>(selection_[static_cast<size_t>(group)].size());
}

// ---- Queries ----

bool MultiTemplateGridData::ValidRef(MTGItemRef item) const {
  const int32_t g = MTGRefGroup(item), i = MTGRefItem(item);
  return g >= 0 && g < GetGroupCount() && i >= 0 && i < GetGroupItemCount(g);
}

// Compares by group first and by item only in the two end groups, both ends included. From (1,2)
// to (3,0), item (1,1) is out, everything in group 2 is in, and (3,1) is out. A range whose end
// precedes its start contains nothing.
bool MultiTemplateGridData::InRange(MTGItemRef from, MTGItemRef to, int32_t g, int32_t i) {
  if (g < MTGRefGroup(from) || g > MTGRefGroup(to)) return false;
  if (g == MTGRefGroup(from) && i < MTGRefItem(from)) return false;
  if (g == MTGRefGroup(to) && i > MTGRefItem(to)) return false;
  return true;
}

int32_t MultiTemplateGridData::IsItemSelected(MTGItemRef item) const {
  if (!ValidRef(item)) return 0;
  return selection_[static_cast<size_t>(MTGRefGroup(item))][static_cast<size_t>(MTGRefItem(item))];
}

int32_t MultiTemplateGridData::GetSelectedCount() const {
  int32_t n = 0;
  for (const auto& list : selection_)
    for (int32_t f : list) n += f != 0;
  return n;
}

// Stops at the nth selected item, so asking for one or two is cheaper than a full count. Zero or
// less is met even by an empty grid.
int32_t MultiTemplateGridData::HasSelectedAtLeast(int32_t n) const {
  if (n <= 0) return 1;
  int32_t seen = 0;
  for (const auto& list : selection_)
    for (int32_t f : list)
      if (f && ++seen >= n) return 1;
  return 0;
}

int32_t MultiTemplateGridData::GetSelectedGroupCount() const {
  int32_t n = 0;
  for (const auto& list : selection_) n += std::find(list.begin(), list.end(), 1) != list.end();
  return n;
}

// Here n is a zero-based position among the groups that have a selected item. The short circuit
// lowers n only at such groups: with selections in groups 0 and 2, n = 1 returns 2. A negative or
// too large n gives -1.
int32_t MultiTemplateGridData::GetSelectedGroup(int32_t n) const {
  for (int32_t g = 0; g < GetGroupCount(); ++g) {
    const auto& list = selection_[static_cast<size_t>(g)];
    if (std::find(list.begin(), list.end(), 1) != list.end() && n-- == 0) return g;
  }
  return -1;
}

int32_t MultiTemplateGridData::GetGroupSelectedCount(int32_t group) const {
  if (group < 0 || group >= GetGroupCount()) return 0;
  const auto& list = selection_[static_cast<size_t>(group)];
  return static_cast<int32_t>(std::count(list.begin(), list.end(), 1));
}

// Works like GetSelectedGroup, but within one group: flags 0,1,0,1 with n = 1 give item 3.
int32_t MultiTemplateGridData::GetGroupSelectedItem(int32_t group, int32_t n) const {
  if (group < 0 || group >= GetGroupCount()) return -1;
  const auto& list = selection_[static_cast<size_t>(group)];
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] && n-- == 0) return static_cast<int32_t>(i);
  return -1;
}

int32_t MultiTemplateGridData::HasSelectionOutside(MTGItemRef from, MTGItemRef to) const {
  for (int32_t g = 0; g < GetGroupCount(); ++g) {
    const auto& list = selection_[static_cast<size_t>(g)];
    for (int32_t i = 0; i < static_cast<int32_t>(list.size()); ++i)
      if (list[static_cast<size_t>(i)] && !InRange(from, to, g, i)) return 1;
  }
  return 0;
}

// ---- Changes ----

void MultiTemplateGridData::SetFlag(int32_t g, int32_t i, int32_t value) {
  int32_t& flag = selection_[static_cast<size_t>(g)][static_cast<size_t>(i)];
  // An unchanged flag is not announced, so operations can set whole ranges and handlers still hear
  // only of real changes.
  if (flag == value) return;
  // The flag is stored before the notification so that a handler querying the selection sees the
  // new state. The reference must not be used after the call, since a handler could reallocate the
  // lists.
  flag = value;
  if (value)
    OnItemSelected(MakeMTGRef(g, i));
  else
    OnItemUnselected(MakeMTGRef(g, i));
}

// Indices are re-read at every step: a handler may not change the lists, but the walk stays in bounds
// if it does.
void MultiTemplateGridData::SelectItem(MTGItemRef item, int32_t exclusive) {
  if (!ValidRef(item)) return;
  const int32_t tg = MTGRefGroup(item), ti = MTGRefItem(item);
  // The others are cleared before the target is set, so the new selection is announced last. A
  // target that is already selected is left alone and causes no notification.
  if (exclusive) {
    for (int32_t g = 0; g < GetGroupCount(); ++g)
      for (int32_t i = 0; i < GetGroupItemCount(g); ++i)
        if ((g != tg || i != ti) && selection_[static_cast<size_t>(g)][static_cast<size_t>(i)])
          SetFlag(g, i, 0);
  }
  // Checked again because the notifications above may have changed the lists.
  if (ValidRef(item)) SetFlag(tg, ti, 1);
}

void MultiTemplateGridData::UnselectItem(MTGItemRef item, int32_t invertOthers) {
  if (!ValidRef(item)) return;
  const int32_t tg = MTGRefGroup(item), ti = MTGRefItem(item);
  // The other items all end up selected rather than flipped: those already selected stay so, and
  // only the unselected ones are set and announced.
  if (invertOthers) {
    for (int32_t g = 0; g < GetGroupCount(); ++g)
      for (int32_t i = 0; i < GetGroupItemCount(g); ++i)
        if ((g != tg || i != ti) && !selection_[static_cast<size_t>(g)][static_cast<size_t>(i)])
          SetFlag(g, i, 1);
  }
  if (ValidRef(item)) SetFlag(tg, ti, 0);
}

void MultiTemplateGridData::ToggleItem(MTGItemRef item) {
  if (!ValidRef(item)) return;
  SetFlag(MTGRefGroup(item), MTGRefItem(item), IsItemSelected(item) ? 0 : 1);
}

void MultiTemplateGridData::SelectAll() {
  for (int32_t g = 0; g < GetGroupCount(); ++g)
    for (int32_t i = 0; i < GetGroupItemCount(g); ++i) SetFlag(g, i, 1);
}

void MultiTemplateGridData::UnselectAll() {
  for (int32_t g = 0; g < GetGroupCount(); ++g)
    for (int32_t i = 0; i < GetGroupItemCount(g); ++i) SetFlag(g, i, 0);
}

// Walks backwards, so the first selected item it meets is the last in order and is kept; the
// earlier ones are cleared. The notifications therefore arrive from the end to the start.
void MultiTemplateGridData::KeepLastSelected() {
  bool kept = false;
  for (int32_t g = GetGroupCount() - 1; g >= 0; --g)
    for (int32_t i = GetGroupItemCount(g) - 1; i >= 0; --i) {
      // The bounds test comes first because a handler may have shortened the list since i was set;
      // for a group that is gone the count is -1 and the remaining indices are passed over.
      if (i >= GetGroupItemCount(g) || !selection_[static_cast<size_t>(g)][static_cast<size_t>(i)]) continue;
      if (kept)
        SetFlag(g, i, 0);
      else
        kept = true;
    }
}

template <class F>
void MultiTemplateGridData::ForClampedRange(MTGItemRef from, MTGItemRef to, F f) {
  // With groups of four items, (0,2) to (2,1) visits items 2 and 3 of group 0, all of group 1 and
  // items 0 and 1 of group 2. An empty group gives hi = -1 and is passed over.
  const int32_t g0 = std::max(MTGRefGroup(from), 0);
  const int32_t g1 = std::min(MTGRefGroup(to), GetGroupCount() - 1);
  for (int32_t g = g0; g <= g1; ++g) {
    if (!IsGroupExpanded(g)) continue;
    const int32_t lo = std::max(g == g0 ? MTGRefItem(from) : 0, 0);
    const int32_t hi =
        std::min(g == g1 ? MTGRefItem(to) : GetGroupItemCount(g) - 1, GetGroupItemCount(g) - 1);
    // The count is read again at each step because f sends notifications whose handlers could
    // shorten the group.
    for (int32_t i = lo; i <= hi && i < GetGroupItemCount(g); ++i) f(g, i);
  }
}

void MultiTemplateGridData::SelectRange(MTGItemRef from, MTGItemRef to, int32_t exclusive) {
  // Only items outside the range are cleared first, so those staying selected cause no off-and-on
  // pair of notifications. Items of a collapsed group within the range keep their flags, since
  // neither step touches them.
  if (exclusive) {
    for (int32_t g = 0; g < GetGroupCount(); ++g)
      for (int32_t i = 0; i < GetGroupItemCount(g); ++i)
        if (!InRange(from, to, g, i)) SetFlag(g, i, 0);
  }
  ForClampedRange(from, to, [this](int32_t g, int32_t i) { SetFlag(g, i, 1); });
}

void MultiTemplateGridData::UnselectRange(MTGItemRef from, MTGItemRef to, int32_t invertOthers) {
  // Selects what lies outside the range, collapsed groups included, before the range itself is
  // unselected in its expanded groups.
  if (invertOthers) {
    for (int32_t g = 0; g < GetGroupCount(); ++g)
      for (int32_t i = 0; i < GetGroupItemCount(g); ++i)
        if (!InRange(from, to, g, i)) SetFlag(g, i, 1);
  }
  ForClampedRange(from, to, [this](int32_t g, int32_t i) { SetFlag(g, i, 0); });
}

void MultiTemplateGridData::ToggleRange(MTGItemRef from, MTGItemRef to) {
  ForClampedRange(from, to, [this](int32_t g, int32_t i) {
    SetFlag(g, i, selection_[static_cast<size_t>(g)][static_cast<size_t>(i)] ? 0 : 1);
  });
}

// Uses the same bounds as ForClampedRange but walks backwards, so the last selected item in an
// expanded group of the range survives. Items outside the range and in collapsed groups are
// neither changed nor counted as the one kept.
void MultiTemplateGridData::KeepLastSelectedInRange(MTGItemRef from, MTGItemRef to) {
  const int32_t g0 = std::max(MTGRefGroup(from), 0);
  const int32_t g1 = std::min(MTGRefGroup(to), GetGroupCount() - 1);
  bool kept = false;
  for (int32_t g = g1; g >= g0; --g) {
    if (!IsGroupExpanded(g)) continue;
    const int32_t lo = std::max(g == g0 ? MTGRefItem(from) : 0, 0);
    const int32_t hi =
        std::min(g == g1 ? MTGRefItem(to) : GetGroupItemCount(g) - 1, GetGroupItemCount(g) - 1);
    for (int32_t i = hi; i >= lo; --i) {
      if (i >= GetGroupItemCount(g) || !selection_[static_cast<size_t>(g)][static_cast<size_t>(i)]) continue;
      if (kept)
        SetFlag(g, i, 0);
      else
        kept = true;
    }
  }
}

// ---- Rubber band ----

bool MultiTemplateGridData::InBand(const Band& band, int32_t g, int32_t i) const {
  if (!InRange(band.from, band.to, g, i)) return false;
  // The column is the item's index within its group modulo the column count: with three columns,
  // item 7 is in column 1. The lower bound of 1 avoids a division by zero.
  const int32_t column = i % std::max(band.columns, 1);
  return column >= band.firstColumn && column <= band.lastColumn;
}

bool MultiTemplateGridData::SkippedByBand(const Band& band, int32_t g) const {
  // Applies to collapsed groups from the band's first to its last, both included. A collapsed
  // group outside that span is not skipped, so the box operations treat its items as outside the
  // band.
  return band.skipCollapsed && g >= MTGRefGroup(band.from) && g <= MTGRefGroup(band.to) &&
         !IsGroupExpanded(g);
}

// Finds the item the two anchor variants treat specially by searching the snapshot backwards; with
// 0,1,1,0 in the last group it is item 2 of that group.
MTGItemRef MultiTemplateGridData::SnapshotAnchor() const {
  if (!hasSnapshot_) return kMTGNullRef;
  for (int32_t g = static_cast<int32_t>(snapshot_.size()) - 1; g >= 0; --g) {
    const auto& list = snapshot_[static_cast<size_t>(g)];
    for (int32_t i = static_cast<int32_t>(list.size()) - 1; i >= 0; --i)
      if (list[static_cast<size_t>(i)]) return MakeMTGRef(g, i);
  }
  return kMTGNullRef;
}

template <class F>
void MultiTemplateGridData::ForSnapshotItems(const Band& band, F f) {
  // The snapshot may differ in length from the live lists, so only items present in both are
  // visited. Without a snapshot the list is empty and nothing happens, which is why the operations
  // built on this need TakeSelectionSnapshot first.
  const int32_t groups = std::min(GetGroupCount(), static_cast<int32_t>(snapshot_.size()));
  for (int32_t g = 0; g < groups; ++g) {
    if (SkippedByBand(band, g)) continue;
    for (int32_t i = 0; i < GetGroupItemCount(g); ++i) {
      // Looked up anew for each item, because f runs handlers that could replace or drop the
      // snapshot.
      const auto& snap = snapshot_[static_cast<size_t>(g)];
      if (i >= static_cast<int32_t>(snap.size())) break;
      f(g, i, snap[static_cast<size_t>(i)]);
    }
  }
}

void MultiTemplateGridData::BoxSelect(MTGItemRef from, MTGItemRef to, int32_t firstColumn, int32_t lastColumn,
                                      int32_t columns, int32_t skipCollapsed) {
  const Band band{from, to, firstColumn, lastColumn, columns, skipCollapsed != 0};
  // Works on the live flags alone and needs no snapshot: items in the band are selected, and the
  // rest are cleared except in skipped groups.
  for (int32_t g = 0; g < GetGroupCount(); ++g) {
    if (SkippedByBand(band, g)) continue;
    for (int32_t i = 0; i < GetGroupItemCount(g); ++i) SetFlag(g, i, InBand(band, g, i) ? 1 : 0);
  }
}

void MultiTemplateGridData::BoxAdd(MTGItemRef from, MTGItemRef to, int32_t firstColumn, int32_t lastColumn,
                                   int32_t columns, int32_t skipCollapsed) {
  const Band band{from, to, firstColumn, lastColumn, columns, skipCollapsed != 0};
  // Starting from the snapshot rather than the live flags makes repeated calls independent of each
  // other: when the band shrinks, an item it leaves returns to its flag from before the drag.
  ForSnapshotItems(band,
                   [&](int32_t g, int32_t i, int32_t snap) { SetFlag(g, i, InBand(band, g, i) ? 1 : snap); });
}

void MultiTemplateGridData::BoxToggle(MTGItemRef from, MTGItemRef to, int32_t firstColumn, int32_t lastColumn,
                                      int32_t columns, int32_t skipCollapsed) {
  const Band band{from, to, firstColumn, lastColumn, columns, skipCollapsed != 0};
  // Flipping the snapshot flag instead of the live one keeps an item from flickering as the band
  // is updated: with snapshot 1 it stays 0 for as long as the band covers it.
  ForSnapshotItems(
      band, [&](int32_t g, int32_t i, int32_t snap) { SetFlag(g, i, InBand(band, g, i) ? !snap : snap); });
}

// Selects like BoxSelect, but keeps the snapshot's last selected item when the band holds nothing
// else, so an empty band does not clear the selection entirely.
void MultiTemplateGridData::BoxSelectWithAnchor(MTGItemRef from, MTGItemRef to, int32_t firstColumn,
                                                int32_t lastColumn, int32_t columns, int32_t skipCollapsed) {
  const Band band{from, to, firstColumn, lastColumn, columns, skipCollapsed != 0};
  const MTGItemRef anchor = SnapshotAnchor();
  int32_t counted = 0;
  ForSnapshotItems(band, [&](int32_t g, int32_t i, int32_t) {
    // The anchor is left for the end because its flag depends on how many other items the band
    // selected.
    if (MakeMTGRef(g, i) == anchor) return;
    const bool in = InBand(band, g, i);
    counted += in;
    SetFlag(g, i, in ? 1 : 0);
  });
  if (anchor == kMTGNullRef || !ValidRef(anchor)) return;
  const int32_t ag = MTGRefGroup(anchor), ai = MTGRefItem(anchor);
  // With six items in three columns, anchor 2 and a band over columns 0 to 1 of both rows, items
  // 0, 1, 3 and 4 are counted and the anchor is cleared. If the band covers no item, counted is 0
  // and the anchor stays selected.
  SetFlag(ag, ai, (InBand(band, ag, ai) || counted == 0) ? 1 : 0);
}

void MultiTemplateGridData::BoxToggleWithAnchor(MTGItemRef from, MTGItemRef to, int32_t firstColumn,
                                                int32_t lastColumn, int32_t columns, int32_t skipCollapsed) {
  const Band band{from, to, firstColumn, lastColumn, columns, skipCollapsed != 0};
  const MTGItemRef anchor = SnapshotAnchor();
  int32_t counted = 0;
  ForSnapshotItems(band, [&](int32_t g, int32_t i, int32_t snap) {
    if (MakeMTGRef(g, i) == anchor) return;
    const int32_t value = InBand(band, g, i) ? !snap : snap;
    // Counts the other items that end up selected, whether flipped on inside the band or kept from
    // the snapshot outside it.
    counted += value != 0;
    SetFlag(g, i, value);
  });
  if (anchor == kMTGNullRef || !ValidRef(anchor)) return;
  const int32_t ag = MTGRefGroup(anchor), ai = MTGRefItem(anchor);
  // The anchor was selected in the snapshot, so outside the band it stays on and inside it toggles
  // off, unless no other visited item is selected; then it stays on.
  SetFlag(ag, ai, (!InBand(band, ag, ai) || counted == 0) ? 1 : 0);
}

// ---- Snapshot ----

void MultiTemplateGridData::TakeSelectionSnapshot() {
  // A full copy, so later flag changes leave it alone; taking another snapshot replaces it.
  snapshot_ = selection_;
  hasSnapshot_ = true;
}

void MultiTemplateGridData::RestoreSelectionSnapshot() {
  if (!hasSnapshot_) return;
  // The band serves only to satisfy ForSnapshotItems: with skipCollapsed false no group is
  // skipped, so collapsed groups are restored too, and its range is not consulted.
  const Band all{kMTGNullRef, kMTGNullRef, 0, -1, 1, false};
  ForSnapshotItems(all, [&](int32_t g, int32_t i, int32_t snap) { SetFlag(g, i, snap); });
}

void MultiTemplateGridData::DropSelectionSnapshot() {
  // The list is emptied along with the flag because ForSnapshotItems looks at the list's size and
  // not at hasSnapshot_.
  snapshot_.clear();
  hasSnapshot_ = false;
}

int32_t MultiTemplateGridData::GetSnapshotFlag(MTGItemRef item) const {
  const int32_t g = MTGRefGroup(item), i = MTGRefItem(item);
  if (!hasSnapshot_ || g < 0 || g >= static_cast<int32_t>(snapshot_.size())) return 0;
  const auto& list = snapshot_[static_cast<size_t>(g)];
  return (i >= 0 && i < static_cast<int32_t>(list.size())) ? list[static_cast<size_t>(i)] : 0;
}

void MultiTemplateGridData::SetSnapshotGroupFlags(int32_t group, const std::vector<int32_t>& flags) {
  if (!hasSnapshot_ || group < 0 || group >= static_cast<int32_t>(snapshot_.size())) return;
  // Replaces the group's list whole, whatever its length. The live flags do not change until the
  // next restore or snapshot-based box operation.
  snapshot_[static_cast<size_t>(group)] = flags;
}

// ---- Expansion ----

int32_t MultiTemplateGridData::IsGroupExpanded(int32_t group) const {
  // A group outside the list counts as not expanded, so range walks pass over it.
  return (group >= 0 && group < static_cast<int32_t>(collapsed_.size()) &&
          collapsed_[static_cast<size_t>(group)] == 0)
             ? 1
             : 0;
}

void MultiTemplateGridData::SetGroupExpanded(int32_t group, int32_t expanded) {
  if (group < 0 || group >= static_cast<int32_t>(collapsed_.size())) return;
  // Any non-zero argument means expanded, hence the reduction to 1 before comparing. An unchanged
  // state sends no notification.
  if (IsGroupExpanded(group) == (expanded ? 1 : 0)) return;
  collapsed_[static_cast<size_t>(group)] = expanded ? 0 : 1;
  OnGroupExpansionChanged(group);
}

// ---- Customiser ----

MyApp::IUnknown* MultiTemplateGridData::QueryCustomizer(const plat::IID& iid) const {
  if (!customizer_) return nullptr;
  void* out = nullptr;
  // QueryInterface adds a reference to what it returns, and that reference passes to the caller,
  // who must release it.
  if (customizer_->QueryInterface(iid, &out) != plat::S_OK || !out) return nullptr;
  return static_cast<MyApp::IUnknown*>(out);
}

// Asks for the interface, makes one call and releases the reference. The macro pastes the
// interface name onto IID_, so that constant must exist for each interface used. Commas inside
// Call are harmless because its argument list is in parentheses.
#define MTG_CALL(Interface, Call)                                            \
  if (auto* c = static_cast<Interface*>(QueryCustomizer(IID_##Interface))) { \
    c->Call;                                                                 \
    c->Release();                                                            \
  }

void MultiTemplateGridData::UpdateItemElement(Element* e, MTGItemRef item) {
  MTG_CALL(IMTGDataItemUICustomize, UpdateItem(this, item, e))
}
void MultiTemplateGridData::BindItemElement(Element* e, MTGItemRef item) {
  MTG_CALL(IMTGDataItemUICustomize, BindItem(this, item, e))
}
void MultiTemplateGridData::UnbindItemElement(Element* e, MTGItemRef item) {
  MTG_CALL(IMTGDataItemUICustomize, UnbindItem(this, item, e))
}
void MultiTemplateGridData::UpdateTitleElement(Element* e, int32_t group) {
  MTG_CALL(IMTGDataItemTitleCustomize, UpdateTitle(this, group, e))
}
void MultiTemplateGridData::BindTitleElement(Element* e, int32_t group) {
  MTG_CALL(IMTGDataItemTitleCustomize, BindTitle(this, group, e))
}
void MultiTemplateGridData::UnbindTitleElement(Element* e, int32_t group) {
  MTG_CALL(IMTGDataItemTitleCustomize, UnbindTitle(this, group, e))
}
void MultiTemplateGridData::UpdateGroupElement(Element* e, int32_t group) {
  MTG_CALL(IMTGDataItemGroupCustomize, UpdateGroup(this, group, e))
}
void MultiTemplateGridData::BindGroupElement(Element* e, int32_t group) {
  MTG_CALL(IMTGDataItemGroupCustomize, BindGroup(this, group, e))
}
void MultiTemplateGridData::UnbindGroupElement(Element* e, int32_t group) {
  MTG_CALL(IMTGDataItemGroupCustomize, UnbindGroup(this, group, e))
}

#undef MTG_CALL

}  // namespace PubQuillon
