/*
 * Turns the child list into wrapped lines of cells in two passes. MeasureItems settles the cell
 * size, asks every visible child to measure itself and adds up the extent the panel wants;
 * ArrangeItems walks the same children in the same order and gives each visible one its slot. Both
 * passes write itemWidth_ and itemHeight_, so arrange depends on the values measure left there and
 * may shrink them to the real rectangle. Hidden children are skipped in both passes and take no
 * cell. Property values come in by markup attribute or through the ids in the row table.
 */
#include "ui/input/panels/WrapPanel.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/input/panels/PanelLayout.h"

namespace PubQuillon {
namespace {

// The rows below keep the addresses of these two constants as defaults, so both need static
// storage; kZero serves ItemWidth and ItemHeight alike.
const uint32_t kLeftToRight = kFlowLeftToRight;
const double kZero = 0.0;

// The one list behind both GetWrapPanelPropertyRows and GetPropertyId: a row added here is counted
// through sizeof and found by name without further changes.
const PropertyTableRow kWrapRows[] = {
    {"FlowDirection", kPropWrapFlowDirection, kKindDword, &kLeftToRight, 0},
    {"ItemWidth", kPropWrapItemWidth, kKindDouble, &kZero, 0},
    {"ItemHeight", kPropWrapItemHeight, kKindDouble, &kZero, 0},
};

// Places a child of extent `want` in a cell [start, start + cell): by the panel's alignment when the
// cell is larger, else over the whole cell. Writes the slot's start and end.
void AlignInCell(uint32_t align, double start, double cell, double want, double* from, double* to) {
  *from = start;
  *to = start + cell;
  // A child as large as the cell or larger keeps the whole cell, so the subtractions below never
  // give a negative offset.
  if (cell <= want) return;
  switch (align) {
    case kAlignHead:
      *to = start + want;
      break;
    // With start 10, cell 40 and want 20, Head gives 10 to 30, Center 20 to 40 and Tail 30 to 50;
    // the slot is 20 long in each case.
    case kAlignCenter:
      *from = start + (cell - want) / 2;
      *to = *from + want;
      break;
    case kAlignTail:
      *from = start + cell - want;
      *to = *from + want;
      break;
    default:  // Stretch and any other value
      break;
  }
}

}  // namespace

const PropertyTableRow* GetWrapPanelPropertyRows(size_t* count) {
  *count = sizeof(kWrapRows) / sizeof(kWrapRows[0]);
  return kWrapRows;
}

WrapPanel::WrapPanel() {
  SetHitTestVisible(0);
}

Object* WrapPanel::Clone() {
  return CloneAs(this);
}

double WrapPanel::GetItemWidth() const {
  return IsItemWidthSet() ? GetDoubleProperty(kPropWrapItemWidth) : itemWidth_;
}

double WrapPanel::GetItemHeight() const {
  return IsItemHeightSet() ? GetDoubleProperty(kPropWrapItemHeight) : itemHeight_;
}

void WrapPanel::SetMaxLineCount(uint32_t count) {
  // The field is signed and uses -1 for no limit, so a count of 0xFFFFFFFF converts to that value
  // and lifts the limit.
  if (count != 0) maxLineCount_ = static_cast<int32_t>(count);
}

int32_t WrapPanel::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring text;
  // The buffer is shared by all the attributes, so it is cleared before each read; an attribute
  // that is present but empty counts as absent and leaves its property alone.
  auto read = [&](const wchar_t* name) {
    text.clear();
    return loader->GetAttribute(text, name) && !text.empty();
  };
  // The text is offered to the markup extension code first and parsed as a number only when that
  // declines it. wcstod reads a leading number, so "40px" sets 40, and text without one sets 0.
  if (read(L"ItemWidth") && !ApplyMarkupExtensionTextW(loader, kPropWrapItemWidth, text.c_str()))
    SetItemWidth(std::wcstod(text.c_str(), nullptr));
  if (read(L"ItemHeight") && !ApplyMarkupExtensionTextW(loader, kPropWrapItemHeight, text.c_str()))
    SetItemHeight(std::wcstod(text.c_str(), nullptr));
  if (read(L"FlowDirection") && !ApplyMarkupExtensionTextW(loader, kPropWrapFlowDirection, text.c_str())) {
    int32_t v = 0;
    // Text that does not parse leaves the property as it was.
    if (ParseFlowDirection(text.c_str(), &v)) SetFlowDirection(static_cast<uint32_t>(v));
  }
  // A plain field: no extension, style setter or binding reaches it.
  if (read(L"CalcMaxWidth")) calcMaxWidth_ = ParseBoolW(text.c_str()) != 0;
  return 1;
}

PropertyId WrapPanel::GetPropertyId(const char* name) {
  if (!name) return 0;
  for (const PropertyTableRow& row : kWrapRows)
    if (std::strcmp(name, row.name) == 0) return row.id;
  return Element::GetPropertyId(name);
}

DPOINT WrapPanel::MeasureOverride(const DPOINT& available) {
  DPOINT desired{0, 0};
  MeasureItems(available, &desired);
  return desired;
}

