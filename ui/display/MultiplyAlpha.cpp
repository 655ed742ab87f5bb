/*
 * Draws one element's layer through the alpha of a second element's layer. Markup and setters fill
 * the property table, changes invalidate the visual, and the inherited first_ and second_ hold the
 * colour and mask sources. GetDrawnRect is the gate for output: Render and GetClipRect ask it
 * first and touch the layers only once it has returned true. Hit testing is passed to the first
 * source alone.
 */
#include "ui/display/MultiplyAlpha.h"

#include <algorithm>
#include <cmath>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/render/Device.h"
#include "ui/render/RenderLayer.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// The table rows store the addresses of these defaults, so they must live as long as the table.
const char* const kEmptyName = "";
const double kOne = 1.0;
const int32_t kFalse = 0;
const PropertyTableRow kMultiplyRows[] = {
    {"LayerEle", kPropLayerEle, kKindString, &kEmptyName, 0},
    {"AlphaEle", kPropAlphaEle, kKindString, &kEmptyName, 0},
    {"Opacity", kPropMultiplyOpacity, kKindDouble, &kOne, 0},
    {"ReverseAlpha", kPropReverseAlpha, kKindBool, &kFalse, 0},
};

}  // namespace

const PropertyTableRow* GetMultiplyAlphaPropertyRows(size_t* count) {
  *count = sizeof(kMultiplyRows) / sizeof(kMultiplyRows[0]);
  return kMultiplyRows;
}

void ComputeMultiplyRect(const DRect* layer, const DRect* alpha, bool reverse, DRect* out) {
  if (!layer || !alpha || !out) return;
  if (reverse) {
    *out = *layer;
    return;
  }
  *out = {std::max(layer->left, alpha->left), std::max(layer->top, alpha->top),
          std::min(layer->right, alpha->right), std::min(layer->bottom, alpha->bottom)};
}

uint8_t MultiplyOpacityByte(double opacity) {
  // std::clamp would hand a NaN back, and converting that to an integer is undefined, so it is
  // caught first and counts as fully transparent.
  if (std::isnan(opacity)) return 0;
  return static_cast<uint8_t>(std::trunc(std::clamp(opacity, 0.0, 1.0) * 255.0));
}

MultiplyAlpha::MultiplyAlpha()
    : PreMergeElement(kMultiplyRows, sizeof(kMultiplyRows) / sizeof(kMultiplyRows[0]), kPropLayerEle,
                      kPropAlphaEle) {}

MultiplyAlpha::~MultiplyAlpha() = default;

Object* MultiplyAlpha::Clone() {
  auto* copy = new MultiplyAlpha;
  copy->CopyFrom(this);
  return copy;
}

int32_t MultiplyAlpha::LoadFromMarkup(MarkupLoader* loader) {
  PreMergeElement::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string a;
  // Yields true only when the attribute is present and ApplyMarkupExtensionText did not take its
  // text; only then is the text parsed as a plain value. All four reads share one buffer.
  auto read = [&](const wchar_t* attribute, PropertyId id) {
    a.clear();
    return loader->GetAttributeA(a, attribute) && !ApplyMarkupExtensionText(loader, id, a.c_str());
  };
  if (read(L"LayerEle", kPropLayerEle)) SetLayerEle(a.c_str());
  if (read(L"AlphaEle", kPropAlphaEle)) SetAlphaEle(a.c_str());
  if (read(L"Opacity", kPropMultiplyOpacity)) SetOpacity(ParseDouble(a.c_str()));
  if (read(L"ReverseAlpha", kPropReverseAlpha)) SetReverseAlpha(ParseBool(a.c_str()) != 0);
  return 1;
}

void MultiplyAlpha::OnPropertyChanged(PropertyId id) {
  switch (id) {
    case kPropAvailable:  // the sources follow in PreMergeElement
      InvalidateVisual(true);
      break;
    case kPropMultiplyOpacity:
    case kPropReverseAlpha:
      InvalidateVisual(true);
      break;
    default:
      break;
  }
  PreMergeElement::OnPropertyChanged(id);
}

void MultiplyAlpha::UpdateLayerContent() {
  UpdateLayerContentFromFirst();
}

bool MultiplyAlpha::GetDrawnRect(DRect* out) const {
  const DRect* l = first_.element && first_.layer ? first_.layer->GetBounds() : nullptr;
  const DRect* a = second_.element && second_.layer ? second_.layer->GetBounds() : nullptr;
  // Both layers need bounds even with ReverseAlpha, although the rectangle then ignores the mask.
  // Spans 0..100 and 60..160 meet in 60..100; with 0..100 and 120..160 the left edge 120 passes
  // the right edge 100 and the result is false.
  if (!l || !a || !out) return false;
  ComputeMultiplyRect(l, a, GetReverseAlpha() != 0, out);
  // Layers that do not meet leave nothing to draw.
  return out->right > out->left && out->bottom > out->top;
}

void MultiplyAlpha::Render(RenderLayer* /*target*/) {
  Window* window = GetWindow();
  IRenderDevice* device = window ? window->GetRenderDevice() : nullptr;
  plat::GraphicsDevice* g = device ? device->GetGraphics() : nullptr;
  DRect r;
  if (!g || !GetDrawnRect(&r)) return;
  plat::GraphicsSurface* colour = first_.layer->GetSurface();
  plat::GraphicsSurface* mask = second_.layer->GetSurface();
  if (!colour || !mask) return;
  const DRect& l = *first_.layer->GetBounds();
  const DRect& a = *second_.layer->GetBounds();
  // The quad covers R; layer pixels are counted from each layer's top-left corner.
  const plat::Affine place =
      plat::Affine::Translation(r.left - l.left, r.top - l.top).Then(LayerToTarget(first_.layer));
  // With the layer at 10, the mask at 30 and no reverse, r.left is 30, so colour is read from 20
  // and the mask from 0. With reverse r.left is 10 and the mask is read from -20, outside its
  // surface.
  g->DrawSurfaceMasked(colour, {r.left - l.left, r.top - l.top, r.right - l.left, r.bottom - l.top}, mask,
                       {r.left - a.left, r.top - a.top, r.right - a.left, r.bottom - a.top},
                       GetReverseAlpha() != 0, place, r.right - r.left, r.bottom - r.top,
                       MultiplyOpacityByte(GetOpacity()));
}

int32_t MultiplyAlpha::GetClipRect(DRect* out) {
  if (!out) return 0;
  DRect r;
  // GetDrawnRect must come first, because its success is what proves first_.layer is not null.
  if (!GetDrawnRect(&r) || !first_.layer->GetSurface()) {
    *out = {0, 0, 0, 0};
    return 0;
  }
  return ComputeWindowBox(r, out);
}

int32_t MultiplyAlpha::HitTestContent(const DPOINT& p, Element** out) {
  const DRect* c = SourceClip(first_);
  if (!c || !(p.x >= c->left && p.x < c->right && p.y >= c->top && p.y < c->bottom)) return 0;
  return first_.element->HitTestCore(p, out, 0);
}

}  // namespace PubQuillon
