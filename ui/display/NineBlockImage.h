#pragma once
// The nine-block image element: an image file (or image source) taken at a nominal size ("NBWidth" x
// "NBHeight", the image's own size by default), cut at the margins "NBLeft", "NBTop", "NBRight" and
// "NBBottom" (image pixels) and laid over the element: corners and borders keep their size, the centre
// keeps its size and stays centred, and the bands between them repeat the texel at the centre's edge.
// An element smaller than the nominal size along an axis shrinks everything along it alike.

#include <cstdint>

#include "ui/display/ImageFileElement.h"

namespace PubQuillon {

inline constexpr TypeId kTypeNineBlockImage = 0x18;
inline constexpr PropertyId kPropNineBlockFile = 0x180001;
inline constexpr PropertyId kPropNBWidth = 0x180002;
inline constexpr PropertyId kPropNBHeight = 0x180003;
inline constexpr PropertyId kPropNBLeft = 0x180004;
inline constexpr PropertyId kPropNBTop = 0x180005;
inline constexpr PropertyId kPropNBRight = 0x180006;
inline constexpr PropertyId kPropNBBottom = 0x180007;

const PropertyTableRow* GetNineBlockImagePropertyRows(size_t* count);

class NineBlockImage : public ImageFileElement {
 public:
  NineBlockImage();
  ~NineBlockImage() override;

  TypeId GetTypeId() const override { return kTypeNineBlockImage; }
  Object* Clone() override;

  void SetNBWidth(double v) { SetDoubleProperty(kPropNBWidth, v); }
  void SetNBHeight(double v) { SetDoubleProperty(kPropNBHeight, v); }
  void SetNBLeft(double v) { SetDoubleProperty(kPropNBLeft, v); }
  void SetNBTop(double v) { SetDoubleProperty(kPropNBTop, v); }
  void SetNBRight(double v) { SetDoubleProperty(kPropNBRight, v); }
  void SetNBBottom(double v) { SetDoubleProperty(kPropNBBottom, v); }

 protected:
  void BuildGeometry(plat::GraphicsDevice* device, plat::GraphicsSurface* texture) override;
};

}  // namespace PubQuillon
