/*
 * Lays out one layer of the carousel: an effect element per slot, each showing one of the
 * presenter's item elements. LayoutItems finds the range of items around position_, moves the
 * effects so that they follow their items, and derives each one's shift, scale, turn and
 * transparency from its distance to the position. Outside SetDrawOrder's reordering, a child's
 * index is its slot, and the slot lookups depend on that. LayoutItems therefore restores slot
 * order first and applies the drawing order last. EnsureEffectElements must have made the effects
 * before there is anything to place.
 */
#include "ui/input/carousel/TurnerAux.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/core/NameScope.h"
#include "ui/input/carousel/Turner.h"
#include "ui/input/carousel/TurnerEffects.h"
#include "ui/input/carousel/TurnerPresenter.h"
#include "ui/render/Device.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

struct CurvePoint {
  double x, y;
};

// Offset in items against distance from the centre in item widths. Both columns must keep rising,
// as the table is also read backwards to turn a touch point into an offset.
constexpr CurvePoint kPositionCurve[] = {
    {-7, -2.9},  {-6, -2.7},    {-5, -2.45}, {-4, -2.1},  {-3, -1.7}, {-2, -1.2},
    {-1, -0.76}, {-0.5, -0.44}, {0, 0},      {0.5, 0.44}, {1, 0.76},  {2, 1.2},
    {3, 1.7},    {4, 2.1},      {5, 2.45},   {6, 2.7},    {7, 2.9},
};
// Rises and falls again, so it can be read only from offset to scale.
constexpr CurvePoint kScaleCurve[] = {
    {-6, 0.3}, {-5, 0.4}, {-4, 0.5}, {-3, 0.6}, {-2, 0.7}, {-1, 0.8}, {0, 0.9},
    {1, 0.8},  {2, 0.7},  {3, 0.6},  {4, 0.5},  {5, 0.4},  {6, 0.3},
};

// Interpolates linearly between neighbouring points and holds the end values outside the table.
// Position offset 1.5 lies between 0.76 and 1.2 and gives 0.98; the inverse of 0.98 gives 1.5.
template <size_t N>
double Lookup(const CurvePoint (&curve)[N], double v, bool inverse) {
  auto in = [&](size_t i) { return inverse ? curve[i].y : curve[i].x; };
  auto out = [&](size_t i) { return inverse ? curve[i].x : curve[i].y; };
  // NaN fails both range checks below and would pass through the interpolation into the layout.
  if (std::isnan(v)) return out(0);
  if (v <= in(0)) return out(0);
  if (v >= in(N - 1)) return out(N - 1);
  size_t i = 1;
  while (i < N - 1 && in(i) < v) ++i;
  const double x0 = in(i - 1), x1 = in(i);
  return out(i - 1) + (out(i) - out(i - 1)) * (v - x0) / (x1 - x0);
}

}  // namespace

double TurnerPositionCurve(double offset) {
  return Lookup(kPositionCurve, offset, false);
}

double TurnerPositionCurveInverse(double widths) {
  return Lookup(kPositionCurve, widths, true);
}

double TurnerScaleCurve(double offset) {
  return Lookup(kScaleCurve, offset, false);
}

void TurnerPlacement::ComputeMatrix(QulMatrix* out) {
  out->SetIdentity();
  const DPOINT c = GetReferencePoint();
  out->Translate(0, shiftY_);
  if (turned_) {
    // The turn is made about the reference point: c is moved to the origin, the axis is rotated
    // into place, the projection is applied and both moves are undone. At angle 0, m[4] is 1 and
    // m[5] is 0. eyeDistance_ is a divisor and must not be 0.
    const double s = std::sin(angle_ * QulMatrix::kRadiansPerDegree);
    QulMatrix projection;
    projection.m[4] = s / eyeDistance_ + std::cos(angle_ * QulMatrix::kRadiansPerDegree);
    projection.m[5] = s / eyeDistance_;
    out->Translate(-c.x, -c.y);
    out->Rotate(-angleAxes_);
    out->Multiply(projection);
    out->Rotate(angleAxes_);
    out->Translate(c.x, c.y);
  }
  out->SetScaleTranslate(scaleX_, scaleY_, c.x, c.y);
  out->Translate(shiftX_, 0);
}

TurnerAux::TurnerAux(TurnerPresenter* presenter) : presenter_(presenter) {
  SetHitTestVisibleForSub(1);
}

TurnerPreElement* TurnerAux::GetEffect(int32_t slot) const {
  return slot >= 0 && slot < GetChildCount() ? dynamic_cast<TurnerPreElement*>(GetChildAt(slot)) : nullptr;
}

