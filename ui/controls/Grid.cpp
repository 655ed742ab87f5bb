/*
 * Divides a grid's area into columns and rows and places each child in its cell. Definitions
 * arrive from markup, from the Add calls or through the index-based calls, and each change to the
 * lists asks for a new layout. ArrangeOverride then runs the same one-dimensional pass,
 * LayOutTracks, once for the columns and once for the rows, with TrackArrays as scratch space, and
 * looks up every child's cell in the results. Sizes and edges are not kept between passes.
 */
#include "ui/controls/Grid.h"

#include <array>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "ui/core/MarkupLoader.h"

namespace PubQuillon {
namespace {

// The property tables store the addresses of these two constants, so they must live as long as the
// tables do.
const double kOne = 1.0;
const uint32_t kRatio = kGridRatio;

const PropertyTableRow kColumnRows[] = {
    {"Width", kPropColumnWidth, kKindDouble, &kOne, 0},
    {"WidthType", kPropColumnWidthType, kKindDword, &kRatio, 0},
};
const PropertyTableRow kRowRows[] = {
    {"Height", kPropRowHeight, kKindDouble, &kOne, 0},
    {"HeightType", kPropRowHeightType, kKindDword, &kRatio, 0},
};

bool IsPixelWord(const std::string& text) {
  static const char kPixel[] = "pixel";
  // The length must match exactly, so "Pixel" and "PIXEL" pass while "pixels" or a word with
  // spaces around it does not.
  if (text.size() != sizeof(kPixel) - 1) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != kPixel[i]) return false;
  return true;
}

// One pass over the columns (or rows): sizes and start edges of the tracks in `size` and `start`,
// sharing `extent` from `origin`; answers what the fixed tracks leave.
double LayOutTracks(const std::vector<Ref<GridDefinition>>& tracks, double origin, double extent,
                    double* size, double* start) {
  // The first loop must see every track before a ratio track gets its share, since a fixed track
  // further on still reduces what is left. Any type other than kGridPixel counts as a ratio.
  double remaining = extent, weights = 0;
  for (size_t i = 0; i < tracks.size(); ++i) {
    GridDefinition* t = tracks[i].Get();
    const double value = t->GetSize();
    if (t->GetSizeType() == kGridPixel) {
      size[i] = value;
      remaining -= value;
    } else if (value > 0) {
      weights += value;
    }
  }
  const double leftOver = remaining;
  // Example: origin 10, extent 300 and tracks of 100 pixels, ratio 1 and ratio 3. The fixed track
  // leaves 200 and the weights add up to 4, so the sizes are 100, 1 * 200 / 4 = 50 and 3 * 150 / 3
  // = 150. The starts are 10, 110 and 160, the last track ends at 310, and 200 is returned.
  double edge = origin;
  for (size_t i = 0; i < tracks.size(); ++i) {
    GridDefinition* t = tracks[i].Get();
    if (t->GetSizeType() != kGridPixel) {
      const double w = t->GetSize();
      if (w > 0) {
        // Shared one after another, so the last ratio track ends exactly at origin + extent.
        size[i] = w * remaining / weights;
        remaining -= size[i];
        weights -= w;
      } else {
        size[i] = 0;
      }
    }
    start[i] = edge;
    edge += size[i];
  }
  return leftOver;
}

// The track arrays of one pass: a fixed local area for up to 100 tracks in all, else allocated.
class TrackArrays {
 public:
  // Each axis needs two values a track, all sizes first and then all starts. With 3 columns and 2
  // rows the columns take local entries 0 to 5 and the rows 6 to 9. The pointers may aim into the
  // object's own `local_`, so it must not be copied or moved.
  TrackArrays(size_t columns, size_t rows) {
    double* local = local_.data();
    if (columns + rows <= kLocalTracks) {
      columns_ = local;
      rows_ = local + 2 * columns;
      return;
    }
    // Here the two axes together are too many, but the columns alone may still fit: 60 columns and
    // 60 rows put the columns in the local area and the rows on the heap.
    if (columns > kLocalTracks) {
      heap_.resize(2 * columns);
      columns_ = heap_.data();
    } else {
      columns_ = local;
    }
    rowHeap_.resize(2 * rows);
    rows_ = rowHeap_.data();
  }
  double* ColumnSize() { return columns_; }
  // `count` must be the number given to the constructor, as it is the offset of the starts behind
  // the sizes.
  double* ColumnStart(size_t count) { return columns_ + count; }
  double* RowSize() { return rows_; }
  double* RowStart(size_t count) { return rows_ + count; }

