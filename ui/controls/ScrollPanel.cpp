/*
 * Lays out a scrolling list, vertical or horizontal, and moves it by touch, wheel, scroll bar or
 * calls. The panel owns the records, the items and the offset; its presenter measures items in
 * batches and keeps elements for the records in view. Measure fills the record lengths, arrange
 * turns them into the content length, the scroll bar range and the visible nodes, and OnArranged
 * gives back leftover elements and asks for the next batch. Drags, flings, wheel turns and
 * animated scrolls all end in ScrollPanel::SetOffset, which updates the bar and raises the offset
 * event. Elements must go back through ReleaseItem while their record still exists.
 */
#include "ui/controls/ScrollPanel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "foundation/StringUtils.h"
#include "ui/controls/ScrollBar.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/QulValue.h"
#include "ui/window/Application.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

// The property rows below keep pointers to these defaults, so they must have static lifetime.
const double kZero = 0, kHundred = 100;
const int32_t kTrue = 1;
const uint32_t kDwordZero = 0;
const DRect kNoMargin{0, 0, 0, 0};
const PropertyTableRow kScrollPanelRows[] = {
    {"ItemSpace", kPropItemSpace, kKindDouble, &kZero, 0},
    {"ContentMargin", kPropContentMargin, kKindRect, &kNoMargin, 0},
    {"AutoHideScroll", kPropAutoHideScroll, kKindBool, &kTrue, 0},
    {"TouchScroll", kPropTouchScroll, kKindDword, &kDwordZero, 0},
    {"MeasureOrder", kPropMeasureOrder, kKindDword, &kDwordZero, 0},
    {"ArrangeOrder", kPropArrangeOrder, kKindDword, &kDwordZero, 0},
    {"Direction", kPropPanelDirection, kKindDword, &kDwordZero, 0},
    {"OverScroll", kPropOverScroll, kKindDouble, &kHundred, 0},
    {"MouseWheelScroll", kPropMouseWheelScroll, kKindDword, &kDwordZero, 0},
};

// Items are parked here between their measure and the arrange that shows or drops them.
constexpr double kOutOfSight = -10000;
// A fling starts only when the last move came this soon before the release and was longer than this.
constexpr double kFlingMaxPause = 0.2;
// Distance in offset units between the last two touch points; a shorter step at release leaves the
// content where it is.
constexpr double kFlingMinStep = 5;

// Offsets move in whole units; a value a rounding error short of a whole unit counts as that unit.
double WholeUnits(double v) {
  // Truncation goes toward zero: 41.7 gives 41 and -3.5 gives -3. Rounding to six decimals first
  // turns 41.9999999 into 42 instead of 41.
  return std::trunc(std::round(v * 1e6) / 1e6);
}

// Rounds to four decimals by adding a half and truncating: 12.34567 becomes 123457.2, then
// 12.3457. Meant for sizes that are not negative, as the half is added whatever the sign.
double RoundTo4(double v) {
  return std::trunc(v * 10000 + 0.5) / 10000;
}

// The keyword of a choice attribute among its names (any case); -1 for none.
int32_t Keyword(const std::string& text, std::initializer_list<const char*> names) {
  // The index found is stored as the property value by LoadFromMarkup, so the order of the names
  // in a call is part of its meaning.
  int32_t i = 0;
  for (const char* n : names) {
    if (MyApp::CompareNoCase(text, n) == 0) return i;
    ++i;
  }
  return -1;
}

}  // namespace

const PropertyTableRow* ScrollPanel::GetPropertyRows(size_t* count) {
  *count = sizeof(kScrollPanelRows) / sizeof(kScrollPanelRows[0]);
  return kScrollPanelRows;
}

// Depth-first search: a child is tested before its own subtree, and that subtree before the next
// sibling. The pointer returned carries no added reference.
SPContentPresenter* FindSPContentPresenter(Element* element) {
  if (!element) return nullptr;
  for (int32_t i = 0; i < element->GetChildCount(); ++i) {
    Element* child = element->GetChildAt(i);
    if (auto* p = dynamic_cast<SPContentPresenter*>(child)) return p;
    if (SPContentPresenter* below = FindSPContentPresenter(child)) return below;
  }
  return nullptr;
}

// ==== Presenter: layout ====

SPContentPresenter::SPContentPresenter() {
  SetClipBound(1);
}

// The clock entry holds a plain pointer to this object, so a running animation has to be
// unregistered before the object goes.
SPContentPresenter::~SPContentPresenter() {
  if (animating_)
    if (Application* app = GetApplication()) {
      const CallbackEntry entry{this, &SPContentPresenter::OnAnimationTick};
      app->UnregisterClockCallback(&entry);
    }
}

Object* SPContentPresenter::Clone() {
  auto* copy = new SPContentPresenter;
  copy->CopyFrom(this);
  return copy;
}

void SPContentPresenter::CopyFrom(Object* source) {
  Element::CopyFrom(source);
}

// The nodes are released while panel_ is still set, because handing an element back to the item
// provider goes through the panel.
void SPContentPresenter::Clear() {
  if (animating_) StopAnimation();
  ReleaseAllNodes();
  nodes_.clear();
  // What is left are the panel's item elements held for measuring: the panel owns them.
  for (int32_t i = GetChildCount() - 1; i >= 0; --i)
    if (Element* child = RemoveChildAt(i)) child->Release();
  panel_ = nullptr;
  Element::Clear();
}

// Without a panel the axis counts as vertical, so the margin and size helpers still give an
// answer.
bool SPContentPresenter::IsVertical() const {
  return !panel_ || panel_->GetDirection() != kPanelHorizontal;
}

DRect SPContentPresenter::Margins() const {
  return panel_ ? panel_->GetContentMargin() : kNoMargin;
}

double SPContentPresenter::StartMargin() const {
  const DRect m = Margins();
  return IsVertical() ? m.top : m.left;
}

double SPContentPresenter::AlongMargins() const {
  const DRect m = Margins();
  return IsVertical() ? m.top + m.bottom : m.left + m.right;
}

double SPContentPresenter::AcrossMargins() const {
  const DRect m = Margins();
  return IsVertical() ? m.left + m.right : m.top + m.bottom;
}

double SPContentPresenter::ItemSpace() const {
  return panel_ ? panel_->GetItemSpace() : 0;
}

double SPContentPresenter::RecordLength(int32_t index) const {
  ScrollPanel::ItemRecord* r = panel_ ? panel_->GetRecord(index) : nullptr;
  return r ? r->length : 0;
}