void TurnerAux::Reset() {
  position_ = 0;
  drawOrderStart_ = -1;
  // With an empty old range, the next LayoutItems shows every slot it needs. It places nothing
  // until the item count is set again.
  first_ = end_ = 0;
  itemCount_ = 0;
  for (int32_t i = 0; i < GetChildCount(); ++i) GetChildAt(i)->SetVisible(0);
}

void TurnerAux::EnsureEffectElements() {
  // Slots are removed and added at the end only, so the remaining effects keep their slots and
  // item elements.
  while (GetChildCount() > static_cast<int64_t>(slotCount_)) {
    Element* last = RemoveChildAt(GetChildCount() - 1);
    if (last) Object::Dispose(last);
  }
  if (!presenter_) return;
  for (int32_t s = GetChildCount(); s < static_cast<int64_t>(slotCount_); ++s) {
    TurnerPreElement* effect = CreateItemEffect(presenter_->GetItemElement(s));
    // Stops at the first slot without an item element, as a gap would shift the later effects to
    // wrong slots.
    if (!effect) break;
    InsertChild(s, effect);
    effect->Release();
  }
}

TurnerPreElement* TurnerAux::CreateItemEffect(Element* item) {
  if (!item) return nullptr;
  TurnerPreElement* effect = nullptr;
  if (alphaLayer_) {
    auto* liner = new TurnerAlphaLiner;
    liner->SetDirection(4);
    effect = liner;
  } else if (reflection_ && presenter_ && presenter_->GetQuality() == 0) {
    effect = new TurnerGrayLinerDir;
  } else {
    effect = new TurnerGrayLiner;
  }
  // Every effect finds its item under the same name, "First", so each needs a scope of its own.
  // The scope has to be current while that name is set.
  auto* scope = new NameScope;
  {
    CurrentNameScopeGuard guard(scope);
    scope->Register("First", item);
    effect->SetNameScope(scope);
    effect->SetFirstEle("First");
  }
  scope->Release();
  effect->SetVisible(1);
  return effect;
}

// Later children are drawn over earlier ones, so the run from the nearest slot to the end is
// reversed: with five slots and start 2, the order becomes 0 1 4 3 2 and slot 2 ends on top. A
// start of -1 means plain slot order.
void TurnerAux::SetDrawOrder(int32_t start) {
  if (start == drawOrderStart_) return;
  const int32_t n = end_ - first_;
  auto reverse = [this, n](int32_t from) {
    const int32_t a = std::max(from, 0), b = std::min(n, GetChildCount());
    if (b - a < 2) return;
    // The references keep the elements alive while they are out of the child list.
    std::vector<Ref<Element>> run;
    for (int32_t i = a; i < b; ++i) run.emplace_back(GetChildAt(i));
    for (auto& e : run) RemoveChild(e.Get());
    for (auto it = run.rbegin(); it != run.rend(); ++it)
      InsertChild(a + static_cast<int32_t>(it - run.rbegin()), it->Get());
  };
  if (n > 1) {
    // Reversing the same run again undoes it. This holds only while first_ and end_ are unchanged
    // since, so the order must be restored before the range moves.
    if (drawOrderStart_ >= 0) reverse(drawOrderStart_);
    if (start >= 0) reverse(start);
  }
  drawOrderStart_ = start;
}

