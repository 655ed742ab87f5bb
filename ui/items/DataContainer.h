#pragma once
// The element base of the item controls. It knows items only by index: the application's data object
// (QulArray) gives the item count, the application's item customiser (IDCDataItemUICustomize) fills an
// item's presenter, and the container keeps one selection flag per item with the operations that change
// them. Every change is announced through a fixed row of virtual notifications that the derived control
// answers; the container itself draws, lays out and realises nothing and never looks at item data.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/UnknownImp.h"
#include "platform/Guid.h"
#include "ui/window/Element.h"

namespace PubQuillon {

class DataContainer;

inline constexpr TypeId kTypeDataContainer = 12;

// The item source: a reference-counted list whose owner inserts and removes items in step with the
// container's InsertItemFlag and RemoveItemFlag.
class QulArray : public MyApp::IUnknown {
 public:
  virtual int32_t GetCount() = 0;
  // The item with one reference added, or null outside 0..count-1.
  virtual MyApp::IUnknown* GetAt(int32_t index) = 0;
};

// {5D548E71-25ED-420F-A1B1-B54C15022262}
inline constexpr plat::IID IID_IDCDataItemUICustomize{
    0x5D548E71, 0x25ED, 0x420F, {0xA1, 0xB1, 0xB5, 0x4C, 0x15, 0x02, 0x22, 0x62}};

// What fills an item's presenter: BindItem when a presenter is given to the item, UpdateItem right after
// and whenever the item changes, UnbindItem before the presenter is taken away.
class IDCDataItemUICustomize : public MyApp::IUnknown {
 public:
  virtual void UpdateItem(DataContainer* grid, int32_t index, Element* presenter) = 0;
  virtual void BindItem(DataContainer* grid, int32_t index, Element* presenter) = 0;
  virtual void UnbindItem(DataContainer* grid, int32_t index, Element* presenter) = 0;
};

// A cell rectangle of the box operations: columns left..right and rows top..bottom, both ends included.
struct CellRect {
  int32_t left = 0, top = 0, right = -1, bottom = -1;
};

// An element built from the DataTemplate found under the key (cut to 31 characters) from the element's
// resources up; one reference for the caller, null for an empty key, a missing or other resource, or an
// empty template. Item views build every item element with it.
Element* CreateElementFromDataTemplate(DependencyObject* from, const std::string& key);

// The first element of type T below the element, depth first; null when none. No reference added.
template <class T>
T* FindDescendantOfType(Element* e) {
  for (int32_t i = 0; i < e->GetChildCount(); ++i) {
    Element* c = e->GetChildAt(i);
    if (auto* found = dynamic_cast<T*>(c)) return found;
    if (T* found = FindDescendantOfType<T>(c)) return found;
  }
  return nullptr;
}

// A grid's template change, for grids whose content presenter has SetGrid: the previous presenter is
// detached, taken out and disposed, the template applied; a template without children gets a new
// presenter, else the one inside it is taken (one reference for the grid either way); the presenter
// is then given the grid. Returns the template's result, 1 when a presenter was made.
template <class Presenter, class Grid>
int32_t ApplyPresenterTemplate(Grid* grid, Presenter** presenter, Object* templateObject) {
  if (*presenter) {
    Presenter* old = *presenter;
    *presenter = nullptr;
    old->SetGrid(nullptr);
    grid->RemoveChild(old);
    Object::Dispose(old);
  }
  int32_t result = grid->Element::ApplyTemplate(templateObject);
  if (grid->GetChildCount() == 0) {
    auto* made = new Presenter;
    if (grid->InsertChild(-1, made)) {
      *presenter = made;  // the creator's reference is the grid's
      result = 1;
    } else {
      Object::Dispose(made);
    }
  }
  if (!*presenter) {
    *presenter = FindDescendantOfType<Presenter>(grid);
    if (*presenter) (*presenter)->AddRef();
  }
  if (*presenter) (*presenter)->SetGrid(grid);
  return result;
}

class DataContainer : public Element {
 public:
  DataContainer();
  ~DataContainer() override;

  TypeId GetTypeId() const override { return kTypeDataContainer; }
  void Clear() override;

