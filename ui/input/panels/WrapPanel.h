#pragma once
// Lays the visible children out in cells of one common size, row after row (or, with the layout
// method "Vertical", column after column), and starts a new row (column) when the next cell no longer
// fits. The cell size is ItemWidth and ItemHeight when set, else the largest child seen so far (kept
// from one layout pass to the next); the panel's own alignments place a smaller child in its cell.

#include <cstdint>

#include "ui/window/Element.h"

namespace PubQuillon {

inline constexpr TypeId kTypeWrapPanel = 8;
inline constexpr PropertyId kPropWrapFlowDirection = 0x80001;
inline constexpr PropertyId kPropWrapItemWidth = 0x80002;
inline constexpr PropertyId kPropWrapItemHeight = 0x80003;

inline constexpr uint32_t kFlowLeftToRight = 0;
inline constexpr uint32_t kFlowRightToLeft = 1;

const PropertyTableRow* GetWrapPanelPropertyRows(size_t* count);

class WrapPanel : public Element {
 public:
  WrapPanel();

  TypeId GetTypeId() const override { return kTypeWrapPanel; }
  Object* Clone() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;

  // The property when set, else the cell size the last layout pass left.
  double GetItemWidth() const;
  double GetItemHeight() const;
  int32_t SetItemWidth(double v) { return SetDoubleProperty(kPropWrapItemWidth, v); }
  int32_t SetItemHeight(double v) { return SetDoubleProperty(kPropWrapItemHeight, v); }
  int32_t IsItemWidthSet() const { return IsSet(kPropWrapItemWidth); }
  int32_t IsItemHeightSet() const { return IsSet(kPropWrapItemHeight); }
  uint32_t GetFlowDirection() const { return GetDwordProperty(kPropWrapFlowDirection, 0); }
  int32_t SetFlowDirection(uint32_t v) { return SetDwordProperty(kPropWrapFlowDirection, v); }
  // 0 leaves the limit unchanged.
  void SetMaxLineCount(uint32_t count);
  int32_t GetCalcMaxWidth() const { return calcMaxWidth_ ? 1 : 0; }

  void MeasureItems(const DPOINT& available, DPOINT* desired);
  void ArrangeItems();

 private:
  // Cell size caches: written by measure and arrange, kept from one pass to the next.
  double itemWidth_ = 0;
  double itemHeight_ = 0;
  // 1: every cell has the widest child's width; 0: in row layout each cell takes its own child's width.
  bool calcMaxWidth_ = true;
  int32_t maxLineCount_ = -1;  // -1: no limit on the measured height
};

}  // namespace PubQuillon
