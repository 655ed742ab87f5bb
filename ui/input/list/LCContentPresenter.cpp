// The list's line presenter: the visible range, realising the lines in view (cells from the spare pool
// or cloned, bound and updated; lines leaving the view unbound and pooled), the fill items, the cell
// geometry and arrangement, the scroll ranges, and the data changes that move lines and columns.

#include <algorithm>
#include <cmath>

#include "ui/core/Triggers.h"
#include "ui/input/dragdrop/SystemDragSession.h"
#include "ui/input/list/ListCtrl.h"

namespace PubQuillon {

LCContentPresenter::LCContentPresenter() {
  SetClipBound(1);
}

LCContentPresenter::~LCContentPresenter() {
  DropAllCells(false);
  DropFills();
  if (dragSession_) dragSession_->Release();
}

Object* LCContentPresenter::Clone() {
  auto* copy = new LCContentPresenter;
  copy->CopyFrom(this);
  return copy;
}

void LCContentPresenter::CopyFrom(Object* source) {
  Element::CopyFrom(source);
}

void LCContentPresenter::Clear() {
  Element::Clear();
  StopTransformClock();
  StopScrollAnimation();
  for (NodeChain& chain : lines_) FreeChain(&chain);
  lines_.clear();
  hasLineTable_ = false;
  for (ElementListNode*& fill : fills_) {
    FreeNode(fill);
    fill = nullptr;
  }
  fills_.clear();
  hasFillTable_ = false;
  FreeChain(&pool_);
  realizedLo_ = realizedHi_ = 0;
  if (SystemDragDropAndClipBoardSession* s = dragSession_) {
    dragSession_ = nullptr;
    Object::Dispose(s);
  }
}

void LCContentPresenter::MakeLineTable(int32_t count) {
  for (NodeChain& chain : lines_) FreeChain(&chain);
  lines_.assign(static_cast<size_t>(std::max(count, 0)), NodeChain{});
  hasLineTable_ = true;
  realizedLo_ = realizedHi_ = 0;
}

int32_t LCContentPresenter::GetLineCount() const {
  if (!list_) return 0;
  const int32_t columns = list_->GetColumnCount();
  if (columns <= 0 || !list_->PeekDataSource()) return 0;
  return list_->GetItemCount() / columns;
}

int32_t LCContentPresenter::GetColumnCount() const {
  return list_ ? list_->GetColumnCount() : 0;
}

int32_t LCContentPresenter::GetRealizedCount() const {
  int32_t n = 0;
  for (int32_t j = realizedLo_; j < realizedHi_ && j < static_cast<int32_t>(lines_.size()); ++j)
    n += lines_[static_cast<size_t>(j)].Count();
  return n;
}

void LCContentPresenter::RecomputeRealizedBounds() {
  realizedLo_ = 0;
  realizedHi_ = 0;
  const int32_t n = static_cast<int32_t>(lines_.size());
  int32_t lo = -1;
  for (int32_t j = 0; j < n; ++j) {
    if (!lines_[static_cast<size_t>(j)].head &&
        !(hasFillTable_ && j < static_cast<int32_t>(fills_.size()) && fills_[static_cast<size_t>(j)]))
      continue;
    if (lo < 0) lo = j;
    realizedHi_ = j + 1;
  }
  realizedLo_ = lo < 0 ? 0 : lo;
}

// ---- Measure and the visible range ----

DPOINT LCContentPresenter::MeasureOverride(const DPOINT& available) {
  if (!list_) return available;
  if (list_->GetLastFill()) fillActive_ = available.x > list_->GetTotalColumnWidth();
  int32_t first = -1, end = -1, c0 = -1, c1 = -1;
  GetVisibleRange(&available, &first, &end, &c0, &c1);
  RealizeLines(first, end);
  list_->UpdateHorizontalBar();
  list_->UpdateVerticalBar();
  return available;
}

void LCContentPresenter::GetVisibleRange(const DPOINT* size, int32_t* firstLine, int32_t* endLine,
                                         int32_t* firstColumn, int32_t* endColumn) const {
  *firstLine = *endLine = *firstColumn = *endColumn = -1;
  if (!list_ || !list_->GetHeader()) return;
  const double viewWidth = size ? size->x : GetActualWidth();
  const double viewHeight = size ? size->y : GetActualHeight();
  const double v = list_->GetVerticalOffset();
  const double h = list_->GetLineHeight();
  const int32_t lines = GetLineCount();
  if (h > 0) {
    *firstLine = static_cast<int32_t>(v / h);
    *endLine = std::min(static_cast<int32_t>((v + viewHeight) / h + 1), lines);
  } else {
    *firstLine = 0;
    *endLine = 0;
  }
  const int32_t columns = list_->GetColumnCount();
  if (columns <= 0) return;
  const int32_t edge = static_cast<int32_t>(list_->GetEdgeWidth());
  int32_t x0 = static_cast<int32_t>(list_->GetHorizontalOffset());
  int32_t first = 0, last = 0;
  if (list_->IsHeaderVisible()) {
    int32_t k = 0;
    if (x0 > 0) {
      for (k = 0; k < columns; ++k) {
        x0 -= static_cast<int32_t>(list_->PeekColumnWidth(k) + edge);
        if (x0 <= 0) break;
      }
      if (k >= columns) k = columns - 1;
    }
    first = k;
    // What the view shows of the first column: its part right of the view's left edge, or all of it
    // when the list is not scrolled across.
    const int32_t shown = list_->GetHorizontalOffset() > 0
                              ? (x0 < 0 ? -x0 : 0)
                              : static_cast<int32_t>(list_->PeekColumnWidth(0) + edge);
    double remaining = viewWidth - shown;
    last = first;
    for (int32_t i = first + 1; i < columns && remaining >= 0; ++i) {
      remaining -= static_cast<int32_t>(list_->PeekColumnWidth(i) + edge);
      last = i;
    }
  } else {
    const int32_t r = static_cast<int32_t>(list_->GetItemWidth() + edge);
    first = r > 0 ? x0 / r : 0;
    last = r > 0 ? std::min(static_cast<int32_t>((x0 + viewWidth) / r - 1), columns) : first;
    last = std::max(last, first);
  }
  *firstColumn = first;
  *endColumn = last + 1;
}

double LCContentPresenter::GetMaxHorizontalOffset() const {
  if (!list_ || !list_->GetHeader() || list_->GetColumnCount() <= 0) return 0;
  return std::max(list_->GetHeader()->GetTotalWidth() - GetActualWidth(), 0.0);
}

double LCContentPresenter::GetMaxVerticalOffset() const {
  if (!list_ || list_->GetItemCount() <= 0) return 0;
  const double h = list_->GetLineHeight();
  double growth = 0;
  if (list_->GetItemTransform())
    for (int32_t j = realizedLo_; j < realizedHi_; ++j) growth += GetLineExtra(j) * h;
  return std::max(GetLineCount() * h + growth - GetActualHeight(), 0.0);
}

double LCContentPresenter::GetLineExtra(int32_t line) const {
  if (!list_ || !list_->GetItemTransform() || line < 0 || line >= static_cast<int32_t>(lines_.size()))
    return 0;
  const ElementListNode* head = lines_[static_cast<size_t>(line)].head;
  return head ? head->transform.extra : 0;
}

// ---- Realisation ----

void LCContentPresenter::ResetTransform(ElementListNode* node, int32_t line) {
  node->transform.Reset();
  if (!list_->GetItemTransform() || line != list_->GetCurrentLine()) return;
  node->transform.atMaximum = 1;
  node->transform.extra = list_->GetItemTransformMax();
  list_->RaiseTransformMax(line);
}

void LCContentPresenter::AddCellElement(ElementListNode* node) {
  InsertChild(-1, node->element);
  list_->BindItem(node->element, node->index);
  list_->UpdateItem(node->element, node->index);
}

void LCContentPresenter::PoolLine(int32_t line) {
  NodeChain& chain = lines_[static_cast<size_t>(line)];
  while (ElementListNode* n = chain.TakeFirst()) {
    if (n->element) {
      list_->UnbindItem(n->element, n->index);
      RemoveChild(n->element);
    }
    pool_.Append(n);
  }
}

void LCContentPresenter::RealizeLines(int32_t first, int32_t end) {
  if (!list_) return;
  const int32_t lineCount = GetLineCount();
  if (!hasLineTable_) MakeLineTable(lineCount);
  const int32_t lines = static_cast<int32_t>(lines_.size());
  first = std::max(first, 0);
  end = std::min(end, lines);
  if (end < first) end = first;
  const int32_t lo = std::min(realizedLo_, first);
  const int32_t hi = std::min(std::max(realizedHi_, end), lines);
  // Fill items.
  if (fillActive_ && lines > 0) {
    if (!hasFillTable_) {
      fills_.assign(static_cast<size_t>(lines), nullptr);
      hasFillTable_ = true;
    }
    for (int32_t j = lo; j < hi && j < static_cast<int32_t>(fills_.size()); ++j) {
      ElementListNode*& fill = fills_[static_cast<size_t>(j)];
      if ((j < first || j >= end) && fill) {
        if (fill->element) RemoveChild(fill->element);
        FreeNode(fill);
        fill = nullptr;
      }
    }
    for (int32_t j = first; j < end && j < static_cast<int32_t>(fills_.size()); ++j) {
      ElementListNode*& fill = fills_[static_cast<size_t>(j)];
      if (fill) continue;
      Element* item = list_->CreateFromKey(list_->GetFillItemKey());
      if (!item) continue;
      InsertChild(-1, item);
      fill = NewNode(item, j);
      item->Release();
      auto args = Make<TemplateItemEventArgs>(kEventFillItemRealized, list_, fill->element, j);
      RaiseRoutedEvent(args.Get());
    }
  } else if (!fillActive_ && hasFillTable_) {
    DropFills();
  }
  const int32_t columns = list_->GetColumnCount();
  for (int32_t j = lo; j < hi; ++j) {
    if (j < first || j >= end) {
      PoolLine(j);
      continue;
    }
    NodeChain& chain = lines_[static_cast<size_t>(j)];
    for (int32_t k = 0; k < columns; ++k) {
      const int32_t cell = j * columns + k;
      ElementListNode** link = &chain.head;
      while (*link && (*link)->index < cell) link = &(*link)->next;
      if (*link && (*link)->index == cell) continue;
      ElementListNode* node = pool_.TakeFirst();
      if (node) {
        node->index = cell;
      } else {
        Element* made = list_->CreateItemElement(cell, k);
        if (!made) continue;
        node = NewNode(made, cell);
        made->Release();
      }
      if (k == 0 || !chain.head)
        ResetTransform(node, j);
      else
        node->transform.Reset();
      node->next = *link;
      *link = node;
      if (!node->next) chain.tail = node;
      AddCellElement(node);
    }
    bool selected = false;
    for (ElementListNode* n = chain.head; n; n = n->next)
      if (list_->IsItemSelected(n->index)) {
        selected = true;
        RaiseCellSelection(n->index, true);
      }
    if (hasFillTable_ && j < static_cast<int32_t>(fills_.size()))
      if (ElementListNode* fill = fills_[static_cast<size_t>(j)]) {
        auto args = Make<TemplateItemEventArgs>(selected ? kEventFillItemSelected : kEventFillItemDeselected,
                                                list_, fill->element, j);
        RaiseRoutedEvent(args.Get());
      }
  }
  realizedLo_ = first;
  realizedHi_ = end;
}

void LCContentPresenter::DropFills() {
  for (ElementListNode*& fill : fills_) {
    if (!fill) continue;
    if (fill->element) RemoveChild(fill->element);
    FreeNode(fill);
    fill = nullptr;
  }
  fills_.clear();
  hasFillTable_ = false;
}

void LCContentPresenter::DropAllCells(bool unbind) {
  for (int32_t j = realizedLo_; j < realizedHi_ && j < static_cast<int32_t>(lines_.size()); ++j) {
    NodeChain& chain = lines_[static_cast<size_t>(j)];
    while (ElementListNode* n = chain.TakeFirst()) {
      if (n->element) {
        if (unbind && list_) list_->UnbindItem(n->element, n->index);
        RemoveChild(n->element);
      }
      FreeNode(n);
    }
  }
  for (NodeChain& chain : lines_) FreeChain(&chain);
  lines_.clear();
  hasLineTable_ = false;
  FreeChain(&pool_);
  realizedLo_ = realizedHi_ = 0;
}

// ---- Geometry and arrangement ----

double LCContentPresenter::ColumnLeft(int32_t column) const {
  double left = 0;
  const double edge = list_->GetEdgeWidth();
  for (int32_t i = 0; i < column; ++i) left += list_->PeekColumnWidth(i) + edge;
  return left;
}

DRect LCContentPresenter::CellRect(int32_t cell) const {
  DRect r{0, 0, 0, 0};
  const int32_t columns = GetColumnCount();
  if (!list_ || columns <= 0 || cell < 0) return r;
  const int32_t line = cell / columns, column = cell % columns;
  const double h = list_->GetLineHeight();
  double top = line * h;
  for (int32_t i = realizedLo_; i < line && i < realizedHi_; ++i) top += GetLineExtra(i) * h;
  const double left = ColumnLeft(column);
  const double dx = GetActualX() - list_->GetHorizontalOffset();
  const double dy = GetActualY() - list_->GetVerticalOffset();
  r.left = left + dx;
  r.right = left + list_->PeekColumnWidth(column) + list_->GetEdgeWidth() + dx;
  r.top = top + dy;
  r.bottom = top + h * (1 + GetLineExtra(line)) + dy;
  return r;
}

void LCContentPresenter::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  if (list_) {
    int32_t first = -1, end = -1, c0 = -1, c1 = -1;
    GetVisibleRange(nullptr, &first, &end, &c0, &c1);
    const int32_t columns = GetColumnCount();
    const double fillLeft = columns > 0 ? ColumnLeft(columns) : 0;
    for (int32_t j = std::max(first, 0); j < end && j < static_cast<int32_t>(lines_.size()); ++j) {
      for (ElementListNode* n = lines_[static_cast<size_t>(j)].head; n; n = n->next) {
        if (!n->element) continue;
        const DRect r = CellRect(n->index);
        n->element->Measure(r.right - r.left, r.bottom - r.top);
        n->element->Arrange(r.left, r.top, r.right, r.bottom);
      }
      if (!fillActive_ || !hasFillTable_ || j >= static_cast<int32_t>(fills_.size())) continue;
      ElementListNode* fill = fills_[static_cast<size_t>(j)];
      if (!fill || !fill->element) continue;
      const DRect line = CellRect(j * columns);
      const double left = fillLeft + GetActualX() - list_->GetHorizontalOffset();
      const double right = std::max(finalRect.right, left);
      fill->element->Measure(right - left, line.bottom - line.top);
      fill->element->Arrange(left, line.top, right, line.bottom);
    }
  }
  QueueArrangedNotification();
}

