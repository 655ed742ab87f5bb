#pragma once
// The presenter of a control template's content (markup "ContentPresenter"): it sizes to its last
// visible child and gives every visible child its own laid-out rectangle. A button without a template
// makes one in code and puts its text block in it.

#include "ui/window/Element.h"

namespace PubQuillon {

inline constexpr TypeId kTypeContentPresenter = 18;

class ContentPresenter : public Element {
 public:
  ContentPresenter() = default;
  TypeId GetTypeId() const override { return kTypeContentPresenter; }
  Object* Clone() override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;
};

// The first content presenter below the element, depth first (no reference added), or null.
Element* FindContentPresenter(Element* element);

}  // namespace PubQuillon
