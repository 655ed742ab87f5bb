// The list control element: settings and markup attributes, the template and its parts, the column
// widths, the two offsets with their scroll bars, line selection and the data container's
// notifications forwarded to the header and the presenter.

#include "ui/input/list/ListCtrl.h"

#include <algorithm>
#include <cstring>

#include "ui/controls/ScrollBar.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/ShortName.h"
#include "ui/core/Templates.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

// The rows below store the address of this value, so it has to live as long as the table.
const int32_t kTrue = 1;
const PropertyTableRow kListCtrlRows[] = {
    {"IsHScrollVisible", kPropIsHScrollVisible, kKindBool, &kTrue, 0},
    {"IsVScrollVisible", kPropIsVScrollVisible, kKindBool, &kTrue, 0},
};

// A missing or empty attribute leaves *out as it was, so the member keeps its earlier value.
bool ReadText(MarkupLoader* loader, const wchar_t* name, std::string* out) {
  std::string text;
  if (!loader->GetAttributeA(text, name) || text.empty()) return false;
  *out = text;
  return true;
}

// Searches depth first: a child is tested before its own descendants, and its whole subtree before
// the next sibling, so of several equal names the first in that order wins. The root itself is not
// tested, and the pointer returned carries no reference of its own.
Element* FindNamedDescendant(Element* root, const char* name) {
  for (int32_t i = 0; i < root->GetChildCount(); ++i) {
    Element* c = root->GetChildAt(i);
    if (std::strcmp(c->GetName(), name) == 0) return c;
    if (Element* found = FindNamedDescendant(c, name)) return found;
  }
  return nullptr;
}

}  // namespace

// ---- Node chains ----

void NodeChain::Append(ElementListNode* node) {
  // The node must not be in another chain, since its link is overwritten here.
  node->next = nullptr;
  if (tail)
    tail->next = node;
  else
    head = node;
  tail = node;
}

ElementListNode* NodeChain::TakeFirst() {
  ElementListNode* n = head;
  if (!n) return nullptr;
  head = n->next;
  // Without this, tail would still point to the node handed out, and the next Append would link to
  // it instead of setting head.
  if (!head) tail = nullptr;
  n->next = nullptr;
  return n;
}

int32_t NodeChain::Count() const {
  int32_t n = 0;
  for (ElementListNode* p = head; p; p = p->next) ++n;
  return n;
}

// Gives null past the end, and the first node for a position of zero or less.
ElementListNode* NodeChain::At(int32_t position) const {
  ElementListNode* p = head;
  for (int32_t i = 0; p && i < position; ++i) p = p->next;
  return p;
}

ElementListNode* NewNode(Element* element, int32_t index) {
  return InitElementListNode(new ElementListNode, element, index, nullptr);
}

// The node must already be out of its chain, because nothing here mends the links; FreeChain takes
// each node out first.
void FreeNode(ElementListNode* node) {
  if (!node) return;
  node->ReleaseElement();
  delete node;
}

void FreeChain(NodeChain* chain) {
  while (ElementListNode* n = chain->TakeFirst()) FreeNode(n);
}

// ---- List ----

const PropertyTableRow* ListCtrl::GetPropertyRows(size_t* count) {
  *count = sizeof(kListCtrlRows) / sizeof(kListCtrlRows[0]);
  return kListCtrlRows;
}

ListCtrl::ListCtrl() {
  SetClipBound(1);
  SetFocusable(1);
}

ListCtrl::~ListCtrl() {
  DropTemplateParts();
}

Object* ListCtrl::Clone() {
  auto* copy = new ListCtrl;
  copy->CopyFrom(this);
  return copy;
}

void ListCtrl::CopyFrom(Object* source) {
  Element::CopyFrom(source);
}

// Each part is detached from the list before its reference is released, since the element may live
// on and must not call back into a list that has let it go. The presenter gives up its realised
// elements while it still knows its list. Pointers are cleared, so a second call does nothing.
void ListCtrl::DropTemplateParts() {
  if (hBar_) {
    hBar_->RemoveHandler(kEventScroll, this, &ListCtrl::OnHorizontalBarScroll);
    hBar_->Release();
    hBar_ = nullptr;
  }
  if (vBar_) {
    vBar_->RemoveHandler(kEventScroll, this, &ListCtrl::OnVerticalBarScroll);
    vBar_->Release();
    vBar_ = nullptr;
  }
  if (header_) {
    header_->SetList(nullptr);
    header_->Release();
    header_ = nullptr;
  }
  if (presenter_) {
    presenter_->UnbindRealized();
    presenter_->SetList(nullptr);
    presenter_->Release();
    presenter_ = nullptr;
  }
}

