// The grouped grid element: its property table and markup attributes, the template and presenter, the
// scroll offset and scroll bar, the current item, the data store's notifications and its events.

#include "ui/items/MultiTemplateGrid.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

#include "foundation/StringUtils.h"
#include "ui/controls/ScrollBar.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/core/Templates.h"
#include "ui/input/dragdrop/DragDropSession.h"
#include "ui/input/dragdrop/SysDropTarget.h"

namespace PubQuillon {
namespace {

// The table below stores addresses of defaults, so each default needs a named object that lives as
// long as the table. Rows of one kind share the same object.
const double kZero = 0;
const double kFifteen = 15;
const double kHuge = DBL_MAX;
const DRect kNoMargin{0, 0, 0, 0};
const uint32_t kDwordZero = 0;
// Bool properties are held as int32_t, so their defaults are 0 and 1 in that type rather than C++
// bool.
const int32_t kFalse = 0;
const int32_t kTrue = 1;
const char* const kEmpty = "";

// Serves name lookup, text parsing and the row list returned by GetPropertyRows. The default's C++
// type must match the row's kind: a double for kKindDouble, an int32_t for kKindBool, a pointer to
// a const char* for kKindString. A mismatch compiles unnoticed if the default column is an untyped
// pointer.
const PropertyTableRow kRows[] = {
    {"ItemWidth", kPropMTGItemWidth, kKindDouble, &kZero, 0},
    {"ItemHeight", kPropMTGItemHeight, kKindDouble, &kZero, 0},
    {"ItemHSpace", kPropMTGItemHSpace, kKindDouble, &kZero, 0},
    {"ItemVSpace", kPropMTGItemVSpace, kKindDouble, &kZero, 0},
    {"TitleBarSize", kPropMTGTitleBarSize, kKindDouble, &kZero, 0},
    {"ContentMargin", kPropMTGContentMargin, kKindRect, &kNoMargin, 0},
    {"ItemHeadSpace", kPropMTGItemHeadSpace, kKindDouble, &kZero, 0},
    {"ItemTailSpace", kPropMTGItemTailSpace, kKindDouble, &kZero, 0},
    {"Direction", kPropMTGDirection, kKindDword, &kDwordZero, 0},
    {"ItemLayout", kPropMTGItemLayout, kKindDword, &kDwordZero, 0},
    {"ItemTemplate", kPropMTGItemTemplate, kKindString, &kEmpty, 0},
    {"TitleTemplate", kPropMTGTitleTemplate, kKindString, &kEmpty, 0},
    {"ItemLayoutAlign", kPropMTGItemLayoutAlign, kKindDword, &kDwordZero, 0},
    {"ScrollBar", kPropMTGScrollBar, kKindString, &kEmpty, 0},
    {"IsScrollVisible", kPropMTGIsScrollVisible, kKindBool, &kFalse, 0},
    {"AutoHideScroll", kPropMTGAutoHideScroll, kKindBool, &kTrue, 0},
    {"MouseWheelMode", kPropMTGMouseWheelMode, kKindDword, &kDwordZero, 0},
    {"MultiSelect", kPropMTGMultiSelect, kKindBool, &kTrue, 0},
    {"MultiSelectGesture", kPropMTGMultiSelectGesture, kKindBool, &kTrue, 0},
    {"ZoomGesture", kPropMTGZoomGesture, kKindBool, &kTrue, 0},
    {"NullSelect", kPropMTGNullSelect, kKindBool, &kTrue, 0},
    {"TouchScroll", kPropMTGTouchScroll, kKindDword, &kDwordZero, 0},
    {"TouchScrollAngle", kPropMTGTouchScrollAngle, kKindDouble, &kFifteen, 0},
    {"SelectMode", kPropMTGSelectMode, kKindDword, &kDwordZero, 0},
    {"SelectBox", kPropMTGSelectBox, kKindString, &kEmpty, 0},
    {"FocusItemScrollToCenter", kPropMTGFocusItemScrollToCenter, kKindBool, &kFalse, 0},
    {"ItemMaxWidth", kPropMTGItemMaxWidth, kKindDouble, &kHuge, 0},
    {"ItemMaxHeight", kPropMTGItemMaxHeight, kKindDouble, &kHuge, 0},
    {"ItemMinWidth", kPropMTGItemMinWidth, kKindDouble, &kZero, 0},
    {"ItemMinHeight", kPropMTGItemMinHeight, kKindDouble, &kZero, 0},
    {"TitleStick", kPropMTGTitleStick, kKindBool, &kFalse, 0},
    {"GroupSpace", kPropMTGGroupSpace, kKindDouble, &kZero, 0},
    {"MoveItemAnimation", kPropMTGMoveItemAnimation, kKindBool, &kFalse, 0},
    {"GroupTemplate", kPropMTGGroupTemplate, kKindString, &kEmpty, 0},
    {"HasContextMenu", kPropMTGHasContextMenu, kKindBool, &kFalse, 0},
    {"DisplayMode", kPropMTGDisplayMode, kKindDword, &kDwordZero, 0},
    {"LineCount", kPropMTGLineCount, kKindDword, &kDwordZero, 0},
    {"RoundMouseWheel", kPropMTGRoundMouseWheel, kKindBool, &kFalse, 0},
    {"PageScroll", kPropMTGPageScroll, kKindBool, &kFalse, 0},
    {"CaptureScroll", kPropMTGCaptureScroll, kKindBool, &kTrue, 0},
};

// Pairs an event name with its id for the linear search in GetEventIdByName.
struct EventRow {
  const char* name;
  EventId id;
};
// Names are compared with strcmp, so case matters here, unlike the markup keywords handled by
// Keyword.
const EventRow kEventRows[] = {
    {"ItemSelected", kEventItemSelected},
    {"ItemUnselected", kEventItemUnselected},
    {"ItemClicked", kEventItemClicked},
    {"ItemDblClicked", kEventItemDblClicked},
    {"VisibleItemChanged", kEventVisibleItemChanged},
    {"ItemFlickDropped", kEventItemFlickDropped},
    {"ItemFocused", kEventItemFocused},
    {"ItemUnfocused", kEventItemUnfocused},
    {"ItemSelectBegin", kEventItemSelectBegin},
    {"ItemSelectEnd", kEventItemSelectEnd},
    {"ScrollOffsetChanged", kEventMTGScrollOffsetChanged},
    {"ContextMenuRequested", kEventContextMenuRequested},
    {"ItemBoxSelectBegin", kEventItemBoxSelectBegin},
    {"ItemBoxSelectEnd", kEventItemBoxSelectEnd},
    {"QueryItemDrop", kEventQueryItemDrop},
    {"ItemDropped", kEventItemDropped},
    {"QueryItemMouseOver", kEventQueryItemMouseOver},
    {"GroupClicked", kEventGroupClicked},
};

// The smallest positive normal double marks an unset size override.
constexpr double kUnset = DBL_MIN;

// Returns the position of text in words, ignoring case, or -1 when nothing matches. Callers cast
// the position straight to the property value, so the order of the list is part of the contract:
// "horizontal" against {"Vertical", "Horizontal"} gives 1, the value the layout code tests as
// GetDirection() == 1.
int32_t Keyword(const std::string& text, std::initializer_list<const char*> words) {
  int32_t i = 0;
  for (const char* w : words) {
    if (MyApp::CompareNoCase(text, w) == 0) return i;
    ++i;
  }
  return -1;
}

}  // namespace

// The count pointer is written without a check and must not be null. The returned table is static,
// so the caller does not free it.
const PropertyTableRow* MultiTemplateGrid::GetPropertyRows(size_t* count) {
  *count = sizeof(kRows) / sizeof(kRows[0]);
  return kRows;
}

MultiTemplateGrid::MultiTemplateGrid() {
  // Every override must start as kUnset. A zero would count as a real override and force
  // zero-sized items.
  std::fill(std::begin(overrides_), std::end(overrides_), kUnset);
  SetClipBound(1);
  SetFocusable(1);
}

MultiTemplateGrid::~MultiTemplateGrid() {
  // The grid holds one reference on its presenter. Clear gives it up and nulls the pointer, so it
  // is not released a second time here.
  if (presenter_) presenter_->Release();
}

void MultiTemplateGrid::CopyFrom(Object* source) {
  MultiTemplateGridData::CopyFrom(source);
}

void MultiTemplateGrid::Clear() {
  if (presenter_) {
    // The handler was registered with this grid as listener, so it is removed while the bar can
    // still be found by name, before the base class clears its data. GetScrollBar hands over a
    // reference, hence the Release.
    if (ScrollBar* bar = GetScrollBar()) {
      bar->RemoveHandler(kEventScroll, this, &MultiTemplateGrid::OnScrollBarScroll);
      bar->Release();
    }
    MTGContentPresenter* p = presenter_;
    // The member is nulled before the presenter is detached, so a call back into the grid during
    // SetGrid or Release finds no presenter. The local pointer carries the reference until it is
    // released.
    presenter_ = nullptr;
    p->SetGrid(nullptr);
    p->Release();
  }
  MultiTemplateGridData::Clear();
}

// ---- Properties ----

std::string MultiTemplateGrid::GetText(PropertyId id) const {
  const char* text = nullptr;
  // A failed read and a null string both come back as an empty string, so callers cannot tell them
  // apart. The const_cast is there because GetValue is called on a non-const object.
  if (!const_cast<MultiTemplateGrid*>(this)->GetValue(id, kKindString, &text) || !text) return std::string();
  return text;
}

int32_t MultiTemplateGrid::SetText(PropertyId id, const char* text) {
  // Null is stored as an empty string, which the lookups by name treat as "none set".
  const char* value = text ? text : "";
  return SetValue(id, kKindString, &value);
}

DRect MultiTemplateGrid::GetContentMargin() const {
  // The margin stays all zero if the read fails.
  DRect r{0, 0, 0, 0};
  const_cast<MultiTemplateGrid*>(this)->GetValue(kPropMTGContentMargin, kKindRect, &r);
  return r;
}

PropertyId MultiTemplateGrid::GetPropertyId(const char* name) {
  // The grid's own names win; names not in the table go on to Element.
  if (const PropertyTableRow* row = FindPropertyRow(kRows, sizeof(kRows) / sizeof(kRows[0]), name))
    return row->id;
  return Element::GetPropertyId(name);
}

int32_t MultiTemplateGrid::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  // Once a name is in the table the answer is final: null arguments or text that cannot be
  // converted return 0 without asking Element. On success *out receives the new value.
  if (const PropertyTableRow* row = FindPropertyRow(kRows, sizeof(kRows) / sizeof(kRows[0]), name)) {
    if (!text || !out) return 0;
    *out = QulValue::FromText(row->kind, text);
    return *out ? 1 : 0;
  }
  return Element::ParseValue(name, text, out);
}

