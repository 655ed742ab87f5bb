#include "ui/items/DataContainer.h"

#include <algorithm>

#include "ui/core/ShortName.h"
#include "ui/core/Templates.h"

namespace PubQuillon {

Element* CreateElementFromDataTemplate(DependencyObject* from, const std::string& key) {
  if (!from) return nullptr;
  Ref<DependencyObject> made = Adopt(InstantiateDataTemplate(from, key.c_str()));
  auto* element = dynamic_cast<Element*>(made.Get());
  if (!element) {
    if (made) Object::Dispose(made.Detach());
    return nullptr;
  }
  made.Detach();
  return element;
}

DataContainer::DataContainer() {
  SetOwnsInternalChildren(true);
}

DataContainer::~DataContainer() {
  if (source_) source_->Release();
  if (customizer_) customizer_->Release();
}

void DataContainer::Clear() {
  if (source_) {
    QulArray* s = source_;
    source_ = nullptr;
    s->Release();
  }
  if (customizer_) {
    MyApp::IUnknown* c = customizer_;
    customizer_ = nullptr;
    c->Release();
  }
  flags_.clear();
  flags_.shrink_to_fit();
  snapshot_.clear();
  hasSnapshot_ = false;
  count_ = 0;
  selectedCount_ = 0;
  Element::Clear();
}

IDCDataItemUICustomize* DataContainer::QueryCustomizer() const {
  if (!customizer_) return nullptr;
  void* out = nullptr;
  if (customizer_->QueryInterface(IID_IDCDataItemUICustomize, &out) != plat::S_OK || !out) return nullptr;
  return static_cast<IDCDataItemUICustomize*>(out);
}

void DataContainer::UpdateItem(Element* presenter, int32_t index) {
  if (IDCDataItemUICustomize* c = QueryCustomizer()) {
    c->UpdateItem(this, index, presenter);
    c->Release();
  }
}

void DataContainer::BindItem(Element* presenter, int32_t index) {
  if (IDCDataItemUICustomize* c = QueryCustomizer()) {
    c->BindItem(this, index, presenter);
    c->Release();
  }
}

void DataContainer::UnbindItem(Element* presenter, int32_t index) {
  if (IDCDataItemUICustomize* c = QueryCustomizer()) {
    c->UnbindItem(this, index, presenter);
    c->Release();
  }
}

void DataContainer::SetDataSource(QulArray* source) {
  if (source == source_) return;
  if (source) source->AddRef();
  QulArray* old = source_;
  source_ = source;
  if (old) old->Release();
  ReloadItems();
}

QulArray* DataContainer::GetDataSource() const {
  if (source_) source_->AddRef();
  return source_;
}

int32_t DataContainer::GetSourceCount() const {
  return source_ ? std::max(0, source_->GetCount()) : 0;
}

void DataContainer::ReloadItems() {
  flags_.clear();
  selectedCount_ = 0;
  count_ = source_ ? source_->GetCount() : 0;
  if (count_ < 0) count_ = 0;
  flags_.assign(static_cast<size_t>(count_), 0);
  OnItemsReset();
}

void DataContainer::SetItemCustomizer(MyApp::IUnknown* customizer) {
  if (customizer == customizer_) return;
  if (customizer) customizer->AddRef();
  MyApp::IUnknown* old = customizer_;
  customizer_ = customizer;
  if (old) old->Release();
}

// One insertion into the array in place of building a longer copy: the same flags in the same order.
void DataContainer::InsertItemFlag(int32_t index) {
  if (index < 0 || index > count_) index = count_;
  flags_.insert(flags_.begin() + index, 0);
  ++count_;
  OnItemInserted(index);
}

void DataContainer::RemoveItemFlag(int32_t index) {
  if (index < 0 || index >= count_) return;
  if (flags_[static_cast<size_t>(index)]) --selectedCount_;
  flags_.erase(flags_.begin() + index);
  --count_;
  if (count_ == 0) flags_.shrink_to_fit();
  OnItemRemoved(index);
}

void DataContainer::SetFlag(int32_t index, int32_t value) {
  int32_t& flag = flags_[static_cast<size_t>(index)];
  if (flag == value) return;
  flag = value;
  if (value) {
    ++selectedCount_;
    OnItemSelected(index);
  } else {
    --selectedCount_;
    OnItemDeselected(index);
  }
}

// The loops below re-read count_ each step: a notification handler may change the selection.
void DataContainer::SelectItem(int32_t index, int32_t exclusive) {
  if (flags_.empty() || count_ <= 0) return;
  if (exclusive)
    for (int32_t i = 0; i < count_; ++i)
      if (i != index && flags_[static_cast<size_t>(i)]) SetFlag(i, 0);
  if (index >= 0 && index < count_) SetFlag(index, 1);
}

void DataContainer::UnselectItem(int32_t index, int32_t selectOthers) {
  if (flags_.empty() || count_ <= 0) return;
  if (selectOthers)
    for (int32_t i = 0; i < count_; ++i)
      if (i != index && !flags_[static_cast<size_t>(i)]) SetFlag(i, 1);
  if (index >= 0 && index < count_) SetFlag(index, 0);
}

void DataContainer::ToggleItem(int32_t index) {
  if (flags_.empty() || index < 0 || index >= count_) return;
  SetFlag(index, flags_[static_cast<size_t>(index)] ? 0 : 1);
}

void DataContainer::ToggleRange(int32_t first, int32_t last) {
  if (flags_.empty() || count_ <= 0) return;
  first = std::max(first, 0);
  last = std::min(last, count_ - 1);
  for (int32_t i = first; i <= last && i < count_; ++i) SetFlag(i, flags_[static_cast<size_t>(i)] ? 0 : 1);
}

void DataContainer::SelectRange(int32_t first, int32_t last, int32_t exclusive) {
  if (flags_.empty() || count_ <= 0) return;
  first = std::max(first, 0);
  last = std::min(last, count_ - 1);
  if (exclusive)
    for (int32_t i = 0; i < count_; ++i)
      if ((i < first || i > last) && flags_[static_cast<size_t>(i)]) SetFlag(i, 0);
  for (int32_t i = first; i <= last && i < count_; ++i) SetFlag(i, 1);
}

void DataContainer::UnselectRange(int32_t first, int32_t last, int32_t selectOthers) {
  if (flags_.empty() || count_ <= 0) return;
  first = std::max(first, 0);
  last = std::min(last, count_ - 1);
  if (selectOthers)
    for (int32_t i = 0; i < count_; ++i)
      if ((i < first || i > last) && !flags_[static_cast<size_t>(i)]) SetFlag(i, 1);
  for (int32_t i = first; i <= last && i < count_; ++i) SetFlag(i, 0);
}

void DataContainer::SelectLine(int32_t perLine, int32_t line, int32_t exclusive) {
  OnLineSelectionBegin(1);
  SelectRange(perLine * line, perLine * (line + 1) - 1, exclusive);
  OnLineSelectionEnd(1);
}

void DataContainer::UnselectLine(int32_t perLine, int32_t line, int32_t selectOthers) {
  OnLineSelectionBegin(0);
  UnselectRange(perLine * line, perLine * (line + 1) - 1, selectOthers);
  OnLineSelectionEnd(0);
}

void DataContainer::SelectAll() {
  if (count_ < 1) return;
  OnSelectionChangeBegin(1);
  for (int32_t i = 0; i < count_; ++i)
    if (!flags_[static_cast<size_t>(i)]) SetFlag(i, 1);
  OnSelectionChangeEnd(1);
}

void DataContainer::UnselectAll() {
  if (count_ < 1) return;
  OnSelectionChangeBegin(0);
  for (int32_t i = 0; i < count_; ++i)
    if (flags_[static_cast<size_t>(i)]) SetFlag(i, 0);
  OnSelectionChangeEnd(0);
}

void DataContainer::TakeSelectionSnapshot() {
  FreeSelectionSnapshot();
  if (flags_.empty() || count_ <= 0) return;
  snapshot_ = flags_;
  hasSnapshot_ = true;
}

void DataContainer::FreeSelectionSnapshot() {
  snapshot_.clear();
  hasSnapshot_ = false;
}

void DataContainer::RestoreSelectionSnapshot(int32_t notify) {
  if (!hasSnapshot_ || flags_.empty()) return;
  const int32_t n = std::min<int32_t>(count_, static_cast<int32_t>(snapshot_.size()));
  if (!notify) {
    for (int32_t i = 0; i < n; ++i) flags_[static_cast<size_t>(i)] = snapshot_[static_cast<size_t>(i)];
    selectedCount_ =
        static_cast<int32_t>(std::count_if(flags_.begin(), flags_.end(), [](int32_t f) { return f != 0; }));
    return;
  }
  for (int32_t i = 0; i < n && i < count_; ++i) SetFlag(i, snapshot_[static_cast<size_t>(i)]);
}

bool DataContainer::InsideBox(int32_t index, const CellRect& rect, int32_t perLine, int32_t rowMajor) {
  if (perLine < 1) perLine = 1;
  const int32_t row = rowMajor ? index / perLine : index % perLine;
  const int32_t column = rowMajor ? index % perLine : index / perLine;
  return rect.top <= row && row <= rect.bottom && rect.left <= column && column <= rect.right;
}

void DataContainer::BoxSelect(const CellRect& rect, int32_t perLine, int32_t rowMajor, int32_t clearOutside) {
  if (flags_.empty() || count_ <= 0) return;
  for (int32_t i = 0; i < count_; ++i) {
    const bool inside = InsideBox(i, rect, perLine, rowMajor);
    if (!inside && clearOutside && flags_[static_cast<size_t>(i)])
      SetFlag(i, 0);
    else if (inside && !flags_[static_cast<size_t>(i)])
      SetFlag(i, 1);
  }
}

void DataContainer::BoxSelectFromSnapshot(const CellRect& rect, int32_t perLine, int32_t rowMajor,
                                          int32_t toggle) {
  if (!hasSnapshot_ || flags_.empty()) return;
  const int32_t n = std::min<int32_t>(count_, static_cast<int32_t>(snapshot_.size()));
  for (int32_t i = 0; i < n && i < count_; ++i) {
    const int32_t before = snapshot_[static_cast<size_t>(i)];
    if (!InsideBox(i, rect, perLine, rowMajor))
      SetFlag(i, before);
    else if (toggle && before)
      SetFlag(i, 0);
    else
      SetFlag(i, 1);
  }
}

int32_t DataContainer::IsSelected(int32_t index) const {
  if (index < 0 || index >= count_) return 0;
  return flags_[static_cast<size_t>(index)];
}

int32_t DataContainer::GetSelectedIndex(int32_t n) const {
  if (n < 0 || n >= selectedCount_) return -1;
  for (int32_t i = 0; i < count_; ++i)
    if (flags_[static_cast<size_t>(i)] && n-- == 0) return i;
  return -1;
}

int32_t DataContainer::GetLastSelectedIndex() const {
  if (selectedCount_ == 0) return -1;
  for (int32_t i = count_ - 1; i >= 0; --i)
    if (flags_[static_cast<size_t>(i)]) return i;
  return -1;
}

}  // namespace PubQuillon