void ListCtrl::Clear() {
  // The parts go first, so nothing the container reports while clearing can reach a presenter or
  // header.
  DropTemplateParts();
  columnWidths_.clear();
  hasColumnWidths_ = false;
  ListCtrlDataContainer::Clear();
}

int32_t ListCtrl::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string text;
  // All reads share one buffer, so each value must be used before the next read.
  auto read = [&](const wchar_t* name) { return loader->GetAttributeA(text, name) && !text.empty(); };
  // Attribute names are matched exactly as spelled here, so correcting a spelling would make
  // existing markup lose the setting.
  ReadText(loader, L"ItemTemplateKey", &itemKey_);
  ReadText(loader, L"HeadItemTemplateKey", &headItemKey_);
  ReadText(loader, L"HeadEageTemplateKey", &headEdgeKey_);
  if (read(L"HeadHeight")) headHeight_ = ParseDouble(text.c_str());
  if (read(L"EageWidth")) edgeWidth_ = ParseDouble(text.c_str());
  ReadText(loader, L"ListCtrlHead", &headerName_);
  ReadText(loader, L"HScrollBar", &hBarName_);
  ReadText(loader, L"VScrollBar", &vBarName_);
  if (read(L"AutoHideHScroll")) autoHideH_ = ParseBool(text.c_str()) != 0;
  if (read(L"AutoHideVScroll")) autoHideV_ = ParseBool(text.c_str()) != 0;
  if (read(L"ItemTemplateWidth")) {
    itemWidth_ = ParseDouble(text.c_str());
    defaultColumnWidth_ = itemWidth_;
  }
  if (read(L"ItemTemplateHeight")) lineHeight_ = ParseDouble(text.c_str());
  // ColCount must be read before the column template keys, whose loop runs over the column count.
  // A negative count becomes 0, and the widths stay at 0 until ApplyColumnWidths fills them.
  if (read(L"ColCount")) {
    const int32_t n = std::max(ParseLong(text.c_str()), 0);
    SetColumnCount(n);
    columnWidths_.assign(static_cast<size_t>(n), 0.0);
    hasColumnWidths_ = true;
  }
  // Kept as text, because the minimum width is only read further down and the default width is
  // settled in ApplyTemplate.
  ReadText(loader, L"ColWidth", &columnWidthText_);
  ReadText(loader, L"LCContentPresenter", &presenterName_);
  if (read(L"LastFill")) lastFill_ = ParseBool(text.c_str()) != 0;
  ReadText(loader, L"LastFillItem", &fillItemKey_);
  ReadText(loader, L"LastFillHeadItem", &fillHeadItemKey_);
  for (int32_t k = 0; k < GetColumnCount(); ++k) {
    // The column number is part of the name: column 2 reads ColItemTemplateKey2.
    const std::wstring name = L"ColItemTemplateKey" + std::to_wstring(k);
    if (read(name.c_str())) columnKeys_[k] = text;
  }
  if (read(L"ItemTramsform")) itemTransform_ = ParseBool(text.c_str()) != 0;
  if (read(L"ItemTramsformScaleMax")) itemTransformMax_ = ParseDouble(text.c_str());
  if (read(L"ItemTramsformSpeed")) itemTransformSpeed_ = ParseDouble(text.c_str());
  if (read(L"MultiSelect")) multiSelect_ = ParseBool(text.c_str()) != 0;
  if (read(L"MinColWidth")) minColumnWidth_ = ParseDword(text.c_str());
  return 1;
}

PropertyId ListCtrl::GetPropertyId(const char* name) {
  if (!name) return 0;
  for (const PropertyTableRow& row : kListCtrlRows)
    if (std::strcmp(name, row.name) == 0) return row.id;
  return Element::GetPropertyId(name);
}

Element* ListCtrl::FindDescendant(const std::string& name) {
  // An unset part name must find nothing, rather than match an element whose name is empty.
  if (name.empty()) return nullptr;
  return FindNamedDescendant(this, name.c_str());
}