void WrapPanel::MeasureItems(const DPOINT& available, DPOINT* desired) {
  const bool widthSet = IsItemWidthSet(), heightSet = IsItemHeightSet();
  // Read again on each pass, because ArrangeItems may have cut the cached size down to a small
  // rectangle; a panel that has grown since gets its full ItemWidth and ItemHeight back.
  if (widthSet) itemWidth_ = GetDoubleProperty(kPropWrapItemWidth);
  if (heightSet) itemHeight_ = GetDoubleProperty(kPropWrapItemHeight);
  const bool columns = GetLayoutMethod() == kLayoutVertical;
  int32_t lines = 1;
  double remainingWidth = available.x;
  double run = 0;  // the running length of the current line
  double dw = 0, dh = 0;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    const double outerW = child->GetDesiredWidthWithMargin(), outerH = child->GetDesiredHeightWithMargin();
    // The cell size.
    if (!heightSet) itemHeight_ = std::max(itemHeight_, outerH);
    // Taking the maximum lets the width only grow during the loop: children of 30, 50 and 20 leave
    // 50. In rows with calcMaxWidth_ off, a child without its own Width sets the cell to its own
    // extent instead, even if that is narrower than the cell before it.
    if (!widthSet) {
      if (columns || calcMaxWidth_ || !child->IsWidthUnset())
        itemWidth_ = std::max(itemWidth_, outerW);
      else
        itemWidth_ = outerW;
    }
    // The line count (rows only).
    if (!columns) {
      if (remainingWidth - itemWidth_ <= 0) {
        ++lines;
        remainingWidth = available.x;
      } else {
        remainingWidth -= itemWidth_;
      }
    }
    // The desired size.
    if (!columns) {
      if (run + itemWidth_ <= available.x) {
        run += itemWidth_;
        dw = std::max(dw, run);
        dh = std::max(dh, itemHeight_);
      } else {
        run = 0;
        dh += itemHeight_;
      }
    } else {
      if (run + itemHeight_ <= available.y) {
        run += itemHeight_;
        dh = std::max(dh, run);
        dw = std::max(dw, itemWidth_);
      } else {
        run = 0;
        dw += itemWidth_;
      }
    }
    // A child without Width or Height fills the slot arrange gives it.
    child->SetSizeToContentX(0);
    child->SetSizeToContentY(0);
    child->Measure(calcMaxWidth_ ? itemWidth_ : outerW, itemHeight_);
  }
  // Caps the height at the allowed lines: with a limit of 2 and cells 20 high, a third line still
  // gives 40. In column layout lines stays at 1, so the cap has no effect there.
  if (maxLineCount_ != -1 && lines > maxLineCount_) dh = maxLineCount_ * itemHeight_;
  *desired = {dw, dh};
}

void WrapPanel::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  ArrangeItems();
}

void WrapPanel::ArrangeItems() {
  const bool columns = GetLayoutMethod() == kLayoutVertical;
  const bool rightToLeft = GetFlowDirection() == kFlowRightToLeft;
  const uint32_t hAlign = GetHorizontalAlignment(), vAlign = GetVerticalAlignment();
  DRect r;
  GetActualRect(&r);
  const double rw = r.right - r.left, rh = r.bottom - r.top;
  // Keeps a cell from being larger than the panel. A cell of 120 in a panel 100 wide becomes 100;
  // otherwise the very first child would fail the fit test below and wrap, leaving an empty line
  // ahead of it.
  itemWidth_ = std::min(itemWidth_, rw);
  itemHeight_ = std::min(itemHeight_, rh);
  double x = r.left, y = r.top, right = r.right;
  for (int32_t i = 0; i < GetChildCount(); ++i) {
    Element* child = GetChildAt(i);
    if (!child->IsVisible()) continue;
    const double dW = child->GetDesiredWidthWithMargin(), dH = child->GetDesiredHeightWithMargin();
    double left, top;
    if (!columns) {
      if (!calcMaxWidth_) itemWidth_ = std::min(dW, rw);
      if (!rightToLeft) {
        // In a panel from 0 to 100 with cells of 40, the first two start at 0 and 40; the third
        // would end at 120, so it goes to 0 on the next row.
        if (x + itemWidth_ > right) {
          x = r.left;
          y += itemHeight_;
        }
        left = x;
        x += itemWidth_;
      } else {
        // The mirrored test: right moves down from the panel's right edge while x stays at the
        // left one. In the same panel the cells start at 60 and 20, then the row restarts at 60.
        if (x > right - itemWidth_) {
          right = r.right;
          y += itemHeight_;
        }
        left = right - itemWidth_;
        right -= itemWidth_;
      }
      top = y;
    } else {
      // Columns fill downwards, and a full one moves the next cell sideways by one cell width: to
      // the left by lowering right, or to the right by raising x.
      if (y + itemHeight_ > r.bottom) {
        y = r.top;
        if (rightToLeft)
          right -= itemWidth_;
        else
          x += itemWidth_;
      }
      left = rightToLeft ? right - itemWidth_ : x;
      top = y;
      y += itemHeight_;
    }
    DRect slot{left, top, left + itemWidth_, top + itemHeight_};
    // One smaller extent is enough to enter, since AlignInCell leaves the other axis at the full
    // cell when the child fills it.
    if (dW < itemWidth_ || dH < itemHeight_) {
      AlignInCell(hAlign, left, itemWidth_, dW, &slot.left, &slot.right);
      AlignInCell(vAlign, top, itemHeight_, dH, &slot.top, &slot.bottom);
    }
    child->Arrange(slot.left, slot.top, slot.right, slot.bottom);
  }
}

int32_t WrapPanel::IsAffectedByChildChange(Element* /*child*/, uint32_t mask) {
  return MainAxisChildChange(GetLayoutMethod(), mask);
}

}  // namespace PubQuillon