void LCContentPresenter::OnArranged() {
  Element::OnArranged();
  if (list_ && list_->HasPendingSelection()) list_->ApplyPendingSelection();
}

void LCContentPresenter::OnPropertyChanged(PropertyId id) {
  Element::OnPropertyChanged(id);
  if (!list_) return;
  if (id == kPropActualWidth) {
    list_->UpdateHorizontalBar();
    list_->ClampHorizontalOffset();
  } else if (id == kPropActualHeight) {
    list_->UpdateVerticalBar();
    list_->ClampVerticalOffset();
  }
}

// ---- Cells, fills and lookups ----

ElementListNode* LCContentPresenter::FindCellNode(int32_t cell) const {
  const int32_t columns = GetColumnCount();
  if (columns <= 0 || cell < 0) return nullptr;
  const int32_t line = cell / columns;
  if (line >= static_cast<int32_t>(lines_.size())) return nullptr;
  for (ElementListNode* n = lines_[static_cast<size_t>(line)].head; n; n = n->next)
    if (n->index == cell) return n;
  return nullptr;
}

ElementListNode* LCContentPresenter::FindNodeOfElement(Element* element) const {
  for (Element* e = element; e && e != this; e = e->GetParentElement())
    for (int32_t j = realizedLo_; j < realizedHi_ && j < static_cast<int32_t>(lines_.size()); ++j)
      for (ElementListNode* n = lines_[static_cast<size_t>(j)].head; n; n = n->next)
        if (n->element == e) return n;
  return nullptr;
}