// Replaces the parts of the old template with those of the new one, found by the names from the
// markup. A part that is absent or of another type leaves its pointer null, which the rest of the
// class allows for.
int32_t ListCtrl::ApplyTemplate(Object* templateObject) {
  if (presenter_) {
    LCContentPresenter* old = presenter_;
    // Cleared before the removal, so that calls made during it find no presenter and
    // DropTemplateParts does not release it a second time. The old presenter also has to leave the
    // children, because an empty child list is what makes a default presenter below.
    presenter_ = nullptr;
    old->UnbindRealized();
    old->SetList(nullptr);
    RemoveChild(old);
    Object::Dispose(old);
  }
  DropTemplateParts();
  int32_t result = Element::ApplyTemplate(templateObject);
  if (GetChildCount() == 0) {
    auto* made = new LCContentPresenter;
    if (InsertChild(-1, made)) {
      presenter_ = made;  // the creator's reference is the list's
      result = 1;
    } else {
      Object::Dispose(made);
    }
  } else if (auto* found = dynamic_cast<LCContentPresenter*>(FindDescendant(presenterName_))) {
    presenter_ = found;
    // A presenter found in the tree belongs to the tree, so the list takes its own reference;
    // DropTemplateParts can then release either kind in the same way.
    presenter_->AddRef();
    // The line count is cells divided by columns, so 12 cells in 4 columns make 3 lines. Without
    // columns or a data source the table starts empty.
    if (!presenter_->HasLineTable())
      presenter_->MakeLineTable(GetColumnCount() > 0 && PeekDataSource() ? GetItemCount() / GetColumnCount()
                                                                         : 0);
  }
  if (presenter_) presenter_->SetList(this);
  if (auto* bar = dynamic_cast<ScrollBar*>(FindDescendant(hBarName_))) {
    hBar_ = bar;
    hBar_->AddRef();
    hBar_->AddHandler(kEventScroll, this, &ListCtrl::OnHorizontalBarScroll);
  }
  if (auto* bar = dynamic_cast<ScrollBar*>(FindDescendant(vBarName_))) {
    vBar_ = bar;
    vBar_->AddRef();
    vBar_->AddHandler(kEventScroll, this, &ListCtrl::OnVerticalBarScroll);
  }
  if (auto* head = dynamic_cast<ListHeadPanel*>(FindDescendant(headerName_))) {
    header_ = head;
    header_->AddRef();
    header_->SetList(this);
  }
  // Has to come before ApplyColumnWidths, which gives this width to columns without an entry of
  // their own.
  if (defaultColumnWidth_ < minColumnWidth_) defaultColumnWidth_ = minColumnWidth_;
  ApplyColumnWidths();
  return result;
}

void ListCtrl::ApplyColumnWidths() {
  if (!hasColumnWidths_) return;
  const double minimum = minColumnWidth_;
  size_t next = 0;
  if (!columnWidthText_.empty()) {
    size_t start = 0;
    while (start <= columnWidthText_.size() && next < columnWidths_.size()) {
      size_t comma = columnWidthText_.find(',', start);
      if (comma == std::string::npos) comma = columnWidthText_.size();
      const std::string piece = columnWidthText_.substr(start, comma - start);
      // An empty piece is skipped without using up a column, and a small one is raised to the
      // minimum. With 4 columns, minimum 20 and default 50, the text 80,,10 gives 80, 20, 50, 50.
      // Pieces beyond the last column are ignored.
      if (!piece.empty()) columnWidths_[next++] = std::max(ParseDouble(piece.c_str()), minimum);
      start = comma + 1;
    }
  }
  for (; next < columnWidths_.size(); ++next) columnWidths_[next] = defaultColumnWidth_;
}

DPOINT ListCtrl::MeasureOverride(const DPOINT& available) {
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Measure(available.x, available.y);
  return available;
}

void ListCtrl::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  // Every child gets the whole area of the list, so dividing it among header, presenter and bars
  // is left to the template's own root.
  for (int32_t i = 0; i < GetChildCount(); ++i)
    GetChildAt(i)->Arrange(GetActualX(), GetActualY(), GetActualX() + GetActualWidth(),
                           GetActualY() + GetActualHeight());
}

void ListCtrl::OnKeyDown(EventArgs* args) {
  if (presenter_) presenter_->OnKeyDown(args);
}

// ---- Notifications ----

void ListCtrl::OnItemSelected(int32_t index) {
  // Selection changes come back from the data container one cell at a time; SelectLine puts a
  // notification batch of the presenter around them.
  if (presenter_) presenter_->RaiseCellSelection(index, true);
}

