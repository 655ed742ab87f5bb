// The template grid element: settings, markup attributes, events, the template and its presenter, the
// DataContainer hooks and the programming interface that forwards to the presenter.

#include "ui/items/TemplateGrid.h"

#include <algorithm>
#include <cstring>

#include "foundation/StringUtils.h"
#include "ui/controls/ScrollBar.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Templates.h"
#include "ui/items/TemplateGridEventArgs.h"

namespace PubQuillon {
namespace {

// Holds the grid's settings and turns changes to them into layout work, scroll corrections and
// routed events. Markup and the setters fill the fields, ApplyTemplate obtains the presenter and
// connects the named scroll bar and line select bar, and from then on geometry questions and data
// changes go to the presenter. Changes to cell size and item margins share one order: stop the
// scroll animation, capture the anchor, store the value, then correct range and offset and restore
// the anchor. Most paths accept a missing presenter, because settings can arrive before a template
// is applied.
const int32_t kTrue = 1;
// The row keeps the address of its default value, so that value must be an object with static
// lifetime.
const PropertyTableRow kTemplateGridRows[] = {
    {"IsScrollVisible", kPropIsScrollVisible, kKindBool, &kTrue, 0},
};

struct EventRow {
  const char* name;
  EventId id;
};
const EventRow kEventRows[] = {
    {"TemplateSelected", kEventTemplateSelected},
    {"TemplateUnselected", kEventTemplateUnselected},
    {"TemplateClicked", kEventTemplateClicked},
    {"TemplateDblClicked", kEventTemplateDblClicked},
    {"VisibleTemplateChanged", kEventVisibleTemplateChanged},
    {"TemplateFlickDropped", kEventTemplateFlickDropped},
    {"TemplateSizeChanged", kEventTemplateSizeChanged},
    {"TemplateFocused", kEventTemplateFocused},
    {"TemplateUnfocused", kEventTemplateUnfocused},
    {"TemplateSelectBegin", kEventTemplateSelectBegin},
    {"TemplateSelectEnd", kEventTemplateSelectEnd},
    {"TemplateLineSelectBegin", kEventTemplateLineSelectBegin},
    {"TemplateLineSelectEnd", kEventTemplateLineSelectEnd},
    {"TemplateBoxSelectBegin", kEventTemplateBoxSelectBegin},
    {"TemplateBoxSelectEnd", kEventTemplateBoxSelectEnd},
    {"TemplateRowCountChanged", kEventTemplateRowCountChanged},
    {"TemplateColCountChanged", kEventTemplateColCountChanged},
};

// The option attributes in the order of their bits (0x1 upwards).
const wchar_t* const kOptionAttributes[] = {L"MouseWheelZoom",
                                            L"MultiSelect",
                                            L"MultiSelectGesture",
                                            L"ZoomGesture",
                                            L"FocusedItemScrollToCenter",
                                            L"AnimationScrollByScrollbar",
                                            L"RoundItemPosition",
                                            L"PageMode",
                                            L"ItemMoveAnimation"};

bool Is(const std::string& text, const char* word) {
  return MyApp::CompareNoCase(text, word) == 0;
}

// A keyword attribute: its index among the words, or -1 when absent, empty or unknown.
int32_t ReadKeyword(MarkupLoader* loader, const wchar_t* name, std::initializer_list<const char*> words) {
  // The index doubles as the stored setting, so the word order at each call must match the
  // constants: "Disable" as the third mouse wheel word gives 2. Callers ignore -1 and so keep the
  // current value.
  std::string text;
  if (!loader->GetAttributeA(text, name) || text.empty()) return -1;
  int32_t i = 0;
  for (const char* w : words) {
    if (Is(text, w)) return i;
    ++i;
  }
  return -1;
}

// Writes the output only on success, so a missing or empty attribute leaves the member passed in
// as it was.
bool ReadText(MarkupLoader* loader, const wchar_t* name, std::string* out) {
  std::string text;
  if (!loader->GetAttributeA(text, name) || text.empty()) return false;
  *out = text;
  return true;
}

bool ReadNumber(MarkupLoader* loader, const wchar_t* name, double* out) {
  std::string text;
  if (!loader->GetAttributeA(text, name) || text.empty()) return false;
  *out = ParseDouble(text.c_str());
  return true;
}

bool ReadRect(MarkupLoader* loader, const wchar_t* name, DRect* out) {
  std::string text;
  if (!loader->GetAttributeA(text, name) || text.empty()) return false;
  ParseDRect(text.c_str(), out);
  return true;
}

// Compares exactly, without a tolerance; the margin setters use it to skip work when nothing
// changed.
bool SameRect(const DRect& a, const DRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A non-null result carries the reference that QueryInterface added, so the caller must release
// it. Null covers both no customiser and one that lacks the interface.
IDCDataItemUICustomize* QueryLine(MyApp::IUnknown* object) {
  if (!object) return nullptr;
  void* out = nullptr;
  if (object->QueryInterface(IID_IDCDataItemUICustomize, &out) != plat::S_OK || !out) return nullptr;
  return static_cast<IDCDataItemUICustomize*>(out);
}

}  // namespace

const PropertyTableRow* TemplateGrid::GetPropertyRows(size_t* count) {
  *count = sizeof(kTemplateGridRows) / sizeof(kTemplateGridRows[0]);
  return kTemplateGridRows;
}

TemplateGrid::TemplateGrid() {
  SetClipBound(1);
  SetFocusable(1);
}

// Clear nulls both pointers after releasing them, so an object cleared earlier releases nothing
// twice here.
TemplateGrid::~TemplateGrid() {
  if (presenter_) presenter_->Release();
  if (lineCustomizer_) lineCustomizer_->Release();
}

Object* TemplateGrid::Clone() {
  auto* copy = new TemplateGrid;
  copy->CopyFrom(this);
  return copy;
}

// Copies configuration, not running state: the presenter, line customiser, scroll offset, pinned
// item and focus stay with the source. The copy gets its own presenter when a template is applied
// to it.
void TemplateGrid::CopyFrom(Object* source) {
  DataContainer::CopyFrom(source);
  auto* other = dynamic_cast<TemplateGrid*>(source);
  // A source of another type still passes on what the base class copied.
  if (!other) return;
  templateKey_ = other->templateKey_;
  lineTemplateKey_ = other->lineTemplateKey_;
  scrollBarName_ = other->scrollBarName_;
  selectBoxName_ = other->selectBoxName_;
  lineSelectBarName_ = other->lineSelectBarName_;
  dragAngle_ = other->dragAngle_;
  layoutKind_ = other->layoutKind_;
  templateWidth_ = other->templateWidth_;
  templateHeight_ = other->templateHeight_;
  templateMinWidth_ = other->templateMinWidth_;
  templateMinHeight_ = other->templateMinHeight_;
  templateMaxWidth_ = other->templateMaxWidth_;
  templateMaxHeight_ = other->templateMaxHeight_;
  templateMarginH_ = other->templateMarginH_;
  templateMarginV_ = other->templateMarginV_;
  SetTemplateMargin(other->templateMargin_);
  SetLineTemplateMargin(other->lineTemplateMargin_);
  lineLayoutKind_ = other->lineLayoutKind_;
  options_ = other->options_;
  selectMode_ = other->selectMode_;
  mouseWheelMode_ = other->mouseWheelMode_;
  direction_ = other->direction_;
  pageModeDirection_ = other->pageModeDirection_;
  layoutAlign_ = other->layoutAlign_;
}

void TemplateGrid::Clear() {
  // The parts are looked up by name, so this comes before the base class clears the element.
  if (ScrollBar* bar = FindScrollBar())
    bar->RemoveHandler(kEventScroll, this, &TemplateGrid::OnScrollBarScroll);
  if (TGLineSelectBar* bar = FindLineSelectBar())
    if (bar->GetGrid() == this) bar->SetGrid(nullptr);
  if (presenter_) {
    TGContentPresenter* p = presenter_;
    // The member is emptied before the release, so code that runs during the release finds no
    // presenter. The presenter's pointer back to the grid is not counted and must be cut, since
    // someone else may still hold the presenter.
    presenter_ = nullptr;
    p->SetGrid(nullptr);
    p->Release();
  }
  if (lineCustomizer_) {
    MyApp::IUnknown* c = lineCustomizer_;
    lineCustomizer_ = nullptr;
    c->Release();
  }
  dropTargetInsets_.reset();
  insertGapRatio_.reset();
  DataContainer::Clear();
}

int32_t TemplateGrid::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  ReadText(loader, L"TemplateKey", &templateKey_);
  ReadText(loader, L"LineTemplateKey", &lineTemplateKey_);
  ReadText(loader, L"ScrollBar", &scrollBarName_);
  ReadText(loader, L"SelectBox", &selectBoxName_);
  ReadText(loader, L"LineSelectBar", &lineSelectBarName_);
  std::string text;
  if (loader->GetAttributeA(text, L"AutoHideScroll") && !text.empty())
    autoHideScroll_ = ParseBool(text.c_str()) != 0;
  double v = 0;
  if (ReadNumber(loader, L"DragAngle", &v)) SetDragAngle(v);
  // "Fixed" and "Stretch" have the indexes 0 and 1, the values of kTGLayoutFixed and
  // kTGLayoutStretch.
  if (int32_t k = ReadKeyword(loader, L"TemplateLayoutKind", {"Fixed", "Stretch"}); k >= 0) layoutKind_ = k;
  // The width also sets a default minimum of half its value, so TemplateMinWidth has to be read
  // afterwards to win. A width of 100 alone gives a minimum of 50; with TemplateMinWidth 80 it is
  // 80. The height works the same way.
  if (ReadNumber(loader, L"TemplateWidth", &v)) {
    templateWidth_ = v;
    templateMinWidth_ = v / 2;
  }
  if (ReadNumber(loader, L"TemplateMaxWidth", &v)) templateMaxWidth_ = v;
  if (ReadNumber(loader, L"TemplateMinWidth", &v)) templateMinWidth_ = v;
  if (ReadNumber(loader, L"TemplateHeight", &v)) {
    templateHeight_ = v;
    templateMinHeight_ = v / 2;
  }
  if (ReadNumber(loader, L"TemplateMaxHeight", &v)) templateMaxHeight_ = v;
  if (ReadNumber(loader, L"TemplateMinHeight", &v)) templateMinHeight_ = v;
  if (ReadNumber(loader, L"TemplateMarginH", &v)) templateMarginH_ = v;
  if (ReadNumber(loader, L"TemplateMarginV", &v)) templateMarginV_ = v;
  DRect r{0, 0, 0, 0};
  if (ReadRect(loader, L"TemplateMargin", &r)) SetTemplateMargin(r);
  // One variable serves both attributes; zeroing it keeps the first margin out of the second read.
  r = {0, 0, 0, 0};
  if (ReadRect(loader, L"LineTemplateMargin", &r)) SetLineTemplateMargin(r);
  if (int32_t k = ReadKeyword(loader, L"LineTemplateLayoutKind", {"BySize", "ByItem"}); k >= 0)
    SetLineLayoutKind(k);
  // The position in the name table is the bit number: PageMode at index 7 sets 0x80, which is
  // kTGPageMode. A new name must therefore go where its bit is. Text other than "True", in any
  // letter case, clears the bit, while a missing or empty attribute leaves it.
  for (size_t i = 0; i < sizeof(kOptionAttributes) / sizeof(kOptionAttributes[0]); ++i) {
    if (!loader->GetAttributeA(text, kOptionAttributes[i]) || text.empty()) continue;
    const uint32_t bit = 1u << i;
    options_ = Is(text, "True") ? (options_ | bit) : (options_ & ~bit);
  }
  if (int32_t k = ReadKeyword(loader, L"SelectMode", {"ToggleOff", "ToggleOn"}); k >= 0) SetSelectMode(k);
  if (int32_t k = ReadKeyword(loader, L"MouseWheelMode", {"Scroll", "ScrollAndZoom", "Disable"}); k >= 0)
    mouseWheelMode_ = k;
  if (int32_t k = ReadKeyword(loader, L"TouchScroll", {"On", "Off", "OnTouchScreen"}); k >= 0)
    touchScroll_ = k;
  if (int32_t k = ReadKeyword(loader, L"Direction", {"Horizontal", "Vertical"}); k >= 0) direction_ = k;
  if (int32_t k = ReadKeyword(loader, L"PageModeDirection", {"Horizontal", "Vertical"}); k >= 0)
    SetPageModeDirection(k);
  std::wstring wide;
  if (loader->GetAttribute(wide, L"LayoutAlign") && !wide.empty()) {
    // This word has its own value, 255, and is matched first. Other words go to ParseLayoutAlign,
    // and the current alignment stays when it reports failure.
    if (MyApp::CompareNoCase(std::wstring_view(wide), std::wstring_view(L"FullAverage")) == 0) {
      layoutAlign_ = kTGAlignFullAverage;
    } else {
      int32_t align = layoutAlign_;
      if (ParseLayoutAlign(wide.c_str(), &align)) layoutAlign_ = align;
    }
  }
  return 1;
}

// The property name must match in letter case, unlike event names, which are compared without
// regard to it.
PropertyId TemplateGrid::GetPropertyId(const char* name) {
  if (!name) return 0;
  if (std::strcmp(name, "IsScrollVisible") == 0) return kPropIsScrollVisible;
  return Element::GetPropertyId(name);
}

EventId TemplateGrid::GetEventIdByName(const char* name) {
  if (!name) return 0;
  // The grid's own names are tried first; unknown ones go on to the base class.
  for (const EventRow& row : kEventRows)
    if (MyApp::CompareNoCase(std::string_view(name), std::string_view(row.name)) == 0) return row.id;
  return Element::GetEventIdByName(name);
}

int32_t TemplateGrid::ApplyTemplate(Object* templateObject) {
  // The call receives the address of presenter_ so that it can set it. The named parts are looked
  // up only after the template has been applied, since they may come from it.
  const int32_t result = ApplyPresenterTemplate(this, &presenter_, templateObject);
  if (TGLineSelectBar* bar = FindLineSelectBar()) bar->SetGrid(this);
  // A pair already registered is not added again.
  if (ScrollBar* bar = FindScrollBar()) bar->AddHandler(kEventScroll, this, &TemplateGrid::OnScrollBarScroll);
  return result;
}

// The grid asks for all the space offered, whatever its items need; content larger than that is
// reached by scrolling.
DPOINT TemplateGrid::MeasureOverride(const DPOINT& available) {
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Measure(available.x, available.y);
  return available;
}

void TemplateGrid::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  // Each child gets the grid's full rectangle, so several children lie on top of one another.
  for (int32_t i = 0; i < GetChildCount(); ++i)
    GetChildAt(i)->Arrange(GetActualX(), GetActualY(), GetActualX() + GetActualWidth(),
                           GetActualY() + GetActualHeight());
}

