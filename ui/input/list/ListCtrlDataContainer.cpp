// The list's data container: the data object and customiser it holds, the flags' reshaping for rows and
// columns, and the selection operations with their one-cell-at-a-time notifications.

#include "ui/input/list/ListCtrlDataContainer.h"

#include <algorithm>

namespace PubQuillon {

ListCtrlDataContainer::ListCtrlDataContainer() = default;

ListCtrlDataContainer::~ListCtrlDataContainer() {
  if (source_) source_->Release();
  if (customizer_) customizer_->Release();
}

void ListCtrlDataContainer::Clear() {
  if (QulArray* s = source_) {
    source_ = nullptr;
    s->Release();
  }
  if (MyApp::IUnknown* c = customizer_) {
    customizer_ = nullptr;
    c->Release();
  }
  flags_.clear();
  columns_ = 0;
  count_ = 0;
  Element::Clear();
}

// ---- Data ----

void ListCtrlDataContainer::SetDataSource(QulArray* source) {
  if (source == source_) return;
  if (source) source->AddRef();
  if (source_) source_->Release();
  source_ = source;
  Reload();
}

void ListCtrlDataContainer::SetItemCustomizer(MyApp::IUnknown* customizer) {
  if (customizer == customizer_) return;
  if (customizer) customizer->AddRef();
  if (customizer_) customizer_->Release();
  customizer_ = customizer;
}

void ListCtrlDataContainer::Reload() {
  const int32_t old = count_;
  flags_.clear();
  count_ = source_ ? std::max(source_->GetCount(), 0) : 0;
  if (count_ > 0) flags_.assign(static_cast<size_t>(count_), 0);
  OnItemsReset(old);
}

int32_t ListCtrlDataContainer::GetRowCount() const {
  if (columns_ <= 0) return 0;
  return count_ % columns_ ? (count_ + columns_) / columns_ : count_ / columns_;
}

IDCDataItemUICustomize* ListCtrlDataContainer::QueryCustomizer() const {
  if (!customizer_) return nullptr;
  void* out = nullptr;
  if (customizer_->QueryInterface(IID_IDCDataItemUICustomize, &out) != plat::S_OK || !out) return nullptr;
  return static_cast<IDCDataItemUICustomize*>(out);
}

void ListCtrlDataContainer::UpdateItem(Element* element, int32_t index) {
  if (IDCDataItemUICustomize* c = QueryCustomizer()) {
    c->UpdateItem(this, index, element);
    c->Release();
  }
}

void ListCtrlDataContainer::BindItem(Element* element, int32_t index) {
  if (IDCDataItemUICustomize* c = QueryCustomizer()) {
    c->BindItem(this, index, element);
    c->Release();
  }
}

void ListCtrlDataContainer::UnbindItem(Element* element, int32_t index) {
  if (IDCDataItemUICustomize* c = QueryCustomizer()) {
    c->UnbindItem(this, index, element);
    c->Release();
  }
}

// ---- Structure ----

void ListCtrlDataContainer::InsertRow(int32_t row) {
  if (columns_ <= 0 || row < 0 || row > count_ / columns_) return;
  std::vector<int32_t> next(static_cast<size_t>(count_ + columns_), 0);
  const size_t split = static_cast<size_t>(row) * static_cast<size_t>(columns_);
  for (size_t i = 0; i < flags_.size() && i < static_cast<size_t>(count_); ++i)
    next[i < split ? i : i + static_cast<size_t>(columns_)] = flags_[i];
  flags_ = std::move(next);
  OnRowInserted(row);
}

void ListCtrlDataContainer::RemoveRow(int32_t row) {
  if (count_ <= 0 || columns_ <= 0 || row < 0 || row > (count_ - 1) / columns_) return;
  const size_t first = static_cast<size_t>(row) * static_cast<size_t>(columns_);
  const size_t end = first + static_cast<size_t>(columns_);
  std::vector<int32_t> next;
  next.reserve(static_cast<size_t>(std::max(count_ - columns_, 0)));
  for (size_t i = 0; i < flags_.size() && i < static_cast<size_t>(count_); ++i)
    if (i < first || i >= end) next.push_back(flags_[i]);
  next.resize(static_cast<size_t>(std::max(count_ - columns_, 0)), 0);
  flags_ = std::move(next);
  OnRowRemoved(row);
}

void ListCtrlDataContainer::InsertColumn(int32_t column) {
  if (column < 0 || column > columns_) return;
  const int32_t rows = columns_ > 0 ? count_ / columns_ : 0;
  const int32_t width = columns_ + 1;
  std::vector<int32_t> next(static_cast<size_t>(count_ + rows), 0);
  size_t from = 0;
  for (size_t i = 0; i < next.size(); ++i) {
    if (static_cast<int32_t>(i % static_cast<size_t>(width)) == column) continue;
    if (from < flags_.size()) next[i] = flags_[from];
    ++from;
  }
  flags_ = std::move(next);
  OnColumnInserted(column);
}

void ListCtrlDataContainer::RemoveColumn(int32_t column) {
  if (column < 0 || columns_ <= 0 || column >= columns_) return;
  std::vector<int32_t> next;
  if (columns_ > 1) {
    for (size_t i = 0; i < flags_.size() && i < static_cast<size_t>(count_); ++i)
      if (static_cast<int32_t>(i % static_cast<size_t>(columns_)) != column) next.push_back(flags_[i]);
  }
  flags_ = std::move(next);
  OnColumnRemoved(column);
}

void ListCtrlDataContainer::CopyRowSelectionToColumn(int32_t column) {
  if (columns_ < 2 || flags_.empty() || column < 0 || column >= columns_) return;
  const int32_t rows = count_ / columns_;
  for (int32_t r = 0; r < rows; ++r) {
    const size_t base = static_cast<size_t>(r) * static_cast<size_t>(columns_);
    if (base + static_cast<size_t>(columns_) > flags_.size()) break;
    const int32_t source = column == 0 ? flags_[base + 1] : flags_[base];
    if (source) flags_[base + static_cast<size_t>(column)] = 1;
  }
}

// ---- Selection ----

void ListCtrlDataContainer::SetFlag(int32_t index, int32_t value) {
  // A notification handler may have reshaped the flags meanwhile.
  if (index < 0 || static_cast<size_t>(index) >= flags_.size()) return;
  flags_[static_cast<size_t>(index)] = value;
  if (value)
    OnItemSelected(index);
  else
    OnItemDeselected(index);
}

void ListCtrlDataContainer::SelectItem(int32_t index, int32_t exclusive) {
  if (!HasCells()) return;
  const int32_t n = std::min(count_, static_cast<int32_t>(flags_.size()));
  if (exclusive)
    for (int32_t i = 0; i < n && static_cast<size_t>(i) < flags_.size(); ++i)
      if (i != index && flags_[static_cast<size_t>(i)]) SetFlag(i, 0);
  if (index >= 0 && index < n && index < static_cast<int32_t>(flags_.size()) &&
      !flags_[static_cast<size_t>(index)])
    SetFlag(index, 1);
}

void ListCtrlDataContainer::DeselectItem(int32_t index, int32_t inverse) {
  if (!HasCells()) return;
  const int32_t n = std::min(count_, static_cast<int32_t>(flags_.size()));
  if (inverse)
    for (int32_t i = 0; i < n && static_cast<size_t>(i) < flags_.size(); ++i)
      if (i != index && !flags_[static_cast<size_t>(i)]) SetFlag(i, 1);
  if (index >= 0 && index < n && index < static_cast<int32_t>(flags_.size()) &&
      flags_[static_cast<size_t>(index)])
    SetFlag(index, 0);
}

void ListCtrlDataContainer::SelectRow(int32_t row, int32_t exclusive) {
  if (!HasCells() || columns_ <= 0 || row < 0) return;
  const int64_t first = static_cast<int64_t>(row) * columns_;
  const int64_t end = first + columns_;
  if (exclusive) {
    for (int32_t i = 0; i < count_ && i < static_cast<int32_t>(flags_.size()); ++i)
      SetFlag(i, i >= first && i < end ? 1 : 0);
    EnsureRowVisible(row);
    return;
  }
  for (int64_t i = first; i < end && i < count_ && i < static_cast<int64_t>(flags_.size()); ++i)
    SetFlag(static_cast<int32_t>(i), 1);
}

void ListCtrlDataContainer::DeselectRow(int32_t row) {
  if (!HasCells() || columns_ <= 0 || row < 0) return;
  const int64_t first = static_cast<int64_t>(row) * columns_;
  for (int64_t i = first; i < first + columns_ && i < count_ && i < static_cast<int64_t>(flags_.size()); ++i)
    SetFlag(static_cast<int32_t>(i), 0);
}

void ListCtrlDataContainer::SelectColumn(int32_t column) {
  if (!HasCells() || columns_ <= 0 || column < 0) return;
  for (int32_t i = 0; i < count_ && i < static_cast<int32_t>(flags_.size()); ++i)
    SetFlag(i, i % columns_ == column ? 1 : 0);
}

void ListCtrlDataContainer::SelectAll() {
  if (!HasCells()) return;
  for (int32_t i = 0; i < count_ && i < static_cast<int32_t>(flags_.size()); ++i)
    if (!flags_[static_cast<size_t>(i)]) SetFlag(i, 1);
}

void ListCtrlDataContainer::DeselectAll() {
  if (!HasCells()) return;
  for (int32_t i = 0; i < count_ && i < static_cast<int32_t>(flags_.size()); ++i)
    if (flags_[static_cast<size_t>(i)]) SetFlag(i, 0);
}

void ListCtrlDataContainer::ToggleRow(int32_t row) {
  if (!HasCells() || columns_ <= 0 || row < 0) return;
  const int64_t first = static_cast<int64_t>(row) * columns_;
  for (int64_t i = first; i < first + columns_ && i < count_ && i < static_cast<int64_t>(flags_.size()); ++i)
    SetFlag(static_cast<int32_t>(i), flags_[static_cast<size_t>(i)] ? 0 : 1);
}

int32_t ListCtrlDataContainer::IsItemSelected(int32_t index) const {
  if (flags_.empty() || index < 0 || index >= count_ || index >= static_cast<int32_t>(flags_.size()))
    return 0;
  return flags_[static_cast<size_t>(index)] ? 1 : 0;
}

int32_t ListCtrlDataContainer::IsRowSelected(int32_t row) const {
  if (!HasCells() || columns_ <= 0 || row < 0) return 0;
  const int64_t first = static_cast<int64_t>(row) * columns_;
  if (first >= count_) return 0;
  for (int64_t i = first; i < first + columns_ && i < count_; ++i)
    if (!IsItemSelected(static_cast<int32_t>(i))) return 0;
  return 1;
}

int32_t ListCtrlDataContainer::IsStrideSelected(int32_t n) const {
  if (!HasCells() || n <= 0) return 0;
  for (int64_t i = n - 1; i < count_; i += n)
    if (!IsItemSelected(static_cast<int32_t>(i))) return 0;
  return 1;
}

}  // namespace PubQuillon