void ListCtrl::OnItemDeselected(int32_t index) {
  if (presenter_) presenter_->RaiseCellSelection(index, false);
}

// The header counts the columns and the presenter the cells; without them the list keeps the counts
// itself, so that the flags and the counts still agree.
void ListCtrl::OnRowInserted(int32_t row) {
  if (presenter_)
    presenter_->OnLineInserted(row);
  else
    SetItemCount(GetItemCount() + GetColumnCount());
}

void ListCtrl::OnRowRemoved(int32_t row) {
  if (presenter_)
    presenter_->OnLineRemoved(row);
  else
    SetItemCount(std::max(GetItemCount() - GetColumnCount(), 0));
}

void ListCtrl::OnColumnInserted(int32_t column) {
  // Counted before the header or InsertColumnWidth changes the column count: 12 cells in 4 columns
  // are 3 lines and become 15 cells, while dividing by 5 afterwards would give 2 lines.
  const int32_t lines = GetColumnCount() > 0 ? GetItemCount() / GetColumnCount() : 0;
  if (header_)
    header_->OnColumnInserted(column);
  else
    InsertColumnWidth(column);
  if (presenter_)
    presenter_->OnColumnInserted(column);
  else
    SetItemCount(GetItemCount() + lines);
}

void ListCtrl::OnColumnRemoved(int32_t column) {
  // Counted before the column goes, for the same reason: 12 cells in 4 columns are 3 lines, so 9
  // cells remain.
  const int32_t lines = GetColumnCount() > 0 ? GetItemCount() / GetColumnCount() : 0;
  if (header_)
    header_->OnColumnRemoved(column);
  else
    RemoveColumnWidth(column);
  if (presenter_)
    presenter_->OnColumnRemoved(column);
  else
    SetItemCount(std::max(GetItemCount() - lines, 0));
}

void ListCtrl::OnItemChanged(int32_t index) {
  if (presenter_) presenter_->UpdateCell(index);
}

void ListCtrl::OnItemsReset(int32_t oldCount) {
  if (presenter_) presenter_->Reset(oldCount);
  if (header_) header_->RemoveFillItem();
}

int32_t ListCtrl::EnsureItemVisible(int32_t index) {
  return presenter_ ? presenter_->EnsureVisibleHorizontally(index) : 0;
}

int32_t ListCtrl::EnsureRowVisible(int32_t row) {
  // Scrolls at once, which also ends a scroll animation still running.
  return presenter_ ? presenter_->EnsureLineVisible(row, false) : 0;
}

// A column of -1 asks for the common template; otherwise a key set for that column takes
// precedence. The caller owns the new element. Null comes back for an empty key, a resource that
// is no DataTemplate, or a template whose result is no Element; such a result is disposed of here,
// as nobody else would hold it.
Element* ListCtrl::CreateItemElement(int32_t /*cell*/, int32_t column) {
  std::string key = itemKey_;
  if (column != -1) {
    auto it = columnKeys_.find(column);
    if (it != columnKeys_.end()) key = it->second;
  }
  if (key.empty()) return nullptr;
  ShortName name(key.c_str());
  Ref<Object> found = Adopt(FindResourceObject(name.c_str()));
  auto* tmpl = dynamic_cast<DataTemplate*>(found.Get());
  if (!tmpl) return nullptr;
  DependencyObject* made = tmpl->Instantiate();
  auto* element = dynamic_cast<Element*>(made);
  if (!element && made) Object::Dispose(made);
  return element;
}

// Differs from CreateItemElement in cloning the template's content instead of instantiating the
// template. The caller owns the result here too.
Element* ListCtrl::CreateFromKey(const std::string& key) {
  if (key.empty()) return nullptr;
  ShortName name(key.c_str());
  Ref<Object> found = Adopt(FindResourceObject(name.c_str()));
  auto* tmpl = dynamic_cast<DataTemplate*>(found.Get());
  if (!tmpl) return nullptr;
  Ref<DependencyObject> content = Adopt(tmpl->GetContent());
  if (!content) return nullptr;
  Object* made = content->Clone();
  auto* element = dynamic_cast<Element*>(made);
  if (!element && made) Object::Dispose(made);
  return element;
}

