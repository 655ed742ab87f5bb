/*
 * Shows two already rendered layers as one blended picture and gives the pair a common rectangle,
 * clip box and hit test. Sources come from markup names or from the direct setters; either way
 * layout forwarding is switched on, the rectangle is recomputed as the union of the source clips,
 * and the visual is invalidated. A layer content update recomputes that rectangle with forwarding
 * off. Drawing and hit testing look at each source separately, so one that has no layer yet leaves
 * the other working.
 */
#include "ui/display/FadeInOut.h"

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
const PropertyTableRow kFadeRows[] = {
    {"FirstEle", kPropFirstEle, kKindString, &kEmptyName, 0},
    {"SecondEle", kPropSecondEle, kKindString, &kEmptyName, 0},
    {"Transparence", kPropTransparence, kKindDouble, &kOne, 0},
};

}  // namespace

const PropertyTableRow* GetFadeInOutPropertyRows(size_t* count) {
  *count = sizeof(kFadeRows) / sizeof(kFadeRows[0]);
  return kFadeRows;
}

uint8_t FadeAlphaByte(double factor) {
  const double product = std::trunc(factor * 255.0);
  // The test comes before the cast because converting a NaN, an infinity or a value beyond the
  // 64-bit range to an integer is undefined. Examples: 0.5 gives 127.5, truncated to 127; 1.5
  // gives 382, whose low byte is 126.
  if (!std::isfinite(product) || std::fabs(product) > 1e15) return 0;
  return static_cast<uint8_t>(static_cast<int64_t>(product) & 0xFF);
}

FadeInOut::FadeInOut()
    : PreMergeElement(kFadeRows, sizeof(kFadeRows) / sizeof(kFadeRows[0]), kPropFirstEle, kPropSecondEle) {}

FadeInOut::~FadeInOut() = default;

Object* FadeInOut::Clone() {
  auto* copy = new FadeInOut;
  copy->CopyFrom(this);
  return copy;
}

int32_t FadeInOut::LoadFromMarkup(MarkupLoader* loader) {
  PreMergeElement::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string a;
  // The literal name is stored only when ApplyMarkupExtensionText returns 0, so a value it
  // accepted is not overwritten by its own source text. An empty name is passed on, whereas an
  // empty Transparence is skipped.
  if (loader->GetAttributeA(a, L"FirstEle") && !ApplyMarkupExtensionText(loader, kPropFirstEle, a.c_str()))
    SetFirstEle(a.c_str());
  a.clear();
  if (loader->GetAttributeA(a, L"SecondEle") && !ApplyMarkupExtensionText(loader, kPropSecondEle, a.c_str()))
    SetSecondEle(a.c_str());
  a.clear();
  if (loader->GetAttributeA(a, L"Transparence") && !a.empty() &&
      !ApplyMarkupExtensionText(loader, kPropTransparence, a.c_str()))
    SetTransparence(ParseDouble(a.c_str()));
  return 1;
}

void FadeInOut::SetTransparence(double value) {
  // std::clamp hands a NaN back unchanged, because both of its comparisons fail, so NaN has to be
  // replaced first.
  if (std::isnan(value)) value = 0;
  SetDoubleProperty(kPropTransparence, std::clamp(value, 0.0, 1.0));
}

void FadeInOut::SetFirstElement(Element* element) {
  SetSourceElement(element, &first_);
}

void FadeInOut::SetSecondElement(Element* element) {
  SetSourceElement(element, &second_);
}

void FadeInOut::SetSourceElement(Element* element, Source* source) {
  // Null leaves the present source attached. The element itself is refused, since it would
  // otherwise be drawing its own layer.
  if (!element || element == source->element.Get() || element == this) return;
  DetachSource(source);
  AttachSourceElement(element, source);
  forwardLayout_ = true;
  UpdateBounds();
  InvalidateVisual(true);
}

void FadeInOut::ResolveSources() {
  PreMergeElement::ResolveSources();
  forwardLayout_ = true;
  UpdateBounds();
  InvalidateVisual(true);
}