EventId MultiTemplateGrid::GetEventIdByName(const char* name) {
  if (!name) return 0;
  for (const EventRow& row : kEventRows)
    if (std::strcmp(name, row.name) == 0) return row.id;
  return Element::GetEventIdByName(name);
}

int32_t MultiTemplateGrid::LoadFromMarkup(MarkupLoader* loader) {
  // Base attributes are read first, so the grid's own settings are applied on top of them. A null
  // loader still reports success.
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string text;
  // Fills the shared text buffer and reports whether there is something to use. An empty attribute
  // counts as absent, so the property keeps its current value.
  auto read = [&](const wchar_t* name) { return loader->GetAttributeA(text, name) && !text.empty(); };
  const struct {
    const wchar_t* name;
    PropertyId id;
  } numbers[] = {{L"ItemWidth", kPropMTGItemWidth},
                 {L"ItemHeight", kPropMTGItemHeight},
                 {L"ItemHSpace", kPropMTGItemHSpace},
                 {L"ItemVSpace", kPropMTGItemVSpace},
                 {L"TitleBarSize", kPropMTGTitleBarSize}},
    spaces[] = {{L"ItemHeadSpace", kPropMTGItemHeadSpace},
                {L"ItemTailSpace", kPropMTGItemTailSpace},
                {L"GroupSpace", kPropMTGGroupSpace}},
    bools[] = {{L"NullSelect", kPropMTGNullSelect},
               {L"MultiSelect", kPropMTGMultiSelect},
               {L"FocusItemScrollToCenter", kPropMTGFocusItemScrollToCenter},
               {L"TitleStick", kPropMTGTitleStick},
               {L"HasContextMenu", kPropMTGHasContextMenu},
               {L"AutoHideScroll", kPropMTGAutoHideScroll},
               {L"MoveItemAnimation", kPropMTGMoveItemAnimation},
               {L"RoundMouseWheel", kPropMTGRoundMouseWheel},
               {L"PageScroll", kPropMTGPageScroll},
               {L"CaptureScroll", kPropMTGCaptureScroll}},
    texts[] = {{L"ItemTemplate", kPropMTGItemTemplate},
               {L"TitleTemplate", kPropMTGTitleTemplate},
               {L"GroupTemplate", kPropMTGGroupTemplate},
               {L"ScrollBar", kPropMTGScrollBar},
               {L"SelectBox", kPropMTGSelectBox}};
  // strtod reads a leading number and yields 0 when there is none: "12px" sets 12, while "wide"
  // sets 0 rather than being skipped.
  for (const auto& a : numbers)
    if (read(a.name)) SetDoubleProperty(a.id, std::strtod(text.c_str(), nullptr));
  if (read(L"ContentMargin")) {
    DRect r{0, 0, 0, 0};
    ParseDRect(text.c_str(), &r);
    SetContentMargin(r);
  }
  for (const auto& a : spaces)
    if (read(a.name)) SetDoubleProperty(a.id, std::strtod(text.c_str(), nullptr));
  for (const auto& a : bools)
    if (read(a.name)) SetBoolProperty(a.id, ParseBool(text.c_str()));
  // For this and the other keyword attributes an unknown word gives -1 and leaves the property as
  // it was.
  if (read(L"Direction"))
    if (int32_t k = Keyword(text, {"Vertical", "Horizontal"}); k >= 0) SetDirection(static_cast<uint32_t>(k));
  if (read(L"ItemLayout"))
    if (int32_t k = Keyword(text, {"Fixed", "Stretch"}); k >= 0) SetItemLayout(static_cast<uint32_t>(k));
  if (read(L"SelectMode"))
    if (int32_t k = Keyword(text, {"ToggleOff", "ToggleOn"}); k >= 0) SetSelectMode(static_cast<uint32_t>(k));
  if (read(L"DisplayMode"))
    if (int32_t k = Keyword(text, {"Normal", "3DWall"}); k >= 0) SetDisplayMode(static_cast<uint32_t>(k));
  for (const auto& a : texts)
    if (read(a.name)) SetText(a.id, text.c_str());
  if (read(L"TouchScroll"))
    if (int32_t k = Keyword(text, {"On", "Off", "OnTouchScreen"}); k >= 0)
      SetTouchScroll(static_cast<uint32_t>(k));
  if (read(L"LineCount")) SetLineCount(ParseDword(text.c_str()));
  // ParseLayoutAlign takes wide text, so this attribute is read through the wide overload. Unlike
  // the keywords, text that cannot be parsed resets the alignment to 0.
  std::wstring wide;
  if (loader->GetAttribute(wide, L"ItemLayoutAlign") && !wide.empty()) {
    int32_t align = 0;
    if (!ParseLayoutAlign(wide.c_str(), &align)) align = 0;
    SetItemLayoutAlign(static_cast<uint32_t>(align));
  }
  return 1;
}

