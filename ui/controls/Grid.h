#pragma once
// The table panel: columns and rows of fixed lengths (Pixel) or weights in the share of what the fixed
// tracks leave (Ratio), and children placed in one cell each by their Grid.Column and Grid.Row. The
// column and row definitions are plain property objects, not elements; markup lists them inside
// "Grid.ColumnDefinitions" and "Grid.RowDefinitions", and code can insert and remove them at run time
// (a before-and-after view switching between one pane and two side by side).

#include <cstdint>
#include <vector>

#include "ui/core/DependencyObject.h"
#include "ui/window/Element.h"

namespace PubQuillon {

inline constexpr TypeId kTypeColumnDefinition = 103;
inline constexpr TypeId kTypeRowDefinition = 104;
inline constexpr TypeId kTypeGrid = 105;

inline constexpr PropertyId kPropColumnWidth = 0x670001;
inline constexpr PropertyId kPropColumnWidthType = 0x670002;
inline constexpr PropertyId kPropRowHeight = 0x680001;
inline constexpr PropertyId kPropRowHeightType = 0x680002;

// Track types.
inline constexpr uint32_t kGridPixel = 1;  // the size is a length
inline constexpr uint32_t kGridRatio = 2;  // the size is a weight

const PropertyTableRow* GetColumnDefinitionPropertyRows(size_t* count);
const PropertyTableRow* GetRowDefinitionPropertyRows(size_t* count);

// What the columns and rows have in common: one size and one type property, read from two attributes.
class GridDefinition : public DependencyObject {
 public:
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  double GetSize();
  int32_t SetSize(double v) { return SetValue(sizeId_, kKindDouble, &v); }
  uint32_t GetSizeType();
  int32_t SetSizeType(uint32_t v) { return SetValue(typeId_, kKindDword, &v); }

 protected:
  GridDefinition(PropertyId sizeId, PropertyId typeId, const wchar_t* sizeName, const wchar_t* typeName)
      : sizeId_(sizeId), typeId_(typeId), sizeName_(sizeName), typeName_(typeName) {}

 private:
  PropertyId sizeId_, typeId_;
  const wchar_t* sizeName_;  // the attributes, static text
  const wchar_t* typeName_;
};

class ColumnDefinition : public GridDefinition {
 public:
  ColumnDefinition() : GridDefinition(kPropColumnWidth, kPropColumnWidthType, L"Width", L"WidthType") {}
  TypeId GetTypeId() const override { return kTypeColumnDefinition; }
  Object* Clone() override;
  double GetWidth() { return GetSize(); }
  int32_t SetWidth(double v) { return SetSize(v); }
  uint32_t GetWidthType() { return GetSizeType(); }
  int32_t SetWidthType(uint32_t v) { return SetSizeType(v); }
};

class RowDefinition : public GridDefinition {
 public:
  RowDefinition() : GridDefinition(kPropRowHeight, kPropRowHeightType, L"Height", L"HeightType") {}
  TypeId GetTypeId() const override { return kTypeRowDefinition; }
  Object* Clone() override;
  double GetHeight() { return GetSize(); }
  int32_t SetHeight(double v) { return SetSize(v); }
  uint32_t GetHeightType() { return GetSizeType(); }
  int32_t SetHeightType(uint32_t v) { return SetSizeType(v); }
};

// The record of the programming interface; Size is set by the caller to the record's size.
struct GridDefinitionInfo {
  uint32_t Size = sizeof(GridDefinitionInfo);
  int32_t Type = 0;  // kGridPixel or kGridRatio
  double Value = 0;  // the length or the weight
};
static_assert(sizeof(GridDefinitionInfo) == 16);

inline constexpr uint32_t kGridDefinitionInfoMinSize = 16;

class Grid : public Element {
 public:
  Grid() = default;

  TypeId GetTypeId() const override { return kTypeGrid; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  void Clear() override;
  void ArrangeOverride(const DRect& finalRect) override;

  // The grid holds a reference and becomes the definition's parent; null does nothing.
  void AddColumnDefinition(ColumnDefinition* definition);
  void AddRowDefinition(RowDefinition* definition);
  // The column-or-row flag is non-zero for columns, 0 for rows.
  int32_t GetDefinitionCount(int32_t columns) const;
  int32_t GetDefinition(int32_t columns, int32_t index, GridDefinitionInfo* info) const;
  // An index below 0 or above the count appends. The grid holds the only reference (and is no parent).
  int32_t InsertDefinition(int32_t columns, int32_t index, const GridDefinitionInfo* info);
  int32_t RemoveDefinition(int32_t columns, int32_t index);

 private:
  std::vector<Ref<GridDefinition>>& Tracks(int32_t columns) { return columns ? columns_ : rows_; }
  const std::vector<Ref<GridDefinition>>& Tracks(int32_t columns) const { return columns ? columns_ : rows_; }
  void Append(std::vector<Ref<GridDefinition>>* list, GridDefinition* definition);

  std::vector<Ref<GridDefinition>> columns_;  // ColumnDefinition, one reference each
  std::vector<Ref<GridDefinition>> rows_;     // RowDefinition, one reference each
};

}  // namespace PubQuillon
