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

class ToolTips;
// A tool tip's default content in the controls' common look (ControlLook.h): a content presenter in the
// line colour round one on the panel ground, holding a text block bound to the tip; the text block is
// returned (no reference added). The framework installs it with SetToolTipContentBuilder.
Element* BuildToolTipContent(ToolTips* tip, int32_t hotkeyPrefix);

// The first content presenter below the element, depth first (no reference added), or null.
Element* FindContentPresenter(Element* element);

}  // namespace PubQuillon
