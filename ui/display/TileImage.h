#pragma once
// The tiled image element: fills the element with copies of an image file (or image source) laid edge
// to edge, tiles of "TileWidth" x "TileHeight" (the image's own size by default), the tile grid shifted
// by "TileOffsetX", "TileOffsetY" (any offset, also a negative one, wraps). The tile is packed into one
// repeated texture framed by its wrap-around neighbours, so edges blend with the next tile, and drawn
// with few cells on both devices.

#include <cstdint>
#include <memory>

#include "ui/display/ImageFileElement.h"

namespace PubQuillon {

inline constexpr TypeId kTypeTileImage = 0x24;
inline constexpr PropertyId kPropTileFile = 0x240001;
inline constexpr PropertyId kPropTileWidth = 0x240002;
inline constexpr PropertyId kPropTileHeight = 0x240003;
inline constexpr PropertyId kPropTileOffsetX = 0x240004;
inline constexpr PropertyId kPropTileOffsetY = 0x240005;

const PropertyTableRow* GetTileImagePropertyRows(size_t* count);

class TileImage : public ImageFileElement {
 public:
  TileImage();
  ~TileImage() override;

  TypeId GetTypeId() const override { return kTypeTileImage; }
  Object* Clone() override;

  void SetTileWidth(double v) { SetDoubleProperty(kPropTileWidth, v); }
  void SetTileHeight(double v) { SetDoubleProperty(kPropTileHeight, v); }
  void SetTileOffsetX(double v) { SetDoubleProperty(kPropTileOffsetX, v); }
  void SetTileOffsetY(double v) { SetDoubleProperty(kPropTileOffsetY, v); }

 protected:
  void BuildGeometry(plat::GraphicsDevice* device, plat::GraphicsSurface* texture) override;
  plat::GraphicsSurface* GetGridTexture() const override { return repeated_.get(); }
  void ReleaseGeometry() override {
    ImageFileElement::ReleaseGeometry();
    repeated_.reset();
  }

 private:
  std::unique_ptr<plat::GraphicsSurface> repeated_;  // the tile packed with its wrap-around frame
};

}  // namespace PubQuillon