void MultiTemplateGrid::OnPropertyChanged(PropertyId id) {
  Element::OnPropertyChanged(id);
  // Index into previousSizes_, in the same order as overrides_: width, height, horizontal space,
  // vertical space.
  int32_t which = -1;
  switch (id) {
    case kPropMTGItemWidth:
      which = 0;
      break;
    case kPropMTGItemHeight:
      which = 1;
      break;
    case kPropMTGItemHSpace:
      which = 2;
      break;
    case kPropMTGItemVSpace:
      which = 3;
      break;
    default:
      // Other properties need nothing beyond the base handling; only the four item measures go
      // through the steps below.
      return;
  }
  // The snapshot must be taken before the relayout is requested, while the presenter still has its
  // old arrangement. One that already exists is kept, so several size changes before the next
  // layout share the earliest starting point.
  if (presenter_ && GetMoveItemAnimation() && presenter_->HasArranged() && !presenter_->HasRelayoutSnapshot())
    presenter_->CaptureRelayoutSnapshot();
  // The bar's range is refreshed before the clamp, because the clamp may push a new value into the
  // bar.
  SyncScrollBar();
  ClampScrollOffset();
  RelayoutGridAndPresenter();
  // Effective values are recorded, so an active override is remembered instead of the property
  // behind it. Only the slot that changed is written, and only after the steps above, which leaves
  // the old size available to them.
  const double now[4] = {GetEffectiveItemWidth(), GetEffectiveItemHeight(), GetEffectiveItemHSpace(),
                         GetEffectiveItemVSpace()};
  previousSizes_[which] = now[which];
}

