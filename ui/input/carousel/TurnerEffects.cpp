/*
 * Draws one carousel item from the render layer of the element named by FirstEle, applying an
 * effect on the way. Render works out the matrices and the item's rectangle and hands them to the
 * virtual DrawEffect, the step that the derived effects replace. An item whose matrix is not
 * affine goes through RenderTurned, which runs the same DrawEffect into a flat surface and then
 * projects it. The gradient effects pass a list of alphas to Ramp, which keeps one surface per
 * element. Both cached surfaces belong to a graphics device and are dropped when it is lost.
 */
#include "ui/input/carousel/TurnerEffects.h"

#include <algorithm>
#include <cmath>

#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/input/carousel/TurnerAux.h"
#include "ui/render/Device.h"
#include "ui/render/RenderLayer.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

const char* const kEmptyName = "";
const double kOne = 1.0;
const PropertyTableRow kTurnerPreRows[] = {
    {"FirstEle", kPropTurnerFirstEle, kKindString, &kEmptyName, 0},
    {"Transparence", kPropTurnerTransparence, kKindDouble, &kOne, 0},
};

constexpr int32_t kRampSamples = 64;
constexpr int32_t kMaskSamples = 256;

// NaN has to be caught first, because std::clamp lets it through and casting it to an integer is
// undefined. The product is truncated, not rounded: 0.5 gives 127.5 and so 127.
uint8_t ByteOf(double fraction) {
  if (std::isnan(fraction)) return 0;
  return static_cast<uint8_t>(std::trunc(std::clamp(fraction, 0.0, 1.0) * 255.0));
}

}  // namespace

const PropertyTableRow* GetTurnerPreElementPropertyRows(size_t* count) {
  *count = sizeof(kTurnerPreRows) / sizeof(kTurnerPreRows[0]);
  return kTurnerPreRows;
}

// Only the top byte is read, as an alpha: 0x20 is 32. A change shows at the next draw, because
// Ramp compares the alphas.
uint32_t TurnerAlphaLiner::middleColour_ = 0x20000000;
double TurnerAlphaLiner::middlePosition_ = 0.5;
double TurnerMask::edgeScale_ = 1.0;

// ---- TurnerPreElement ----

TurnerPreElement::TurnerPreElement()
    : PreMergeElement(kTurnerPreRows, sizeof(kTurnerPreRows) / sizeof(kTurnerPreRows[0]), kPropTurnerFirstEle,
                      0) {}

TurnerPreElement::~TurnerPreElement() = default;

Object* TurnerPreElement::Clone() {
  // Every effect clones as the plain element.
  auto* copy = new TurnerPreElement;
  copy->CopyFrom(this);
  return copy;
}

void TurnerPreElement::Clear() {
  ramp_.reset();
  turned_.reset();
  turnedDevice_ = nullptr;
  rampDevice_ = nullptr;
  PreMergeElement::Clear();
}

// Text that ApplyMarkupExtensionText accepts counts as handled; other text is stored as a literal.
// An empty FirstEle is still stored, while an empty Transparence is skipped.
int32_t TurnerPreElement::LoadFromMarkup(MarkupLoader* loader) {
  PreMergeElement::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::string a;
  if (loader->GetAttributeA(a, L"FirstEle") &&
      !ApplyMarkupExtensionText(loader, kPropTurnerFirstEle, a.c_str()))
    SetFirstEle(a.c_str());
  a.clear();
  if (loader->GetAttributeA(a, L"Transparence") && !a.empty() &&
      !ApplyMarkupExtensionText(loader, kPropTurnerTransparence, a.c_str()))
    SetTransparence(ParseDouble(a.c_str()));
  return 1;
}

void TurnerPreElement::SetTransparence(double value) {
  if (std::isnan(value)) value = 0;
  SetDoubleProperty(kPropTurnerTransparence, std::clamp(value, 0.0, 1.0));
}

double TurnerPreElement::GetTransparence() const {
  // The id is registered as the cross-fade's narrow string: without a double, 1.0.
  return GetDoubleProperty(kPropTurnerTransparence, 1.0);
}

uint8_t TurnerPreElement::GetDrawAlpha() const {
  return ByteOf(GetTransparence());
}

void TurnerPreElement::OnPropertyChanged(PropertyId id) {
  if (id == kPropTurnerTransparence) InvalidateVisual(true);
  if (id == kPropAvailable) InvalidateVisual(true);
  PreMergeElement::OnPropertyChanged(id);
}

void TurnerPreElement::OnDeviceLostCore() {
  ramp_.reset();
  turned_.reset();
  turnedDevice_ = nullptr;
  rampDevice_ = nullptr;
}

void TurnerPreElement::UpdateLayerContent() {
  UpdateLayerContentFromFirst();
}