// ---- Events ----

void TemplateGrid::RaisePlain(EventId id) {
  auto args = Make<EventArgs>(id, this);
  RaiseRoutedEvent(args.Get());
}

void TemplateGrid::RaiseItemEvent(EventId id, int32_t index) {
  // The element is null for an item that is not realised; the event is still raised, and handlers
  // can rely on the index.
  Element* item = presenter_ ? presenter_->GetItemElement(index) : nullptr;
  auto args = Make<TemplateItemEventArgs>(id, this, item, index);
  RaiseRoutedEvent(args.Get());
}

// Begin and end must be raised in pairs. The line select bar raises begin on a press and end on
// the release, so a sweep over many lines forms one bracket.
void TemplateGrid::RaiseSelectBracket(bool begin) {
  RaisePlain(begin ? kEventTemplateSelectBegin : kEventTemplateSelectEnd);
}
void TemplateGrid::RaiseLineSelectBracket(bool begin) {
  RaisePlain(begin ? kEventTemplateLineSelectBegin : kEventTemplateLineSelectEnd);
}
void TemplateGrid::RaiseBoxSelectBracket(bool begin) {
  RaisePlain(begin ? kEventTemplateBoxSelectBegin : kEventTemplateBoxSelectEnd);
}

// The argument, which tells selecting from deselecting, is ignored: both raise the same begin and
// end events.
void TemplateGrid::OnSelectionChangeBegin(int32_t) {
  RaiseSelectBracket(true);
}
void TemplateGrid::OnSelectionChangeEnd(int32_t) {
  RaiseSelectBracket(false);
}
void TemplateGrid::OnLineSelectionBegin(int32_t) {
  RaiseLineSelectBracket(true);
}
void TemplateGrid::OnLineSelectionEnd(int32_t) {
  RaiseLineSelectBracket(false);
}

