// The template grid's presenter: cell geometry, the items and line templates in view, realisation with
// last-in first-out recycling, arrange, and the handling of data changes.

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/items/TemplateGrid.h"
#include "ui/items/TemplateGridEventArgs.h"
#include "ui/window/Application.h"

namespace PubQuillon {
namespace {

double Round4(double v) {
  return std::trunc(v * 10000 + 0.5) / 10000;
}

// Returns null for an empty list, so callers that read the index of the result test the head
// first. It walks the whole list, which stays short because it covers just the cells in view.
TGItemNode* Tail(TGItemNode* head) {
  while (head && head->next) head = head->next;
  return head;
}

}  // namespace

// The node takes its own reference on the element. AcquireNode relies on this when it releases the
// creation reference right after building the node; the destructor gives the node's reference up.
TGItemNode::TGItemNode(Element* e, int32_t i) : element(e), index(i) {
  if (element) element->AddRef();
}

TGItemNode::~TGItemNode() {
  if (element) Object::Dispose(element);
}

TGContentPresenter::TGContentPresenter() {
  SetOwnsInternalChildren(true);
  SetClipBound(1);
}

TGContentPresenter::~TGContentPresenter() = default;

Object* TGContentPresenter::Clone() {
  auto* copy = new TGContentPresenter;
  copy->CopyFrom(this);
  return copy;
}

// Nothing of this class is copied: the grid pointer, the realised nodes and the pools belong to
// one presenter, and a clone starts without them.
void TGContentPresenter::CopyFrom(Object* source) {
  Element::CopyFrom(source);
}

// Animations and timers are stopped before the records and nodes they could work on are dropped.
// Nodes are deleted without being unbound. With grid_ null afterwards, the methods that test it
// return early or give neutral results.
void TGContentPresenter::Clear() {
  StopScrollAnimation();
  StopMoveAnimation();
  StopDelayTimer();
  StopAutoScroll();
  moveRecords_.clear();
  oldItemRects_.clear();
  delayedMove_.reset();
  layoutSnapshot_.reset();
  for (TGItemNode** list : {&realizedItems_, &realizedLines_, &itemPool_, &linePool_}) {
    // The head moves on to the next node before the delete, because next can't be read from a
    // deleted node.
    while (TGItemNode* n = *list) {
      *list = n->next;
      delete n;
    }
  }
  grid_ = nullptr;
  Element::Clear();
}

void TGContentPresenter::OnPropertyChanged(PropertyId id) {
  Element::OnPropertyChanged(id);
  // Position changes don't alter how many cells fit, so nothing below has to run for them.
  if ((id != kPropActualWidth && id != kPropActualHeight) || !grid_) return;
  // The snapshot must be taken before the scroll range and offset change, while cells can still be
  // placed as they were. One that is already waiting is kept, so a width change followed by a
  // height change animates from the first state.
  if (grid_->HasOption(kTGItemMoveAnimation) && hasArranged_ && !layoutSnapshot_) TakeLayoutSnapshot();
  grid_->UpdateScrollBarRange();
  grid_->UpdateScrollBarViewport();
  grid_->ApplyPinnedItem();
  grid_->ReapplyScrollOffset();
  // The former size is overwritten last, so the calls above still run with previousWidth_ and
  // previousHeight_ at their old values.
  if (id == kPropActualWidth)
    previousWidth_ = GetActualWidth();
  else
    previousHeight_ = GetActualHeight();
}

// ---- Geometry ----

double TGContentPresenter::GetContentWidth() const {
  // The result goes below zero when the margins are wider than the view. The cell counts derived
  // from it are held to at least 1, and AxisLayout holds its offset to at least 0.
  if (!grid_) return 0;
  return ViewWidth() - grid_->TemplateMargin().left - grid_->TemplateMargin().right;
}

double TGContentPresenter::GetContentHeight() const {
  if (!grid_) return 0;
  return ViewHeight() - grid_->TemplateMargin().top - grid_->TemplateMargin().bottom;
}

double TGContentPresenter::GetContentX() const {
  return GetActualX() + (grid_ ? grid_->TemplateMargin().left : 0);
}
double TGContentPresenter::GetContentY() const {
  return GetActualY() + (grid_ ? grid_->TemplateMargin().top : 0);
}

// Counts the cells that fit across the scroll axis; the result is at least 1, so callers may
// divide by it. n cells need n - 1 gaps, hence avail + gap, but average alignment also puts a gap
// at both ends, hence avail - gap. With 320 available, size 100 and gap 10, that is 330 / 110 = 3
// cells, or 310 / 110 = 2 when averaged.
int32_t TGContentPresenter::GetItemsPerLine() const {
  if (!grid_ || grid_->GetLayoutKind() == kTGLayoutStretch) return 1;
  const bool v = grid_->IsVertical();
  const double avail = v ? GetContentWidth() : GetContentHeight();
  const double size = v ? grid_->GetTemplateWidth() : grid_->GetTemplateHeight();
  const double gap = v ? grid_->GetTemplateMarginH() : grid_->GetTemplateMarginV();
  if (size + gap <= 0) return 1;
  const double room = grid_->GetLayoutAlign() == kTGAlignAverage ? avail - gap : avail + gap;
  return std::max(1, static_cast<int32_t>(room / (size + gap)));
}

// Places n cells on one axis and returns the start offset, the gap and the cell size. With 340
// available and three cells of 100 with gap 10, tail gives offset 20, centre 10, average gap 10
// and offset 10, full average gap 20 and offset 0. Offset and gap are held at zero or more, so
// cells too big for the room start at the head edge.
void TGContentPresenter::AxisLayout(double avail, double size, double gap, int32_t n, bool stretch,
                                    double* offset, double* outGap, double* outSize) const {
  double off = 0;
  if (stretch) {
    size = avail;
  } else {
    switch (grid_ ? grid_->GetLayoutAlign() : kTGAlignHead) {
      case kTGAlignTail:
        off = avail - n * (size + gap) + gap;
        break;
      case kTGAlignCenter:
        off = (avail - n * (size + gap) + gap) / 2;
        break;
      case kTGAlignAverage:
        gap = (avail - n * size) / (n + 1);
        off = gap;
        break;
      case kTGAlignFullAverage:
        // A single cell has no inner gap to widen; it keeps the template gap and the head
        // position, and the division by n - 1 = 0 is avoided.
        if (n > 1) gap = (avail - n * size) / (n - 1);
        break;
      default:
        break;
    }
  }
  *offset = std::max(off, 0.0);
  *outGap = std::max(gap, 0.0);
  *outSize = size;
}

void TGContentPresenter::GetCrossLayout(double* offset, double* gap, double* size) const {
  *offset = *gap = *size = 0;
  if (!grid_) return;
  const bool stretch = grid_->GetLayoutKind() == kTGLayoutStretch;
  if (grid_->IsVertical())
    AxisLayout(GetContentWidth(), grid_->GetTemplateWidth(), grid_->GetTemplateMarginH(), GetItemsPerLine(),
               stretch, offset, gap, size);
  else
    AxisLayout(GetContentHeight(), grid_->GetTemplateHeight(), grid_->GetTemplateMarginV(), GetItemsPerLine(),
               stretch, offset, gap, size);
}

// Pages are cut on both axes, so columns are counted along the width whichever way the grid
// scrolls, unlike GetItemsPerLine. The room follows the same gap rule as there.
int32_t TGContentPresenter::GetPageColumns() const {
  if (!grid_ || grid_->GetLayoutKind() == kTGLayoutStretch) return 1;
  const double tw = grid_->GetTemplateWidth(), mH = grid_->GetTemplateMarginH();
  if (tw + mH <= 0) return 1;
  const double cw = GetContentWidth();
  const double room = grid_->GetLayoutAlign() == kTGAlignAverage ? cw - mH : cw + mH;
  return std::max(1, static_cast<int32_t>(room / (tw + mH)));
}

int32_t TGContentPresenter::GetPageRows() const {
  if (!grid_) return 1;
  const double th = grid_->GetTemplateHeight(), mV = grid_->GetTemplateMarginV();
  if (th + mV <= 0) return 1;
  const double ch = GetContentHeight();
  const double room = grid_->GetLayoutAlign() == kTGAlignAverage ? ch - mV : ch + mV;
  return std::max(1, static_cast<int32_t>(room / (th + mV)));
}

void TGContentPresenter::GetPageColumnLayout(double* offset, double* gap, double* size) const {
  *offset = *gap = *size = 0;
  if (!grid_) return;
  // The column takes the full width when pages fill row by row. With the other direction the
  // single stretch column keeps the template width and is placed by the alignment.
  const bool stretch =
      grid_->GetLayoutKind() == kTGLayoutStretch && grid_->GetPageModeDirection() == kTGHorizontal;
  AxisLayout(GetContentWidth(), grid_->GetTemplateWidth(), grid_->GetTemplateMarginH(), GetPageColumns(),
             stretch, offset, gap, size);
}

void TGContentPresenter::GetPageRowLayout(double* offset, double* gap, double* size) const {
  *offset = *gap = *size = 0;
  if (!grid_) return;
  const bool stretch =
      grid_->GetLayoutKind() == kTGLayoutStretch && grid_->GetPageModeDirection() == kTGVertical;
  AxisLayout(GetContentHeight(), grid_->GetTemplateHeight(), grid_->GetTemplateMarginV(), GetPageRows(),
             stretch, offset, gap, size);
}

// Outside page mode a page is the number of whole lines that fit, at least one, times the items
// per line. A length of 450 with cells of 100 and gap 10 gives 460 / 110 = 4 lines.
int32_t TGContentPresenter::GetItemsPerPage() const {
  if (!grid_) return 0;
  if (grid_->IsPageMode()) return GetPageColumns() * GetPageRows();
  const bool v = grid_->IsVertical();
  const double length = v ? GetContentHeight() : GetContentWidth();
  const double gap = v ? grid_->GetTemplateMarginV() : grid_->GetTemplateMarginH();
  const double pitch = (v ? grid_->GetTemplateHeight() : grid_->GetTemplateWidth()) + gap;
  const int32_t lines = pitch > 0 ? static_cast<int32_t>((length + gap) / pitch) : 1;
  return GetItemsPerLine() * std::max(1, lines);
}

int32_t TGContentPresenter::GetPageCount() const {
  if (!grid_) return 0;
  const int32_t count = grid_->GetSourceCount();
  const int32_t perPage = std::max(1, GetItemsPerPage());
  // Rounds up without floating point: with 12 items per page, 24 items give 23 / 12 + 1 = 2 pages
  // and 25 give 3.
  return count > 0 ? (count - 1) / perPage + 1 : 0;
}

double TGContentPresenter::GetPageLength() const {
  if (!grid_) return 0;
  return grid_->IsVertical() ? grid_->GetPageHeight() : grid_->GetPageWidth();
}

// Content coordinates start at the inner edge of the template margin and ignore scrolling; local
// ones start at the presenter's own corner. LocalToContent undoes exactly these steps, so the two
// must be changed together.
DPOINT TGContentPresenter::ContentToLocal(const DPOINT& p) const {
  if (!grid_) return p;
  DPOINT out = p;
  if (grid_->IsVertical())
    out.y -= grid_->GetScrollOffset();
  else
    out.x -= grid_->GetScrollOffset();
  out.x += grid_->TemplateMargin().left;
  out.y += grid_->TemplateMargin().top;
  return out;
}

DPOINT TGContentPresenter::LocalToContent(const DPOINT& p) const {
  if (!grid_) return p;
  DPOINT out = p;
  out.x -= grid_->TemplateMargin().left;
  out.y -= grid_->TemplateMargin().top;
  if (grid_->IsVertical())
    out.y += grid_->GetScrollOffset();
  else
    out.x += grid_->GetScrollOffset();
  return out;
}

// Gives the cell of item i with scrolling, margin and the presenter's own position applied, so the
// result moves as the grid scrolls. The index isn't checked against the item count; the return
// value just tells whether there was a grid and somewhere to write.
int32_t TGContentPresenter::GetItemRect(int32_t i, DRect* out) const {
  if (!grid_ || !out) return 0;
  DRect r{0, 0, 0, 0};
  const double tw = grid_->GetTemplateWidth(), th = grid_->GetTemplateHeight();
  const double mH = grid_->GetTemplateMarginH(), mV = grid_->GetTemplateMarginV();
  if (grid_->IsPageMode()) {
    const int32_t C = GetPageColumns(), R = GetPageRows(), P = C * R;
    // With C = 3 and R = 2, item 10 is on page 1 at place k = 4. Filled row by row that is row 1,
    // column 1; filled column by column it is row 0, column 2.
    const int32_t page = i / P, k = i % P;
    const bool rowByRow = grid_->GetPageModeDirection() == kTGHorizontal;
    const int32_t row = rowByRow ? k / C : k % R;
    const int32_t column = rowByRow ? k % C : k / R;
    double offX, gapX, cellW, offY, gapY, cellH;
    GetPageColumnLayout(&offX, &gapX, &cellW);
    GetPageRowLayout(&offY, &gapY, &cellH);
    r.left = column * (cellW + gapX) + offX;
    r.top = row * (cellH + gapY) + offY;
    r.right = r.left + cellW;
    r.bottom = r.top + cellH;
    const double shift = page * GetPageLength();
    if (grid_->IsVertical()) {
      r.top += shift;
      r.bottom += shift;
    } else {
      r.left += shift;
      r.right += shift;
    }
  } else {
    const int32_t n = GetItemsPerLine();
    double offset, gap, size;
    GetCrossLayout(&offset, &gap, &size);
    if (grid_->IsVertical()) {
      r.left = (i % n) * (size + gap) + offset;
      r.right = r.left + size;
      r.top = (i / n) * (th + mV);
      r.bottom = r.top + th;
    } else {
      r.left = (i / n) * (tw + mH);
      r.right = r.left + tw;
      r.top = (i % n) * (size + gap) + offset;
      r.bottom = r.top + size;
    }
  }
  const DPOINT a = ContentToLocal({r.left, r.top});
  const DPOINT b = ContentToLocal({r.right, r.bottom});
  *out = {a.x + GetActualX(), a.y + GetActualY(), b.x + GetActualX(), b.y + GetActualY()};
  return 1;
}

// Lines are rounded up, so 7 items at 3 per line make 3 rows. On a horizontal grid the row count
// is the line capacity, even if there are fewer items than that.
int32_t TGContentPresenter::GetRowCount() const {
  if (!grid_) return 0;
  const int32_t n = GetItemsPerLine(), count = grid_->GetSourceCount();
  return grid_->IsVertical() ? (count - 1) / n + 1 : n;
}

int32_t TGContentPresenter::GetColumnCount() const {
  if (!grid_) return 0;
  const int32_t n = GetItemsPerLine(), count = grid_->GetSourceCount();
  return grid_->IsVertical() ? n : (count - 1) / n + 1;
}

// The furthest scroll offset, zero when the content fits. Ten items at 3 per line make 4 lines;
// with cells of 100 and gap 10 they take 430, so a content height of 300 leaves 130.
double TGContentPresenter::GetScrollExtent() const {
  if (!grid_) return 0;
  const int32_t count = grid_->GetSourceCount();
  if (count < 1) return 0;
  if (grid_->IsPageMode()) return (GetPageCount() - 1) * GetPageLength();
  const bool v = grid_->IsVertical();
  const int32_t n = GetItemsPerLine();
  const int32_t lines = (count + n - 1) / n;
  const double gap = v ? grid_->GetTemplateMarginV() : grid_->GetTemplateMarginH();
  const double pitch = (v ? grid_->GetTemplateHeight() : grid_->GetTemplateWidth()) + gap;
  double e = lines * pitch - gap - (v ? GetContentHeight() : GetContentWidth());
  e = std::max(e, 0.0);
  // Rounding up lets the last stop fall on the start of a line as well: 130 at a pitch of 110
  // becomes 220, which leaves blank space after the last line.
  if (grid_->HasOption(kTGRoundItemPosition) && pitch > 0) e = std::ceil(e / pitch) * pitch;
  return e;
}

// Finds the index range to realise from the scroll offset, or -1 and -1 when there is nothing to
// show. It measures against the whole view and not the content area, since cells also show through
// the margin while scrolling.
void TGContentPresenter::GetVisibleRange(int32_t* first, int32_t* last) const {
  *first = *last = -1;
  if (!grid_) return;
  const int32_t count = grid_->GetSourceCount();
  if (count < 1) return;
  const bool v = grid_->IsVertical();
  int32_t f, l;
  if (!grid_->IsPageMode()) {
    const int32_t n = GetItemsPerLine();
    const double gap = v ? grid_->GetTemplateMarginV() : grid_->GetTemplateMarginH();
    const double pitch = (v ? grid_->GetTemplateHeight() : grid_->GetTemplateWidth()) + gap;
    if (pitch <= 0) return;
    // Adding the gap makes each slot begin with the gap before its line, so a line drops out as
    // soon as its cell has left the view. With cell 100, gap 10, offset 250 and view 300, start is
    // 260 and the first line is 260 / 110 = 2.
    const double start =
        grid_->GetScrollOffset() - (v ? grid_->TemplateMargin().top : grid_->TemplateMargin().left) + gap;
    const double end = start + (v ? ViewHeight() : ViewWidth());
    const int32_t firstLine = static_cast<int32_t>(start / pitch);
    int32_t lastLine = static_cast<int32_t>(end / pitch);
    if (gap >= std::fmod(end, pitch)) --lastLine;
    f = firstLine * n;
    l = (lastLine + 1) * n - 1;
  } else {
    const int32_t C = GetPageColumns(), R = GetPageRows(), P = C * R;
    const double ph = GetPageLength();
    if (ph <= 0) return;
    const double top = grid_->GetScrollOffset();
    const double bottom = top + (v ? ViewHeight() : ViewWidth());
    const int32_t pageTop = static_cast<int32_t>(top / ph);
    int32_t pageBottom = static_cast<int32_t>(bottom / ph);
    // A view that ends exactly on a page border shows nothing of the next page.
    if (bottom == pageBottom * ph) --pageBottom;
    const double inTop = top - pageTop * ph, inBottom = bottom - pageBottom * ph;
    double off, gap, cell;
    if (v) {
      GetPageRowLayout(&off, &gap, &cell);
      // The first row counts from the gap before a cell, so a row whose cell has just ended is
      // skipped; the last row counts from the cell's own start. With offset 10, gap 10 and cell
      // 100, inTop 110 gives row 1.
      const int32_t rowFirst = static_cast<int32_t>((inTop - (off - gap)) / (gap + cell));
      const int32_t rowLast = static_cast<int32_t>((inBottom - off) / (gap + cell));
      f = P * pageTop + rowFirst * C;
      l = P * pageBottom + (rowLast + 1) * C - 1;
    } else {
      GetPageColumnLayout(&off, &gap, &cell);
      const int32_t colFirst = static_cast<int32_t>((inTop - (off - gap)) / (gap + cell));
      const int32_t colLast = static_cast<int32_t>((inBottom - off) / (gap + cell));
      // In a page filled row by row, the columns in view aren't consecutive indices. The range
      // runs from the first column of the top row to the last column of the bottom row and takes
      // in what lies between: with C = 3 and R = 2, columns 1 to 2 give 1 to 5, including item 3,
      // which is out of view.
      f = P * pageTop + colFirst;
      l = P * pageBottom + C * (R - 1) + colLast;
    }
  }
  // A range wholly outside the items leaves -1 in both results; one that overlaps them is cut to
  // valid indices.
  if (f > count - 1 || l < 0) return;
  *first = std::clamp(f, 0, count - 1);
  *last = std::clamp(l, 0, count - 1);
}

// Lines have a range of their own because the line margin lets a line template reach beyond its
// cells, so a line can be in view when its items no longer are.
void TGContentPresenter::GetVisibleLineRange(int32_t* first, int32_t* last) const {
  *first = *last = -1;
  if (!grid_) return;
  const int32_t count = grid_->GetSourceCount();
  if (count < 1) return;
  const bool v = grid_->IsVertical();
  const int32_t n = GetItemsPerLine();
  const DRect& ltm = grid_->LineTemplateMargin();
  const double gap = v ? grid_->GetTemplateMarginV() : grid_->GetTemplateMarginH();
  const double cell = v ? grid_->GetTemplateHeight() : grid_->GetTemplateWidth();
  const double pitch = cell + gap;
  if (pitch <= 0) return;
  const double start =
      grid_->GetScrollOffset() - (v ? grid_->TemplateMargin().top : grid_->TemplateMargin().left) + gap;
  const double length = v ? ViewHeight() : ViewWidth();
  const double p0 = gap + cell + (v ? ltm.bottom : ltm.right);
  const int32_t f = p0 >= start ? 0 : static_cast<int32_t>((start - p0) / pitch + 1);
  const int32_t lastAll = (count - 1) / n;
  const double g = pitch * lastAll + gap - (v ? ltm.top : ltm.left);
  const int32_t l =
      start + length >= g ? lastAll : lastAll - static_cast<int32_t>((g - start - length) / pitch) - 1;
  if (l >= f) {
    *first = f;
    *last = l;
  }
}

int32_t TGContentPresenter::IsInLastLine(int32_t index) const {
  if (!grid_) return 0;
  const int32_t n = GetItemsPerLine();
  return (grid_->GetSourceCount() - 1) / n == index / n ? 1 : 0;
}

int32_t TGContentPresenter::GetLineAt(const DPOINT& p) const {
  if (!grid_) return 0;
  if (grid_->IsVertical()) {
    const double pitch = grid_->GetTemplateHeight() + grid_->GetTemplateMarginV();
    return pitch > 0 ? static_cast<int32_t>((p.y + grid_->GetTemplateMarginV() / 2) / pitch) : 0;
  }
  const double pitch = grid_->GetTemplateWidth() + grid_->GetTemplateMarginH();
  return pitch > 0 ? static_cast<int32_t>((p.x + grid_->GetTemplateMarginH() / 2) / pitch) : 0;
}

// Takes the point in the coordinates of GetItemRect, scrolling included, not in content
// coordinates. Edges count as inside, so where two cells touch the lower index wins; a point in a
// gap gives -1.
int32_t TGContentPresenter::GetVisibleItemAt(const DPOINT& p) const {
  int32_t first = -1, last = -1;
  GetVisibleRange(&first, &last);
  for (int32_t i = first; i >= 0 && i <= last; ++i) {
    DRect r;
    if (GetItemRect(i, &r) && p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom) return i;
  }
  return -1;
}

int32_t TGContentPresenter::GetItemIndexAt(const DPOINT& p, double* offset) const {
  if (offset) *offset = 0;
  if (!grid_) return -1;
  const int32_t count = grid_->GetSourceCount();
  const bool v = grid_->IsVertical();
  const double tw = grid_->GetTemplateWidth(), th = grid_->GetTemplateHeight();
  const double mH = grid_->GetTemplateMarginH(), mV = grid_->GetTemplateMarginV();
  int32_t i = 0;
  double along = 0, centre = 0;
  if (!grid_->IsPageMode()) {
    const int32_t n = GetItemsPerLine();
    double off0, gap, size;
    GetCrossLayout(&off0, &gap, &size);
    const double crossPitch = size + gap > 0 ? size + gap : 1;
    if (v) {
      // With the gap added, a point between two cells belongs to the cell after it.
      const int32_t column = static_cast<int32_t>((p.x - off0 + gap) / crossPitch);
      const int32_t line = th + mV > 0 ? static_cast<int32_t>((p.y + mV) / (th + mV)) : 0;
      i = std::min(line * n + column, count - 1);
      along = p.y;
      centre = (i / n) * (th + mV) + th / 2;
    } else {
      const int32_t line = tw + mH > 0 ? static_cast<int32_t>((p.x + mH) / (tw + mH)) : 0;
      const int32_t position = static_cast<int32_t>((p.y - off0 + gap) / crossPitch);
      i = std::min(line * n + position, count - 1);
      along = p.x;
      centre = (i / n) * (tw + mH) + tw / 2;
    }
    if (i >= 0 && offset) *offset = along - centre;
    return i;
  }
  const int32_t C = GetPageColumns(), R = GetPageRows(), P = C * R;
  const double pl = GetPageLength();
  DPOINT q = p;
  // A reference into the copy, so that taking off the page start changes q while p stays whole for
  // the offset at the end.
  double& scroll = v ? q.y : q.x;
  const int32_t page = pl > 0 ? static_cast<int32_t>(scroll / pl) : 0;
  scroll -= page * pl;
  double offX, gapX, cellW, offY, gapY, cellH;
  GetPageColumnLayout(&offX, &gapX, &cellW);
  GetPageRowLayout(&offY, &gapY, &cellH);
  // No gap is added here, so inside a page a point in a gap belongs to the cell before it.
  const int32_t column = cellW + gapX > 0 ? static_cast<int32_t>((q.x - offX) / (cellW + gapX)) : 0;
  const int32_t row = cellH + gapY > 0 ? static_cast<int32_t>((q.y - offY) / (cellH + gapY)) : 0;
  i = grid_->GetPageModeDirection() == kTGHorizontal ? page * P + row * C + column
                                                     : page * P + column * R + row;
  i = std::min(i, count - 1);
  if (i >= 0 && offset) {
    DRect r;
    GetItemRect(i, &r);
    // GetItemRect has added the presenter's position and the scrolling; both must come off again
    // before the centre can be compared with the content point p.
    DPOINT c = LocalToContent({(r.left + r.right) / 2 - GetActualX(), (r.top + r.bottom) / 2 - GetActualY()});
    *offset = v ? p.y - c.y : p.x - c.x;
  }
  return i;
}

// Finds where an item dropped at a content point would go, from 0 to count, where count means
// after the last item. The other two results give the first and last item of the line the place
// belongs to, or -1 when there are no items.
int32_t TGContentPresenter::GetInsertionIndexAt(const DPOINT& p, int32_t* lineFirst,
                                                int32_t* lineLast) const {
  *lineFirst = *lineLast = -1;
  if (!grid_) return 0;
  const int32_t count = grid_->GetSourceCount();
  if (count < 1) return 0;
  const bool v = grid_->IsVertical();
  const double tw = grid_->GetTemplateWidth(), th = grid_->GetTemplateHeight();
  const double mH = grid_->GetTemplateMarginH(), mV = grid_->GetTemplateMarginV();
  // Along and across the scroll axis.
  const double along = v ? p.y : p.x, across = v ? p.x : p.y;
  const double cell = v ? th : tw, gapAlong = v ? mV : mH;
  if (!grid_->IsPageMode()) {
    const int32_t n = GetItemsPerLine();
    const double pitch = cell + gapAlong > 0 ? cell + gapAlong : 1;
    if (n < 2) {
      GetVisibleRange(lineFirst, lineLast);
      // The place changes at the middle of a cell: with cell 100 and gap 10, y = 49 gives 109 /
      // 110 = 0 and y = 50 gives 1. With one item per line there is no row to report, so the
      // visible range stands in for it.
      return std::min(count, static_cast<int32_t>((along + gapAlong + cell / 2) / pitch));
    }
    double off0, gap, size;
    GetCrossLayout(&off0, &gap, &size);
    const double crossPitch = size + gap > 0 ? size + gap : 1;
    // The column may reach n, which means behind the last cell of the line.
    const int32_t column = std::min(n, static_cast<int32_t>((across - off0 + gap + size / 2) / crossPitch));
    const int32_t line = static_cast<int32_t>((along + gapAlong / 2) / pitch);
    const int32_t result = std::min(count, line * n + column);
    const int32_t lines = (count - 1) / n + 1;
    const int32_t outLine = std::min(column == n ? line + 1 : line, lines - 1);
    *lineFirst = std::min(outLine * n, count - 1);
    *lineLast = std::min(outLine * n + n - 1, count - 1);
    return result;
  }
  const int32_t C = GetPageColumns(), R = GetPageRows(), P = C * R;
  const double pl = GetPageLength();
  double offX, gapX, cellW, offY, gapY, cellH;
  GetPageColumnLayout(&offX, &gapX, &cellW);
  GetPageRowLayout(&offY, &gapY, &cellH);
  const int32_t page = pl > 0 ? static_cast<int32_t>(along / pl) : 0;
  const int32_t first = P * page;
  const double x = v ? p.x : p.x - page * pl;
  const double y = v ? p.y - page * pl : p.y;
  const int32_t column = std::min(C, static_cast<int32_t>((x - offX + gapX + cellW / 2) / (cellW + gapX)));
  // Limits the row to those that hold items on this page: with 8 items, C = 3 and R = 4, page 0
  // fills 7 / 3 + 1 = 3 rows, so the last is row 2.
  const int32_t lastRow = std::min(R, (count - first - 1) / C + 1) - 1;
  const int32_t row = std::min(lastRow, static_cast<int32_t>((y - offY + gapY / 2) / (cellH + gapY)));
  const int32_t result = std::min(count, C * row + column + first);
  const int32_t outRow = std::min(column == C ? row + 1 : row, lastRow);
  *lineFirst = std::min(first + outRow * C, count - 1);
  *lineLast = std::min(first + outRow * C + C - 1, count - 1);
  return result;
}

namespace {

// The cells from `lo` to `hi` of pitch `cell + gap` starting at `offset`; the far end loses a cell
// when it only reaches into the gap before it.
void CellSpan(double lo, double hi, double offset, double gap, double cell, int32_t* first, int32_t* last) {
  // With offset 0, gap 10 and cell 100, the span 105 to 215 gives first 115 / 110 = 1. The far end
  // gives 225 / 110 = 2 with remainder 5, less than the gap, so the last cell is 1.
  const double pitch = cell + gap > 0 ? cell + gap : 1;
  *first = static_cast<int32_t>((lo - offset + gap) / pitch);
  *last = static_cast<int32_t>((hi - offset + gap) / pitch);
  if (std::fmod(hi - offset + gap, pitch) < gap) --*last;
}

// Inside a page: the first cell from (lo - (offset - gap)), the last from (hi - offset), -1 before it.
void PageSpan(double lo, double hi, double offset, double gap, double cell, int32_t* first, int32_t* last) {
  // The test against the offset is needed because the cast cuts towards zero: hi = 5 with offset
  // 10 would otherwise give cell 0 instead of -1.
  const double pitch = cell + gap > 0 ? cell + gap : 1;
  *first = static_cast<int32_t>((lo - (offset - gap)) / pitch);
  *last = hi < offset ? -1 : static_cast<int32_t>((hi - offset) / pitch);
}

}  // namespace

// Turns a content rectangle into ranges of rows and columns. These aren't limited to existing
// items, so the caller must check the indices it forms from them. In page mode itemsPerLine keeps
// the value the caller gave it.
void TGContentPresenter::GetCellRangeOfRect(const DRect& rect, CellRect* range, int32_t* itemsPerLine,
                                            int32_t* rowMajor) const {
  *range = CellRect{};
  if (!grid_) return;
  const bool v = grid_->IsVertical();
  *rowMajor = v ? 1 : 0;
  const double tw = grid_->GetTemplateWidth(), th = grid_->GetTemplateHeight();
  const double mH = grid_->GetTemplateMarginH(), mV = grid_->GetTemplateMarginV();
  if (!grid_->IsPageMode()) {
    *itemsPerLine = GetItemsPerLine();
    double off0, gap, size;
    GetCrossLayout(&off0, &gap, &size);
    if (v) {
      CellSpan(rect.left, rect.right, off0, gap, size, &range->left, &range->right);
      CellSpan(rect.top, rect.bottom, 0, mV, th, &range->top, &range->bottom);
    } else {
      CellSpan(rect.left, rect.right, 0, mH, tw, &range->left, &range->right);
      CellSpan(rect.top, rect.bottom, off0, gap, size, &range->top, &range->bottom);
    }
    return;
  }
  const int32_t C = GetPageColumns(), R = GetPageRows();
  const double pl = GetPageLength() > 0 ? GetPageLength() : 1;
  double offX, gapX, cellW, offY, gapY, cellH;
  GetPageColumnLayout(&offX, &gapX, &cellW);
  GetPageRowLayout(&offY, &gapY, &cellH);
  if (v) {
    const int32_t pageTop = static_cast<int32_t>(rect.top / pl),
                  pageBottom = static_cast<int32_t>(rect.bottom / pl);
    // Rows are numbered on through the pages: with R = 4, row 1 of page 2 is row 9. Horizontal
    // paging does the same with columns.
    range->top =
        static_cast<int32_t>((rect.top - pageTop * pl - (offY - gapY)) / (gapY + cellH)) + R * pageTop;
    range->bottom =
        static_cast<int32_t>((rect.bottom - pageBottom * pl - offY) / (gapY + cellH)) + R * pageBottom;
    PageSpan(rect.left, rect.right, offX, gapX, cellW, &range->left, &range->right);
  } else {
    const int32_t pageLeft = static_cast<int32_t>(rect.left / pl),
                  pageRight = static_cast<int32_t>(rect.right / pl);
    range->left =
        static_cast<int32_t>((rect.left - pageLeft * pl - (offX - gapX)) / (gapX + cellW)) + C * pageLeft;
    range->right =
        static_cast<int32_t>((rect.right - pageRight * pl - offX) / (gapX + cellW)) + C * pageRight;
    PageSpan(rect.top, rect.bottom, offY, gapY, cellH, &range->top, &range->bottom);
  }
}

// A share of the cell's length, first raised to the minimum and then cut to the maximum, so the
// maximum wins if the two conflict.
double TGContentPresenter::GetOverscrollLimit() const {
  if (!grid_) return 0;
  const double along = grid_->IsVertical() ? grid_->GetTemplateHeight() : grid_->GetTemplateWidth();
  return std::min(std::max(along * grid_->GetOverscrollRatio(), grid_->GetOverscrollMin()),
                  grid_->GetOverscrollMax());
}

// ---- Realisation ----

TGItemNode* TGContentPresenter::FindItemNode(int32_t index) const {
  for (TGItemNode* n = realizedItems_; n; n = n->next)
    if (n->index == index) return n;
  return nullptr;
}

TGItemNode* TGContentPresenter::FindLineNode(int32_t line) const {
  for (TGItemNode* n = realizedLines_; n; n = n->next)
    if (n->index == line) return n;
  return nullptr;
}

// Climbs from the given element towards the presenter, so an element nested deep inside a template
// still finds its item. Lines and pooled elements give null.
TGItemNode* TGContentPresenter::FindItemNodeOfElement(Element* element) const {
  for (Element* e = element; e && e != this; e = e->GetParentElement())
    for (TGItemNode* n = realizedItems_; n; n = n->next)
      if (n->element == e) return n;
  return nullptr;
}

Element* TGContentPresenter::GetItemElement(int32_t index) const {
  TGItemNode* n = FindItemNode(index);
  return n ? n->element : nullptr;
}

int32_t TGContentPresenter::GetRealizedCount() const {
  int32_t c = 0;
  for (TGItemNode* n = realizedItems_; n; n = n->next) ++c;
  return c;
}

int32_t TGContentPresenter::GetPooledCount() const {
  int32_t c = 0;
  for (TGItemNode* n = itemPool_; n; n = n->next) ++c;
  return c;
}

int32_t TGContentPresenter::GetRealizedLineCount() const {
  int32_t c = 0;
  for (TGItemNode* n = realizedLines_; n; n = n->next) ++c;
  return c;
}

// The node's index must be set before this runs, since binding and update both take it from the
// node.
void TGContentPresenter::BindNode(bool line, TGItemNode* node) {
  if (!grid_) return;
  if (line) {
    grid_->BindLine(node->element, node->index);
    grid_->UpdateLine(node->element, node->index);
  } else {
    grid_->BindItem(node->element, node->index);
    grid_->UpdateItem(node->element, node->index);
  }
}

// Must run while the node still has the index it was bound with, so callers unbind before they
// reuse or renumber it.
void TGContentPresenter::UnbindNode(bool line, TGItemNode* node) {
  if (!grid_) return;
  if (line)
    grid_->UnbindLine(node->element, node->index);
  else
    grid_->UnbindItem(node->element, node->index);
}

// Tries the cheapest source first: a node just set aside, then the pool, then a new element. It
// returns null if no element can be made and then leaves the lists as they were. The caller links
// the result into its list; here just the node's own next is set.
TGItemNode* TGContentPresenter::AcquireNode(bool line, int32_t index, TGItemNode* next, TGItemNode** freed) {
  TGItemNode* node = nullptr;
  if (freed && *freed) {
    node = *freed;  // the freed list is a stack too: its head is the last freed
    *freed = node->next;
    node->index = index;
    node->next = next;
    BindNode(line, node);
    return node;
  }
  TGItemNode*& pool = line ? linePool_ : itemPool_;
  if (pool) {
    node = pool;
    pool = node->next;
    node->index = index;
    node->next = next;
    node->element->SetShown(1);
    // A pooled item goes to the end of the children. Lines don't need this, as SendLinesToBack
    // puts them in order after realisation.
    if (!line) MoveChildToEnd(node->element);
    BindNode(line, node);
    return node;
  }
  if (!grid_) return nullptr;
  Element* made = line ? grid_->CreateLineElement() : grid_->CreateItemElement();
  if (!made) return nullptr;
  InsertChild(-1, made);
  node = new TGItemNode(made, index);
  made->Release();  // the node and the child list hold it
  node->next = next;
  BindNode(line, node);
  return node;
}

// Comparing the two ends is enough because the list is kept in rising order without holes. An
// empty list counts as -1 to -1, which matches an empty range. The event goes out before any node
// changes, so handlers still find the former items realised.
void TGContentPresenter::RealizeItems(int32_t first, int32_t last) {
  const int32_t cf = realizedItems_ ? realizedItems_->index : -1;
  const int32_t cl = realizedItems_ ? Tail(realizedItems_)->index : -1;
  if (first == cf && last == cl) return;
  if (grid_) {
    auto args = Make<VisibleTemplateChangedEventArgs>(kEventVisibleTemplateChanged, grid_, first, last);
    RaiseRoutedEvent(args.Get());
  }
  RealizeNodes(false, first, last);
}

void TGContentPresenter::RealizeLines(int32_t first, int32_t last) {
  const int32_t cf = realizedLines_ ? realizedLines_->index : -1;
  const int32_t cl = realizedLines_ ? Tail(realizedLines_)->index : -1;
  if (first == cf && last == cl) return;
  RealizeNodes(true, first, last);
}

// Nodes outside [first, last] are unbound and set aside; the list then grows at both ends, reusing the
// set-aside nodes first (their elements stay shown in place), and what is left over is hidden and pooled.
void TGContentPresenter::RealizeNodes(bool line, int32_t first, int32_t last) {
  TGItemNode*& head = line ? realizedLines_ : realizedItems_;
  TGItemNode*& pool = line ? linePool_ : itemPool_;
  TGItemNode* freed = nullptr;
  TGItemNode** link = &head;
  // Scrolling from 6..14 to 9..17 sets 6, 7 and 8 aside with 8 on top; items 15, 16 and 17 then
  // take those nodes in the order 8, 7, 6, and nothing is created or hidden.
  while (TGItemNode* n = *link) {
    if (n->index < first || n->index > last) {
      // Unbinding comes first, while the node still has its old index; AcquireNode overwrites it
      // on reuse.
      UnbindNode(line, n);
      *link = n->next;
      n->next = freed;
      freed = n;
    } else {
      link = &n->next;
    }
  }
  // If no old node overlaps the new range, one node at its start seeds the list for the growth
  // below. The range -1 to -1 fails this test and the list stays empty.
  if (!head && first >= 0 && first <= last) head = AcquireNode(line, first, nullptr, &freed);
  if (head) {
    while (head->index > first) {
      TGItemNode* n = AcquireNode(line, head->index - 1, head, &freed);
      // If no element can be made, the list ends short but without holes. Its ends then differ
      // from the wanted range, so the next layout tries again.
      if (!n) break;
      head = n;
    }
    TGItemNode* tail = Tail(head);
    while (tail->index < last) {
      TGItemNode* n = AcquireNode(line, tail->index + 1, nullptr, &freed);
      if (!n) break;
      tail->next = n;
      tail = n;
    }
  }
  while (TGItemNode* n = freed) {
    freed = n->next;
    n->element->SetShown(0);
    n->next = pool;
    pool = n;
  }
}

void TGContentPresenter::SendLinesToBack() {
  std::vector<TGItemNode*> lines;
  for (TGItemNode* n = realizedLines_; n; n = n->next) lines.push_back(n);
  // Each move puts a line ahead of those moved earlier, so going backwards leaves the lines in
  // their own order, before the items.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) MoveChildToFront((*it)->element);
}

void TGContentPresenter::UpdateRealization() {
  if (!grid_) return;
  int32_t first = -1, last = -1;
  if (!grid_->GetLineTemplateKey().empty()) {
    GetVisibleLineRange(&first, &last);
    RealizeLines(first, last);
  }
  GetVisibleRange(&first, &last);
  // This has to come between finding the new range and realising it, while the nodes still show
  // the former one.
  if (layoutSnapshot_) PrepareLayoutMoves(first, last);
  RealizeItems(first, last);
  if (realizedLines_) SendLinesToBack();
}

void TGContentPresenter::ArrangeItems() {
  for (TGItemNode* n = realizedItems_; n; n = n->next) {
    if (!n->element) continue;
    DRect r;
    GetItemRect(n->index, &r);
    if (const TGMoveRecord* m = FindMoveRecord(n->index); m && m->kind != 3) {
      // A widened cell's sides are kept to 4 decimals, so that easing leaves no stray fractions.
      WidenByRecord(n->index, &r, true);
      r = {Round4(r.left), Round4(r.top), Round4(r.right), Round4(r.bottom)};
    }
    n->element->Arrange(r.left, r.top, r.right, r.bottom);
    // A size taken as the difference of two edges can carry a tiny floating point remainder that
    // varies with position; rounding lets equal cells measure alike.
    n->element->Measure(Round4(r.right - r.left), Round4(r.bottom - r.top));
  }
}

void TGContentPresenter::ArrangeLines() {
  if (!grid_) return;
  const int32_t count = grid_->GetSourceCount();
  if (count < 1) return;
  const int32_t n = GetItemsPerLine();
  const DRect& m = grid_->LineTemplateMargin();
  const bool v = grid_->IsVertical();
  for (TGItemNode* node = realizedLines_; node; node = node->next) {
    if (!node->element) continue;
    const int32_t first = node->index * n;
    DRect r;
    GetItemRect(first, &r);
    // Kind 0 spans the presenter from side to side whatever the cells take up, with the margin as
    // an inset across and an outset along the scroll axis. Other kinds wrap the line's cells and
    // grow by the margin on the four sides.
    if (grid_->GetLineLayoutKind() == 0) {
      if (v) {
        r.left = GetActualX() + m.left;
        r.right = GetActualX() + GetActualWidth() - m.right;
        r.top -= m.top;
        r.bottom += m.bottom;
      } else {
        r.top = GetActualY() + m.top;
        r.bottom = GetActualY() + GetActualHeight() - m.bottom;
        r.left -= m.left;
        r.right += m.right;
      }
    } else {
      DRect r2;
      GetItemRect(std::min(first + n - 1, count - 1), &r2);
      const DRect r1 = r;
      r.left = r1.left - m.left;
      r.top = r1.top - m.top;
      r.right = (v ? r2.right : r1.right) + m.right;
      r.bottom = (v ? r1.bottom : r2.bottom) + m.bottom;
    }
    node->element->Arrange(r.left, r.top, r.right, r.bottom);
    node->element->Measure(r.right - r.left, r.bottom - r.top);
  }
}

void TGContentPresenter::ArrangeContent() {
  if (grid_ && !grid_->GetLineTemplateKey().empty()) ArrangeLines();
  ArrangeItems();
}

// Nodes must match the visible range before they can be placed, so realisation precedes arranging.
// Row and column counts are compared last and reported just outside page mode.
void TGContentPresenter::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  if (!grid_) return;
  UpdateRealization();
  ArrangeContent();
  // grid_ is tested again because binding and event handlers run in between and may have cleared
  // the presenter.
  if (!grid_ || grid_->IsPageMode()) return;
  const int32_t rows = GetRowCount(), columns = GetColumnCount();
  if (rows != lastRowCount_) {
    auto args = Make<LongValueChangedEventArgs>(kEventTemplateRowCountChanged, grid_, lastRowCount_, rows);
    // The new count is stored before the event goes out, so a handler that causes another layout
    // doesn't get the same change twice. The arguments have already taken the old value.
    lastRowCount_ = rows;
    grid_->RaiseRoutedEvent(args.Get());
  }
  if (grid_ && columns != lastColCount_) {
    auto args = Make<LongValueChangedEventArgs>(kEventTemplateColCountChanged, grid_, lastColCount_, columns);
    lastColCount_ = columns;
    grid_->RaiseRoutedEvent(args.Get());
  }
}