void MultiTemplateGrid::SetFlickSpeedFactor(double v) {
  flickSpeedFactor_ = std::clamp(v, 0.0, 1.0);
}

double MultiTemplateGrid::GetMaxFlickSpeed() const {
  // Direction 1 scrolls horizontally, so the item's width is its length along the scroll axis;
  // otherwise it is the height.
  const double e = GetDirection() == 1 ? GetEffectiveItemWidth() : GetEffectiveItemHeight();
  // A 100-unit item gives 3000, a 40-unit item 1200 raised to 1600, and a 200-unit item 6000 cut
  // to 5000. The factor is applied after the limits, so the result may fall outside them.
  return std::clamp(30 * e, 1600.0, 5000.0) * maxFlickSpeedFactor_;
}

double MultiTemplateGrid::GetWheelStep() const {
  const double e = GetDirection() == 1 ? GetEffectiveItemWidth() : GetEffectiveItemHeight();
  // One wheel step is about one item, held between 60 and 120: lengths of 40, 100 and 300 give 60,
  // 100 and 120 before the factor is applied.
  return std::clamp(e, 60.0, 120.0) * wheelStepFactor_;
}

double MultiTemplateGrid::GetEffectiveItemWidth() const {
  // The exact comparison works because kUnset is only assigned, not computed. An override of 0 is
  // therefore a valid size and hides the property. The three getters below follow the same rule.
  return overrides_[0] != kUnset ? overrides_[0] : GetItemWidth();
}
double MultiTemplateGrid::GetEffectiveItemHeight() const {
  return overrides_[1] != kUnset ? overrides_[1] : GetItemHeight();
}
double MultiTemplateGrid::GetEffectiveItemHSpace() const {
  return overrides_[2] != kUnset ? overrides_[2] : GetItemHSpace();
}
double MultiTemplateGrid::GetEffectiveItemVSpace() const {
  return overrides_[3] != kUnset ? overrides_[3] : GetItemVSpace();
}

void MultiTemplateGrid::SetItemSizeOverrides(const double* sizes) {
  // Null clears all four overrides; otherwise sizes must hold four doubles in the order width,
  // height, horizontal space, vertical space. No relayout is requested here, so that is up to the
  // caller.
  for (int i = 0; i < 4; ++i) overrides_[i] = sizes ? sizes[i] : kUnset;
}

// ---- Template and layout ----

int32_t MultiTemplateGrid::ApplyTemplate(Object* templateObject) {
  // This call receives the address of presenter_ and so may replace it. The scroll bar is looked
  // up only afterwards, so that the lookup sees the tree the template produced.
  const int32_t result = ApplyPresenterTemplate(this, &presenter_, templateObject);
  if (ScrollBar* bar = GetScrollBar()) {
    bar->AddHandler(kEventScroll, this, &MultiTemplateGrid::OnScrollBarScroll);  // a repeat is refused
    bar->Release();
  }
  return result;
}

DPOINT MultiTemplateGrid::MeasureOverride(const DPOINT& available) {
  // Children are each offered the full space, and the grid then claims all of it whatever they ask
  // for. Content length matters only to scrolling, through GetMaxScrollOffset.
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Measure(available.x, available.y);
  return available;
}

void MultiTemplateGrid::ArrangeOverride(const DRect& finalRect) {
  // The base call comes first because the loop reads the grid's actual position and size. Every
  // child gets that same whole rectangle, so children overlap and place themselves inside it.
  Element::ArrangeOverride(finalRect);
  for (int32_t i = 0; i < GetChildCount(); ++i)
    GetChildAt(i)->Arrange(GetActualX(), GetActualY(), GetActualX() + GetActualWidth(),
                           GetActualY() + GetActualHeight());
}

void MultiTemplateGrid::RelayoutGridAndPresenter() {
  // The presenter is invalidated on its own as well, so its items are arranged again and not just
  // the grid's direct children.
  InvalidateLayout(kLayoutChildren, true);
  if (presenter_) presenter_->InvalidateLayout(kLayoutChildren, true);
}

Element* MultiTemplateGrid::CreateFromTemplate(const std::string& key) {
  return CreateElementFromDataTemplate(this, key);
}

// ---- Scroll offset and scroll bar ----