int32_t LCContentPresenter::FillLineOfElement(Element* element) const {
  for (Element* e = element; e && e != this; e = e->GetParentElement())
    for (const ElementListNode* fill : fills_)
      if (fill && fill->element == e) return fill->index;
  return -1;
}

Element* LCContentPresenter::PeekFillItem(int32_t line) const {
  if (!hasFillTable_ || line < 0 || line >= static_cast<int32_t>(fills_.size())) return nullptr;
  const ElementListNode* fill = fills_[static_cast<size_t>(line)];
  return fill ? fill->element : nullptr;
}

void LCContentPresenter::UpdateCell(int32_t cell) {
  if (!list_) return;
  if (ElementListNode* n = FindCellNode(cell))
    if (n->element) list_->UpdateItem(n->element, cell);
}

bool LCContentPresenter::IsHeard(EventId id) const {
  for (const DependencyObject* o = this; o; o = o->GetParent())
    if (o->GetHandlerCount(id) > 0) return true;
  Ref<Triggers> own = Adopt(GetTriggers()), style = Adopt(GetStyleTriggers()),
                templ = Adopt(GetTemplateTriggers());
  return own || style || templ;
}

void LCContentPresenter::BeginNotificationBatch() {
  heardSelected_ = IsHeard(kEventCellSelected);
  heardDeselected_ = IsHeard(kEventCellDeselected);
  batch_ = true;
}

