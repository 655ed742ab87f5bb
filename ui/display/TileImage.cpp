/*
 * Hands the element's tile size and offset properties to the tile builder, which fills the
 * repeated texture and the grid that the base class draws.
 */
#include "ui/display/TileImage.h"

namespace PubQuillon {
namespace {

// The rows below keep the addresses of these defaults, so they need static storage and the type
// their kind names; a zero tile size means the image's own.
const wchar_t* const kNoFile = L"";
const double kZero = 0;
const PropertyTableRow kTileRows[] = {
    {"File", kPropTileFile, kKindWString, &kNoFile, 0},
    {"TileWidth", kPropTileWidth, kKindDouble, &kZero, 0},
    {"TileHeight", kPropTileHeight, kKindDouble, &kZero, 0},
    {"TileOffsetX", kPropTileOffsetX, kKindDouble, &kZero, 0},
    {"TileOffsetY", kPropTileOffsetY, kKindDouble, &kZero, 0},
};

}  // namespace

const PropertyTableRow* GetTileImagePropertyRows(size_t* count) {
  *count = sizeof(kTileRows) / sizeof(kTileRows[0]);
  return kTileRows;
}

TileImage::TileImage() : ImageFileElement(kTileRows, sizeof(kTileRows) / sizeof(kTileRows[0])) {}

TileImage::~TileImage() = default;

Object* TileImage::Clone() {
  auto* copy = new TileImage;
  copy->CopyFrom(this);
  return copy;
}

void TileImage::BuildGeometry(plat::GraphicsDevice* device, plat::GraphicsSurface* texture) {
  TileParams p;
  p.tileWidth = GetDoubleProperty(kPropTileWidth);
  p.tileHeight = GetDoubleProperty(kPropTileHeight);
  // The offset is added to the element's column: with 8-pixel tiles and offset 3, column 0 shows
  // tile column 3 and column 5 shows column 0.
  p.offsetX = GetDoubleProperty(kPropTileOffsetX);
  p.offsetY = GetDoubleProperty(kPropTileOffsetY);
  if (!BuildTileTextures(device, texture, p, GetActualWidth(), GetActualHeight(), &repeated_, &grid_))
    ReleaseGeometry();
}

}  // namespace PubQuillon
