#include "ui/display/NineBlockImage.h"

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/window/Application.h"

namespace PubQuillon {
namespace {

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

const PropertyTableRow* FindNineBlockRow(const char* name) {
  return name ? FindPropertyRow(kNineBlockRows, sizeof(kNineBlockRows) / sizeof(kNineBlockRows[0]), name)
              : nullptr;
}

}  // namespace

const PropertyTableRow* GetNineBlockImagePropertyRows(size_t* count) {
  *count = sizeof(kNineBlockRows) / sizeof(kNineBlockRows[0]);
  return kNineBlockRows;
}

NineBlockImage::NineBlockImage() : ImageFileElement(kPropNineBlockFile) {}

NineBlockImage::~NineBlockImage() = default;

Object* NineBlockImage::Clone() {
  auto* copy = new NineBlockImage;
  copy->CopyFrom(this);
  return copy;
}

int32_t NineBlockImage::LoadFromMarkup(MarkupLoader* loader) {
  if (loader) {
    const struct {
      const wchar_t* attribute;
      PropertyId id;
    } margins[] = {{L"NBWidth", kPropNBWidth}, {L"NBHeight", kPropNBHeight}, {L"NBLeft", kPropNBLeft},
                   {L"NBTop", kPropNBTop},     {L"NBRight", kPropNBRight},   {L"NBBottom", kPropNBBottom}};
    std::wstring w;
    for (const auto& m : margins) {
      w.clear();
      if (loader->GetAttribute(w, m.attribute) && !w.empty())
        SetDoubleProperty(m.id, ParseDoubleW(w.c_str()));
    }
  }
  return ImageFileElement::LoadFromMarkup(loader);
}

PropertyId NineBlockImage::GetPropertyId(const char* name) {
  if (const PropertyTableRow* row = FindNineBlockRow(name)) return row->id;
  return ImageFileElement::GetPropertyId(name);
}

int32_t NineBlockImage::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (const PropertyTableRow* row = FindNineBlockRow(name)) {
    if (!text || !out) return 0;
    *out = QulValue::FromText(row->kind, text);
    return *out ? 1 : 0;
  }
  return ImageFileElement::ParseValue(name, text, out);
}

void NineBlockImage::OnPropertyChanged(PropertyId id) {
  if (id < kPropNineBlockFile || id > kPropNBBottom) {
    ImageFileElement::OnPropertyChanged(id);
    return;
  }
  if (id == kPropNineBlockFile) OnFileChanged();
  InvalidateRender();
  InvalidateLayout(128, true);
}

void NineBlockImage::OnRenderUpdate() {
  RebuildGeometry();
  InvalidateVisual(true);
}

void NineBlockImage::RebuildGeometry() {
  grid_.Clear();
  plat::GraphicsSurface* texture = GetTexture();
  if (!Graphics() || !texture) return;
  NineBlockParams p;
  p.imageWidth = GetDoubleProperty(kPropNBWidth);
  p.imageHeight = GetDoubleProperty(kPropNBHeight);
  p.left = GetDoubleProperty(kPropNBLeft);
  p.right = GetDoubleProperty(kPropNBRight);
  p.top = GetDoubleProperty(kPropNBTop);
  p.bottom = GetDoubleProperty(kPropNBBottom);
  // The margins are image pixels: the display scale of the window matrix is taken out of them.
  double scale[2] = {1, 1};
  if (Application* app = GetApplication()) {
    scale[0] = app->GetRenderThread().GetScaleX();
    scale[1] = app->GetRenderThread().GetScaleY();
  }
  BuildNineBlock(texture->Width(), texture->Height(), p, GetActualWidth(), GetActualHeight(), scale, &grid_);
}

void NineBlockImage::RenderBackground() {
  const Paint* paint = GetPaint();
  plat::GraphicsSurface* texture = GetTexture();
  if (!paint || !texture || grid_.IsEmpty()) {
    ImageFileElement::RenderBackground();
    return;
  }
  DrawTexturedGrid(paint->device, texture, grid_, paint->matrix, paint->alpha);
}

int32_t NineBlockImage::GetClipRect(DRect* out) {
  if (!out || grid_.IsEmpty() || !GetTexture()) return ImageFileElement::GetClipRect(out);
  const double x = GetActualX(), y = GetActualY();
  return ComputeWindowBox(
      {x + grid_.boundsLeft, y + grid_.boundsTop, x + grid_.boundsRight, y + grid_.boundsBottom}, out);
}

}  // namespace PubQuillon