void LCContentPresenter::RaiseCellSelection(int32_t cell, bool selected) {
  if (!list_) return;
  const EventId id = selected ? kEventCellSelected : kEventCellDeselected;
  if (!(batch_ ? (selected ? heardSelected_ : heardDeselected_) : IsHeard(id))) return;
  batch_ = false;
  ElementListNode* n = FindCellNode(cell);
  auto args = Make<TemplateItemEventArgs>(id, list_, n ? n->element : nullptr, cell);
  RaiseRoutedEvent(args.Get());
}

void LCContentPresenter::NotifyFill(int32_t line, int32_t exclusive) {
  if (!hasFillTable_) return;
  if (exclusive)
    for (ElementListNode* fill : fills_)
      if (fill && fill->index != line) {
        auto args = Make<TemplateItemEventArgs>(kEventFillItemDeselected, list_, fill->element, fill->index);
        RaiseRoutedEvent(args.Get());
      }
  if (ElementListNode* own = line >= 0 && line < static_cast<int32_t>(fills_.size())
                                 ? fills_[static_cast<size_t>(line)]
                                 : nullptr) {
    auto args = Make<TemplateItemEventArgs>(kEventFillItemSelected, list_, own->element, line);
    RaiseRoutedEvent(args.Get());
  }
}