// How far the content can move: a content length of 500 in a 300 viewport with 20 of margins gives
// 500 - 280 = 220. Content that fits gives 0, never a negative offset.
double SPContentPresenter::GetMaxOffset() const {
  return std::max(0.0, contentLength_ - (AlongSize() - AlongMargins()));
}

// Finds the records that overlap the span from a to b, in content coordinates without the start
// margin, and the start of the first one. With lengths 20, 30, 40 and a space of 10 the items
// start at 0, 30 and 70; the span 25 to 65 gives first = last = 1 and position 30. If nothing
// overlaps, both indices are -1.
void SPContentPresenter::FindVisibleRange(double a, double b, int32_t* first, int32_t* last,
                                          double* position) const {
  *first = *last = -1;
  *position = 0;
  if (!panel_) return;
  // Records at the end without a length, hidden or not yet measured, are left out, so the range
  // cannot run on into them.
  int32_t count = 0;
  for (int32_t i = panel_->GetRecordCount() - 1; i >= 0; --i)
    if (RecordLength(i) > 0) {
      count = i + 1;
      break;
    }
  const double space = ItemSpace();
  double s = 0;
  bool haveFirst = false, haveLast = false;
  for (int32_t i = 0; i < count && !(haveFirst && haveLast); ++i) {
    const double len = RecordLength(i);
    if (!haveFirst && s + len > a) {
      haveFirst = true;
      *first = i;
      *position = s;
    }
    // The item before the first one that starts at or past b closes the range; an item starting
    // exactly at b is not visible.
    if (!haveLast && s >= b) {
      haveLast = true;
      *last = i - 1;
    }
    // A record without length adds no space either, so a hidden item leaves no gap.
    if (len > 0) s += len + space;
  }
  if (!haveFirst) {
    *first = *last = -1;
    *position = 0;
    return;
  }
  if (!haveLast) *last = count - 1;
  // Happens when the span ends at or before the start of the first item, for example with a
  // viewport of size 0.
  if (*last < *first) {
    *first = *last = -1;
    *position = 0;
  }
}

// Takes the whole size offered, since content that does not fit is scrolled. Measuring pauses
// during an animation; StopAnimation invalidates the measure so that it resumes.
DPOINT SPContentPresenter::MeasureOverride(const DPOINT& available) {
  if (panel_ && !animating_) MeasureItems(available);
  return available;
}

// Measures a batch of records that have no final length yet, starting with those in view. A
// record's state is 0 when unmeasured, 1 when measured in the current round and 2 when settled by
// OnArranged.
void SPContentPresenter::MeasureItems(const DPOINT& available) {
  const bool vertical = IsVertical();
  const double along = vertical ? available.y : available.x;
  const double a = panel_->GetOffset() - StartMargin();
  int32_t first = -1, last = -1;
  double position = 0;
  FindVisibleRange(a, a + along, &first, &last, &position);
  const DRect m = Margins();
  const DPOINT offered = vertical ? DPOINT{available.x - m.left - m.right, DBL_MAX}
                                  : DPOINT{DBL_MAX, available.y - m.top - m.bottom};
  const int32_t records = panel_->GetRecordCount();
  std::vector<int32_t> order;
  order.reserve(static_cast<size_t>(records));
  // Visible items come first, so what the user sees settles before the rest. With six records and
  // 2 to 3 in view, ascending order gives 2, 3, 4, 5, 0, 1 and descending gives 3, 2, 1, 0, 5, 4.
  if (panel_->GetMeasureOrder() == 1) {
    const int32_t from = last < 0 ? records - 1 : last;
    for (int32_t i = from; i >= 0; --i) order.push_back(i);
    for (int32_t i = records - 1; i > last && last >= 0; --i) order.push_back(i);
  } else {
    for (int32_t i = std::max(first, 0); i < records; ++i) order.push_back(i);
    for (int32_t i = 0; i < first; ++i) order.push_back(i);
  }
  int32_t measured = 0;
  for (int32_t index : order) {
    ScrollPanel::ItemRecord* r = panel_->GetRecord(index);
    if (!r || r->state == 2) continue;
    // Only visible elements count toward the batch. With a batch of 10, 35 visible items take four
    // rounds, each started by OnArranged.
    if (measured >= panel_->GetMeasureBatch()) {
      moreToMeasure_ = true;
      break;
    }
    // extentDirty_ makes the next arrange recompute the content length; measuringPending_ makes
    // OnArranged settle the states and give back elements that stayed unused.
    extentDirty_ = measuringPending_ = true;
    r->state = 1;
    // An element already on screen is taken from its node and measured again, so no second one is
    // created for the same record. RealiseRange puts it back into the node.
    if (!r->measuring) r->measuring = panel_->RealiseItem(index, NodeElement(index));
    Element* e = r->measuring.Get();
    if (e && e->IsVisible()) {
      // Unbounded along the axis: an item without a length there takes its content's.
      if (vertical)
        e->SetSizeToContentY(e->IsHeightUnset());
      else
        e->SetSizeToContentX(e->IsWidthUnset());
      e->Measure(offered.x, offered.y);
      ++measured;
    }
  }
  if (moreToMeasure_ || measuringPending_) QueueArrangedNotification();
}

// The element of a realised node, taken out of it (the node keeps none).
Ref<Element> SPContentPresenter::NodeElement(int32_t index) {
  // The node itself stays in the list, because RealiseRange relies on node indices without gaps.
  for (Node& n : nodes_)
    if (n.index == index) {
      Ref<Element> e = n.element;
      n.element = nullptr;
      return e;
    }
  return Ref<Element>();
}

// The extent comes first: it can change both the lengths and the offset, and the visible range is
// computed from them. The self reference keeps the presenter alive while handlers of the offset
// and measure events run.
void SPContentPresenter::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  if (!panel_) return;
  Ref<SPContentPresenter> self(this);
  if (extentDirty_) {
    UpdateExtent();
    UpdateScrollBar();
    extentDirty_ = false;
  }
  const double a = panel_->GetOffset() - StartMargin();
  int32_t first = -1, last = -1;
  double position = 0;
  FindVisibleRange(a, a + AlongSize(), &first, &last, &position);
  RealiseRange(first, last);
  ArrangeItems(position);
}