void MultiTemplateGrid::SetScrollOffset(double offset, int32_t invalidate, int32_t syncBar, int32_t raise) {
  // An unchanged offset does nothing at all: no bar update, no event, no relayout. Because the new
  // value is stored before the bar and the handlers hear of it, a nested call with the same offset
  // ends here.
  if (offset == scrollOffset_) return;
  scrollOffset_ = offset;
  if (syncBar) {
    if (ScrollBar* bar = GetScrollBar()) {
      bar->SetValue(offset);
      bar->Release();
    }
  }
  // Handlers run before the relayout is requested, so they see the new offset but possibly the old
  // arrangement.
  if (raise) {
    auto args = Make<ScrollEventArgs>(kEventMTGScrollOffsetChanged, this, 4, offset);
    RaiseRoutedEvent(args.Get());
  }
  if (invalidate && presenter_) presenter_->InvalidateLayout(kLayoutChildren, true);
}

void MultiTemplateGrid::ScrollTo(double offset, int32_t clamp, int32_t invalidate) {
  // The lower limit is applied last, so a negative maximum still gives 0. With a maximum of 300,
  // an offset of 500 becomes 300 and -20 becomes 0. With clamp off the offset is used as given.
  if (clamp) offset = std::max(0.0, std::min(offset, GetMaxScrollOffset()));
  SetScrollOffset(offset, invalidate, 1, 1);
}

void MultiTemplateGrid::ClampScrollOffset() {
  // Needed after anything that can shorten the content. If the offset is still in range,
  // SetScrollOffset returns at once and nothing is raised.
  SetScrollOffset(std::max(0.0, std::min(scrollOffset_, GetMaxScrollOffset())), 1, 1, 1);
}

// Finds the bar by its configured name on each call and returns it with a reference the caller
// must release. An element of another type under that name is released here and null is returned.
ScrollBar* MultiTemplateGrid::GetScrollBar() {
  const std::string name = GetScrollBarName();
  if (name.empty()) return nullptr;
  Element* found = nullptr;
  if (!FindName(name.c_str(), &found) || !found) return nullptr;
  auto* bar = dynamic_cast<ScrollBar*>(found);
  if (!bar) found->Release();
  return bar;
}

// As with GetScrollBar, the caller owns the returned reference; any element type is accepted.
Element* MultiTemplateGrid::GetSelectBoxElement() {
  const std::string name = GetSelectBox();
  if (name.empty()) return nullptr;
  Element* found = nullptr;
  if (!FindName(name.c_str(), &found)) return nullptr;
  return found;
}

void MultiTemplateGrid::SyncScrollBar() {
  const double max = GetMaxScrollOffset();
  const int32_t visible = max != 0 ? 1 : 0;
  if (ScrollBar* bar = GetScrollBar()) {
    bar->SetMinimum(0);
    // When there is nothing to scroll the range becomes 0 to 1, so the bar does not get an empty
    // range while it is hidden or disabled.
    bar->SetMaximum(max != 0 ? max : 1);
    // With auto-hide the bar disappears when the content fits; without it the bar stays in place
    // but is disabled.
    if (GetAutoHideScroll())
      bar->SetVisible(visible);
    else
      bar->SetEnable(visible);
    bar->Release();
  }
  // Written even when no bar exists, so the property reports whether the content can scroll, not
  // whether a bar is shown.
  SetBoolProperty(kPropMTGIsScrollVisible, visible);
}

void MultiTemplateGrid::SyncScrollBarViewport() {
  if (!presenter_) return;
  if (ScrollBar* bar = GetScrollBar()) {
    // The viewport is the presenter's size along the scroll axis, so this is meaningful only once
    // the presenter has been arranged.
    bar->SetViewportSize(GetDirection() == 1 ? presenter_->GetActualWidth() : presenter_->GetActualHeight());
    bar->Release();
  }
}

void MultiTemplateGrid::SyncScrollBarValue() {
  if (ScrollBar* bar = GetScrollBar()) {
    bar->SetValue(scrollOffset_);
    bar->Release();
  }
}

void MultiTemplateGrid::OnScrollBarScroll(Object* listener, EventManager*, EventArgs* args) {
  if (auto* self = dynamic_cast<MultiTemplateGrid*>(listener)) self->HandleScrollBarScroll(args);
}

// ---- Current item ----

void MultiTemplateGrid::SetCurrentItem(MTGItemRef item) {
  if (item == currentItem_) return;
  const MTGItemRef previous = currentItem_;
  // The new item is stored before the events, so handlers of both already see it as current.
  // Without a presenter the item changes silently.
  currentItem_ = item;
  if (!presenter_) return;
  RaiseItemEvent(kEventItemUnfocused, previous);
  RaiseItemEvent(kEventItemFocused, item);
}

// Brings the current item and the shift-selection anchor back into range after the data changed.
// It only limits indexes; it does not follow an item that moved.
void MultiTemplateGrid::ValidateCurrentItem() {
  const int32_t groups = GetGroupCount();
  if (groups == 0) {
    SetCurrentItem(kMTGNullRef);
    shiftAnchor_ = kMTGNullRef;
    return;
  }
  // With 3 groups, a reference to group 5 moves to the last item of group 2; item 7 of a group
  // that now has 4 items becomes item 3. An empty group gives item index -1. References with a
  // negative group, such as the null reference, pass through unchanged.
  auto fix = [&](MTGItemRef r) {
    const int32_t g = MTGRefGroup(r), i = MTGRefItem(r);
    if (g >= groups) return MakeMTGRef(groups - 1, GetGroupItemCount(groups - 1) - 1);
    if (g >= 0) {
      const int32_t n = GetGroupItemCount(g);
      if (i >= n) return MakeMTGRef(g, n - 1);
    }
    return r;
  };
  // The current item goes through SetCurrentItem so that focus events are raised when it moves;
  // the anchor is changed quietly.
  SetCurrentItem(fix(currentItem_));
  shiftAnchor_ = fix(shiftAnchor_);
}