void ListCtrl::RaiseTransformMax(int32_t line) {
  auto args = Make<ItemTransformMaxEventArgs>(kEventItemTransformMax, this, line);
  RaiseRoutedEvent(args.Get());
}

// ---- Lines and cells ----

void ListCtrl::SelectLine(int32_t line, int32_t exclusive) {
  // Selecting needs the presenter's line table. Until that exists the request is only remembered,
  // the latest one replacing any earlier one, and the current line does not change.
  if (presenter_ && presenter_->HasLineTable()) {
    // Set before SelectRow, so that whoever is notified of the selection already sees the new
    // current line.
    currentLine_ = line;
    presenter_->BeginNotificationBatch();
    SelectRow(line, exclusive);
    presenter_->EndNotificationBatch();
    if (itemTransform_) presenter_->StartTransformClock();
    return;
  }
  pendingSelect_ = true;
  pendingLine_ = line;
  pendingExclusive_ = exclusive;
}

void ListCtrl::ApplyPendingSelection() {
  if (!pendingSelect_) return;
  // Cleared before the call, because SelectLine sets it again when the line table is still
  // missing; clearing it afterwards would lose the request.
  pendingSelect_ = false;
  SelectLine(pendingLine_, pendingExclusive_);
}

void ListCtrl::ClampCurrentLine() {
  const int32_t lines = GetLineCount();
  // An emptied list ends with -1, meaning no current line.
  if (currentLine_ > lines - 1) currentLine_ = lines - 1;
}

// The first cell of a line stands for the whole line. The buffer has no size argument, so it must
// have room for every selected line; a call with a null buffer gives the count.
int32_t ListCtrl::GetSelectedLines(int32_t* buffer, int32_t* count) const {
  const int32_t columns = GetColumnCount();
  const int32_t lines = columns > 0 ? GetItemCount() / columns : 0;
  int32_t n = 0;
  for (int32_t line = 0; line < lines; ++line) {
    if (!IsItemSelected(line * columns)) continue;
    if (buffer) buffer[n] = line;
    ++n;
  }
  if (count) *count = n;
  return n;
}

int32_t ListCtrl::GetLineCount() const {
  return presenter_ ? presenter_->GetLineCount() : 0;
}

void ListCtrl::GetVisibleRange(int32_t* firstLine, int32_t* endLine, int32_t* firstColumn,
                               int32_t* endColumn) const {
  // All four stay -1 without a presenter, and the caller may pass null for those it does not need.
  int32_t a = -1, b = -1, c = -1, d = -1;
  if (presenter_) presenter_->GetVisibleRange(nullptr, &a, &b, &c, &d);
  if (firstLine) *firstLine = a;
  if (endLine) *endLine = b;
  if (firstColumn) *firstColumn = c;
  if (endColumn) *endColumn = d;
}

int32_t ListCtrl::LineFromPoint(double x, double y) const {
  return presenter_ ? presenter_->LineFromPoint(x, y) : -1;
}

// The caller must release the element returned. Null means the cell has no node or its node has no
// element.
Element* ListCtrl::GetCellElement(int32_t cell) const {
  ElementListNode* node = presenter_ ? presenter_->FindCellNode(cell) : nullptr;
  Element* e = node ? node->element : nullptr;
  if (e) e->AddRef();
  return e;
}

int32_t ListCtrl::CellIndexOfElement(Element* element) const {
  ElementListNode* node = presenter_ ? presenter_->FindNodeOfElement(element) : nullptr;
  return node ? node->index : -1;
}

Element* ListCtrl::GetFillItem(int32_t line) const {
  Element* e = presenter_ ? presenter_->PeekFillItem(line) : nullptr;
  if (e) e->AddRef();
  return e;
}

int32_t ListCtrl::FillLineOfElement(Element* element) const {
  return presenter_ ? presenter_->FillLineOfElement(element) : -1;
}

Element* ListCtrl::GetHeaderElement(int32_t index) const {
  return header_ ? header_->GetElement(index) : nullptr;
}

int32_t ListCtrl::HeaderIndexOfElement(Element* element) const {
  return header_ ? header_->IndexOfElement(element) : -1;
}

Element* ListCtrl::GetHeaderFillItem(int32_t index) const {
  // The fill item follows the item and edge pairs: 4 columns use indexes 0 to 7, so the fill is 8.
  if (!header_ || index != 2 * GetColumnCount()) return nullptr;
  Element* e = header_->PeekFillItem();
  if (e) e->AddRef();
  return e;
}