// Copies the measured sizes into the records and sums the content length. Lengths of 20, 30 and 40
// with a space of 10 give 110. It then raises the measure event, which tells whether any record is
// still in state 0.
void SPContentPresenter::UpdateExtent() {
  // The visible range is taken from the old lengths, before the loop overwrites them; it decides
  // which items lie ahead of the view.
  const double a0 = panel_->GetOffset() - StartMargin();
  int32_t first = -1, last = -1;
  double position = 0;
  FindVisibleRange(a0, a0 + AlongSize(), &first, &last, &position);
  const bool vertical = IsVertical();
  const double across = AcrossSize() - AcrossMargins();
  const double space = ItemSpace();
  double offset = panel_->GetOffset();
  bool offsetChanged = false, allMeasured = true;
  double total = 0;
  const int32_t records = panel_->GetRecordCount();
  for (int32_t i = 0; i < records; ++i) {
    ScrollPanel::ItemRecord* r = panel_->GetRecord(i);
    if (r->state == 0) allMeasured = false;
    if (Element* e = r->measuring.Get()) {
      const double length =
          e->IsVisible() ? (vertical ? e->GetDesiredHeightWithMargin() : e->GetDesiredWidthWithMargin()) : 0;
      // When an item ahead of the view changes length, the offset shifts by the same amount so the
      // visible items stay put. If such an item grows from 40 to 55 at offset 200, the offset
      // becomes 215.
      if (first >= 0 && i < first && length != r->length) {
        offset += length - r->length;
        offsetChanged = true;
      }
      r->length = length;
      if (vertical)
        e->Arrange(kOutOfSight, kOutOfSight, kOutOfSight + across, kOutOfSight + length);
      else
        e->Arrange(kOutOfSight, kOutOfSight, kOutOfSight + length, kOutOfSight + across);
    }
    if (r->length > 0) total += r->length + (i + 1 < records ? space : 0);
  }
  contentLength_ = total;
  // No invalidation here: this runs inside arrange, which reads the new offset right afterwards.
  if (offsetChanged) panel_->SetOffset(offset, 0, 1);
  auto args = Make<ScrollPanelMeasureItemEventArgs>(panel_, allMeasured ? 1 : 0);
  panel_->RaiseRoutedEvent(args.Get());
}

// Brings the offset back into 0 to the maximum and then gives the bar its range. Arrange, a change
// of the viewport length and ApplyTemplate all rely on it.
void SPContentPresenter::UpdateScrollBar() {
  if (!panel_) return;
  const double m = GetMaxOffset();
  if (panel_->GetOffset() > m)
    panel_->SetOffset(m, 1, 1);
  else if (panel_->GetOffset() < 0)
    panel_->SetOffset(0, 1, 1);
  // FindScrollBar returns a reference the caller must release; Adopt takes it over.
  Ref<ScrollBar> bar = Adopt(panel_->FindScrollBar());
  if (!bar) return;
  bar->SetViewportSize(AlongSize());
  bar->SetMinimum(0);
  // With nothing to scroll the maximum is 1, so the bar's range is not empty; the bar is hidden or
  // disabled below instead.
  bar->SetMaximum(m > 0 ? m : 1);
  if (panel_->GetAutoHideScroll())
    bar->SetVisible(m > 0 ? 1 : 0);
  else
    bar->SetEnable(m > 0 ? 1 : 0);
}

// Makes nodes_ cover first to last without gaps, reusing what is already there. With nodes 5 to 7
// and a range of 4 to 9, node 4 is added in front and 8 and 9 at the back. A range of -1 releases
// everything.
void SPContentPresenter::RealiseRange(int32_t first, int32_t last) {
  // Nodes outside the range go; inside, a node holds an element exactly when its item takes room.
  std::vector<Node> kept;
  for (Node& n : nodes_) {
    if (first < 0 || n.index < first || n.index > last) {
      if (n.element) {
        // The local reference keeps the element alive until both the provider hand-back and the
        // removal from the tree are done.
        Ref<Element> e = n.element;
        n.element = nullptr;
        panel_->ReleaseItem(n.index, e.Get());
        RemoveChild(e.Get());
      }
      continue;
    }
    const double len = RecordLength(n.index);
    // An item that lost its length gives up its element but keeps its node, so the indices stay
    // consecutive.
    if (n.element && !(len > 0)) {
      Ref<Element> e = n.element;
      n.element = nullptr;
      panel_->ReleaseItem(n.index, e.Get());
      RemoveChild(e.Get());
    } else if (!n.element && len > 0) {
      n.element = panel_->RealiseItem(n.index, TakeMeasuring(n.index));
    }
    kept.push_back(std::move(n));
  }
  nodes_ = std::move(kept);
  if (first < 0 || last < first) return;
  // Builds a node for a record. The element just used for measuring is preferred, and RealiseItem
  // creates one only if there is none.
  auto make = [&](int32_t index) {
    Node n{Ref<Element>(), index};
    if (RecordLength(index) > 0) n.element = panel_->RealiseItem(index, TakeMeasuring(index));
    return n;
  };
  if (nodes_.empty()) nodes_.push_back(make(first));
  while (nodes_.front().index > first) nodes_.insert(nodes_.begin(), make(nodes_.front().index - 1));
  while (nodes_.back().index < last) nodes_.push_back(make(nodes_.back().index + 1));
}

// The element a record holds from its measure, taken out of the record.
Ref<Element> SPContentPresenter::TakeMeasuring(int32_t index) {
  // Emptying the record matters: OnArranged gives back whatever a record still holds, which must
  // not be an element now on screen.
  ScrollPanel::ItemRecord* r = panel_->GetRecord(index);
  if (!r) return Ref<Element>();
  Ref<Element> e = r->measuring;
  r->measuring = nullptr;
  return e;
}

// Places the realised elements one after another from position, the start of the first node. The
// origin is the margin less the offset, moved to parent coordinates: a top margin of 10 at offset
// 120 puts content position 0 at -110.
void SPContentPresenter::ArrangeItems(double position) {
  const bool vertical = IsVertical();
  const DRect m = Margins();
  DPOINT origin{m.left, m.top};
  (vertical ? origin.y : origin.x) -= panel_->GetOffset();
  LocalToParent(&origin);
  const double space = ItemSpace();
  double t = 0;
  // Tail order pushes content that fits to the far end. With 280 of room and two items of 50
  // spaced by 10, the sum is 110 and the shift 170. Once the content can scroll, the shift stays
  // 0.
  if (panel_->GetArrangeOrder() == 1 && !(GetMaxOffset() > 0)) {
    double sum = 0;
    for (const Node& n : nodes_) sum += RecordLength(n.index) + space;
    if (!nodes_.empty()) sum -= space;
    t = (AlongSize() - AlongMargins()) - sum;
  }
  const double across = AcrossSize() - AcrossMargins();
  double q = position + t;
  for (const Node& n : nodes_) {
    const double len = RecordLength(n.index);
    if (Element* e = n.element.Get()) {
      DRect r;
      if (vertical)
        r = {origin.x, origin.y + q, origin.x + across, origin.y + q + len};
      else
        r = {origin.x + q, origin.y, origin.x + q + len, origin.y + across};
      e->Arrange(r.left, r.top, r.right, r.bottom);
      // Fixes the element's layout to the size it was just given. Rounding to four decimals
      // removes the noise left by subtracting coordinates.
      e->Measure(RoundTo4(r.right - r.left), RoundTo4(r.bottom - r.top));
    }
    q += len + space;
  }
}

