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

const char* const kEmptyName = "";
const double kOne = 1.0;
const int32_t kFalse = 0;
const PropertyTableRow kMultiplyRows[] = {
    {"LayerEle", kPropLayerEle, kKindString, &kEmptyName, 0},
    {"AlphaEle", kPropAlphaEle, kKindString, &kEmptyName, 0},
    {"Opacity", kPropMultiplyOpacity, kKindDouble, &kOne, 0},
    {"ReverseAlpha", kPropReverseAlpha, kKindBool, &kFalse, 0},
};

const PropertyTableRow* FindMultiplyRow(const char* name) {
  return name ? FindPropertyRow(kMultiplyRows, sizeof(kMultiplyRows) / sizeof(kMultiplyRows[0]), name)
              : nullptr;
}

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
  if (std::isnan(opacity)) return 0;
  return static_cast<uint8_t>(std::trunc(std::clamp(opacity, 0.0, 1.0) * 255.0));
}

MultiplyAlpha::MultiplyAlpha() = default;

MultiplyAlpha::~MultiplyAlpha() {
  DetachSource(&layer_);
  DetachSource(&alpha_);
}

Object* MultiplyAlpha::Clone() {
  auto* copy = new MultiplyAlpha;
  copy->CopyFrom(this);
  return copy;
}

void MultiplyAlpha::Clear() {
  DetachSource(&layer_);
  DetachSource(&alpha_);
  PreMergeElement::Clear();
}

int32_t MultiplyAlpha::LoadFromMarkup(MarkupLoader* loader) {
  PreMergeElement::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string a;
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

PropertyId MultiplyAlpha::GetPropertyId(const char* name) {
  if (const PropertyTableRow* row = FindMultiplyRow(name)) return row->id;
  return PreMergeElement::GetPropertyId(name);
}

int32_t MultiplyAlpha::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (const PropertyTableRow* row = FindMultiplyRow(name)) {
    if (!text || !out) return 0;
    *out = QulValue::FromText(row->kind, text);
    return *out ? 1 : 0;
  }
  return PreMergeElement::ParseValue(name, text, out);
}

void MultiplyAlpha::ResolveSources() {
  if (GetAvailable()) {
    if (!layer_.element) AttachSource(GetNarrowProperty(kPropLayerEle), &layer_);
    if (!alpha_.element) AttachSource(GetNarrowProperty(kPropAlphaEle), &alpha_);
  } else {
    DetachSource(&layer_);
    DetachSource(&alpha_);
  }
}

void MultiplyAlpha::OnPropertyChanged(PropertyId id) {
  switch (id) {
    case kPropLayerEle:
      DetachSource(&layer_);
      ResolveSources();
      break;
    case kPropAlphaEle:
      DetachSource(&alpha_);
      ResolveSources();
      break;
    case kPropAvailable:
      ResolveSources();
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

void MultiplyAlpha::ResolveOwnedBindings() {
  PreMergeElement::ResolveOwnedBindings();
  DetachSource(&layer_);
  DetachSource(&alpha_);
  ResolveSources();
}

void MultiplyAlpha::UpdateLayerContent() {
  if (!GetWindow()) return;
  InvalidateVisual(false);
  const DRect* clip = SourceClip(layer_);
  const DRect r = clip ? *clip : DRect{0, 0, 0, 0};
  const int32_t same = IsSameRect(r);
  SetActualRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  if (!same) UpdateRenderTransform();
  UpdateRenderState(1);
}

bool MultiplyAlpha::GetDrawnRect(DRect* out) const {
  const DRect* l = layer_.element && layer_.layer ? layer_.layer->GetBounds() : nullptr;
  const DRect* a = alpha_.element && alpha_.layer ? alpha_.layer->GetBounds() : nullptr;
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
  plat::GraphicsSurface* colour = layer_.layer->GetSurface();
  plat::GraphicsSurface* mask = alpha_.layer->GetSurface();
  if (!colour || !mask) return;
  const DRect& l = *layer_.layer->GetBounds();
  const DRect& a = *alpha_.layer->GetBounds();
  // The quad covers R; layer pixels are counted from each layer's top-left corner.
  const plat::Affine place =
      plat::Affine::Translation(r.left - l.left, r.top - l.top).Then(LayerToTarget(layer_.layer));
  g->DrawSurfaceMasked(colour, {r.left - l.left, r.top - l.top, r.right - l.left, r.bottom - l.top}, mask,
                       {r.left - a.left, r.top - a.top, r.right - a.left, r.bottom - a.top},
                       GetReverseAlpha() != 0, place, r.right - r.left, r.bottom - r.top,
                       MultiplyOpacityByte(GetOpacity()));
}

int32_t MultiplyAlpha::GetClipRect(DRect* out) {
  if (!out) return 0;
  DRect r;
  if (!GetDrawnRect(&r) || !layer_.layer->GetSurface()) {
    *out = {0, 0, 0, 0};
    return 0;
  }
  return ComputeWindowBox(r, out);
}

void MultiplyAlpha::OnRenderStateUpdated() {
  Window* window = GetWindow();
  if (!window) return;
  if (layer_.element) window->AddToDrawList(layer_.element.Get());
  if (alpha_.element) window->AddToDrawList(alpha_.element.Get());
}

int32_t MultiplyAlpha::HitTestContent(const DPOINT& p, Element** out) {
  const DRect* c = SourceClip(layer_);
  if (!c || !(p.x >= c->left && p.x < c->right && p.y >= c->top && p.y < c->bottom)) return 0;
  return layer_.element->HitTestCore(p, out, 0);
}

}  // namespace PubQuillon