 private:
  static constexpr size_t kLocalTracks = 100;
  std::array<double, 2 * kLocalTracks> local_{};
  std::vector<double> heap_, rowHeap_;
  double* columns_ = nullptr;
  double* rows_ = nullptr;
};

}  // namespace

const PropertyTableRow* GetColumnDefinitionPropertyRows(size_t* count) {
  *count = sizeof(kColumnRows) / sizeof(kColumnRows[0]);
  return kColumnRows;
}

const PropertyTableRow* GetRowDefinitionPropertyRows(size_t* count) {
  *count = sizeof(kRowRows) / sizeof(kRowRows[0]);
  return kRowRows;
}

// ---- GridDefinition ----

double GridDefinition::GetSize() {
  double v = 0;
  // A size that cannot be read counts as 0, and LayOutTracks gives a ratio track of 0 no space.
  return GetValue(sizeId_, kKindDouble, &v) ? v : 0;
}

uint32_t GridDefinition::GetSizeType() {
  uint32_t v = kGridRatio;
  return GetValue(typeId_, kKindDword, &v) ? v : kGridRatio;
}

int32_t GridDefinition::LoadFromMarkup(MarkupLoader* loader) {
  DependencyObject::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string text;
  // strtod reads the leading number and ignores the rest, so "120px" gives 120; text without a
  // number gives 0.
  if (loader->GetAttributeA(text, sizeName_) && !text.empty()) SetSize(std::strtod(text.c_str(), nullptr));
  // The same string serves both attributes, so the size text must not linger when the type is
  // read.
  text.clear();
  if (loader->GetAttributeA(text, typeName_) && !text.empty())
    SetSizeType(IsPixelWord(text) ? kGridPixel : kGridRatio);
  return 1;
}

Object* ColumnDefinition::Clone() {
  auto* copy = new ColumnDefinition;
  copy->CopyFrom(this);
  return copy;
}

Object* RowDefinition::Clone() {
  auto* copy = new RowDefinition;
  copy->CopyFrom(this);
  return copy;
}

// ---- Grid ----

Object* Grid::Clone() {
  auto* copy = new Grid;
  copy->CopyFrom(this);
  return copy;
}

void Grid::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  auto* src = dynamic_cast<Grid*>(source);
  // Copying a grid onto itself has to stop here, or the loops below would append to the very lists
  // they walk through.
  if (!src || src == this) return;
  for (const Ref<GridDefinition>& c : src->columns_) {
    // The local reference takes over the new clone and lets go at the end of each round, leaving
    // the clone to the list. Clones go behind any tracks this grid already has.
    Ref<ColumnDefinition> clone = Adopt(dynamic_cast<ColumnDefinition*>(c->Clone()));
    AddColumnDefinition(clone.Get());
  }
  for (const Ref<GridDefinition>& r : src->rows_) {
    Ref<RowDefinition> clone = Adopt(dynamic_cast<RowDefinition*>(r->Clone()));
    AddRowDefinition(clone.Get());
  }
}

void Grid::Clear() {
  for (std::vector<Ref<GridDefinition>>* list : {&columns_, &rows_}) {
    std::vector<Ref<GridDefinition>> taken;
    // The list is emptied before its definitions are disposed of, so code that reaches the grid
    // meanwhile finds no half-destroyed tracks. Detach hands the list's reference to Dispose.
    taken.swap(*list);
    for (Ref<GridDefinition>& d : taken) {
      d->SetParent(nullptr);
      Object::Dispose(d.Detach());
    }
  }
  Element::Clear();
}

void Grid::Append(std::vector<Ref<GridDefinition>>* list, GridDefinition* definition) {
  definition->SetParent(this);
  list->emplace_back(definition);
  InvalidateLayout(kLayoutChildren, true);
}

void Grid::AddColumnDefinition(ColumnDefinition* definition) {
  if (definition) Append(&columns_, definition);
}