void LCContentPresenter::NotifyFillDeselected(int32_t line) {
  if (Element* fill = PeekFillItem(line)) {
    auto args = Make<TemplateItemEventArgs>(kEventFillItemDeselected, list_, fill, line);
    RaiseRoutedEvent(args.Get());
  }
}

void LCContentPresenter::NotifyAllFillsDeselected() {
  for (ElementListNode* fill : fills_)
    if (fill) {
      auto args = Make<TemplateItemEventArgs>(kEventFillItemDeselected, list_, fill->element, fill->index);
      RaiseRoutedEvent(args.Get());
    }
}

// ---- Data changes ----

void LCContentPresenter::OnLineInserted(int32_t line) {
  if (!list_) return;
  const int32_t columns = list_->GetColumnCount();
  if (fillActive_ && hasFillTable_) {
    const size_t at = static_cast<size_t>(std::clamp(line, 0, static_cast<int32_t>(fills_.size())));
    fills_.insert(fills_.begin() + static_cast<std::ptrdiff_t>(at), nullptr);
    if (Element* item = list_->CreateFromKey(list_->GetFillItemKey())) {
      InsertChild(-1, item);
      fills_[at] = NewNode(item, static_cast<int32_t>(at));
      item->Release();
      auto args = Make<TemplateItemEventArgs>(kEventFillItemRealized, list_, item, static_cast<int32_t>(at));
      RaiseRoutedEvent(args.Get());
    }
    for (size_t j = at + 1; j < fills_.size(); ++j)
      if (ElementListNode* fill = fills_[j]) {
        ++fill->index;
        auto args = Make<TemplateItemEventArgs>(kEventFillItemRealized, list_, fill->element, fill->index);
        RaiseRoutedEvent(args.Get());
      }
  }
  if (hasLineTable_) {
    const size_t at = static_cast<size_t>(std::clamp(line, 0, static_cast<int32_t>(lines_.size())));
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), NodeChain{});
    for (size_t j = at + 1; j < lines_.size(); ++j)
      for (ElementListNode* n = lines_[j].head; n; n = n->next) n->index += columns;
    if (static_cast<int32_t>(at) < realizedHi_) ++realizedHi_;
    if (static_cast<int32_t>(at) < realizedLo_) ++realizedLo_;
  }
  list_->SetItemCountFromPresenter(list_->GetItemCount() + columns);
  list_->UpdateVerticalBar();
  list_->ClampVerticalOffset();
  list_->ClampCurrentLine();
  InvalidateLayout(kLayoutChildren, true);
}