void TemplateGrid::OnItemSelected(int32_t index) {
  // The permit is set before the event is raised, so handlers already find it in place.
  // Deselecting grants it just as selecting does.
  if (presenter_) presenter_->PermitWheelZoom();
  RaiseItemEvent(kEventTemplateSelected, index);
}

void TemplateGrid::OnItemDeselected(int32_t index) {
  if (presenter_) presenter_->PermitWheelZoom();
  RaiseItemEvent(kEventTemplateUnselected, index);
}

void TemplateGrid::OnItemInserted(int32_t index) {
  // Without a presenter there are no realised elements to keep in step with the data, so the
  // change can be dropped here.
  if (presenter_) presenter_->OnItemInserted(index);
}
void TemplateGrid::OnItemRemoved(int32_t index) {
  if (presenter_) presenter_->OnItemRemoved(index);
}
void TemplateGrid::OnItemsReset() {
  if (presenter_) presenter_->OnItemsReset();
}
void TemplateGrid::OnItemChanged(int32_t index) {
  if (presenter_) presenter_->OnItemChanged(index);
}

// ---- Settings ----

void TemplateGrid::RelayoutGrid() {
  InvalidateLayout(kLayoutChildren, true);
}

void TemplateGrid::RelayoutPresenter() {
  // Cells can move inside the presenter while its own rectangle stays the same, so setters that
  // affect the cells invalidate it in addition to the grid.
  if (presenter_) presenter_->InvalidateLayout(kLayoutChildren, true);
}

