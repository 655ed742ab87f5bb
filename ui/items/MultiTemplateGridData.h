#pragma once
// The data side of the grouped grid: the application's data object (groups of items, known only by
// their counts) and customiser, one selection flag per item and one expansion flag per group, every
// selection operation, and the fixed row of notifications the grid answers. Flag lists change length
// only when the data object is set and at the insert and removal notifications; every operation checks
// references against them. Changed flags are announced one by one, in group and item order.

#include <cstdint>
#include <vector>

#include "ui/items/DataContainer.h"
#include "ui/items/MTGEventArgs.h"
#include "ui/window/Element.h"

namespace PubQuillon {

// The groups of the grouped grid: a list of QulArray groups, each counting its items.
class QulArrayArray : public MyApp::IUnknown {
 public:
  virtual int32_t GetCount() = 0;
  // The group with one reference added, or null outside 0..count-1.
  virtual QulArray* GetAt(int32_t index) = 0;
};

class MultiTemplateGridData : public Element {
 public:
  MultiTemplateGridData() { SetOwnsInternalChildren(true); }
  ~MultiTemplateGridData() override;

  TypeId GetTypeId() const override { return kTypeMultiTemplateGridData; }
  Object* Clone() override;
  void Clear() override;

  // ---- Notifications (empty here; the grid answers them) ----
  virtual void OnBeginDataReset() {}
  virtual void OnGroupInserting(int32_t /*group*/) {}
  virtual void OnGroupRemoving(int32_t /*group*/) {}
  virtual void OnItemInserting(MTGItemRef /*item*/) {}
  virtual void OnItemRemoving(MTGItemRef /*item*/) {}
  virtual void OnDataReset() {}
  virtual void OnGroupInserted(int32_t /*group*/) {}
  virtual void OnGroupRemoved(int32_t /*group*/) {}
  virtual void OnItemInserted(MTGItemRef /*item*/) {}
  virtual void OnItemRemoved(MTGItemRef /*item*/) {}
  virtual void OnRefreshItem(MTGItemRef /*item*/) {}
  virtual void OnGroupExpansionChanged(int32_t /*group*/) {}
  virtual void OnItemSelected(MTGItemRef /*item*/) {}
  virtual void OnItemUnselected(MTGItemRef /*item*/) {}

  // ---- Application objects ----
  void SetItemCustomizer(MyApp::IUnknown* customizer);
  MyApp::IUnknown* PeekItemCustomizer() const { return customizer_; }
  void SetDataSource(QulArrayArray* source);
  QulArrayArray* GetDataSource() const;  // reference added

  // ---- Change notifications of the application ----
  void InsertGroup(int32_t group);
  void RemoveGroup(int32_t group);
  void InsertItem(MTGItemRef item);
  void RemoveItem(MTGItemRef item);
  void RefreshItem(MTGItemRef item) { OnRefreshItem(item); }

  // ---- Counts, as the flag lists know them ----
  int32_t GetGroupCount() const { return static_cast<int32_t>(selection_.size()); }
  // -1 outside the lists.
  int32_t GetGroupItemCount(int32_t group) const;

  // ---- Selection queries ----
  int32_t IsItemSelected(MTGItemRef item) const;
  int32_t GetSelectedCount() const;
  int32_t HasSelectedAtLeast(int32_t n) const;
  int32_t GetSelectedGroupCount() const;
  int32_t GetSelectedGroup(int32_t n) const;
  int32_t GetGroupSelectedCount(int32_t group) const;
  int32_t GetGroupSelectedItem(int32_t group, int32_t n) const;
  int32_t HasSelectionOutside(MTGItemRef from, MTGItemRef to) const;

