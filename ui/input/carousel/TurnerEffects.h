#pragma once
// The carousel's effect elements. Each names one item element ("FirstEle", looked up in its own name
// scope), takes that element's render layer as its content and draws it through its own render
// transform with an effect: plain at opacity "Transparence" (TurnerPreElement), darkened to the grey
// 1 - "Transparence" with the item's alpha kept (TurnerGrayLiner), the same fading to black towards the
// item's top edge (TurnerGrayLinerDir), replaced by an alpha gradient that masks the reflections
// (TurnerAlphaLiner) or replaced by a horizontal band that fades the outermost items (TurnerMask). The
// gradients are drawn as small ramp surfaces of the window's drawing device stretched over the item, so
// both devices draw them alike. They share the cross-fade element's class code: "FirstEle" keeps its
// registration, and "Transparence" reads 1.0 whenever no double is set.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "ui/display/PreMergeElement.h"

namespace PubQuillon {

inline constexpr TypeId kTypeTurnerPreElement = 0x62;
inline constexpr PropertyId kPropTurnerFirstEle = 0x620001;
inline constexpr PropertyId kPropTurnerTransparence = 0x620002;

const PropertyTableRow* GetTurnerPreElementPropertyRows(size_t* count);

class TurnerPreElement : public PreMergeElement {
 public:
  TurnerPreElement();
  ~TurnerPreElement() override;
  TypeId GetTypeId() const override { return kTypeTurnerPreElement; }
  Object* Clone() override;
  void Clear() override;
  int32_t LoadFromMarkup(MarkupLoader* loader) override;
  // Its own defaults first: Transparence reads as the double 1.0 although the registry keeps the
  // cross-fade's string row for the id.
  const PropertyTableRow* GetOwnPropertyRows(size_t* count) const override {
    return GetTurnerPreElementPropertyRows(count);
  }
  void OnPropertyChanged(PropertyId id) override;
  void UpdateLayerContent() override;
  void Render(RenderLayer* target) override;
  int32_t GetClipRect(DRect* out) override;
  int32_t HitTestContent(const DPOINT& point, Element** out) override;
  void OnDeviceLostCore() override;

  void SetFirstEle(const char* name) { SetValue(kPropTurnerFirstEle, kKindString, &name); }
  // Limited to 0..1.
  void SetTransparence(double value);
  double GetTransparence() const;
  Element* GetFirstElement() const { return first_.element.Get(); }  // no reference added
  // The opacity byte the element draws with: Transparence x 255 (the grey liners: 255).
  virtual uint8_t GetDrawAlpha() const;

 protected:
  // The effect, drawn onto the current target: `layerToTarget` places the layer's pixels, `rectToTarget`
  // the item's rectangle (0, 0, width, height).
  virtual void DrawEffect(plat::GraphicsDevice* g, plat::GraphicsSurface* layer,
                          const plat::Affine& layerToTarget, const DRect& itemInLayer,
                          const plat::Affine& rectToTarget, double width, double height);
  // A ramp surface of premultiplied black with the given alphas (one row, or one column when
  // `vertical`), kept while the device and the alphas stay the same.
  plat::GraphicsSurface* Ramp(plat::GraphicsDevice* g, const std::vector<uint8_t>& alphas, bool vertical);

 private:
  // An item in perspective: the effect drawn flat, then the flat picture placed through the matrix.
  void RenderTurned(plat::GraphicsDevice* g, RenderLayer* layer, plat::GraphicsSurface* surface,
                    const QulMatrix& m, const DPOINT& offset, const DRect& dirty);

  std::unique_ptr<plat::GraphicsSurface> turned_;
  plat::GraphicsDevice* turnedDevice_ = nullptr;
  std::unique_ptr<plat::GraphicsSurface> ramp_;
  std::vector<uint8_t> rampAlphas_;
  bool rampVertical_ = false;
  plat::GraphicsDevice* rampDevice_ = nullptr;
};

class TurnerGrayLiner : public TurnerPreElement {
 public:
  uint8_t GetDrawAlpha() const override { return 255; }
  // The grey byte of the corners: (1 - Transparence) x 255 truncated.
  uint8_t GetGreyByte() const;

 protected:
  void DrawEffect(plat::GraphicsDevice* g, plat::GraphicsSurface* layer, const plat::Affine& layerToTarget,
                  const DRect& itemInLayer, const plat::Affine& rectToTarget, double width,
                  double height) override;
  // The darkening alphas from the top edge to the bottom edge.
  virtual std::vector<uint8_t> ShadeAlphas() const;
};

class TurnerGrayLinerDir : public TurnerGrayLiner {
 protected:
  std::vector<uint8_t> ShadeAlphas() const override;
};

class TurnerAlphaLiner : public TurnerPreElement {
 public:
  // The gradient's colours replace what is under them: no opacity of its own.
  uint8_t GetDrawAlpha() const override { return 255; }
  void SetDirection(int32_t direction) { direction_ = direction; }
  int32_t GetDirection() const { return direction_; }
  static uint32_t GetMiddleColour() { return middleColour_; }
  static void SetMiddleColour(uint32_t c) { middleColour_ = c; }
  static double GetMiddlePosition() { return middlePosition_; }
  static void SetMiddlePosition(double p) { middlePosition_ = p; }
  // The alpha at a fraction 0..1 along the gradient's axis (from the left for directions 1 and 2, from
  // the top for the others).
  uint8_t AlphaAt(double t) const;

 protected:
  void DrawEffect(plat::GraphicsDevice* g, plat::GraphicsSurface* layer, const plat::Affine& layerToTarget,
                  const DRect& itemInLayer, const plat::Affine& rectToTarget, double width,
                  double height) override;

 private:
  int32_t direction_ = 0;
  static uint32_t middleColour_;
  static double middlePosition_;
};

class TurnerMask : public TurnerPreElement {
 public:
  void SetSlotCount(int32_t n) { slotCount_ = n; }
  int32_t GetSlotCount() const { return slotCount_; }
  static double GetEdgeScale() { return edgeScale_; }
  static void SetEdgeScale(double s) { edgeScale_ = s; }
  // The two edge columns in the band's normalised width (-1..1 is 2): transparent over e1 on each side,
  // opaque from e2.
  void GetEdges(double* e1, double* e2) const;
  // The alpha at a fraction 0..1 across the band.
  uint8_t AlphaAt(double t) const;

 protected:
  void DrawEffect(plat::GraphicsDevice* g, plat::GraphicsSurface* layer, const plat::Affine& layerToTarget,
                  const DRect& itemInLayer, const plat::Affine& rectToTarget, double width,
                  double height) override;

 private:
  int32_t slotCount_ = 0;
  double smallCountEdge_ = 0.05;
  static double edgeScale_;
};

}  // namespace PubQuillon