void LCContentPresenter::OnLineRemoved(int32_t line) {
  if (!list_) return;
  const int32_t columns = list_->GetColumnCount();
  if (fillActive_ && hasFillTable_ && line >= 0 && line < static_cast<int32_t>(fills_.size())) {
    if (ElementListNode* fill = fills_[static_cast<size_t>(line)]) {
      if (fill->element) RemoveChild(fill->element);
      FreeNode(fill);
    }
    fills_.erase(fills_.begin() + line);
    for (size_t j = static_cast<size_t>(line); j < fills_.size(); ++j)
      if (ElementListNode* fill = fills_[j]) {
        --fill->index;
        auto args = Make<TemplateItemEventArgs>(kEventFillItemRealized, list_, fill->element, fill->index);
        RaiseRoutedEvent(args.Get());
      }
  }
  if (hasLineTable_ && line >= 0 && line < static_cast<int32_t>(lines_.size())) {
    PoolLine(line);
    lines_.erase(lines_.begin() + line);
    for (size_t j = static_cast<size_t>(line); j < lines_.size(); ++j)
      for (ElementListNode* n = lines_[j].head; n; n = n->next) n->index -= columns;
    if (line < realizedHi_) --realizedHi_;
    if (line < realizedLo_) --realizedLo_;
    realizedHi_ = std::max(realizedHi_, realizedLo_);
  }
  list_->SetItemCountFromPresenter(std::max(list_->GetItemCount() - columns, 0));
  if (list_->GetItemCount() <= 0) {
    for (NodeChain& chain : lines_) FreeChain(&chain);
    lines_.clear();
    hasLineTable_ = false;
    FreeChain(&pool_);
    realizedLo_ = realizedHi_ = 0;
  }
  if (line == list_->GetCurrentLine()) list_->SetCurrentLine(-1);
  list_->UpdateVerticalBar();
  list_->ClampVerticalOffset();
  list_->ClampCurrentLine();
  InvalidateLayout(kLayoutChildren, true);
}