// ---- Forwarders ----

void MultiTemplateGrid::GetVisibleRange(MTGItemRef* first, MTGItemRef* last) const {
  // Both results are preset to the null reference, and the presenter is asked only when both
  // pointers are given. Passing just one yields null.
  if (first) *first = kMTGNullRef;
  if (last) *last = kMTGNullRef;
  if (presenter_ && first && last) presenter_->GetVisibleRange(first, last);
}

Element* MultiTemplateGrid::GetItemElement(MTGItemRef item) const {
  Element* e = presenter_ ? presenter_->GetSlotElement(item) : nullptr;
  // The presenter's pointer is borrowed, so a reference is added for the caller, who must release
  // the result.
  if (e) e->AddRef();
  return e;
}

MTGItemRef MultiTemplateGrid::GetItemRefFromElement(Element* element) const {
  if (!presenter_) return kMTGNullRef;
  MTGGroupNode* g = nullptr;
  MTGItemNode* i = nullptr;
  if (!presenter_->FindNodesOfElement(element, &g, &i) || !g) return kMTGNullRef;
  // No item node means the element belongs to the group itself: either the group element or,
  // failing that, its title.
  if (i) return MakeMTGRef(g->index, i->index);
  return MakeMTGRef(g->index, element == g->group ? kMTGGroupPart : kMTGTitlePart);
}

void MultiTemplateGrid::SetPendingVisibleItem(MTGItemRef item, int32_t relayout) {
  // Only remembers the item; ApplyPendingVisibleItem does the scrolling later. A relayout can be
  // requested here to bring that about.
  pendingVisible_ = item;
  if (relayout) RelayoutGridAndPresenter();
}

// ---- Notifications and events ----

void MultiTemplateGrid::AfterDataChange() {
  // Shared first step of the reset, insert and remove notifications. The scroll range comes first
  // since the clamp depends on the same maximum. Each caller then passes the change to the
  // presenter.
  SyncScrollBar();
  ClampScrollOffset();
  ValidateCurrentItem();
}

void MultiTemplateGrid::OnDataReset() {
  AfterDataChange();
  if (presenter_) presenter_->ResetNodes();
}

void MultiTemplateGrid::OnGroupInserted(int32_t group) {
  AfterDataChange();
  if (presenter_) presenter_->OnGroupInserted(group);
}

void MultiTemplateGrid::OnGroupRemoved(int32_t group) {
  AfterDataChange();
  if (presenter_) presenter_->OnGroupRemoved(group);
}

void MultiTemplateGrid::OnItemInserted(MTGItemRef item) {
  AfterDataChange();
  if (presenter_) presenter_->OnItemInserted(item);
}

void MultiTemplateGrid::OnItemRemoved(MTGItemRef item) {
  AfterDataChange();
  if (presenter_) presenter_->OnItemRemoved(item);
}

void MultiTemplateGrid::OnRefreshItem(MTGItemRef item) {
  // The number of items is unchanged, so neither the scroll range nor the current item needs
  // correcting.
  if (presenter_) presenter_->RefreshSlot(item);
}

void MultiTemplateGrid::OnGroupExpansionChanged(int32_t) {
  // Expanding or collapsing changes the content length but no index, so the current item is not
  // validated. The group number is not needed because everything is laid out again.
  SyncScrollBar();
  ClampScrollOffset();
  RelayoutGridAndPresenter();
}

void MultiTemplateGrid::OnItemSelected(MTGItemRef item) {
  RaiseItemEvent(kEventItemSelected, item);
}

void MultiTemplateGrid::OnItemUnselected(MTGItemRef item) {
  RaiseItemEvent(kEventItemUnselected, item);
}

void MultiTemplateGrid::RaiseItemEvent(EventId id, MTGItemRef item) {
  // The element may be null, for example when there is no presenter. The event is still raised, so
  // handlers should identify the item by its reference.
  Element* e = presenter_ ? presenter_->GetSlotElement(item) : nullptr;
  auto args = Make<MultiTemplateItemEventArgs>(id, this, e, item);
  RaiseRoutedEvent(args.Get());
}

void MultiTemplateGrid::RaiseSelectBracket(int32_t begin) {
  auto args = Make<EventArgs>(begin ? kEventItemSelectBegin : kEventItemSelectEnd, this);
  RaiseRoutedEvent(args.Get());
}

void MultiTemplateGrid::RaiseBoxSelectBracket(int32_t begin) {
  auto args = Make<EventArgs>(begin ? kEventItemBoxSelectBegin : kEventItemBoxSelectEnd, this);
  RaiseRoutedEvent(args.Get());
}

}  // namespace PubQuillon

