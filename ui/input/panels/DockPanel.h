#pragma once
// Places each visible child against one edge of the space the children before it left over, in child
// order ("DockPanel.Dock": Left, Top, Right, Bottom), and by default lets the last visible child fill
// what remains ("LastChildFill").

#include <cstdint>

#include "ui/window/Element.h"

namespace PubQuillon {

inline constexpr TypeId kTypeDockPanel = 0x0E;
inline constexpr PropertyId kPropDockLastChildFill = 0xE0001;

// Dock values; any other value docks as Left.
inline constexpr uint32_t kDockLeft = 0;
inline constexpr uint32_t kDockTop = 1;
inline constexpr uint32_t kDockRight = 2;
inline constexpr uint32_t kDockBottom = 3;

const PropertyTableRow* GetDockPanelPropertyRows(size_t* count);

class DockPanel : public Element {
 public:
  DockPanel();

  TypeId GetTypeId() const override { return kTypeDockPanel; }
  Object* Clone() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  PropertyId GetPropertyId(const char* name) override;
  int32_t ParseValue(const char* name, const wchar_t* text, QulValue** out) override;
  void OnPropertyChanged(PropertyId id) override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;
  int32_t IsAffectedByChildChange(Element* child, uint32_t mask) override;

  int32_t GetLastChildFill() const { return GetBoolProperty(kPropDockLastChildFill, 1); }
  int32_t SetLastChildFill(int32_t v) { return SetBoolProperty(kPropDockLastChildFill, v ? 1 : 0); }

 private:
  // The last visible child when LastChildFill is 1, else null.
  Element* FindFillChild() const;
};

}  // namespace PubQuillon