  // ---- The hooks of the derived control, in their fixed order ----
  // The three forwarders ask the customiser for IDCDataItemUICustomize each time.
  virtual void UpdateItem(Element* presenter, int32_t index);
  virtual void BindItem(Element* presenter, int32_t index);
  virtual void UnbindItem(Element* presenter, int32_t index);
  virtual void OnSelectionChangeBegin(int32_t /*selecting*/) {}
  virtual void OnSelectionChangeEnd(int32_t /*selecting*/) {}
  virtual void OnItemSelected(int32_t /*index*/) {}
  virtual void OnItemDeselected(int32_t /*index*/) {}
  virtual void OnItemInserted(int32_t /*index*/) {}
  virtual void OnItemRemoved(int32_t /*index*/) {}
  virtual void OnItemsReset() {}
  virtual void OnItemChanged(int32_t /*index*/) {}
  virtual void OnLineSelectionBegin(int32_t /*selecting*/) {}
  virtual void OnLineSelectionEnd(int32_t /*selecting*/) {}

  // ---- Data ----
  void SetDataSource(QulArray* source);
  QulArray* GetDataSource() const;  // reference added
  QulArray* PeekDataSource() const { return source_; }
  void ReloadItems();
  void SetItemCustomizer(MyApp::IUnknown* customizer);
  void InsertItemFlag(int32_t index);
  void RemoveItemFlag(int32_t index);
  void NotifyItemChanged(int32_t index) { OnItemChanged(index); }
  int32_t GetItemCount() const { return count_; }
  // The data object's own count now (0 without one).
  int32_t GetSourceCount() const;

  // ---- Selection ----
  void SelectItem(int32_t index, int32_t exclusive);
  void UnselectItem(int32_t index, int32_t selectOthers);
  void ToggleItem(int32_t index);
  void ToggleRange(int32_t first, int32_t last);
  void SelectRange(int32_t first, int32_t last, int32_t exclusive);
  void UnselectRange(int32_t first, int32_t last, int32_t selectOthers);
  void SelectLine(int32_t perLine, int32_t line, int32_t exclusive);
  void UnselectLine(int32_t perLine, int32_t line, int32_t selectOthers);
  void SelectAll();
  void UnselectAll();
  void TakeSelectionSnapshot();
  void FreeSelectionSnapshot();
  void RestoreSelectionSnapshot(int32_t notify);
  int32_t HasSelectionSnapshot() const { return hasSnapshot_ ? 1 : 0; }
  // One flag of the snapshot (0 without a snapshot or outside it); a write outside it does nothing.
  int32_t GetSnapshotFlag(int32_t index) const {
    return hasSnapshot_ && index >= 0 && index < static_cast<int32_t>(snapshot_.size())
               ? snapshot_[static_cast<size_t>(index)]
               : 0;
  }
  void SetSnapshotFlag(int32_t index, int32_t value) {
    if (hasSnapshot_ && index >= 0 && index < static_cast<int32_t>(snapshot_.size()))
      snapshot_[static_cast<size_t>(index)] = value ? 1 : 0;
  }
  // The customiser as set (no reference added).
  MyApp::IUnknown* PeekItemCustomizer() const { return customizer_; }
  void BoxSelect(const CellRect& rect, int32_t perLine, int32_t rowMajor, int32_t clearOutside);
  void BoxSelectFromSnapshot(const CellRect& rect, int32_t perLine, int32_t rowMajor, int32_t toggle);
  int32_t IsSelected(int32_t index) const;
  int32_t GetSelectedCount() const { return selectedCount_; }
  int32_t GetSelectedIndex(int32_t n) const;
  int32_t GetLastSelectedIndex() const;

 private:
  // The one rule of every flag change: the store, then the notification of its direction.
  void SetFlag(int32_t index, int32_t value);
  static bool InsideBox(int32_t index, const CellRect& rect, int32_t perLine, int32_t rowMajor);
  IDCDataItemUICustomize* QueryCustomizer() const;  // reference added, or null

  QulArray* source_ = nullptr;             // one reference
  MyApp::IUnknown* customizer_ = nullptr;  // one reference
  std::vector<int32_t> flags_;             // one entry per item, 0 or 1
  std::vector<int32_t> snapshot_;          // valid while hasSnapshot_
  bool hasSnapshot_ = false;
  int32_t count_ = 0;
  int32_t selectedCount_ = 0;  // kept in step with every flag store
};

}  // namespace PubQuillon