  // ---- Selection changes ----
  void SelectItem(MTGItemRef item, int32_t exclusive);
  void UnselectItem(MTGItemRef item, int32_t invertOthers);
  void ToggleItem(MTGItemRef item);
  void SelectAll();
  void UnselectAll();
  void KeepLastSelected();
  void SelectRange(MTGItemRef from, MTGItemRef to, int32_t exclusive);
  void UnselectRange(MTGItemRef from, MTGItemRef to, int32_t invertOthers);
  void ToggleRange(MTGItemRef from, MTGItemRef to);
  void KeepLastSelectedInRange(MTGItemRef from, MTGItemRef to);
  // The rubber band: items of [from, to] whose column (item mod columns) lies in
  // [firstColumn, lastColumn]; with skipCollapsed the collapsed groups strictly inside the band's
  // groups keep their flags.
  void BoxSelect(MTGItemRef from, MTGItemRef to, int32_t firstColumn, int32_t lastColumn, int32_t columns,
                 int32_t skipCollapsed);
  void BoxSelectWithAnchor(MTGItemRef from, MTGItemRef to, int32_t firstColumn, int32_t lastColumn,
                           int32_t columns, int32_t skipCollapsed);
  void BoxToggle(MTGItemRef from, MTGItemRef to, int32_t firstColumn, int32_t lastColumn, int32_t columns,
                 int32_t skipCollapsed);
  void BoxToggleWithAnchor(MTGItemRef from, MTGItemRef to, int32_t firstColumn, int32_t lastColumn,
                           int32_t columns, int32_t skipCollapsed);
  void BoxAdd(MTGItemRef from, MTGItemRef to, int32_t firstColumn, int32_t lastColumn, int32_t columns,
              int32_t skipCollapsed);
  void TakeSelectionSnapshot();
  void RestoreSelectionSnapshot();
  void DropSelectionSnapshot();
  int32_t HasSelectionSnapshot() const { return hasSnapshot_ ? 1 : 0; }
  // The snapshot's flag of an item (0 outside it); the reordering glide rewrites one group's.
  int32_t GetSnapshotFlag(MTGItemRef item) const;
  void SetSnapshotGroupFlags(int32_t group, const std::vector<int32_t>& flags);

  // ---- Expansion ----
  int32_t IsGroupExpanded(int32_t group) const;
  void SetGroupExpanded(int32_t group, int32_t expanded);

  // ---- Customiser calls: each asks for its interface every time and does nothing without it ----
  void UpdateItemElement(Element* element, MTGItemRef item);
  void BindItemElement(Element* element, MTGItemRef item);
  void UnbindItemElement(Element* element, MTGItemRef item);
  void UpdateTitleElement(Element* element, int32_t group);
  void BindTitleElement(Element* element, int32_t group);
  void UnbindTitleElement(Element* element, int32_t group);
  void UpdateGroupElement(Element* element, int32_t group);
  void BindGroupElement(Element* element, int32_t group);
  void UnbindGroupElement(Element* element, int32_t group);

 private:
  struct Band;
  // Whether (g, i) lies in the range [from, to].
  static bool InRange(MTGItemRef from, MTGItemRef to, int32_t g, int32_t i);
  // The one rule of every flag change: store it, then announce its direction.
  void SetFlag(int32_t g, int32_t i, int32_t value);
  bool ValidRef(MTGItemRef item) const;
  // Walks [from, to] clamped to the groups, expanded groups only, calling f(g, i) forwards.
  template <class F>
  void ForClampedRange(MTGItemRef from, MTGItemRef to, F f);
  bool InBand(const Band& band, int32_t g, int32_t i) const;
  bool SkippedByBand(const Band& band, int32_t g) const;
  // The last item selected in the snapshot, or the null reference.
  MTGItemRef SnapshotAnchor() const;
  // Sets every item of the groups in both the flags and the snapshot by f(g, i, snapshot flag) (-1 keeps).
  template <class F>
  void ForSnapshotItems(const Band& band, F f);
  void ResetFlags();
  MyApp::IUnknown* QueryCustomizer(const plat::IID& iid) const;  // reference added, or null

  QulArrayArray* source_ = nullptr;        // one reference
  MyApp::IUnknown* customizer_ = nullptr;  // one reference
  std::vector<std::vector<int32_t>> selection_;
  std::vector<std::vector<int32_t>> snapshot_;
  bool hasSnapshot_ = false;
  std::vector<int32_t> collapsed_;  // 0 expanded, 1 collapsed
};

}  // namespace PubQuillon