void LCContentPresenter::OnColumnInserted(int32_t column) {
  if (!list_) return;
  const int32_t columns = list_->GetColumnCount();  // the header has counted the new column
  const int32_t oldColumns = columns - 1;
  const int32_t lineCount = oldColumns > 0 ? list_->GetItemCount() / oldColumns : 0;
  if (fillActive_ && hasFillTable_) {
    DropFills();
    fillActive_ = false;
  }
  list_->SetItemCountFromPresenter(list_->GetItemCount() + lineCount);
  for (int32_t j = realizedLo_; j < realizedHi_ && j < static_cast<int32_t>(lines_.size()); ++j) {
    NodeChain& chain = lines_[static_cast<size_t>(j)];
    if (!chain.head) continue;
    const int32_t cell = j * columns + column;
    ElementListNode* node = pool_.TakeFirst();
    if (node) {
      node->index = cell;
    } else if (Element* made = list_->CreateItemElement(cell, -1)) {
      node = NewNode(made, cell);
      made->Release();
    }
    // Renumber the old nodes by their old columns, then place the new one at its column.
    for (ElementListNode* n = chain.head; n; n = n->next) {
      int32_t k = n->index - j * oldColumns;
      if (k >= column) ++k;
      n->index = j * columns + k;
    }
    if (node) {
      node->transform.Reset();
      ElementListNode** link = &chain.head;
      while (*link && (*link)->index < cell) link = &(*link)->next;
      node->next = *link;
      *link = node;
      if (!node->next) chain.tail = node;
      AddCellElement(node);
    }
  }
  list_->DeselectAll();
  list_->UpdateHorizontalBar();
  list_->ClampHorizontalOffset();
  list_->ClampCurrentLine();
  InvalidateLayout(kLayoutChildren, true);
}

void LCContentPresenter::OnColumnRemoved(int32_t column) {
  if (!list_) return;
  const int32_t columns = list_->GetColumnCount();  // the header has removed it
  const int32_t oldColumns = columns + 1;
  const int32_t lineCount = list_->GetItemCount() / oldColumns;
  if (fillActive_ && hasFillTable_) {
    DropFills();
    fillActive_ = false;
  }
  for (int32_t j = realizedLo_; j < realizedHi_ && j < static_cast<int32_t>(lines_.size()); ++j) {
    NodeChain& chain = lines_[static_cast<size_t>(j)];
    ElementListNode** link = &chain.head;
    ElementListNode* last = nullptr;
    while (*link) {
      ElementListNode* n = *link;
      const int32_t k = n->index - j * oldColumns;
      if (k == column) {
        *link = n->next;
        if (n->element) {
          list_->UnbindItem(n->element, n->index);
          RemoveChild(n->element);
        }
        pool_.Append(n);
        continue;
      }
      n->index = j * columns + (k > column ? k - 1 : k);
      last = n;
      link = &n->next;
    }
    chain.tail = last;
  }
  list_->SetItemCountFromPresenter(std::max(list_->GetItemCount() - lineCount, 0));
  if (list_->GetItemCount() <= 0) {
    for (NodeChain& chain : lines_) FreeChain(&chain);
    lines_.clear();
    hasLineTable_ = false;
    FreeChain(&pool_);
    realizedLo_ = realizedHi_ = 0;
  }
  list_->UpdateHorizontalBar();
  list_->ClampHorizontalOffset();
  list_->ClampCurrentLine();
  InvalidateLayout(kLayoutChildren, true);
}

void LCContentPresenter::UnbindRealized() {
  if (!list_) return;
  for (int32_t j = realizedLo_; j < realizedHi_ && j < static_cast<int32_t>(lines_.size()); ++j) {
    NodeChain& chain = lines_[static_cast<size_t>(j)];
    while (ElementListNode* n = chain.TakeFirst()) {
      if (n->element) {
        list_->UnbindItem(n->element, n->index);
        RemoveChild(n->element);
      }
      pool_.Append(n);
    }
  }
}

void LCContentPresenter::Reset(int32_t /*oldCount*/) {
  if (!list_ || !hasLineTable_) return;
  StopScrollAnimation();
  list_->SetVerticalOffset(0, true);
  list_->UpdateVerticalBar();
  list_->ClampCurrentLine();
  DropAllCells(true);
  DropFills();
  InvalidateLayout(kLayoutChildren, true);
}

}  // namespace PubQuillon