// Ends a measuring round. State 1 becomes 2, and elements still held by records, those
// RealiseRange did not take for the view, go back and leave the tree.
void SPContentPresenter::OnArranged() {
  if (!panel_) return;
  Ref<SPContentPresenter> self(this);
  if (measuringPending_) {
    for (int32_t i = 0; i < panel_->GetRecordCount(); ++i) {
      ScrollPanel::ItemRecord* r = panel_->GetRecord(i);
      if (r->state == 1) r->state = 2;
      if (r->measuring) {
        Ref<Element> e = r->measuring;
        r->measuring = nullptr;
        panel_->ReleaseItem(i, e.Get());
        RemoveChild(e.Get());
      }
    }
    measuringPending_ = false;
  }
  // Starts the next round. The flag is cleared first, and MeasureItems sets it again only if its
  // batch fills up with records still waiting.
  if (moreToMeasure_) {
    moreToMeasure_ = false;
    InvalidateMeasure();
    InvalidateArrange();
  }
}

void SPContentPresenter::OnPropertyChanged(PropertyId id) {
  Element::OnPropertyChanged(id);
  if (!panel_) return;
  const PropertyId alongId = IsVertical() ? kPropActualHeight : kPropActualWidth;
  const PropertyId acrossId = IsVertical() ? kPropActualWidth : kPropActualHeight;
  // A new viewport length changes how much fits, not the size of the items, so only the bar and
  // the offset limits follow.
  if (id == alongId) {
    UpdateScrollBar();
  } else if (id == acrossId) {
    // A new cross size can change item lengths, as with wrapped text, so all records are measured
    // again. Their old lengths stay in use until then.
    for (int32_t i = 0; i < panel_->GetRecordCount(); ++i) panel_->GetRecord(i)->state = 0;
    InvalidateMeasure();
    InvalidateArrange();
  }
}

// Knows realised elements only; an item scrolled out of view gives -1.
int32_t SPContentPresenter::IndexOfElement(const Element* element) const {
  if (!element) return -1;
  for (const Node& n : nodes_)
    if (n.element.Get() == element) return n.index;
  return -1;
}

void SPContentPresenter::ReleaseAllNodes() {
  // The list is emptied before any element is handed back, so provider code that calls into the
  // presenter meanwhile finds no half-released nodes.
  std::vector<Node> nodes = std::move(nodes_);
  nodes_.clear();
  for (Node& n : nodes)
    if (n.element) {
      if (panel_) panel_->ReleaseItem(n.index, n.element.Get());
      RemoveChild(n.element.Get());
    }
}

// Must run before the panel erases the records, as ReleaseItem looks them up by the old index.
// Later nodes move down: removing two records at 3 drops nodes 3 and 4 and turns node 7 into 5.
void SPContentPresenter::RemoveNodes(int32_t position, int32_t count) {
  std::vector<Node> kept;
  for (Node& n : nodes_) {
    if (n.index >= position && n.index < position + count) {
      if (n.element && panel_) {
        panel_->ReleaseItem(n.index, n.element.Get());
        RemoveChild(n.element.Get());
      }
      continue;
    }
    if (n.index >= position + count) n.index -= count;
    kept.push_back(std::move(n));
  }
  nodes_ = std::move(kept);
}

// Returns 1 if the node held an element. The node stays, and a later measure or arrange fills it
// with a new element.
int32_t SPContentPresenter::DropNodeElement(int32_t index) {
  for (Node& n : nodes_)
    if (n.index == index && n.element) {
      Ref<Element> e = n.element;
      n.element = nullptr;
      if (panel_) panel_->ReleaseItem(index, e.Get());
      RemoveChild(e.Get());
      return 1;
    }
  return 0;
}

// ==== Presenter: motion ====

double SPContentPresenter::Now() const {
  int64_t counter = 0;
  Application::GetPerformanceCounter(&counter);
  return static_cast<double>(counter);
}

// Without an application there is no clock, and animating_ stays as it was.
void SPContentPresenter::StartAnimation() {
  Application* app = GetApplication();
  if (!app) return;
  const CallbackEntry entry{this, &SPContentPresenter::OnAnimationTick};
  app->RegisterClockCallback(&entry);
  animating_ = true;
}

// Also callable when nothing runs; the motion methods call it before StartAnimation to drop an
// earlier registration. The invalidation catches up on the measuring that was skipped while
// animating.
void SPContentPresenter::StopAnimation() {
  if (Application* app = GetApplication()) {
    const CallbackEntry entry{this, &SPContentPresenter::OnAnimationTick};
    app->UnregisterClockCallback(&entry);
  }
  animating_ = false;
  InvalidateMeasure();
  InvalidateArrange();
}

// With advance set, the running motion is brought up to the present moment, so a caller that
// starts a new motion does so from the current offset rather than that of the last tick.
void SPContentPresenter::AdvanceOrStopAnimation(int32_t advance) {
  if (!animating_) return;
  if (advance) {
    auto tick = Make<TimerEventArgs>(GetApplication());
    int64_t counter = 0, frequency = 1;
    tick->GetCounter(&counter);
    tick->GetFrequency(&frequency);
    Tick(counter, frequency);
  } else {
    StopAnimation();
  }
}

void SPContentPresenter::OnAnimationTick(Object* listener, EventManager*, EventArgs* args) {
  auto* self = dynamic_cast<SPContentPresenter*>(listener);
  auto* tick = dynamic_cast<TimerEventArgs*>(args);
  if (!self || !tick) return;
  int64_t counter = 0, frequency = 1;
  tick->GetCounter(&counter);
  tick->GetFrequency(&frequency);
  self->Tick(counter, frequency);
}

