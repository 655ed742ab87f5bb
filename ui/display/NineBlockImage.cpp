/*
 * Registers the nine-block properties and turns their current values, with the texture size and
 * the element's actual size, into the grid_ geometry each time BuildGeometry runs.
 */
#include "ui/display/NineBlockImage.h"

#include "ui/window/Application.h"

namespace PubQuillon {
namespace {

// Rows keep pointers to these defaults, so they need static storage.
const wchar_t* const kNoFile = L"";
const double kZero = 0;
const PropertyTableRow kNineBlockRows[] = {
    {"File", kPropNineBlockFile, kKindWString, &kNoFile, 0},
    {"NBWidth", kPropNBWidth, kKindDouble, &kZero, 0},
    {"NBHeight", kPropNBHeight, kKindDouble, &kZero, 0},
    {"NBLeft", kPropNBLeft, kKindDouble, &kZero, 0},
    {"NBTop", kPropNBTop, kKindDouble, &kZero, 0},
    {"NBRight", kPropNBRight, kKindDouble, &kZero, 0},
    {"NBBottom", kPropNBBottom, kKindDouble, &kZero, 0},
};

}  // namespace

const PropertyTableRow* GetNineBlockImagePropertyRows(size_t* count) {
  *count = sizeof(kNineBlockRows) / sizeof(kNineBlockRows[0]);
  return kNineBlockRows;
}

NineBlockImage::NineBlockImage()
    : ImageFileElement(kNineBlockRows, sizeof(kNineBlockRows) / sizeof(kNineBlockRows[0])) {}

NineBlockImage::~NineBlockImage() = default;

Object* NineBlockImage::Clone() {
  auto* copy = new NineBlockImage;
  copy->CopyFrom(this);
  return copy;
}

// Needs a non-null texture, whose size is read directly. The device is not used, as only the grid
// is computed here.
void NineBlockImage::BuildGeometry(plat::GraphicsDevice* /*device*/, plat::GraphicsSurface* texture) {
  NineBlockParams p;
  // The values go on as they are stored: an unset property arrives as 0 and is left for
  // BuildNineBlock to interpret.
  p.imageWidth = GetDoubleProperty(kPropNBWidth);
  p.imageHeight = GetDoubleProperty(kPropNBHeight);
  p.left = GetDoubleProperty(kPropNBLeft);
  p.right = GetDoubleProperty(kPropNBRight);
  p.top = GetDoubleProperty(kPropNBTop);
  p.bottom = GetDoubleProperty(kPropNBBottom);
  // The margins are image pixels: the display scale of the window matrix is taken out of them.
  double scale[2] = {1, 1};
  // Without an application object both scales stay 1 and the margins are taken unscaled.
  if (Application* app = GetApplication()) {
    scale[0] = app->GetRenderThread().GetScaleX();
    scale[1] = app->GetRenderThread().GetScaleY();
  }
  BuildNineBlock(texture->Width(), texture->Height(), p, GetActualWidth(), GetActualHeight(), scale, &grid_);
}

}  // namespace PubQuillon
