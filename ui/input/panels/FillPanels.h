#pragma once
// The fill panels line their visible children up along one axis without offering unbounded space: a
// child whose main-axis size is set gets exactly that, a child whose size is unset fills what is left.
// LeafPanel hands the space out in child order (a flexible child gets what the children before it
// left) and aligns the stack; NodePanel serves every fixed child first, then gives the rest to the
// flexible ones, always starts at its start edge and with the layout method "Overlay" stacks all
// children on one rectangle. Each child gets a slot of its desired size, centred across the main axis.

#include <cstdint>

#include "ui/window/Element.h"

namespace PubQuillon {

inline constexpr TypeId kTypeNodePanel = 4;
inline constexpr TypeId kTypeLeafPanel = 5;

class NodePanel : public Element {
 public:
  NodePanel();
  TypeId GetTypeId() const override { return kTypeNodePanel; }
  Object* Clone() override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
};

class LeafPanel : public Element {
 public:
  LeafPanel();
  TypeId GetTypeId() const override { return kTypeLeafPanel; }
  Object* Clone() override;
  void CopyFrom(Object* source) override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;

  // Plain fields, not properties: styles and triggers cannot reach them.
  int32_t GetLayoutAlign() const { return layoutAlign_; }
  void SetLayoutAlign(int32_t v);
  // Read from markup, kept and copied; nothing in the panel's layout or input depends on it.
  int32_t GetScroll() const { return scroll_; }
  void SetScroll(int32_t v);

 private:
  int32_t layoutAlign_ = 1;  // "Head" 0, "Center" 1, "Tail" 2, "Average" 3
  int32_t scroll_ = 0;       // 0, "Horizontal" 1, "Vertical" 2, "Both" 3
};

}  // namespace PubQuillon