// speed_ carries the direction, while acceleration_ is negative for a slowdown either way; the
// sign is applied to the whole distance. From 100 with speed -200 and acceleration -400, half a
// second covers 100 - 50 = 50 and ends at 50. A speed of 0 stays at the start.
double SPContentPresenter::MotionValueAt(double t) const {
  const double sign = speed_ > 0 ? 1 : (speed_ < 0 ? -1 : 0);
  return startOffset_ + sign * (std::fabs(speed_) * t + acceleration_ * t * t / 2);
}

void SPContentPresenter::Tick(int64_t counter, int64_t frequency) {
  if (!panel_) return;
  Ref<SPContentPresenter> self(this);
  // A start time of 0 means not yet started: the first tick only sets the origin.
  if (startTime_ == 0) {
    startTime_ = counter;
    return;
  }
  const double t =
      std::min(static_cast<double>(counter - startTime_) / static_cast<double>(frequency > 0 ? frequency : 1),
               duration_);
  // Not clamped, so a motion may run into the overscroll area; SpringBack returns it from there
  // once the motion is over.
  panel_->SetOffsetClamped(WholeUnits(MotionValueAt(t)), 0, 1);
  if (t >= duration_) {
    StopAnimation();
    SpringBack();
  }
}

// Moves by x, slowing evenly to a stop. For x = 300 the duration is 0.2 + 0.3 = 0.5, the
// acceleration -2400 and the speed 1200, which covers 600 - 300 = 300. From a distance of 400 on,
// the duration stays at 0.6.
void SPContentPresenter::AnimateBy(double x) {
  if (!panel_) return;
  const double d = std::fabs(x);
  duration_ = std::min(0.2 + d / 1000, 0.6);
  acceleration_ = -2 * d / (duration_ * duration_);
  speed_ = x == 0 ? 0 : std::copysign(2 * d / duration_, x);
  startOffset_ = panel_->GetOffset();
  int64_t now = 0;
  Application::GetPerformanceCounter(&now);
  startTime_ = now;
  StopAnimation();
  StartAnimation();
}

// Starts a motion back to the nearer end if the offset lies outside the range and returns 1;
// otherwise returns 0 and changes nothing. With a maximum of 220, an offset of 250 moves by -30
// and one of -30 by 30.
int32_t SPContentPresenter::SpringBack() {
  if (!panel_) return 0;
  const double m = GetMaxOffset(), o = panel_->GetOffset();
  if (o >= 0 && o <= m) return 0;
  const double d = o < 0 ? -o : m - o;
  startOffset_ = o;
  duration_ = std::min(0.3 + std::fabs(d) / 1000, 0.5);
  acceleration_ = -2 * std::fabs(d) / (duration_ * duration_);
  speed_ = std::copysign(2 * std::fabs(d) / duration_, d);
  StopAnimation();
  StartAnimation();
  int64_t now = 0, frequency = 1;
  Application::GetPerformanceCounter(&now);
  Application::GetPerformanceFrequency(&frequency);
  startTime_ = now;
  // Shows the first step without waiting for the clock. The duration is at least 0.3, so this tick
  // at time zero cannot end the motion and call SpringBack again.
  Tick(now, frequency);
  return 1;
}

// Shortens duration_ so that the motion stops at the overscroll limit instead of passing it. Start
// offset, speed, acceleration and the full duration must be set before the call.
void SPContentPresenter::LimitToOverScroll() {
  if (!panel_) return;
  const double o = panel_->GetOverScroll();
  const double e = MotionValueAt(duration_);
  const double m = GetMaxOffset();
  const double s = startOffset_, v = speed_, a = acceleration_;
  // Solves v*t + a*t*t/2 = g for the earlier time. With v = 1000, a = -1000 and g = 375, h is
  // 250000 with root 500, and (500 - 1000) / -1000 gives 0.5. If the distance is out of reach or a
  // is 0, the duration becomes 0.
  auto solve = [&](double g) {
    const double h = v * v + 2 * a * g;
    duration_ = h < 0 || a == 0 ? 0 : (std::sqrt(h) - std::fabs(v)) / a;
  };
  if (e > m + o) {
    const double g = m + o - s;
    // The start is already beyond the limit, so the motion ends at its next tick and SpringBack
    // takes over.
    if (g < 0)
      duration_ = 0;
    else
      solve(g);
  } else if (e < -o) {
    const double g = -o - s;
    if (g > 0)
      duration_ = 0;
    else
      solve(std::fabs(g));
  }
}

void SPContentPresenter::OnQueryTouchStatus(EventArgs* args) {
  if (args) args->SetHandled(1);
}

// Stops any motion under the finger and records where the drag begins. All points and all times
// start out equal, so a fling needs real movement afterwards.
void SPContentPresenter::OnTouchDown(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  touch->SetHandled(1);
  if (!panel_) return;
  StopAnimation();
  dragging_ = false;
  pressed_ = true;
  pressPoint_ = previousPoint_ = currentPoint_ = WindowToLocal(touch->GetPosition());
  int64_t now = 0;
  Application::GetPerformanceCounter(&now);
  pressTime_ = previousMoveTime_ = lastMoveTime_ = now;
  pressOffset_ = panel_->GetOffset();
}

void SPContentPresenter::OnTouchMove(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  touch->SetHandled(1);
  if (!panel_ || !pressed_) return;
  // The last two points and times are kept, as OnTouchUp derives the fling speed from them.
  previousPoint_ = currentPoint_;
  currentPoint_ = WindowToLocal(touch->GetPosition());
  int64_t now = 0;
  Application::GetPerformanceCounter(&now);
  previousMoveTime_ = lastMoveTime_;
  lastMoveTime_ = now;
  // A fling started by OnTouchUp counts its time from the last move, not from the release.
  startTime_ = lastMoveTime_;
  if (!dragging_) {
    const uint32_t mode = panel_->GetTouchScroll();
    dragging_ = mode == kTouchScrollOn || (mode == kTouchScrollOnTouchScreen && touch->GetPointerId() != -1);
  }
  if (!dragging_) return;
  // The target comes from the press point and the offset at the press, not from step to step, so
  // rounding does not add up over a long drag.
  const double moved = Along(currentPoint_) - Along(pressPoint_);
  double target = pressOffset_ - moved;
  const double o = panel_->GetOverScroll();
  // Past either end the content follows with growing resistance, up to the overscroll limit. With
  // a limit of 100, r is 6; a target of -300 gives u = -50 and an offset of -50 * 1.5 = -75, and
  // from -600 on it stays at -100. Without overscroll the offset stops at the ends.
  if (o > 0) {
    const double m = GetMaxOffset();
    const double r = std::min(std::max(600 / o, 4.0), 10.0);
    if (target < 0) {
      const double u = target / r;
      target = u > -o ? u * (2 + u / o) : -o;
    } else if (target > m) {
      const double u = (target - m) / r;
      target = u < o ? m + u * (2 - u / o) : m + o;
    }
    panel_->SetOffsetClamped(WholeUnits(target), 0, 1);
  } else {
    panel_->SetOffsetClamped(target, 1, 1);
  }
}