void TGContentPresenter::RelayoutSelf() {
  InvalidateLayout(kLayoutChildren, true);
}

// ---- Data changes ----

void TGContentPresenter::RecycleLines() {
  // Inserting or removing an item can change what belongs to a line, so lines are pooled as a
  // whole and realised afresh at the next layout instead of being renumbered.
  while (TGItemNode* n = realizedLines_) {
    realizedLines_ = n->next;
    UnbindNode(true, n);
    n->element->SetShown(0);
    n->next = linePool_;
    linePool_ = n;
  }
}

void TGContentPresenter::OnItemInserted(int32_t index) {
  if (!grid_) return;
  grid_->UpdateScrollBarRange();
  grid_->ApplyPinnedItem();
  grid_->ReapplyScrollOffset();
  TGItemNode** link = &realizedItems_;
  while (*link && (*link)->index < index) link = &(*link)->next;
  // Must be read before the loop below renumbers the nodes. A new node is made here just when it
  // fills the hole the shift leaves; other places are left to the layout.
  const bool hadIndex = *link && (*link)->index == index;
  for (TGItemNode* n = *link; n; n = n->next) ++n->index;
  ShiftEffects(index, 1);
  if (hadIndex)
    if (TGItemNode* made = AcquireNode(false, index, *link, nullptr)) *link = made;
  RecycleLines();
  RelayoutSelf();
}