plat::GraphicsSurface* TurnerPreElement::Ramp(plat::GraphicsDevice* g, const std::vector<uint8_t>& alphas,
                                              bool vertical) {
  // Comparing the alphas themselves lets the cache notice a change of transparency, direction,
  // middle colour or edge scale without a dirty flag. The returned pointer stays owned by ramp_
  // and is good until the next rebuild.
  if (ramp_ && ramp_->IsAlive() && rampDevice_ == g && rampVertical_ == vertical && rampAlphas_ == alphas)
    return ramp_.get();
  ramp_.reset();
  const int32_t n = static_cast<int32_t>(alphas.size());
  if (n < 1) return nullptr;
  std::vector<uint8_t> px(static_cast<size_t>(n) * 4, 0);
  // Only the fourth byte of each pixel is written, and zero colour bytes are valid premultiplied
  // black at any alpha: {64, 64} becomes 0,0,0,64,0,0,0,64.
  for (int32_t i = 0; i < n; ++i) px[static_cast<size_t>(i) * 4 + 3] = alphas[static_cast<size_t>(i)];
  ramp_ = vertical ? g->CreateSurfaceFromPixels(1, n, px.data(), 4)
                   : g->CreateSurfaceFromPixels(n, 1, px.data(), n * 4);
  rampDevice_ = ramp_ ? g : nullptr;
  rampAlphas_ = alphas;
  rampVertical_ = vertical;
  return ramp_.get();
}

void TurnerPreElement::Render(RenderLayer* /*target*/) {
  Window* window = GetWindow();
  IRenderDevice* device = window ? window->GetRenderDevice() : nullptr;
  plat::GraphicsDevice* g = device ? device->GetGraphics() : nullptr;
  RenderLayer* layer = first_.element ? first_.layer : nullptr;
  plat::GraphicsSurface* surface = layer ? layer->GetSurface() : nullptr;
  const DRect* dirty = layer ? layer->GetDirtyRect() : nullptr;
  // Without a surface nothing is drawn, even by the effects that ignore the layer's pixels, so a
  // mask or alpha gradient still needs a rendered source element.
  if (!g || !surface || !layer->GetBounds() || !dirty) return;
  const double w = dirty->right - dirty->left, h = dirty->bottom - dirty->top;
  if (!(w > 0) || !(h > 0)) return;
  const QulMatrix* m = GetWindowMatrix();
  const DPOINT offset = window->GetLayerDrawingOffset();
  if (m && !m->IsAffine()) {
    RenderTurned(g, layer, surface, *m, offset, *dirty);
    return;
  }
  plat::Affine view;
  if (m) view = {m->m[0], m->m[1], m->m[3], m->m[4], m->m[6], m->m[7]};
  const plat::Affine toTarget = view.Then(plat::Affine::Translation(-offset.x, -offset.y));
  // The layer's pixel (0, 0) lies at its origin in element coordinates. With an origin of (-4, -4)
  // and a rectangle starting at (0, 0), inLayer starts at (4, 4).
  const plat::Affine layerToTarget =
      plat::Affine::Translation(layer->GetOriginX(), layer->GetOriginY()).Then(toTarget);
  const plat::Affine rectToTarget = plat::Affine::Translation(dirty->left, dirty->top).Then(toTarget);
  const DRect inLayer{dirty->left - layer->GetOriginX(), dirty->top - layer->GetOriginY(),
                      dirty->right - layer->GetOriginX(), dirty->bottom - layer->GetOriginY()};
  DrawEffect(g, surface, layerToTarget, inLayer, rectToTarget, w, h);
}