void SPContentPresenter::OnTouchUp(EventArgs* args) {
  if (args) args->SetHandled(1);
  pressed_ = false;
  if (!panel_ || !dragging_) return;
  Ref<SPContentPresenter> self(this);
  // Returning from the overscroll area takes precedence; a fling is considered only when the
  // offset is within range.
  if (!SpringBack()) {
    int64_t now = 0, frequency = 1;
    Application::GetPerformanceCounter(&now);
    Application::GetPerformanceFrequency(&frequency);
    const double f = static_cast<double>(frequency > 0 ? frequency : 1);
    const double dt = static_cast<double>(lastMoveTime_ - previousMoveTime_) / f;
    // Previous minus current, because the content follows the finger: moving from 200 to 180
    // raises the offset, and over 0.01 seconds gives a speed of 2000.
    const double d = Along(previousPoint_) - Along(currentPoint_);
    const double since = static_cast<double>(now - lastMoveTime_) / f;
    if (dt > 0 && since < kFlingMaxPause && std::fabs(d) > kFlingMinStep) {
      startOffset_ = panel_->GetOffset();
      const double limit = ScrollPanel::GetMaxFlingSpeed();
      speed_ = std::min(std::max(d / dt, -limit), limit);
      acceleration_ = ScrollPanel::GetFlingDeceleration();
      // The time at which the deceleration, a negative number, has used up the speed.
      duration_ = std::fabs(speed_) / -ScrollPanel::GetFlingDeceleration();
      LimitToOverScroll();
      StartAnimation();
      Tick(now, frequency);
    }
  }
  dragging_ = false;
}

// Turns a wheel notch into a slowing motion; a positive delta lowers the offset. With the wheel
// setting at 1 the event is left unhandled.
void SPContentPresenter::OnMouseWheel(EventArgs* args) {
  auto* wheel = dynamic_cast<MouseWheelEventArgs*>(args);
  if (!wheel || !panel_ || panel_->GetMouseWheelScroll() == 1) return;
  wheel->SetHandled(1);
  Ref<SPContentPresenter> self(this);
  const double T = panel_->GetWheelDuration();
  const double step = ScrollPanel::GetWheelStep();
  const int32_t direction = wheel->GetDelta() > 0 ? 1 : 0;
  // Slowing evenly to zero over T, this speed covers exactly one step: for a step of 100 and T =
  // 0.2 it is 1000, and 1000 * 0.2 / 2 = 100.
  double speed = 2 * step / T;
  if (animating_) {
    AdvanceOrStopAnimation(1);
    // Another notch in the same direction adds 0.4 of a notch's speed to the start speed of the
    // running motion, 1000 becoming 1400 in that case. A notch the other way starts afresh.
    if (direction == wheelDirection_) speed = std::fabs(speed_) + 2 * step / T / 2.5;
  }
  wheelDirection_ = direction;
  const double limit = ScrollPanel::GetMaxFlingSpeed();
  speed_ = std::min(direction ? -speed : speed, limit);
  speed_ = std::max(speed_, -limit);
  duration_ = T;
  acceleration_ = -std::fabs(speed_) / T;
  startOffset_ = panel_->GetOffset();
  int64_t now = 0;
  Application::GetPerformanceCounter(&now);
  startTime_ = now;
  LimitToOverScroll();
  StopAnimation();
  StartAnimation();
}

// ==== Panel ====

ScrollPanel::ScrollPanel() = default;

ScrollPanel::~ScrollPanel() = default;

Object* ScrollPanel::Clone() {
  auto* copy = new ScrollPanel;
  copy->CopyFrom(this);
  return copy;
}

void ScrollPanel::CopyFrom(Object* source) {
  Element::CopyFrom(source);
}

void ScrollPanel::Clear() {
  // The realised elements go back (to the provider too) before the presenter is let go.
  ClearItems();
  // The provider goes only after ClearItems, which still needs it to take its elements back. The
  // items added by AddItem are disposed further down.
  provider_ = nullptr;
  if (presenter_) presenter_->SetPanel(nullptr);
  presenter_ = nullptr;
  for (Ref<Element>& e : items_) Object::Dispose(e.Detach());
  items_.clear();
  Element::Clear();
}

int32_t ScrollPanel::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string text;
  // True only for an attribute that is present and not empty, so a missing one leaves its property
  // alone. The calls share text, so a value must be used before the next read.
  auto read = [&](const wchar_t* name) { return loader->GetAttributeA(text, name) && !text.empty(); };
  if (read(L"ItemSpace")) SetItemSpace(std::strtod(text.c_str(), nullptr));
  if (read(L"OverScroll")) SetOverScroll(std::strtod(text.c_str(), nullptr));
  if (read(L"ContentMargin")) {
    DRect r = kNoMargin;
    ParseDRect(text.c_str(), &r);
    SetContentMargin(r);
  }
  if (read(L"AutoHideScroll")) SetAutoHideScroll(ParseBool(text.c_str()));
  if (read(L"ScrollBar")) SetScrollBarName(text.c_str());
  // An unknown keyword gives -1 and leaves the property unchanged. The position in each list is
  // the value stored: "Off" for the wheel is the 1 that OnMouseWheel tests.
  int32_t k = -1;
  if (read(L"TouchScroll") && (k = Keyword(text, {"On", "Off", "OnTouchScreen"})) >= 0)
    SetTouchScroll(static_cast<uint32_t>(k));
  if (read(L"MouseWheelScroll") && (k = Keyword(text, {"On", "Off"})) >= 0)
    SetMouseWheelScroll(static_cast<uint32_t>(k));
  if (read(L"MeasureOrder") && (k = Keyword(text, {"Ascending", "Descending"})) >= 0)
    SetMeasureOrder(static_cast<uint32_t>(k));
  if (read(L"ArrangeOrder") && (k = Keyword(text, {"Head", "Tail"})) >= 0)
    SetArrangeOrder(static_cast<uint32_t>(k));
  if (read(L"Direction") && (k = Keyword(text, {"Vertical", "Horizontal"})) >= 0)
    SetDirection(static_cast<uint32_t>(k));
  return 1;
}