// The reverse of an insertion: with 6..14 realised, removing 8 pools its node and turns 9..14 into
// 8..13, and the next layout adds 14 if it is in view. Focus and anchor are clamped too, as they
// may point past the new end.
void TGContentPresenter::OnItemRemoved(int32_t index) {
  if (!grid_) return;
  grid_->UpdateScrollBarRange();
  grid_->ApplyPinnedItem();
  grid_->ReapplyScrollOffset();
  grid_->ClampFocusAndAnchor();
  TGItemNode** link = &realizedItems_;
  while (*link && (*link)->index < index) link = &(*link)->next;
  if (*link && (*link)->index == index) {
    TGItemNode* n = *link;
    *link = n->next;
    UnbindNode(false, n);
    n->element->SetShown(0);
    n->next = itemPool_;
    itemPool_ = n;
  }
  // After the unlinking, link refers to the node behind the removed one, so the loop starts there.
  // If the index wasn't realised, it starts at the first node beyond it.
  for (TGItemNode* n = *link; n; n = n->next) --n->index;
  ShiftEffects(index, -1);
  RecycleLines();
  RelayoutSelf();
}

// Starts again from the top. Nodes are pooled and not deleted, so their elements serve the new
// data, and the empty list makes the next layout realise and bind the visible range anew.
void TGContentPresenter::OnItemsReset() {
  if (!grid_) return;
  grid_->ScrollTo(0);
  grid_->UpdateScrollBarRange();
  grid_->ApplyPinnedItem();
  grid_->ClampFocusAndAnchor();
  while (TGItemNode* n = realizedItems_) {
    realizedItems_ = n->next;
    UnbindNode(false, n);
    n->element->SetShown(0);
    n->next = itemPool_;
    itemPool_ = n;
  }
  RecycleLines();
  RelayoutSelf();
}

void TGContentPresenter::OnItemChanged(int32_t index) {
  if (!grid_) return;
  // An item out of view needs nothing, since BindNode updates it when it is realised. No layout is
  // requested because cell sizes come from the grid's template and not from the data.
  if (TGItemNode* n = FindItemNode(index)) grid_->UpdateItem(n->element, index);
}

void TGContentPresenter::RefreshLine(int32_t line) {
  if (!grid_) return;
  if (TGItemNode* n = FindLineNode(line)) grid_->UpdateLine(n->element, line);
}

}  // namespace PubQuillon