namespace PubQuillon {

void MultiTemplateGrid::HandleScrollBarScroll(EventArgs* args) {
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!scroll) return;
  // Marked handled before the kind is examined, so kind 5 is consumed without moving anything.
  args->SetHandled(1);
  const int32_t kind = scroll->GetScrollKind();
  if (kind == 5) return;
  // The cast drops the fraction, so the content lands on whole units: 37.8 scrolls to 37.
  const double value = static_cast<double>(static_cast<int64_t>(scroll->GetValue()));
  if (GetDisplayMode() == 1) {
    if (presenter_) presenter_->ScrollWallTo(value);
  } else if (GetPageScroll() && (kind == 0 || kind == 1)) {
    // Kinds 0 and 1 turn a whole page back or forward instead of using the bar's value.
    PageScroll(kind == 1 ? 1 : 0, 0);
  } else {
    // The bar is not written back because the value came from it, and returning the truncated
    // number would move the bar under the user's hand.
    SetScrollOffset(value, 1, 0, 1);
  }
}

int32_t MultiTemplateGrid::ApplyPendingVisibleItem() {
  // A negative group means nothing is pending. The return value tells the caller whether a scroll
  // was requested.
  if (MTGRefGroup(pendingVisible_) < 0 || !presenter_) return 0;
  presenter_->ScrollSlotToStart(pendingVisible_, 0);
  return 1;
}

}  // namespace PubQuillon

// ---- Animated scrolling ----