void TemplateGrid::SetLayoutKind(int32_t kind) {
  if (kind == layoutKind_) return;
  layoutKind_ = kind;
  RelayoutGrid();
  RelayoutPresenter();
}

void TemplateGrid::SetDirection(int32_t d) {
  if (d == direction_) return;
  direction_ = d;
  RelayoutGrid();
}

void TemplateGrid::SetPageModeDirection(int32_t d) {
  if (d == pageModeDirection_) return;
  pageModeDirection_ = d;
  RelayoutGrid();
}

void TemplateGrid::SetLayoutAlign(int32_t align) {
  if (align == layoutAlign_) return;
  layoutAlign_ = align;
  RelayoutGrid();
  RelayoutPresenter();
}

void TemplateGrid::SetSelectMode(int32_t mode) {
  selectMode_ = mode;
  RelayoutGrid();
}

void TemplateGrid::SetDragAngle(double a) {
  // Values outside the range are moved to its nearer end: 120 becomes 90.
  dragAngle_ = std::clamp(a, 0.0, 90.0);
}

void TemplateGrid::SetFlickVelocityRatio(double r) {
  flickVelocityRatio_ = std::clamp(r, 0.0, 1.0);
}

// Thirty cells per second, held between 1600 and 5000: a cell of 40 gives 1600, 100 gives 3000 and
// 200 gives 5000. The ratio is applied after the clamp, so it can take the result outside these
// limits.
double TemplateGrid::GetFlickMaxSpeed() const {
  const double along = IsVertical() ? templateHeight_ : templateWidth_;
  return std::clamp(along * 30, 1600.0, 5000.0) * flickMaxSpeedRatio_;
}

