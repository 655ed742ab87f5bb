#pragma once
// The data side of the multi-column list: the data object that tells how many cells there are, the
// item customiser that fills each realised cell, the column count and one selection flag per cell.
// Cells are numbered row by row (cell = row x column count + column). Every change is announced through
// the fixed row of virtual notifications below, which the list control answers; the container itself
// realises, lays out and draws nothing.
//
// The structure operations (insert and remove of rows and columns) reshape the flags but leave the
// item count alone: the list's answer to the matching notification adds or takes away the cells of the
// row or column, which restores "one flag per cell" before anything else runs.

#include <cstdint>
#include <vector>

#include "ui/items/DataContainer.h"

namespace PubQuillon {

inline constexpr TypeId kTypeListCtrlDataContainer = 74;

class ListCtrlDataContainer : public Element {
 public:
  ListCtrlDataContainer();
  ~ListCtrlDataContainer() override;

  TypeId GetTypeId() const override { return kTypeListCtrlDataContainer; }
  void Clear() override;

  // ---- The hooks of the list, in their fixed order ----
  // The three forwarders ask the customiser for IDCDataItemUICustomize each time.
  virtual void UpdateItem(Element* element, int32_t index);
  virtual void BindItem(Element* element, int32_t index);
  virtual void UnbindItem(Element* element, int32_t index);
  virtual void OnItemSelected(int32_t /*index*/) {}
  virtual void OnItemDeselected(int32_t /*index*/) {}
  virtual void OnRowInserted(int32_t /*row*/) {}
  virtual void OnRowRemoved(int32_t /*row*/) {}
  virtual void OnColumnInserted(int32_t /*column*/) {}
  virtual void OnColumnRemoved(int32_t /*column*/) {}
  virtual void OnItemChanged(int32_t /*index*/) {}
  virtual void OnItemsReset(int32_t /*oldCount*/) {}
  virtual int32_t EnsureItemVisible(int32_t /*index*/) { return 0; }
  virtual int32_t EnsureRowVisible(int32_t /*row*/) { return 0; }

  // ---- Data ----
  void SetDataSource(QulArray* source);
  QulArray* PeekDataSource() const { return source_; }
  void SetItemCustomizer(MyApp::IUnknown* customizer);
  void Reload();
  void SetColumnCount(int32_t count) { columns_ = count; }
  int32_t GetColumnCount() const { return columns_; }
  int32_t GetItemCount() const { return count_; }
  // Rounded up; 0 without columns.
  int32_t GetRowCount() const;

  // ---- Structure ----
  void InsertRow(int32_t row);
  void RemoveRow(int32_t row);
  void InsertColumn(int32_t column);
  void RemoveColumn(int32_t column);
  void CopyRowSelectionToColumn(int32_t column);

  // ---- Selection ----
  void SelectItem(int32_t index, int32_t exclusive);
  void DeselectItem(int32_t index, int32_t inverse);
  void SelectRow(int32_t row, int32_t exclusive);
  void DeselectRow(int32_t row);
  void SelectColumn(int32_t column);
  void SelectAll();
  void DeselectAll();
  void ToggleRow(int32_t row);
  int32_t IsItemSelected(int32_t index) const;
  int32_t IsRowSelected(int32_t row) const;
  int32_t IsStrideSelected(int32_t n) const;

 protected:
  // The list keeps the cell count in step with the structure notifications.
  void SetItemCount(int32_t count) { count_ = count; }

 private:
  bool HasCells() const { return !flags_.empty() && count_ > 0; }
  // The store, then the notification of its direction.
  void SetFlag(int32_t index, int32_t value);
  IDCDataItemUICustomize* QueryCustomizer() const;  // reference added, or null

  QulArray* source_ = nullptr;             // one reference
  MyApp::IUnknown* customizer_ = nullptr;  // one reference
  std::vector<int32_t> flags_;             // one entry per cell, 0 or 1
  int32_t columns_ = 0;
  int32_t count_ = 0;
};

}  // namespace PubQuillon