namespace PubQuillon {

void MultiTemplateGrid::ScrollToAnimated(double offset, int32_t animate) {
  if (!animate) {
    // Running motion is stopped before the jump; otherwise it could carry the content away from
    // the requested offset.
    if (presenter_) presenter_->StopScrolling();
    ScrollTo(offset, 1, 1);
    return;
  }
  const double target = std::max(std::min(offset, GetMaxScrollOffset()), 0.0);
  if (!presenter_) return;
  // AnimateScrollBy takes a distance, not a position, so the glide is brought up to date before
  // scrollOffset_ is read. From 100 to a target of 250 the distance is 150; an offset that was out
  // of date would make the animation end in the wrong place.
  presenter_->AdvanceGlide();
  presenter_->AnimateScrollBy(target - scrollOffset_);
}

void MultiTemplateGrid::EnsureItemVisible(MTGItemRef item, int32_t animate) {
  if (presenter_) presenter_->EnsureVisible(item, animate);
}

void MultiTemplateGrid::EnsureItemVisibleCentered(MTGItemRef item, int32_t animate) {
  if (presenter_) presenter_->EnsureVisibleCentered(item, animate);
}

void MultiTemplateGrid::ScrollItemToStart(MTGItemRef item, int32_t animate) {
  if (presenter_) presenter_->ScrollSlotToStart(item, animate);
}

void MultiTemplateGrid::ScrollItemToEnd(MTGItemRef item, int32_t animate) {
  if (presenter_) presenter_->ScrollSlotToEnd(item, animate);
}

void MultiTemplateGrid::PageScroll(int32_t forward, int32_t animate) {
  if (presenter_) presenter_->PageStep(forward, animate);
}

// ---- Input ----

void MultiTemplateGrid::OnTouchDown(EventArgs* args) {
  // Touch and wheel input is passed on from here only in display mode 1, the "3DWall" keyword.
  // Keys are passed on in every mode.
  if (presenter_ && GetDisplayMode() == 1) presenter_->OnTouchDown(args);
}

void MultiTemplateGrid::OnTouchUp(EventArgs* args) {
  if (presenter_ && GetDisplayMode() == 1) presenter_->OnTouchUp(args);
}

void MultiTemplateGrid::OnTouchMove(EventArgs* args) {
  if (presenter_ && GetDisplayMode() == 1) presenter_->OnTouchMove(args);
}

void MultiTemplateGrid::OnMouseWheel(EventArgs* args) {
  if (presenter_ && GetDisplayMode() == 1) presenter_->OnMouseWheel(args);
}

void MultiTemplateGrid::OnKeyDown(EventArgs* args) {
  if (presenter_) presenter_->OnKeyDown(args);
}

void MultiTemplateGrid::OnQueryTouchStatus(EventArgs* args) {
  if (GetDisplayMode() == 1) args->SetHandled(1);
}

// ---- Drop target ----

void MultiTemplateGrid::RaiseDropQuery(EventArgs* drag, EventId id, int32_t state, MTGItemRef target,
                                       bool* handled) {
  auto args = Make<MultiTemplateGridDropEventArgs>(id, this, state);
  args->SetTargetRef(target);
  // The same routine serves drags inside the program and drags from the system. The argument is
  // one type or the other, so one of the two casts gives null and handlers can tell the source
  // from that.
  args->SetDragArgs(dynamic_cast<DragDropEventArgs*>(drag));
  args->SetSystemDragArgs(dynamic_cast<SystemDragDropInEventArgs*>(drag));
  RaiseRoutedEvent(args.Get());
  if (handled) *handled = args->GetHandled() != 0;
}

// Like the other three drop helpers, this uses presenter_ without a check. OnDragDrop and
// OnSystemDragDropIn return early when it is null.
void MultiTemplateGrid::DropEnter(EventArgs* drag) {
  RaiseDropQuery(drag, kEventQueryItemDrop, kMTGDropNone, kMTGNullRef, nullptr);
  presenter_->ClearIndicators();
}

void MultiTemplateGrid::DropLeave(EventArgs* drag) {
  presenter_->StopAutoScroll();
  presenter_->ClearIndicators();
  RaiseDropQuery(drag, kEventQueryItemDrop, kMTGDropNone, kMTGNullRef, nullptr);
}

void MultiTemplateGrid::DropOver(EventArgs* drag, const DPOINT& window) {
  // The direction is reset before the drag is evaluated, so a refused drag does not leave an old
  // direction behind.
  presenter_->SetAutoScrollDirection(0);
  if (!presenter_->EvaluateDragOver(drag)) {
    presenter_->StopAutoScroll();
    return;
  }
  DPOINT p = presenter_->WindowToLocal(window);
  presenter_->ParentToLocal(&p);
  const bool vertical = GetDirection() != 1;
  const double along = vertical ? p.y : p.x;
  const double extent = vertical ? presenter_->GetActualHeight() : presenter_->GetActualWidth();
  int32_t direction = 0;
  // Auto-scroll starts within 10 units of an edge, provided there is content left on that side.
  // With an extent of 400, a pointer at 395 scrolls forward and one at 5 scrolls back. If the
  // extent is under 20 both tests can hold, and forward wins.
  if (along < 10 && scrollOffset_ > 0) direction = -1;
  if (along > extent - 10 && scrollOffset_ < GetMaxScrollOffset()) direction = 1;
  presenter_->SetAutoScrollDirection(direction);
  if (direction == 0) {
    presenter_->StopAutoScroll();
  } else if (!presenter_->IsAutoScrolling()) {
    presenter_->StoreDragEvent(drag);
    presenter_->StartAutoScroll(2);
  }
}

void MultiTemplateGrid::Drop(EventArgs* drag, bool own, bool system) {
  // Mode and target are read first, because the handlers and ClearIndicators below may change what
  // the presenter holds.
  const int32_t mode = presenter_->GetDropMode();
  const MTGItemRef target = presenter_->GetDropTarget();
  bool handled = false;
  if (mode == 1) {
    RaiseDropQuery(drag, kEventItemDropped, own ? kMTGDropOntoOwn : kMTGDropOntoForeign, target, &handled);
    presenter_->ClearIndicators();
  } else if (mode == 2) {
    const int32_t code = own ? kMTGDropGapOwn : (system ? kMTGDropOntoForeign : kMTGDropGapForeign);
    // The snapshot must exist before handlers can change the data, and it is kept until
    // AnimateReorder has been called.
    TakeSelectionSnapshot();
    RaiseDropQuery(drag, kEventItemDropped, code, target, &handled);
    // The move is animated only when a handler accepted the drop and the items came from this
    // grid; otherwise just the indicators are removed.
    if (handled && code == kMTGDropGapOwn)
      presenter_->AnimateReorder(target);
    else
      presenter_->ClearIndicators();
    DropSelectionSnapshot();
  } else {
    presenter_->ClearIndicators();
  }
  // Runs for every mode, including a drop with no target, so neither the scrolling nor the stored
  // drag event outlives the drag.
  presenter_->StopAutoScroll();
  presenter_->ReleaseDragEvent();
}

void MultiTemplateGrid::OnDragDrop(EventArgs* args) {
  auto* drag = dynamic_cast<DragDropEventArgs*>(args);
  if (!drag || !presenter_) return;
  // True for the presenter and everything beneath it. Other parts of the grid, such as a scroll
  // bar outside the presenter, do not count as a drop area.
  auto inside = [&](Element* e) { return e && (e == presenter_ || Element::IsAncestorOf(presenter_, e)); };
  // GetSender hands over a reference; Adopt takes it so that it is released on leaving the method.
  Ref<EventManager> sender = Adopt(args->GetSender());
  switch (drag->GetPhase()) {
    case kDragPhaseEnter:
      // If the related element is already inside, the pointer only moved between children.
      // Ignoring that, here and on leave, keeps indicators and queries from restarting at each
      // item border.
      if (!inside(drag->GetRelatedElement())) DropEnter(drag);
      break;
    case kDragPhaseLeave:
      if (!inside(drag->GetRelatedElement())) DropLeave(drag);
      break;
    case kDragPhaseOver:
      if (inside(dynamic_cast<Element*>(sender.Get()))) DropOver(drag, drag->GetPosition());
      break;
    case kDragPhaseDrop:
      // The drop counts as the grid's own only when the session's source element is this grid;
      // with no session it is foreign.
      Drop(drag, drag->GetSession() && drag->GetSession()->GetSourceElement() == this, false);
      break;
    default:
      break;
  }
}

void MultiTemplateGrid::OnSystemDragDropIn(EventArgs* args) {
  auto* drag = dynamic_cast<SystemDragDropInEventArgs*>(args);
  if (!drag || !presenter_) return;
  auto inside = [&](Element* e) { return e && (e == presenter_ || Element::IsAncestorOf(presenter_, e)); };
  Ref<EventManager> sender = Adopt(args->GetSender());
  switch (drag->GetPhase()) {
    case kSystemDropEnter:
      if (!inside(drag->GetRelatedElement())) {
        // The flag is set before the enter handling and cleared after leave or drop, so the
        // handlers raised in between all run while it is set.
        presenter_->SetSystemDragOver(1);
        DropEnter(drag);
      }
      break;
    case kSystemDropLeave:
      if (!inside(drag->GetRelatedElement())) {
        DropLeave(drag);
        presenter_->SetSystemDragOver(0);
      }
      break;
    case kSystemDropOver:
      if (inside(dynamic_cast<Element*>(sender.Get()))) DropOver(drag, drag->GetPosition());
      break;
    case kSystemDropDrop:
      Drop(drag, drag->GetTarget() == this, true);
      presenter_->SetSystemDragOver(0);
      break;
    default:
      break;
  }
}

}  // namespace PubQuillon