// Page mode steps by half a page, so a page of 600 gives 300. Otherwise the step is one cell
// without its gap. The ratio scales both.
double TemplateGrid::GetScrollStep() const {
  if (IsPageMode()) return (IsVertical() ? GetPageHeight() : GetPageWidth()) / 2 * scrollStepRatio_;
  return (IsVertical() ? templateHeight_ : templateWidth_) * scrollStepRatio_;
}

void TemplateGrid::ChangeTemplateWidth(double w, bool keepAnchor) {
  ChangeTemplateSize(1, w, keepAnchor);
}

void TemplateGrid::ChangeTemplateHeight(double h, bool keepAnchor) {
  ChangeTemplateSize(2, h, keepAnchor);
}

void TemplateGrid::ChangeTemplateSize(int32_t which, double value, bool keepAnchor) {
  // A reference to the member chosen, so the comparison here and the assignment further down act
  // on the same field.
  double& size = which == 1 ? templateWidth_ : templateHeight_;
  if (value == size) return;
  // The snapshot must be taken while the old size is in place. One that is still pending is kept,
  // so a width change followed by a height change before the next layout glides from the geometry
  // before both.
  if (HasOption(kTGItemMoveAnimation) && presenter_ && presenter_->HasArranged() &&
      !presenter_->HasLayoutSnapshot())
    presenter_->TakeLayoutSnapshot();
  // A running scroll was computed for the old cell size and would go on overwriting the offset
  // corrected below.
  if (presenter_) presenter_->StopScrollAnimation();
  // The anchor records a position in the old geometry, so it has to be captured before the size
  // changes.
  const int32_t captured = CaptureScrollAnchor();
  size = value;
  // The new size changes the scroll extent, so the range is updated before the offset is applied
  // again. The anchor is restored last, on top of that corrected offset.
  UpdateScrollBarRange();
  ApplyPinnedItem();
  ReapplyScrollOffset();
  if (keepAnchor && presenter_) presenter_->RestoreScrollAnchor(nullptr, true);
  RelayoutGrid();
  RelayoutPresenter();
  if (captured) ReleaseScrollAnchor();
  // Raised at the end, so handlers that query the grid see the new size and offset. It carries
  // both dimensions along with which of them changed.
  auto args = Make<TemplateSizechangedEventArgs>(kEventTemplateSizeChanged, this, which, templateWidth_,
                                                 templateHeight_);
  RaiseRoutedEvent(args.Get());
}