int32_t FadeInOut::UpdateBounds() {
  const DRect* a = SourceClip(first_);
  const DRect* b = SourceClip(second_);
  DRect r{0, 0, 0, 0};
  if (a && b)
    r = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
         std::max(a->bottom, b->bottom)};
  else if (a || b)
    r = a ? *a : *b;
  // Compared before SetActualRect; afterwards the new rectangle would be compared with itself.
  // Example: clips {10,10,50,50} and {30,0,80,40} unite to {10,0,80,50}, stored as width 70 and
  // height 50.
  const int32_t same = IsSameRect(r);
  SetActualRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  return same;
}

void FadeInOut::OnPropertyChanged(PropertyId id) {
  switch (id) {
    case kPropActualX:
    case kPropActualY:
    case kPropActualWidth:
    case kPropActualHeight:
      // Layout ids leave the method here in both cases, so PreMergeElement's handler never sees
      // them.
      if (forwardLayout_) Element::OnPropertyChanged(id);
      return;
    case kPropTransparence:
      InvalidateVisual(true);
      break;
    default:
      break;
  }
  PreMergeElement::OnPropertyChanged(id);
}

void FadeInOut::UpdateLayerContent() {
  if (!GetWindow()) return;
  InvalidateVisual(false);
  // Must be cleared before UpdateBounds, so that rectangle changes made during a content update
  // stay inside this class. It stays off until a source is set or resolved again.
  forwardLayout_ = false;
  if (!UpdateBounds()) UpdateRenderTransform();
  UpdateRenderState(1);
}

void FadeInOut::Render(RenderLayer* /*target*/) {
  Window* window = GetWindow();
  IRenderDevice* device = window ? window->GetRenderDevice() : nullptr;
  plat::GraphicsDevice* g = device ? device->GetGraphics() : nullptr;
  if (!g) return;
  const double t = GetTransparence();
  // The first source, then the second over it; the element's own opacity takes no part.
  const struct {
    const Source* source;
    // Each byte is truncated on its own, so the two need not add up to 255: a factor of 0.25 gives
    // 63 and 191.
    uint8_t alpha;
  } passes[] = {{&first_, FadeAlphaByte(t)}, {&second_, FadeAlphaByte(1.0 - t)}};
  for (const auto& pass : passes) {
    RenderLayer* layer = pass.source->element ? pass.source->layer : nullptr;
    plat::GraphicsSurface* surface = layer ? layer->GetSurface() : nullptr;
    if (!surface || !layer->GetBounds()) continue;
    g->DrawSurface(surface, LayerToTarget(layer), pass.alpha);
  }
}

int32_t FadeInOut::GetClipRect(DRect* out) {
  if (!out) return 0;
  bool any = false;
  for (const Source* s : {&first_, &second_}) {
    const DRect* clip = SourceClip(*s);
    if (!clip || !s->layer->GetSurface()) continue;
    DRect box;
    // Each clip is mapped to the window before the union, because the two layers may be placed
    // differently.
    ComputeWindowBox(*clip, &box);
    *out = any ? DRect{std::min(out->left, box.left), std::min(out->top, box.top),
                       std::max(out->right, box.right), std::max(out->bottom, box.bottom)}
               : box;
    any = true;
  }
  if (!any) *out = {0, 0, 0, 0};
  return any ? 1 : 0;
}

int32_t FadeInOut::HitTestContent(const DPOINT& p, Element** out) {
  auto under = [&p](const Source& s) {
    const DRect* c = SourceClip(s);
    return c && p.x >= c->left && p.x < c->right && p.y >= c->top && p.y < c->bottom;
  };
  const bool a = under(first_), b = under(second_);
  const double t = GetTransparence();
  // Where both sources cover the point, one takes the hit only at an exact end of the fade; in
  // between neither does. The exact comparison works because SetTransparence clamps to precisely 0
  // and 1. Outside the overlap the factor plays no part.
  if (a && b) {
    if (t == 1) return first_.element->HitTestCore(p, out, 0);
    if (t == 0) return second_.element->HitTestCore(p, out, 0);
    return 0;
  }
  if (a) return first_.element->HitTestCore(p, out, 0);
  if (b) return second_.element->HitTestCore(p, out, 0);
  return 0;
}

}  // namespace PubQuillon