int32_t ListCtrl::HeaderFillIndexOfElement(Element* element) const {
  // The null test matters: a header without a fill item would otherwise match a null element.
  if (!header_ || !element || element != header_->PeekFillItem()) return -1;
  return 2 * GetColumnCount();
}

void ListCtrl::UpdateLine(int32_t line) {
  if (line < 0 || !presenter_) return;
  const int32_t columns = GetColumnCount();
  for (int32_t k = 0; k < columns; ++k) presenter_->UpdateCell(line * columns + k);
}

void ListCtrl::UpdateColumn(int32_t column) {
  if (column < 0 || !presenter_ || GetItemCount() <= 0) return;
  const int32_t columns = GetColumnCount();
  const int32_t lines = presenter_->GetLineCount();
  for (int32_t j = 0; j < lines; ++j) presenter_->UpdateCell(j * columns + column);
}

// ---- Geometry ----

int32_t ListCtrl::IsHeaderVisible() const {
  return header_ && header_->GetVisible() ? 1 : 0;
}

// Zero is accepted, so code dividing by the line height has to test it first. The scroll range
// depends on the height, so the bar and the offset are brought into line afterwards.
void ListCtrl::SetLineHeight(double height) {
  if (height < 0) return;
  lineHeight_ = height;
  UpdateVerticalBar();
  ClampVerticalOffset();
}

void ListCtrl::SetColumnWidth(int32_t column, double width) {
  // A width below the minimum is refused here, whereas ResizeColumn stops at the minimum.
  if (width < minColumnWidth_ || width < 0 || column < 0 || column >= GetColumnCount() || !header_ ||
      !presenter_ || column >= static_cast<int32_t>(columnWidths_.size()))
    return;
  // The header's total takes only the difference, so this must run before the old width is
  // overwritten: from 100 to 130 it adds 30.
  header_->AdjustTotalWidth(width - columnWidths_[static_cast<size_t>(column)]);
  columnWidths_[static_cast<size_t>(column)] = width;
  UpdateHorizontalBar();
  ClampHorizontalOffset();
}

double ListCtrl::GetColumnWidth(int32_t column) const {
  if (!header_ || !presenter_) return 0;
  return PeekColumnWidth(column);
}

// Checks both the column count and the stored widths, because the count can be set without any
// widths being made.
double ListCtrl::PeekColumnWidth(int32_t column) const {
  if (column < 0 || column >= GetColumnCount() || column >= static_cast<int32_t>(columnWidths_.size()))
    return 0;
  return columnWidths_[static_cast<size_t>(column)];
}

double ListCtrl::GetTotalColumnWidth() const {
  double sum = 0;
  for (int32_t k = 0; k < GetColumnCount(); ++k) sum += PeekColumnWidth(k);
  return sum;
}

void ListCtrl::ResizeColumn(double delta, int32_t edgeIndex) {
  // The edge of column k has index 2k + 1, so edge 5 belongs to column 2.
  const int32_t column = (edgeIndex - 1) / 2;
  if (column < 0 || column >= static_cast<int32_t>(columnWidths_.size())) return;
  double& width = columnWidths_[static_cast<size_t>(column)];
  const double minimum = minColumnWidth_;
  if (width + delta < minimum) {
    // The total changes by what the column really loses: a width of 60 with minimum 40 and a delta
    // of -50 takes off 20, not 50.
    if (header_) header_->AdjustTotalWidth(-(width - minimum));
    width = minimum;
  } else {
    width += delta;
    if (header_) header_->AdjustTotalWidth(delta);
  }
  UpdateHorizontalBar();
  ClampHorizontalOffset();
}

void ListCtrl::InsertColumnWidth(int32_t column) {
  SetColumnCount(GetColumnCount() + 1);
  // A position outside the widths appends the new column at the end.
  if (column < 0 || column > static_cast<int32_t>(columnWidths_.size()))
    column = static_cast<int32_t>(columnWidths_.size());
  columnWidths_.insert(columnWidths_.begin() + column, defaultColumnWidth_);
  hasColumnWidths_ = true;
}

void ListCtrl::RemoveColumnWidth(int32_t column) {
  SetColumnCount(std::max(GetColumnCount() - 1, 0));
  if (column >= 0 && column < static_cast<int32_t>(columnWidths_.size()))
    columnWidths_.erase(columnWidths_.begin() + column);
}