// Steps 3 to 6 of a cell-size change, always keeping the anchor, for the margins.
void TemplateGrid::AfterMarginChange(bool changed, bool captured) {
  // Relies on the caller having stopped the animation and captured the anchor before it stored the
  // new margin. Unlike a cell-size change, this takes no snapshot and raises no event.
  if (!changed) return;
  UpdateScrollBarRange();
  ApplyPinnedItem();
  ReapplyScrollOffset();
  if (presenter_) presenter_->RestoreScrollAnchor(nullptr, true);
  RelayoutGrid();
  RelayoutPresenter();
  if (captured) ReleaseScrollAnchor();
}

void TemplateGrid::SetTemplateMarginH(double v) {
  if (v == templateMarginH_) return;
  if (presenter_) presenter_->StopScrollAnimation();
  // Must precede the assignment, because the anchor is measured with the old gap.
  const int32_t captured = CaptureScrollAnchor();
  templateMarginH_ = v;
  AfterMarginChange(true, captured != 0);
}

void TemplateGrid::SetTemplateMarginV(double v) {
  if (v == templateMarginV_) return;
  if (presenter_) presenter_->StopScrollAnimation();
  const int32_t captured = CaptureScrollAnchor();
  templateMarginV_ = v;
  AfterMarginChange(true, captured != 0);
}