void TurnerPreElement::RenderTurned(plat::GraphicsDevice* g, RenderLayer* layer,
                                    plat::GraphicsSurface* surface, const QulMatrix& m, const DPOINT& offset,
                                    const DRect& dirty) {
  // The effect is drawn flat into a surface of the item's size, which is then placed in perspective.
  const double w = dirty.right - dirty.left, h = dirty.bottom - dirty.top;
  // Rounded up so that a fractional edge still has a pixel: a width of 100.2 takes 101. The
  // projection below uses the exact w and h.
  const int32_t sw = static_cast<int32_t>(std::ceil(w)), sh = static_cast<int32_t>(std::ceil(h));
  if (!turned_ || !turned_->IsAlive() || turnedDevice_ != g || turned_->Width() != sw ||
      turned_->Height() != sh) {
    turned_ = g->CreateSurface(sw, sh);
    turnedDevice_ = turned_ ? g : nullptr;
    if (!turned_) return;
  } else {
    // A reused surface still holds the last picture, which would show through the translucent
    // parts of the new one.
    if (!g->BeginDraw(turned_.get())) return;
    g->Clear({0, 0, sw, sh}, 0);
    g->EndDraw();
  }
  if (!g->BeginDraw(turned_.get())) return;
  const plat::Affine layerToFlat =
      plat::Affine::Translation(layer->GetOriginX() - dirty.left, layer->GetOriginY() - dirty.top);
  const DRect inLayer{dirty.left - layer->GetOriginX(), dirty.top - layer->GetOriginY(),
                      dirty.right - layer->GetOriginX(), dirty.bottom - layer->GetOriginY()};
  DrawEffect(g, surface, layerToFlat, inLayer, plat::Affine{}, w, h);
  g->EndDraw();
  // The item's rectangle (0, 0, w, h) goes to the window through the element's matrix (row form).
  QulMatrix q;
  // These are the steps of rectToTarget in Render, in the same order; a change there must be
  // repeated here.
  q.Translate(dirty.left, dirty.top);
  q.Multiply(m);
  q.Translate(-offset.x, -offset.y);
  // The six affine entries come first, then the third column, which holds the perspective divisor.
  const plat::Projective toTarget{q.m[0], q.m[1], q.m[3], q.m[4], q.m[6], q.m[7], q.m[2], q.m[5], q.m[8]};
  // Full opacity, since DrawEffect has already applied GetDrawAlpha; using it again would dim the
  // item twice.
  g->DrawSurfaceAreaProjective(turned_.get(), {0, 0, w, h}, toTarget, w, h, 255);
}

void TurnerPreElement::DrawEffect(plat::GraphicsDevice* g, plat::GraphicsSurface* layer,
                                  const plat::Affine& layerToTarget, const DRect& /*itemInLayer*/,
                                  const plat::Affine& /*rectToTarget*/, double /*width*/, double /*height*/) {
  g->DrawSurface(layer, layerToTarget, GetDrawAlpha());
}

int32_t TurnerPreElement::GetClipRect(DRect* out) {
  if (!out) return 0;
  const DRect* clip = SourceClip(first_);
  if (!clip || !first_.layer->GetSurface()) {
    *out = {0, 0, 0, 0};
    return 0;
  }
  return ComputeWindowBox(*clip, out);
}

int32_t TurnerPreElement::HitTestContent(const DPOINT& p, Element** out) {
  const DRect* c = SourceClip(first_);
  if (!c || !(p.x >= c->left && p.x < c->right && p.y >= c->top && p.y < c->bottom)) return 0;
  return first_.element->HitTestCore(p, out, 0);
}

// ---- TurnerGrayLiner ----

uint8_t TurnerGrayLiner::GetGreyByte() const {
  return ByteOf(1.0 - GetTransparence());
}

std::vector<uint8_t> TurnerGrayLiner::ShadeAlphas() const {
  // The black's alpha is the complement of the grey: a Transparence of 0.25 gives grey 191 and
  // shade 64. Two equal entries make an even ramp.
  const uint8_t shade = static_cast<uint8_t>(255 - GetGreyByte());
  return {shade, shade};
}

std::vector<uint8_t> TurnerGrayLinerDir::ShadeAlphas() const {
  // Black at the top edge, the grey at the bottom edge.
  const int32_t bottom = 255 - GetGreyByte();
  std::vector<uint8_t> alphas(kRampSamples);
  for (int32_t i = 0; i < kRampSamples; ++i) {
    // Dividing by one less than the sample count lets the last sample reach t = 1: with grey 191
    // the alphas run from 255 down to exactly 64.
    const double t = static_cast<double>(i) / (kRampSamples - 1);
    alphas[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround(255.0 + (bottom - 255.0) * t));
  }
  return alphas;
}

void TurnerGrayLiner::DrawEffect(plat::GraphicsDevice* g, plat::GraphicsSurface* layer,
                                 const plat::Affine& layerToTarget, const DRect& itemInLayer,
                                 const plat::Affine& rectToTarget, double width, double height) {
  g->DrawSurface(layer, layerToTarget, 255);
  // The colour channels times the grey, the alpha kept: black over the item, masked by the item's own
  // alpha, at 1 - grey.
  const std::vector<uint8_t> shade = ShadeAlphas();
  // A Transparence of 0 gives shade 0, and drawing clear black would change nothing.
  // TurnerGrayLinerDir never stops here, as its first alpha is 255.
  if (std::all_of(shade.begin(), shade.end(), [](uint8_t a) { return a == 0; })) return;
  plat::GraphicsSurface* ramp = Ramp(g, shade, true);
  if (!ramp) return;
  const double n = static_cast<double>(shade.size());
  g->DrawSurfaceMasked(ramp, {0, 0, 1, n}, layer,
                       {itemInLayer.left, itemInLayer.top, itemInLayer.right, itemInLayer.bottom}, false,
                       rectToTarget, width, height, 255);
}

// ---- TurnerAlphaLiner ----