// ---- Offsets ----

double ListCtrl::GetMaxHorizontalOffset() const {
  return presenter_ ? presenter_->GetMaxHorizontalOffset() : 0;
}

double ListCtrl::GetMaxVerticalOffset() const {
  return presenter_ ? presenter_->GetMaxVerticalOffset() : 0;
}

// Returns the offset really set, from which ScrollHorizontally works out the distance moved. The
// bar is given the new maximum before the value, so that the value lies within the range it knows.
// The header is laid out again as well, since its columns move sideways with the cells.
double ListCtrl::SetHorizontalOffset(double offset, bool clamp) {
  if (clamp) {
    const double maximum = GetMaxHorizontalOffset();
    if (hBar_) hBar_->SetMaximum(maximum);
    offset = std::clamp(offset, 0.0, maximum);
  }
  horizontalOffset_ = offset;
  if (hBar_) hBar_->SetValue(offset);
  if (header_) header_->InvalidateLayout(kLayoutChildren, true);
  if (presenter_) presenter_->InvalidateLayout(kLayoutChildren, true);
  return horizontalOffset_;
}

// Without the clamp the offset may lie outside the range, which the presenter's bounce needs on
// its way back. The event is raised on each call, changed or not, and comes last so that listeners
// read the final offset.
double ListCtrl::SetVerticalOffset(double offset, bool clamp) {
  if (clamp) {
    const double maximum = GetMaxVerticalOffset();
    if (vBar_) vBar_->SetMaximum(maximum);
    offset = std::clamp(offset, 0.0, maximum);
  }
  verticalOffset_ = offset;
  if (vBar_) vBar_->SetValue(offset);
  if (presenter_) presenter_->InvalidateLayout(kLayoutChildren, true);
  auto args = Make<ScrollEventArgs>(kEventVerticalOffsetChanged, this, kScrollDrag, verticalOffset_);
  RaiseRoutedEvent(args.Get());
  return verticalOffset_;
}

double ListCtrl::ScrollHorizontally(double delta) {
  const double old = horizontalOffset_;
  return SetHorizontalOffset(old + delta, true) - old;
}

// Gives the distance really moved: at 90 of 100, a delta of 30 returns 10.
double ListCtrl::ScrollVertically(double delta) {
  const double old = verticalOffset_;
  return SetVerticalOffset(old + delta, true) - old;
}

void ListCtrl::UpdateBar(ScrollBar* bar, double maximum, PropertyId visibleProperty, bool autoHide,
                         double view) {
  // The property is set even without a bar, so that a template can still follow it.
  SetBoolProperty(visibleProperty, maximum != 0 ? 1 : 0);
  if (!bar) return;
  bar->SetMinimum(0);
  // With nothing to scroll the bar still gets a range of 0 to 1 instead of an empty one, and is
  // hidden or disabled below.
  bar->SetMaximum(maximum == 0 ? 1 : maximum);
  if (autoHide)
    bar->SetVisible(maximum != 0 ? 1 : 0);
  else
    bar->SetEnable(maximum != 0 ? 1 : 0);
  bar->SetViewportSize(view);
}

void ListCtrl::UpdateHorizontalBar() {
  UpdateBar(hBar_, GetMaxHorizontalOffset(), kPropIsHScrollVisible, autoHideH_,
            presenter_ ? presenter_->GetActualWidth() : 0);
}

void ListCtrl::UpdateVerticalBar() {
  UpdateBar(vBar_, GetMaxVerticalOffset(), kPropIsVScrollVisible, autoHideV_,
            presenter_ ? presenter_->GetActualHeight() : 0);
}

void ListCtrl::OnHorizontalBarScroll(Object* listener, EventManager*, EventArgs* args) {
  auto* self = dynamic_cast<ListCtrl*>(listener);
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!self || !scroll) return;
  scroll->SetHandled(1);
  // The bar's value passes through the same clamp as other scrolling, and the limited offset is
  // written back to the bar.
  self->SetHorizontalOffset(scroll->GetValue(), true);
}

void ListCtrl::OnVerticalBarScroll(Object* listener, EventManager*, EventArgs* args) {
  auto* self = dynamic_cast<ListCtrl*>(listener);
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!self || !scroll) return;
  scroll->SetHandled(1);
  self->SetVerticalOffset(scroll->GetValue(), true);
}

}  // namespace PubQuillon
