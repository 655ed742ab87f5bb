#pragma once
// The small layout containers: Canvas places children at offsets given by the attached properties
// "Canvas.Left", "Canvas.Top", "Canvas.Right" and "Canvas.Bottom"; OverlayPanel stacks all children on
// one rectangle (the carousel derives from it); ContentPresenter hosts a templated control's content;
// Separator is an empty divider in menus. None adds properties.

#include <cstdint>

#include "ui/controls/ContentPresenter.h"  // the fourth, kept beside the button that makes one
#include "ui/window/Element.h"

namespace PubQuillon {

inline constexpr TypeId kTypeCanvas = 21;
inline constexpr TypeId kTypeOverlayPanel = 32;
// The menu item's type id: menu code that recognises items by type id treats a separator as one.
inline constexpr TypeId kTypeSeparator = 105;

class Canvas : public Element {
 public:
  Canvas();
  TypeId GetTypeId() const override { return kTypeCanvas; }
  Object* Clone() override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
};

class OverlayPanel : public Element {
 public:
  OverlayPanel();
  TypeId GetTypeId() const override { return kTypeOverlayPanel; }
  Object* Clone() override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  // Ignores the panel's own Width, Height and alignments: it fills the final rectangle inside its Margin.
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
};

// Measures, arranges and draws as a plain element (its Height, Margin and BkColor come from markup).
class Separator : public Element {
 public:
  Separator() = default;
  TypeId GetTypeId() const override { return kTypeSeparator; }
  Object* Clone() override;
};

}  // namespace PubQuillon