// The panel's own names come first and match by exact case; others, and null, go to the base
// class.
PropertyId ScrollPanel::GetPropertyId(const char* name) {
  if (name)
    for (const PropertyTableRow& row : kScrollPanelRows)
      if (std::strcmp(name, row.name) == 0) return row.id;
  return Element::GetPropertyId(name);
}

int32_t ScrollPanel::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (name && text && out)
    for (const PropertyTableRow& row : kScrollPanelRows)
      if (std::strcmp(name, row.name) == 0) {
        *out = QulValue::FromText(row.kind, text);
        // A name from the table is settled here: text that yields no value returns 0 and is not
        // offered to the base class.
        return *out ? 1 : 0;
      }
  return Element::ParseValue(name, text, out);
}

DRect ScrollPanel::GetContentMargin() const {
  DRect r = kNoMargin;
  // The margin is reset on failure, so a failed read gives zero margins whatever was written to r.
  if (!const_cast<ScrollPanel*>(this)->GetValue(kPropContentMargin, kKindRect, &r)) r = kNoMargin;
  return r;
}

// Can run more than once. The old presenter is cut loose from the panel, removed and disposed
// before the base class builds the new children.
int32_t ScrollPanel::ApplyTemplate(Object* templateObject) {
  if (presenter_) {
    presenter_->SetPanel(nullptr);
    Ref<SPContentPresenter> old = presenter_;
    presenter_ = nullptr;
    RemoveChild(old.Get());
    Object::Dispose(old.Detach());
  }
  int32_t result = Element::ApplyTemplate(templateObject);
  // A template that yields no children still needs somewhere to show items, so a bare presenter is
  // added and the result reports a change.
  if (GetChildCount() == 0) {
    auto made = Make<SPContentPresenter>();
    InsertChild(-1, made.Get());
    presenter_ = made;
    result = 1;
  } else {
    presenter_ = FindSPContentPresenter(this);
  }
  if (presenter_) presenter_->SetPanel(this);
  if (Ref<ScrollBar> bar = Adopt(FindScrollBar())) {
    // Removing the handler first keeps a single subscription when the template is applied again
    // with the same bar.
    bar->RemoveHandler(kEventScroll, this, &ScrollPanel::OnScrollBarScroll);
    bar->AddHandler(kEventScroll, this, &ScrollPanel::OnScrollBarScroll);
  }
  if (presenter_) presenter_->UpdateScrollBar();
  return result;
}

DPOINT ScrollPanel::MeasureOverride(const DPOINT& available) {
  // Children overlap rather than share the room: here and in arrange each gets the panel's full
  // area.
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->Measure(available.x, available.y);
  return available;
}

void ScrollPanel::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  DRect own;
  GetActualRect(&own);
  for (int32_t i = 0; i < GetChildCount(); ++i)
    GetChildAt(i)->Arrange(own.left, own.top, own.right, own.bottom);
}

// The result carries a reference that the caller must release, which is why callers wrap it in
// Adopt. A named element of another type is released here and counts as not found.
ScrollBar* ScrollPanel::FindScrollBar() {
  if (scrollBarName_.empty()) return nullptr;
  Element* found = nullptr;
  if (!FindName(scrollBarName_.c_str(), &found) || !found) return nullptr;
  if (auto* bar = dynamic_cast<ScrollBar*>(found)) return bar;
  found->Release();
  return nullptr;
}

void ScrollPanel::OnScrollBarScroll(Object* listener, EventManager*, EventArgs* args) {
  auto* panel = dynamic_cast<ScrollPanel*>(listener);
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!panel || !scroll) return;
  scroll->SetHandled(1);
  if (scroll->GetScrollKind() == kScrollDragEnd) return;
  // The bar already shows this value, so it is not written back to it; only the layout is
  // invalidated.
  panel->SetOffset(std::trunc(scroll->GetValue()), 1, 0);
}

// ---- Items ----

IScrollPanelItemCustomize* ScrollPanel::Provider() const {
  return dynamic_cast<IScrollPanelItemCustomize*>(provider_.Get());
}

// Existing records and realised elements stay as they are; the new provider is asked from the next
// create, bind or unbind on.
void ScrollPanel::SetItemProvider(Object* provider) {
  if (provider_.Get() == provider) return;
  provider_ = provider;
}

// The pointer goes into a vector, so it must not be kept across a call that adds or removes
// records.
ScrollPanel::ItemRecord* ScrollPanel::GetRecord(int32_t index) {
  if (index < 0 || index >= GetRecordCount()) return nullptr;
  return &records_[static_cast<size_t>(index)];
}

// Creates the item and a record whose source is its index in items_: the third item gets source 2.
void ScrollPanel::AddItem(Element* element) {
  if (!element) return;
  items_.emplace_back(element);
  ItemRecord r;
  r.source = static_cast<int32_t>(items_.size()) - 1;
  records_.push_back(std::move(r));
}

// Adds count records sharing one source; -1 means the provider supplies the elements. A position
// outside the list appends.
void ScrollPanel::InsertItems(int32_t position, int32_t count, int32_t source) {
  if (count < 0) return;
  if (position < 0 || position > GetRecordCount()) position = GetRecordCount();
  for (int32_t i = 0; i < count; ++i) {
    ItemRecord r;
    r.source = source;
    records_.insert(records_.begin() + position + i, std::move(r));
  }
  if (presenter_) presenter_->InvalidateLayout(kLayoutChildren, true);
}

// Must run while the records exist, since ReleaseItem reads the source to decide whether the
// provider gets the element back.
void ScrollPanel::GiveBackMeasuring() {
  for (int32_t i = 0; i < GetRecordCount(); ++i) {
    ItemRecord& r = records_[static_cast<size_t>(i)];
    if (!r.measuring) continue;
    Ref<Element> e = r.measuring;
    r.measuring = nullptr;
    ReleaseItem(i, e.Get());
    if (presenter_) presenter_->RemoveChild(e.Get());
  }
}

