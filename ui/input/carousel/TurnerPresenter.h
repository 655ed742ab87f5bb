#pragma once
// The inside of the carousel: a fixed number of item slots, each filled once with an element cloned from
// the carousel's item template and bound, through the application's customiser, to the item now in that
// slot; and the layer tree that draws them: the main layer, the reflection layer faded by an alpha layer
// through "MultiplyAlphaShadow", and an edge mask that fades the outermost items through
// "MultiplyAlphaResult". Scrolling only exchanges elements between slots and rebinds those entering.

#include <cstdint>
#include <map>
#include <vector>

#include "ui/input/panels/SmallContainers.h"

namespace PubQuillon {

class DockPanel;
class ITurnerItemCustomize;
class MultiplyAlpha;
class Turner;
class TurnerAux;
class TurnerMask;

class TurnerPresenter : public OverlayPanel {
 public:
  struct SlotRecord {
    int32_t show = 0, hide = 0, boundIndex = 0, removedIndex = 0;
  };

  explicit TurnerPresenter(Turner* carousel);
  ~TurnerPresenter() override;
  void Clear() override;
  DPOINT MeasureOverride(const DPOINT& available) override;
  void ArrangeOverride(const DRect& finalRect) override;

  void SetSlotCount(uint32_t n) { slotCount_ = n; }
  uint32_t GetSlotCount() const { return slotCount_; }
  void SetPosition(double position);
  double GetPosition() const { return position_; }
  int32_t BuildLayers();
  void Reset();
  void ApplyPerspective();
  void OnItemInserted(int32_t index);
  void OnItemRemoved(int32_t index);
  Element* GetItemElement(int32_t slot) const;  // no reference added
  int32_t GetItemElementCount() const;
  int32_t GetFirstIndex() const { return first_; }
  int32_t GetEndIndex() const { return end_; }
  double GetItemWidth() const { return itemWidth_; }
  double GetZoom() const { return zoom_; }
  int32_t GetQuality() const;
  // Lets a handler of the carousel's perspective event change the scale factor and spacing; 1 when
  // handled.
  int32_t QueryPerspective(struct TurnerPerspective* transform, double offset, double* scaleFactor,
                           double* spacing);
  const SlotRecord* GetSlotRecord(int32_t slot) const;
  Turner* GetCarousel() const { return carousel_; }
  void Detach() { carousel_ = nullptr; }
  // Unbinds every element still bound to an item: the elements are about to be released.
  void UnbindAll();

  TurnerAux* GetMainLayer() const { return main_; }
  TurnerAux* GetReflectionLayer() const { return reflection_; }
  TurnerAux* GetAlphaLayer() const { return alpha_; }
  TurnerMask* GetEdgeMask() const { return edgeMask_; }
  DockPanel* GetMaskPanel() const { return maskPanel_; }
  int32_t IsBound(Element* element) const;

 private:
  void EnsureItemElements();
  void MoveSlot(int32_t from, int32_t to);
  void Shift(int32_t delta, bool withLastArranged);
  void Grow(int32_t delta);
  void Bind(ITurnerItemCustomize* c, Element* e, int32_t index);
  void Unbind(ITurnerItemCustomize* c, Element* e, int32_t index);
  ITurnerItemCustomize* QueryCustomizer() const;  // reference added, or null
  bool IsGdiplusWindow() const;

  Turner* carousel_;                   // no reference: the carousel owns the presenter
  OverlayPanel* itemsHost_ = nullptr;  // one reference each, also held as children
  OverlayPanel* itemsRoot_ = nullptr;
  TurnerAux* main_ = nullptr;
  TurnerAux* reflection_ = nullptr;
  TurnerAux* alpha_ = nullptr;
  MultiplyAlpha* shadowMultiply_ = nullptr;
  OverlayPanel* maskRoot_ = nullptr;
  DockPanel* maskPanel_ = nullptr;
  TurnerMask* edgeMask_ = nullptr;
  MultiplyAlpha* resultMultiply_ = nullptr;
  uint32_t slotCount_ = 11;
  double position_ = 0, lastArranged_ = 0;
  int32_t first_ = 0, end_ = 0;
  std::vector<SlotRecord> records_;
  std::map<Element*, int32_t> bound_;
  double itemWidth_ = 0, zoom_ = 1.0;
};

}  // namespace PubQuillon