uint8_t TurnerAlphaLiner::AlphaAt(double t) const {
  // The corners: direction 1 opaque on the left, 2 on the right, 3 at the top, 4 at the bottom; any other
  // opaque everywhere. The middle line has the middle colour's alpha.
  double start = 255, end = 255;
  switch (direction_) {
    case 1:
    case 3:
      start = 255;
      end = 0;
      break;
    case 2:
    case 4:
      start = 0;
      end = 255;
      break;
    default:
      return 255;
  }
  const double mid = static_cast<double>(middleColour_ >> 24);
  const double m = std::clamp(middlePosition_, 0.0, 1.0);
  t = std::clamp(t, 0.0, 1.0);
  double a = 0;
  // For direction 1 with the default middle, the alpha is 255 at t = 0, 144 at 0.25 (143.5
  // rounded), 32 at 0.5, 16 at 0.75 and 0 at 1. The tests on m avoid a division by zero when the
  // middle sits on an end.
  if (t <= m)
    a = m > 0 ? start + (mid - start) * (t / m) : mid;
  else
    a = m < 1 ? mid + (end - mid) * ((t - m) / (1 - m)) : mid;
  return static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 255.0)));
}

void TurnerAlphaLiner::DrawEffect(plat::GraphicsDevice* g, plat::GraphicsSurface* /*layer*/,
                                  const plat::Affine& /*layerToTarget*/, const DRect& /*itemInLayer*/,
                                  const plat::Affine& rectToTarget, double width, double height) {
  // One sample more than kRampSamples puts sample 32 exactly at t = 0.5, the default middle
  // position, so the bend is not missed.
  std::vector<uint8_t> alphas(kRampSamples + 1);
  for (int32_t i = 0; i <= kRampSamples; ++i)
    alphas[static_cast<size_t>(i)] = AlphaAt(static_cast<double>(i) / kRampSamples);
  const bool vertical = direction_ != 1 && direction_ != 2;
  plat::GraphicsSurface* ramp = Ramp(g, alphas, vertical);
  if (!ramp) return;
  const double n = static_cast<double>(alphas.size());
  g->DrawSurfaceArea(ramp, vertical ? plat::SourceArea{0, 0, 1, n} : plat::SourceArea{0, 0, n, 1},
                     rectToTarget, width, height, GetDrawAlpha());
}

// ---- TurnerMask ----

void TurnerMask::GetEdges(double* e1, double* e2) const {
  double a = 0, b = 0;
  if (slotCount_ <= 5) {
    b = smallCountEdge_;
  } else {
    // The presenter uses the same offset k for half the width of the mask panel, so a is two
    // thirds of the outermost slot's share of that half. With 11 slots k is 6; if P(6) were 3.0
    // and P(5) 2.7, a would be 0.067 and b 0.267. Both places must keep the same k.
    const int32_t k = (slotCount_ + 1) / 2;
    const double pk = TurnerPositionCurve(k);
    a = pk != 0 ? (pk - TurnerPositionCurve(k - 1)) / pk * 2.0 / 3.0 : 0;
    b = 4 * a;
  }
  *e1 = a * edgeScale_;
  *e2 = b * edgeScale_;
}

uint8_t TurnerMask::AlphaAt(double t) const {
  double e1 = 0, e2 = 0;
  GetEdges(&e1, &e2);
  // Columns at x = -1, e1 - 1, e2 - 1 (opaque), mirrored on the right; t is (x + 1) / 2.
  const double x = std::min(t, 1.0 - t) * 2.0;  // distance from the nearer edge in band units (0..1)
  // The division below runs only for e1 < x < e2, so it cannot be by zero. For e1 = 0 and e2 =
  // 0.05, t = 0.01 gives x = 0.02 and an alpha of 102.
  if (x <= e1) return 0;
  if (x >= e2) return 255;
  return static_cast<uint8_t>(std::lround(255.0 * (x - e1) / (e2 - e1)));
}

void TurnerMask::DrawEffect(plat::GraphicsDevice* g, plat::GraphicsSurface* /*layer*/,
                            const plat::Affine& /*layerToTarget*/, const DRect& /*itemInLayer*/,
                            const plat::Affine& rectToTarget, double width, double height) {
  std::vector<uint8_t> alphas(kMaskSamples);
  // Samples sit at pixel centres, (i + 0.5) / 256, which keeps the ramp symmetrical about the
  // middle.
  for (int32_t i = 0; i < kMaskSamples; ++i)
    alphas[static_cast<size_t>(i)] = AlphaAt((i + 0.5) / kMaskSamples);
  plat::GraphicsSurface* ramp = Ramp(g, alphas, false);
  if (!ramp) return;
  g->DrawSurfaceArea(ramp, {0, 0, static_cast<double>(kMaskSamples), 1}, rectToTarget, width, height,
                     GetDrawAlpha());
}

}  // namespace PubQuillon