void TemplateGrid::SetTemplateMargin(const DRect& margin) {
  if (SameRect(margin, templateMargin_)) return;
  if (presenter_) presenter_->StopScrollAnimation();
  const int32_t captured = CaptureScrollAnchor();
  templateMargin_ = margin;
  AfterMarginChange(true, captured != 0);
}

// Concerns the line templates behind the items, not the item cells, so no anchor is captured and
// the scroll range is left alone.
void TemplateGrid::SetLineTemplateMargin(const DRect& margin) {
  if (SameRect(margin, lineTemplateMargin_)) return;
  if (presenter_) presenter_->StopScrollAnimation();
  lineTemplateMargin_ = margin;
  RelayoutGrid();
  RelayoutPresenter();
}

void TemplateGrid::SetLineLayoutKind(int32_t kind) {
  if (kind == lineLayoutKind_) return;
  if (presenter_) presenter_->StopScrollAnimation();
  lineLayoutKind_ = kind;
  RelayoutGrid();
  RelayoutPresenter();
}

void TemplateGrid::SetLineCustomizer(MyApp::IUnknown* customizer) {
  ReplaceRef(lineCustomizer_, customizer);
}

void TemplateGrid::UpdateLine(Element* element, int32_t line) {
  // The interface is queried anew on each call and released after use, so a replaced customiser
  // takes effect from the next call. Without one the line element is left as the template made it.
  if (IDCDataItemUICustomize* c = QueryLine(lineCustomizer_)) {
    c->UpdateItem(this, line, element);
    c->Release();
  }
}

void TemplateGrid::BindLine(Element* element, int32_t line) {
  if (IDCDataItemUICustomize* c = QueryLine(lineCustomizer_)) {
    c->BindItem(this, line, element);
    c->Release();
  }
}

void TemplateGrid::UnbindLine(Element* element, int32_t line) {
  if (IDCDataItemUICustomize* c = QueryLine(lineCustomizer_)) {
    c->UnbindItem(this, line, element);
    c->Release();
  }
}

void TemplateGrid::RefreshLine(int32_t line) {
  if (presenter_) presenter_->RefreshLine(line);
}

// ---- Geometry and items ----

void TemplateGrid::GetVisibleRange(int32_t* first, int32_t* last) const {
  // Without a presenter neither output is written, so callers should set both beforehand, as
  // GetFirstVisiblePage does with -1.
  if (presenter_) presenter_->GetVisibleRange(first, last);
}

int32_t TemplateGrid::GetFirstVisiblePage() const {
  if (!presenter_) return 0;
  int32_t first = -1, last = -1;
  presenter_->GetVisibleRange(&first, &last);
  const int32_t perPage = presenter_->GetItemsPerPage();
  // With 12 items per page and item 25 first in view, this is page 2. An empty range or a page
  // without items gives 0, which also avoids dividing by zero.
  return (first > 0 && perPage > 0) ? first / perPage : 0;
}

double TemplateGrid::GetPageWidth() const {
  const double w = presenter_ ? presenter_->ViewWidth() : 0;
  // A page is never smaller than one cell with its margins: a view of 150 with margins of 10 on
  // both sides and a cell of 200 gives 220. ViewWidth is used rather than the actual width because
  // it returns the old width while a snapshot's geometry is in place.
  return std::max(w, templateMargin_.left + templateMargin_.right + templateWidth_);
}