void TurnerAux::LayoutItems(const DRect& centre) {
  SetDrawOrder(-1);
  if (!presenter_) return;
  const int32_t quality = presenter_->GetQuality();
  // The layer's range, as the presenter computes its own.
  int32_t first = static_cast<int32_t>(std::trunc(position_ - slotCount_ * 0.5 + 1.0));
  // With 11 slots and position 20, first is trunc(15.5) = 15 and end is 26, so item 20 is in the
  // middle. Near the ends the range is cut to the existing items, and first is kept from passing
  // end.
  int32_t end = first + static_cast<int32_t>(slotCount_);
  first = std::max(first, 0);
  end = std::min(end, itemCount_);
  first = std::min(first, end);
  if (first != first_ || end != end_) {
    const int32_t f0 = first_, e0 = end_;
    auto hide = [this](int32_t slot) {
      if (Element* c = GetChildAt(slot)) c->SetVisible(0);
    };
    // Effects whose items left the range are hidden first, while the slots still count from the
    // old first item.
    for (int32_t j = std::max(end, f0); j < e0; ++j) hide(j - f0);
    for (int32_t j = f0; j < std::min(first, e0); ++j) hide(j - f0);
    const int32_t lo = std::max(first, f0), hi = std::min(end, e0);
    // The higher child is removed first and the lower one inserted first, so both indexes stay
    // valid throughout.
    auto exchange = [this](int32_t a, int32_t b) {
      if (a == b || a < 0 || b < 0 || a >= GetChildCount() || b >= GetChildCount()) return;
      if (a > b) std::swap(a, b);
      Ref<Element> ea(GetChildAt(a)), eb(GetChildAt(b));
      RemoveChild(eb.Get());
      RemoveChild(ea.Get());
      InsertChild(a, eb.Get());
      InsertChild(b, ea.Get());
    };
    // Kept items move to higher slots here, so the last goes first; otherwise a swap would
    // displace one not yet moved. In the other direction, going from items 3-7 to 4-8 passes the
    // effect of item 3 along to the last slot, where it serves item 8.
    if (first < f0) {
      for (int32_t j = hi - 1; j >= lo; --j) exchange(j - f0, j - first);
    } else {
      for (int32_t j = lo; j < hi; ++j) exchange(j - f0, j - first);
    }
    auto show = [this](int32_t slot) {
      if (Element* c = GetChildAt(slot)) c->SetVisible(1);
    };
    for (int32_t j = std::max(e0, first); j < end; ++j) show(j - first);
    for (int32_t j = first; j < std::min(f0, end); ++j) show(j - first);
    first_ = first;
    end_ = end;
  }
  for (int32_t s = 0; s < GetChildCount(); ++s) {
    const TurnerPresenter::SlotRecord* r = presenter_->GetSlotRecord(s);
    if (!r) continue;
    if (r->show && !r->hide) GetChildAt(s)->SetVisible(1);
    if (r->hide) GetChildAt(s)->SetVisible(0);
  }
  const double w = centre.right - centre.left, h = centre.bottom - centre.top;
  double sh = h;
  if (Element* parent = GetParentElement()) sh = parent->LocalToWindowSize(w, h).y;
  const DPOINT origin{0.5, 0.5};
  for (int32_t j = first_; j < end_; ++j) {
    TurnerPreElement* c = GetEffect(j - first_);
    if (!c) continue;
    const double d = j - position_;
    c->SetRenderTransformOrigin(&origin);
    double scaleFactor = scaleFactor_, spacing = spacing_;
    // Both devices draw the turn (the software device samples the plane through the projection too).
    TurnerPerspective turn;
    if (perspective_) {
      turn.eyeDistance = eyeDistance_;
      turn.angleAxes = angleAxes_;
      // Beyond about 1.5 items the curve exceeds 1, so the angle stays at its limit. maxAngle_
      // must not be negative, as std::clamp needs ordered bounds. A handler may still change the
      // result through QueryPerspective.
      turn.angle = std::clamp(TurnerPositionCurve(d) * maxAngle_, -maxAngle_, maxAngle_);
      presenter_->QueryPerspective(&turn, d, &scaleFactor, &spacing);
    }
    // The extra term is 0 at distance 1, so the scale does not jump there. In the centre a factor
    // of 1.2 gives 0.9 + 0.1 * 0.2 * 10 = 1.1.
    double s = TurnerScaleCurve(d);
    if (perspective_ && std::fabs(d) < 1)
      s = TurnerScaleCurve(d) + (TurnerScaleCurve(d) - TurnerScaleCurve(1)) * (scaleFactor - 1) * 10;
    double shiftX = TurnerPositionCurve(d) * w;
    if (perspective_) shiftX *= spacing;
    auto placement = Make<TurnerPlacement>(reflection_ ? -sh : 0.0, s, reflection_ ? -s : s, shiftX);
    if (perspective_) placement->SetTurn(turn.angle, turn.eyeDistance, turn.angleAxes);
    // Every layout makes a new placement, so the one it replaces is disposed of here.
    Ref<QulTransform> old = Adopt(c->GetRenderTransform());
    c->SetRenderTransform(placement.Get());
    if (old && old.Get() != placement.Get()) Object::Dispose(old.Detach());
    // The two pieces of each formula meet at distance 1. A reflection at quality 1 goes from 0.2
    // in the centre to 0.6 at one item and 0.8 at three.
    const double ad = std::fabs(d);
    double t = 0;
    if (reflection_) {
      if (quality == 1)
        t = ad < 1 ? 0.2 + 0.4 * ad : 0.6 + 0.1 * (ad - 1);
      else
        t = ad < 1 ? 0.6 + 0.2 * ad : 0.8 + 0.1 * (ad - 1);
    } else {
      t = ad < 1 ? 0.5 * ad : 0.5 + 0.1 * (ad - 1);
    }
    c->SetTransparence(t);
  }
  SetDrawOrder(std::max(0, static_cast<int32_t>(std::trunc(position_ + 0.5))) - first_);
}

}  // namespace PubQuillon