void ScrollPanel::RemoveItems(int32_t position, int32_t count) {
  if (count < 1 || records_.empty()) return;
  // Position and count are cut to what exists: with five records, position 9 and count 3 remove
  // only the last one.
  position = std::min(std::max(position, 0), GetRecordCount() - 1);
  count = std::min(count, GetRecordCount() - position);
  if (presenter_) presenter_->RemoveNodes(position, count);
  for (int32_t i = position; i < position + count; ++i) {
    ItemRecord& r = records_[static_cast<size_t>(i)];
    if (!r.measuring) continue;
    Ref<Element> e = r.measuring;
    r.measuring = nullptr;
    ReleaseItem(i, e.Get());
    if (presenter_) presenter_->RemoveChild(e.Get());
  }
  // items_ is left untouched, so the source indices in the remaining records still point at the
  // right items.
  records_.erase(records_.begin() + position, records_.begin() + position + count);
  if (presenter_) {
    // With fewer records there may be nothing left to measure, so the extent has to be marked for
    // recomputing explicitly.
    presenter_->MarkExtentDirty();
    presenter_->InvalidateMeasure();
  }
}

// Removes the records only; added items stay in items_ until Clear disposes them.
void ScrollPanel::ClearItems() {
  if (presenter_) presenter_->ReleaseAllNodes();
  GiveBackMeasuring();
  records_.clear();
  if (presenter_) {
    presenter_->MarkExtentDirty();
    presenter_->InvalidateMeasure();
  }
}

// A negative index refreshes all records. State 0 has the record measured again, with its old
// length in use until then.
void ScrollPanel::RefreshItem(int32_t index) {
  if (!presenter_ || index >= GetRecordCount()) return;
  if (index < 0) {
    for (ItemRecord& r : records_) r.state = 0;
    presenter_->ReleaseAllNodes();
    presenter_->InvalidateMeasure();
    return;
  }
  records_[static_cast<size_t>(index)].state = 0;
  presenter_->InvalidateMeasure();
  // Dropping the shown element makes the next measure realise the item again, which for a provider
  // item means a fresh create and bind.
  if (presenter_->DropNodeElement(index)) presenter_->InvalidateMeasure();
}

// Counts in added items, not in records. The result carries a reference for the caller to release.
Element* ScrollPanel::GetItem(int32_t index) const {
  if (index < 0 || index >= GetItemCount()) return nullptr;
  return AddRefed(items_[static_cast<size_t>(index)].Get());
}

// Ignores case and returns the first match with an added reference. Elements from the provider are
// not searched.
Element* ScrollPanel::FindItemByName(const char* name) const {
  if (!name) return nullptr;
  for (const Ref<Element>& e : items_)
    if (MyApp::CompareNoCase(std::string_view(e->GetName()), std::string_view(name)) == 0)
      return AddRefed(e.Get());
  return nullptr;
}

int32_t ScrollPanel::IndexOfRealisedElement(const Element* element) const {
  return presenter_ ? presenter_->IndexOfElement(element) : -1;
}

// A held element is returned as it is, being already in the tree and bound. Otherwise source -1
// asks the provider and other sources index items_. The result may be empty, which callers must
// allow for.
Ref<Element> ScrollPanel::RealiseItem(int32_t index, Ref<Element> held) {
  if (held) return held;
  ItemRecord* r = GetRecord(index);
  if (!r) return Ref<Element>();
  Ref<Element> made;
  if (r->source == -1) {
    if (IScrollPanelItemCustomize* p = Provider()) made = Adopt(p->CreateItem(this, index));
  } else if (r->source >= 0 && r->source < GetItemCount()) {
    made = items_[static_cast<size_t>(r->source)];
  }
  if (!made || !presenter_) return made;
  // The element joins the tree before BindItem, so the provider fills in an element that already
  // has its parent.
  presenter_->InsertChild(-1, made.Get());
  if (r->source == -1)
    if (IScrollPanelItemCustomize* p = Provider()) p->BindItem(this, index, made.Get());
  return made;
}

// Concerns provider elements only; taking the element out of the tree is left to the caller. The
// record at index must still be the element's own.
void ScrollPanel::ReleaseItem(int32_t index, Element* element) {
  if (!element) return;
  ItemRecord* r = GetRecord(index);
  if (r && r->source == -1)
    if (IScrollPanelItemCustomize* p = Provider()) {
      // The provider takes the panel's reference back with the element.
      element->AddRef();
      p->UnbindItem(this, index, element);
    }
}

// ---- Offset ----

void ScrollPanel::SetOffset(double x, int32_t invalidate, int32_t updateBar) {
  // Does not limit x, as overscroll needs values outside the range. The bar is updated even if the
  // offset is unchanged, which puts it right when it shows something else.
  const bool changed = x != offset_;
  if (changed) {
    offset_ = x;
    if (invalidate && presenter_) presenter_->InvalidateLayout(kLayoutChildren, true);
  }
  if (updateBar)
    if (Ref<ScrollBar> bar = Adopt(FindScrollBar())) bar->SetValue(offset_);
  if (changed) {
    // The event comes last, when offset and bar agree, and the reference keeps the panel alive if
    // a handler lets go of it.
    Ref<ScrollPanel> self(this);
    auto args = Make<ScrollEventArgs>(kEventScrollPanelOffset, this, kScrollDrag, offset_);
    RaiseRoutedEvent(args.Get());
  }
}

void ScrollPanel::SetOffsetClamped(double x, int32_t clamp, int32_t invalidate) {
  // The lower bound is applied last, so the result is never below 0. Motions and drags pass clamp
  // 0 to reach the overscroll area.
  if (clamp) x = std::max(std::min(x, GetMaxOffset()), 0.0);
  SetOffset(x, invalidate, 1);
}

void ScrollPanel::ScrollTo(double offset, int32_t animate) {
  if (!animate) {
    SetOffsetClamped(offset, 1, 1);
    return;
  }
  if (!presenter_) return;
  Ref<SPContentPresenter> p = presenter_;
  const double target = std::max(std::min(offset, GetMaxOffset()), 0.0);
  // The running motion is advanced first because the distance below is taken from the current
  // offset_.
  p->AdvanceOrStopAnimation(1);
  p->AnimateBy(target - offset_);
}

void ScrollPanel::ScrollBy(double delta, int32_t animate) {
  if (!animate) {
    SetOffsetClamped(offset_ + delta, 1, 1);
    return;
  }
  if (!presenter_) return;
  Ref<SPContentPresenter> p = presenter_;
  // The target is fixed before the running motion advances. From offset 100 a delta of 50 aims at
  // 150; if the advance moves to 110, the new motion covers the remaining 40.
  const double target = std::max(std::min(offset_ + delta, GetMaxOffset()), 0.0);
  p->AdvanceOrStopAnimation(1);
  p->AnimateBy(target - offset_);
}

}  // namespace PubQuillon
