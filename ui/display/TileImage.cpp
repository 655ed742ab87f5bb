#include "ui/display/TileImage.h"

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"

namespace PubQuillon {
namespace {

const wchar_t* const kNoFile = L"";
const double kZero = 0;
const PropertyTableRow kTileRows[] = {
    {"File", kPropTileFile, kKindWString, &kNoFile, 0},
    {"TileWidth", kPropTileWidth, kKindDouble, &kZero, 0},
    {"TileHeight", kPropTileHeight, kKindDouble, &kZero, 0},
    {"TileOffsetX", kPropTileOffsetX, kKindDouble, &kZero, 0},
    {"TileOffsetY", kPropTileOffsetY, kKindDouble, &kZero, 0},
};

const PropertyTableRow* FindTileRow(const char* name) {
  return name ? FindPropertyRow(kTileRows, sizeof(kTileRows) / sizeof(kTileRows[0]), name) : nullptr;
}

}  // namespace

const PropertyTableRow* GetTileImagePropertyRows(size_t* count) {
  *count = sizeof(kTileRows) / sizeof(kTileRows[0]);
  return kTileRows;
}

TileImage::TileImage() : ImageFileElement(kPropTileFile) {}

TileImage::~TileImage() = default;

Object* TileImage::Clone() {
  auto* copy = new TileImage;
  copy->CopyFrom(this);
  return copy;
}

int32_t TileImage::LoadFromMarkup(MarkupLoader* loader) {
  if (loader) {
    const struct {
      const wchar_t* attribute;
      PropertyId id;
    } values[] = {{L"TileWidth", kPropTileWidth},
                  {L"TileHeight", kPropTileHeight},
                  {L"TileOffsetX", kPropTileOffsetX},
                  {L"TileOffsetY", kPropTileOffsetY}};
    std::wstring w;
    for (const auto& v : values) {
      w.clear();
      if (loader->GetAttribute(w, v.attribute) && !w.empty())
        SetDoubleProperty(v.id, ParseDoubleW(w.c_str()));
    }
  }
  return ImageFileElement::LoadFromMarkup(loader);
}

PropertyId TileImage::GetPropertyId(const char* name) {
  if (const PropertyTableRow* row = FindTileRow(name)) return row->id;
  return ImageFileElement::GetPropertyId(name);
}

int32_t TileImage::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (const PropertyTableRow* row = FindTileRow(name)) {
    if (!text || !out) return 0;
    *out = QulValue::FromText(row->kind, text);
    return *out ? 1 : 0;
  }
  return ImageFileElement::ParseValue(name, text, out);
}

void TileImage::OnPropertyChanged(PropertyId id) {
  if (id < kPropTileFile || id > kPropTileOffsetY) {
    ImageFileElement::OnPropertyChanged(id);
    return;
  }
  if (id == kPropTileFile) OnFileChanged();
  InvalidateRender();
  InvalidateLayout(128, true);
}

void TileImage::OnRenderUpdate() {
  RebuildGeometry();
  InvalidateVisual(true);
}

void TileImage::RebuildGeometry() {
  ReleaseGeometry();
  plat::GraphicsDevice* g = Graphics();
  plat::GraphicsSurface* texture = GetTexture();
  if (!g || !texture) return;
  TileParams p;
  p.tileWidth = GetDoubleProperty(kPropTileWidth);
  p.tileHeight = GetDoubleProperty(kPropTileHeight);
  p.offsetX = GetDoubleProperty(kPropTileOffsetX);
  p.offsetY = GetDoubleProperty(kPropTileOffsetY);
  if (!BuildTileTextures(g, texture, p, GetActualWidth(), GetActualHeight(), &repeated_, &grid_))
    ReleaseGeometry();
}

void TileImage::RenderBackground() {
  const Paint* paint = GetPaint();
  if (!paint || !repeated_ || grid_.IsEmpty()) {
    ImageFileElement::RenderBackground();
    return;
  }
  DrawTexturedGrid(paint->device, repeated_.get(), grid_, paint->matrix, paint->alpha);
}

int32_t TileImage::GetClipRect(DRect* out) {
  if (!out || grid_.IsEmpty() || !repeated_) return ImageFileElement::GetClipRect(out);
  const double x = GetActualX(), y = GetActualY();
  return ComputeWindowBox(
      {x + grid_.boundsLeft, y + grid_.boundsTop, x + grid_.boundsRight, y + grid_.boundsBottom}, out);
}

}  // namespace PubQuillon