double TemplateGrid::GetPageHeight() const {
  const double h = presenter_ ? presenter_->ViewHeight() : 0;
  return std::max(h, templateMargin_.top + templateMargin_.bottom + templateHeight_);
}

// Adds a reference that the caller must release, unlike the presenter's GetItemElement. An item
// without a realised element gives null.
Element* TemplateGrid::GetItemPresenter(int32_t index) const {
  Element* e = presenter_ ? presenter_->GetItemElement(index) : nullptr;
  if (e) e->AddRef();
  return e;
}

int32_t TemplateGrid::GetItemIndexOfElement(Element* element) const {
  if (!presenter_) return -1;
  TGItemNode* node = presenter_->FindItemNodeOfElement(element);
  return node ? node->index : -1;
}

int32_t TemplateGrid::IsLineSelected(int32_t perLine, int32_t line) const {
  const int32_t first = perLine * line;
  const int32_t last = std::min(perLine * (line + 1) - 1, GetItemCount() - 1);
  if (first < 0 || last < first) return 0;
  for (int32_t i = first; i <= last; ++i)
    if (!IsSelected(i)) return 0;
  return 1;
}

void TemplateGrid::SetFocusedItemNoScroll(int32_t index) {
  if (index == focusedItem_) return;
  const int32_t old = focusedItem_;
  // Stored before the events, so a handler that asks for the focused item gets the new one. The
  // old item's event comes first. An item without a realised element changes focus silently, and
  // -1 clears the focus.
  focusedItem_ = index;
  if (old >= 0 && presenter_ && presenter_->GetItemElement(old)) RaiseItemEvent(kEventTemplateUnfocused, old);
  if (index >= 0 && presenter_ && presenter_->GetItemElement(index))
    RaiseItemEvent(kEventTemplateFocused, index);
}

void TemplateGrid::SetFocusedItem(int32_t index) {
  if (index == focusedItem_) return;
  // The scroll is requested before the focus moves, and it is animated, so the item may still be
  // on its way into view when the code below looks for its element.
  if (presenter_ && index >= 0) {
    if (HasOption(kTGFocusedItemScrollToCenter))
      presenter_->CenterItemInView(index, true);
    else
      presenter_->BringItemIntoView(index, true);
  }
  const int32_t old = focusedItem_;
  focusedItem_ = index;
  if (old >= 0 && presenter_ && presenter_->GetItemElement(old)) RaiseItemEvent(kEventTemplateUnfocused, old);
  if (index >= 0 && presenter_ && presenter_->GetItemElement(index))
    RaiseItemEvent(kEventTemplateFocused, index);
}

// After the data shrinks to 5 items, a focus of 7 becomes 4. With no items both values become -1,
// meaning none, and a value that is already -1 stays.
void TemplateGrid::ClampFocusAndAnchor() {
  const int32_t count = GetSourceCount();
  focusedItem_ = std::min(focusedItem_, count - 1);
  selectionAnchor_ = std::min(selectionAnchor_, count - 1);
}

Element* TemplateGrid::CreateFromTemplate(const std::string& key) {
  return CreateElementFromDataTemplate(this, key);
}

// The pointer returned is borrowed: callers must not release it, nor keep it after the part may
// have left the tree.
Element* TemplateGrid::FindSelectBox() {
  if (selectBoxName_.empty()) return nullptr;
  Element* found = nullptr;
  if (!FindName(selectBoxName_.c_str(), &found) || !found) return nullptr;
  found->Release();  // the tree holds it
  return found;
}

TGLineSelectBar* TemplateGrid::FindLineSelectBar() {
  if (lineSelectBarName_.empty()) return nullptr;
  Element* found = nullptr;
  if (!FindName(lineSelectBarName_.c_str(), &found) || !found) return nullptr;
  found->Release();  // the tree holds it
  // A part of another type under this name gives null, so callers treat it like a missing bar.
  return dynamic_cast<TGLineSelectBar*>(found);
}

}  // namespace PubQuillon