void Grid::AddRowDefinition(RowDefinition* definition) {
  if (definition) Append(&rows_, definition);
}

int32_t Grid::GetDefinitionCount(int32_t columns) const {
  return static_cast<int32_t>(Tracks(columns).size());
}

int32_t Grid::GetDefinition(int32_t columns, int32_t index, GridDefinitionInfo* info) const {
  const auto& list = Tracks(columns);
  // The caller must fill in Size beforehand. On a structure that is too small or an index out of
  // range, `info` is left untouched.
  if (!info || info->Size < kGridDefinitionInfoMinSize || index < 0 ||
      static_cast<size_t>(index) >= list.size())
    return 0;
  info->Type = static_cast<int32_t>(list[index]->GetSizeType());
  info->Value = list[index]->GetSize();
  return 1;
}

int32_t Grid::InsertDefinition(int32_t columns, int32_t index, const GridDefinitionInfo* info) {
  if (!info || info->Size < kGridDefinitionInfoMinSize) return 0;
  auto& list = Tracks(columns);
  // An index out of range means append: with 3 tracks, both -1 and 7 become 3. The check is >
  // rather than >= because an index equal to the count is a valid place to insert.
  if (index < 0 || static_cast<size_t>(index) > list.size()) index = static_cast<int32_t>(list.size());
  Ref<GridDefinition> made;
  if (columns)
    made = Adopt<GridDefinition>(new ColumnDefinition);
  else
    made = Adopt<GridDefinition>(new RowDefinition);
  made->SetSizeType(static_cast<uint32_t>(info->Type));
  made->SetSize(info->Value);
  list.insert(list.begin() + index, made);
  InvalidateLayout(kLayoutChildren, true);
  return 1;
}

int32_t Grid::RemoveDefinition(int32_t columns, int32_t index) {
  auto& list = Tracks(columns);
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return 0;
  // Holds the definition across the erase, which drops the list's own reference; Dispose then
  // receives this one.
  Ref<GridDefinition> taken = list[index];
  list.erase(list.begin() + index);
  Object::Dispose(taken.Detach());
  InvalidateLayout(kLayoutChildren, true);
  return 1;
}

void Grid::ArrangeOverride(const DRect& finalRect) {
  // Runs first, because the actual position and size read next must be those of this arrange pass.
  Element::ArrangeOverride(finalRect);
  const double x = GetActualX(), y = GetActualY(), w = GetActualWidth(), h = GetActualHeight();
  const size_t nc = columns_.size(), nr = rows_.size();
  TrackArrays a(nc, nr);
  // The returned rest matters only when there are no columns: it is then the full width, which
  // every child gets. Otherwise the child's own track replaces it below. Rows work the same way.
  const double freeWidth = LayOutTracks(columns_, x, w, a.ColumnSize(), a.ColumnStart(nc));
  const double freeHeight = LayOutTracks(rows_, y, h, a.RowSize(), a.RowStart(nr));
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    double left = x, width = freeWidth, top = y, height = freeHeight;
    if (nc) {
      size_t c = child->GetGridColumn();
      if (c >= nc) c = nc - 1;  // beyond the last track: the last one
      left = a.ColumnStart(nc)[c];
      width = a.ColumnSize()[c];
    }
    if (nr) {
      size_t r = child->GetGridRow();
      if (r >= nr) r = nr - 1;
      top = a.RowStart(nr)[r];
      height = a.RowSize()[r];
    }
    // Set before Measure: a child that does not stretch along an axis is sized to its content
    // there.
    child->SetSizeToContentX(child->GetHorizontalAlignment() != kAlignStretch ? 1 : 0);
    child->SetSizeToContentY(child->GetVerticalAlignment() != kAlignStretch ? 1 : 0);
    // A child with a size of its own is measured with that size plus margin instead of the cell's,
    // but Arrange still gets the whole cell. Children that share a cell get the same rectangle and
    // so can overlap.
    child->Measure(child->IsWidthUnset() ? width : child->GetWidthWithMargin(),
                   child->IsHeightUnset() ? height : child->GetHeightWithMargin());
    child->Arrange(left, top, left + width, top + height);
  }
}

}  // namespace PubQuillon
