// Element rendering: the render-state pass (shown state, covered area, repaint list), the drawing
// pass (own drawing, children, clipping, opacity) and the render layers with their merge caches.
//
// Both devices draw through the same path: an element draws in its own coordinates (logical units,
// (0, 0) at its top-left corner) through a matrix to the target's pixels, which is its window matrix
// preceded by its position and followed by the target's origin (a layer's top-left corner in window
// pixels). Opacity applies to the element's own drawing; its background under an opacity below 255 is
// the premultiplied background colour faded by the opacity, on both devices.

#include <algorithm>
#include <cmath>

#include "ui/render/RenderLayer.h"
#include "ui/window/Application.h"
#include "ui/window/ControlLook.h"
#include "ui/window/Element.h"
#include "ui/window/RenderDevice.h"
#include "ui/window/Window.h"

namespace PubQuillon {

namespace {

// Null when the window or its device is missing or the device offers no graphics; the drawing code
// then draws nothing.
plat::GraphicsDevice* GraphicsOf(const Window* w) {
  IRenderDevice* d = w ? w->GetRenderDevice() : nullptr;
  return d ? d->GetGraphics() : nullptr;
}

}  // namespace

// ---- Requests and areas ----

void Element::InvalidateVisual(bool repaint) {
  // The area itself is kept, since the next render-state pass must still repaint it before it
  // computes a new one.
  state_.Clear(kStateClipValid);
  if (repaint && window_) window_->RequestRepaint();
}

// Reports the recorded area to the window; a zero width or height means nothing was drawn. With
// mark set, the layers holding this element are marked as well, even if the area is empty.
void Element::RepaintLastDrawnArea(bool mark) {
  if (!window_) return;
  if (lastDrawn_.right > 0 && lastDrawn_.bottom > 0) {
    window_->AddDirtyRect(lastDrawn_.left, lastDrawn_.top, lastDrawn_.right, lastDrawn_.bottom);
    window_->RequestRepaint();
  }
  if (mark) MarkMergeCacheDirty(this);
}

// The right and bottom fields of lastDrawn_ hold width and height, not edges. Code that needs
// edges must add left and top.
void Element::SetLastDrawnArea(double x, double y, double width, double height) {
  lastDrawn_ = {x, y, width, height};
}

void Element::RepaintTree() {
  InvalidateVisual(true);
  if (backObject_) backObject_->RepaintTree();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RepaintTree();
}

// An element outside a window, or in a window without a device, falls back to the application's
// default device.
IRenderDevice* Element::GetElementRenderDevice() const {
  if (window_ && window_->GetRenderDevice()) return window_->GetRenderDevice();
  Application* app = GetApplication();
  return app ? app->GetDefaultRenderDevice() : nullptr;
}

int32_t Element::ComputeClipRect(DRect* out) {
  if (!out) return 0;
  *out = {0, 0, 0, 0};
  // Written as a negated comparison so that a NaN size is refused too.
  if (!window_ || !(actualWidth_ > 0) || !(actualHeight_ > 0)) return 0;
  return ComputeWindowBox({actualX_, actualY_, actualX_ + actualWidth_, actualY_ + actualHeight_}, out);
}

// Transforms all four corners and encloses them, since a rotation may swap the extremes: a box 10
// wide and 20 high turned by a quarter becomes 20 wide and 10 high.
int32_t Element::ComputeWindowBox(const DRect& rect, DRect* out) const {
  if (!out) return 0;
  *out = {0, 0, 0, 0};
  const double xs[2] = {rect.left, rect.right}, ys[2] = {rect.top, rect.bottom};
  double lo[2] = {HUGE_VAL, HUGE_VAL}, hi[2] = {-HUGE_VAL, -HUGE_VAL};
  for (double x : xs)
    for (double y : ys) {
      DPOINT p{x, y}, q = p;
      // The output is still all zeros at this point, so a failed transform leaves an empty box.
      if (windowMatrix_ && !windowMatrix_->TransformPoint(&q, p)) return 0;
      lo[0] = std::min(lo[0], q.x);
      lo[1] = std::min(lo[1], q.y);
      hi[0] = std::max(hi[0], q.x);
      hi[1] = std::max(hi[1], q.y);
    }
  *out = {lo[0], lo[1], hi[0], hi[1]};
  return 1;
}

int32_t Element::GetClipRect(DRect* out) {
  return ComputeClipRect(out);
}

// Intersects the element's window box with the current viewport. The edges are rounded first and
// the size is taken from the rounded edges, so 10.4 to 20.6 becomes origin 10 and size 11. Boxes
// that do not meet give size 0, never a negative one.
int32_t Element::ComputeClipViewport(DPOINT* origin, DPOINT* size) {
  if (!origin || !size || !window_) return 0;
  DRect box{actualX_, actualY_, actualX_ + actualWidth_, actualY_ + actualHeight_};
  if (windowMatrix_ && !ComputeClipRect(&box)) box = {0, 0, 0, 0};
  const DPOINT vo = window_->GetViewportOrigin(), vs = window_->GetViewportSize();
  DPOINT o{std::max(box.left, vo.x), std::max(box.top, vo.y)};
  DPOINT far{std::min(box.right, vo.x + vs.x), std::min(box.bottom, vo.y + vs.y)};
  o = {std::floor(o.x + 0.5), std::floor(o.y + 0.5)};
  *origin = o;
  *size = {std::max(0.0, std::floor(far.x + 0.5) - o.x), std::max(0.0, std::floor(far.y + 0.5) - o.y)};
  return 1;
}

// Intersects the rectangles of ancestors with clip mode 2, up to the first with mode 1, which ends
// the walk and adds nothing itself. Returns 0 without touching the output when no such ancestor is
// met; an empty intersection returns 1 with zeros.
int32_t Element::ComputeVisibleRect(DRect* out) {
  if (!out) return 0;
  int32_t met = 0;
  for (Element* p = GetParentElement(); p; p = p->GetParentElement()) {
    const int32_t mode = p->GetClipBound();
    if (mode == 1) break;
    if (mode != 2) continue;
    DRect r;
    p->GetActualRect(&r);  // left, top, right, bottom
    if (!met) {
      *out = r;
    } else {
      *out = {std::max(out->left, r.left), std::max(out->top, r.top), std::min(out->right, r.right),
              std::min(out->bottom, r.bottom)};
    }
    met = 1;
    if (out->left >= out->right || out->top >= out->bottom) {
      *out = {0, 0, 0, 0};
      return 1;
    }
  }
  return met;
}

// ---- The render-state pass ----

void Element::UpdateRenderState(int32_t recompute) {
  // Works from the parent down: shown state, then drawn area, repaint list and viewport, then the
  // subtree under the narrowed viewport.
  if (!window_) return;
  // The previous state is kept because an element that was just hidden must pass through once
  // more, with its subtree, so that the areas they covered are repainted.
  const bool wasShown = lastShown_;
  const bool shown = IsVisible() && shown_;
  lastShown_ = shown;
  if (shown && state_.Test(kStateRebuildRequest)) {
    if (actualWidth_ > 0 && actualHeight_ > 0) {
      EnsureRenderResources();
      if (!state_.Test(kStateRebuildRequest)) ProcessRenderUpdate();
    } else {
      // Nothing can be rebuilt at zero size, so the request is withdrawn.
      InvalidateMergeCache(1);
    }
  }
  if (recompute && !state_.Test(kStateClipValid)) {
    // The old area must be reported before it is overwritten. A shown element marks its layers in
    // the second call below; a hidden one never gets there, so it marks them now.
    RepaintLastDrawnArea(!shown);
    state_.Set(kStateClipValid);
    lastDrawn_.right = lastDrawn_.bottom = 0;
    if (shown) {
      DRect r;
      GetClipRect(&r);
      // Rounds outwards to whole units: 10.4 to 20.2 is stored as left 10 and width 21 - 10 = 11.
      // An empty axis keeps the width 0 set above.
      lastDrawn_.left = std::floor(r.left);
      lastDrawn_.top = std::floor(r.top);
      if (r.right != r.left) lastDrawn_.right = std::ceil(r.right) - std::floor(r.left);
      if (r.bottom != r.top) lastDrawn_.bottom = std::ceil(r.bottom) - std::floor(r.top);
      RepaintLastDrawnArea(true);
    }
  }
  bool entered = false;
  if ((shown || wasShown) && window_->HasRepaintList()) {
    // The window is told that the following entries belong to this layer; the matching Leave comes
    // after the subtree has been visited.
    if (state_.Test(kStateOwnsLayer) && renderLayer_ && CanRefreshLayer()) {
      window_->EnterRepaintElement(this);
      entered = true;
    }
    OnRenderStateUpdated();
  }
  // Clip mode 1 narrows the window's viewport for the subtree. The viewport is shared state, so it
  // is put back before returning, or the siblings would be clipped too.
  const bool clips = shown && GetClipBound() == 1;
  DPOINT savedOrigin{}, savedSize{};
  if (clips) {
    savedOrigin = window_->GetViewportOrigin();
    savedSize = window_->GetViewportSize();
    DPOINT o, sz;
    ComputeClipViewport(&o, &sz);
    window_->SetViewportOrigin(o);
    window_->SetViewportSize(sz);
  }
  if (shown || wasShown) {
    if (backObject_) backObject_->UpdateRenderState(recompute);
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->UpdateRenderState(recompute);
  }
  if (clips) {
    window_->SetViewportOrigin(savedOrigin);
    window_->SetViewportSize(savedSize);
  }
  if (entered) window_->LeaveRepaintElement();
}

// ---- The drawing pass ----

void Element::RenderElement(RenderLayer* target) {
  // Three cases: the target is the element's own layer, and drawing is opened on it; the element
  // has a filled layer but another target, and the layer stands in for the subtree; or the element
  // draws straight into the target.
  plat::GraphicsDevice* device = GraphicsOf(window_);
  if (!window_ || !device || !(IsVisible() && shown_)) return;
  RenderLayer* drawTarget = target;
  bool began = false;
  RenderLayer* layer = state_.Test(kStateOwnsLayer) ? renderLayer_ : nullptr;
  const DRect* bounds = layer ? layer->GetBounds() : nullptr;
  if (layer && bounds && target == layer) {
    plat::PixelRect clip = window_->GetRenderRect();
    // A layer with new rectangles has no usable old pixels, so the clip is widened once from the
    // window's render rectangle to the whole bounds.
    if (state_.Test(kStateResetLayerClip)) {
      state_.Clear(kStateResetLayerClip);
      clip = {static_cast<int32_t>(bounds->left), static_cast<int32_t>(bounds->top),
              static_cast<int32_t>(bounds->right), static_cast<int32_t>(bounds->bottom)};
    }
    if (layer->BeginDraw(device, clip)) {
      began = true;
      layer->SetOrigin(std::floor(bounds->left), std::floor(bounds->top));
      window_->ApplyLayerTarget(layer, clip);
    }
  }
  // Requires a surface: a layer without one cannot stand in for the subtree, which is then drawn
  // directly.
  const bool representedByLayer = layer && bounds && target != layer && layer->GetSurface();
  // A leaf whose drawn area lies outside the clip draws nothing there: leave it out.
  const plat::PixelRect& clip = window_->GetDrawClip();
  // Limited to elements without children or back object, because those may draw outside their
  // parent's area. Touching edges count as outside: an area from 40 with width 60 ends at 100 and
  // misses a clip that starts at 100.
  const bool outside =
      !began && children_.empty() && !backObject_ && state_.Test(kStateClipValid) &&
      (lastDrawn_.left >= clip.right || lastDrawn_.top >= clip.bottom ||
       lastDrawn_.left + lastDrawn_.right <= clip.left || lastDrawn_.top + lastDrawn_.bottom <= clip.top);
  if (!representedByLayer && !outside) {
    // The rebuild after a device loss is requested only when the element is drawn again, so hidden
    // elements do not queue for it.
    if (state_.Test(kStateDeviceLostMark)) {
      state_.Clear(kStateDeviceLostMark);
      state_.Set(kStateRebuildRequest);
      if (ElementUpdateQueues* q = GetElementUpdateQueues()) q->AddMergeCacheElement(this, this);
    }
    Render(drawTarget);
    RenderChildren(drawTarget);
  }
  if (began) {
    // The window's former target is restored only after drawing on the layer has ended, and only a
    // completed pass marks the content valid.
    layer->EndDraw(device);
    window_->RestoreLayerTarget();
    layer->SetContentValid(true);
  }
  // Only a layer with this element alone is composed here; one shared by several elements is left
  // out.
  if (layer && layer != drawTarget && UsesMergeCache() && layer->GetElementCount() == 1 && !layer->IsEmpty())
    RenderLayer::Compose(layer, target, device, 255);
}

void Element::RenderChildren(RenderLayer* target) {
  plat::GraphicsDevice* device = GraphicsOf(window_);
  if (!window_ || !device) return;
  const bool clips = GetClipBound() == 1;
  DPOINT savedOrigin{}, savedSize{};
  plat::PixelRect savedClip;
  if (clips) {
    savedOrigin = window_->GetViewportOrigin();
    savedSize = window_->GetViewportSize();
    DPOINT o, sz;
    ComputeClipViewport(&o, &sz);
    // Both early returns come before the viewport and the clip are changed, so there is nothing to
    // restore.
    if (!(sz.x > 0) || !(sz.y > 0)) return;
    const plat::PixelRect r =
        plat::PixelRect{static_cast<int32_t>(o.x), static_cast<int32_t>(o.y),
                        static_cast<int32_t>(o.x + sz.x), static_cast<int32_t>(o.y + sz.y)}
            .Intersect(window_->GetDrawClip());
    if (r.IsEmpty()) return;
    window_->SetViewportOrigin(o);
    window_->SetViewportSize(sz);
    savedClip = window_->PushDrawClip(r);
  }
  // Drawn before the children and therefore beneath them.
  if (backObject_) backObject_->RenderElement(target);
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RenderElement(target);
  if (clips) {
    window_->SetViewportOrigin(savedOrigin);
    window_->SetViewportSize(savedSize);
    window_->PopDrawClip(savedClip);
  }
}

void Element::Render(RenderLayer* /*target*/) {
  plat::GraphicsDevice* device = GraphicsOf(window_);
  if (!device) return;
  // M: own coordinates -> window layout coordinates -> window pixels -> target pixels.
  QulMatrix m;
  if (windowMatrix_) m = *windowMatrix_;
  // The target may be a layer whose corner is not at the window's origin. With an identity matrix,
  // actual x 30 and a layer offset of 10, drawing starts at 20.
  const DPOINT offset = window_->GetLayerDrawingOffset();
  double ox = m.m[0] * actualX_ + m.m[3] * actualY_ + m.m[6] - offset.x;
  double oy = m.m[1] * actualX_ + m.m[4] * actualY_ + m.m[7] - offset.y;
  // Only the translation is rounded to whole pixels; scale and rotation stay as they are.
  if (bits_.Test(kBitIsPosInteger)) {
    ox = std::floor(ox + 0.5);
    oy = std::floor(oy + 0.5);
  }
  Paint paint{device, {m.m[0], m.m[1], m.m[3], m.m[4], ox, oy}, GetAlpha()};
  const Paint* saved = paint_;
  // Points to a local object, so it is valid only during RenderBackground and must be put back
  // afterwards.
  paint_ = &paint;
  RenderBackground();
  paint_ = saved;
}

void Element::RenderBackground() {
  const uint32_t bk = GetBkColor();
  // Draws nothing outside Render, where paint_ is not set, or when the colour's alpha byte is 0.
  if (!paint_ || bk == 0 || (bk >> 24) == 0) return;
  paint_->device->FillRect(paint_->matrix, actualWidth_, actualHeight_, PremultipliedArgb(bk, paint_->alpha));
}

void Element::SetAlpha(uint8_t alpha) {
  if (GetAlpha() == alpha) return;
  // The alpha value is the low byte of bits_; the flags in the upper 24 bits must be kept.
  bits_ = Flags32((bits_.Bits() & ~0xFFu) | alpha);
  InvalidateVisual(true);
  RepaintLastDrawnArea(true);
}

// ---- Render layers and merge caches ----

RenderLayer* Element::CreateRenderLayerNow() {
  // Set before the registration and withdrawn at the end if no layer came of it. An existing layer
  // is reused, and the visual is invalidated all the same.
  state_.Set(kStateOwnsLayer);
  if (!renderLayer_) {
    auto* layer = new RenderLayer;
    // Both branches give up the creation reference. After success the registration keeps the layer
    // and renderLayer_ is a plain pointer; after a failure the new layer goes away.
    if (layer->AddElement(this) != 0) {
      renderLayer_ = layer;
      layer->Release();  // the registration keeps it
    } else {
      layer->Release();
    }
  }
  if (renderLayer_)
    InvalidateVisual(true);
  else
    state_.Clear(kStateOwnsLayer);
  return renderLayer_;
}

void Element::CreateRenderLayer() {
  CreateRenderLayerNow();
}

void Element::ReleaseLayerState() {
  if (RenderLayer* layer = renderLayer_) {
    // Emptied before RemoveElement, which can end the layer by dropping the registration that
    // keeps it alive.
    renderLayer_ = nullptr;
    layer->RemoveElement(this);
  }
  state_.Clear(kStateOwnsLayer);
}

// Decides whether the layer is still needed when the requester gives it up. A merge-cache element
// that asks for itself loses the layer if it is alone in it, but only the flag if the layer is
// shared.
void Element::UpdateMergeCache(Element* requester) {
  if (!renderLayer_ || !requester) return;
  const int32_t count = renderLayer_->GetElementCount();
  bool release = false;
  if (UsesMergeCache()) {
    if (count == 1)
      release = requester == this;
    else if (requester == this)
      state_.Clear(kStateUseMergeCache);
  } else if (requester != this) {
    // Releases when nobody but this element would remain: with two elements and the requester
    // among them, one is left.
    release = renderLayer_->HasElement(requester) ? count <= 2 : count == 1;
  }
  if (release) {
    state_.Clear(kStateUseMergeCache);
    ReleaseLayerState();
    if (window_) {
      const DPOINT o = window_->GetViewportOrigin(), sz = window_->GetViewportSize();
      // The state pass runs with an empty viewport and without recomputing areas; the window's
      // viewport is put back right after it.
      window_->SetViewportOrigin({0, 0});
      window_->SetViewportSize({0, 0});
      UpdateRenderState(0);
      window_->SetViewportOrigin(o);
      window_->SetViewportSize(sz);
    }
  }
  InvalidateVisual(true);
}

int32_t Element::IsInSharedLayer() const {
  if (!state_.Test(kStateOwnsLayer) || !renderLayer_) return 0;
  for (int32_t i = 0; i < renderLayer_->GetElementCount(); ++i)
    if (renderLayer_->GetElementAt(i) != this) return 1;
  return 0;
}

// Climbs to the root and marks each layer on the way, because an outer layer contains the pixels
// of the inner ones. Elements sharing a layer from another branch have their own ancestors marked
// by the recursion.
void Element::MarkMergeCacheDirty(Element* e) {
  for (; e; e = e->GetParentElement()) {
    if (e->state_.Test(kStateOwnsLayer) && e->renderLayer_) {
      // A layer that must keep its pixels will not change, so the layers around it need no marking
      // either.
      if (!e->CanRefreshLayer()) return;
      e->state_.Set(kStateMergeCacheDirty);
      if (e->window_) e->window_->QueueLayerUpdate();
      for (int32_t i = 0; i < e->renderLayer_->GetElementCount(); ++i) {
        auto* other = static_cast<Element*>(e->renderLayer_->GetElementAt(i));
        // Elements at or below e are skipped: their walk would climb back to e and recurse without
        // end.
        bool inside = false;
        for (Element* p = other; p; p = p->GetParentElement())
          if (p == e) inside = true;
        if (!inside) MarkMergeCacheDirty(other);
      }
    }
  }
}

int32_t Element::CanRefreshLayer() const {
  if (!renderLayer_) return 0;
  // A layer whose pixels were handed out once (TakePMData) stays as it is while any element sharing it
  // asks for that (GatherPMOnce), until its surface is released. Alike on both devices.
  if (!renderLayer_->IsTaken() || !renderLayer_->GetSurface()) return 1;
  for (int32_t i = 0; i < renderLayer_->GetElementCount(); ++i) {
    // The layer's entries are not necessarily of type Element; others have no say in this.
    auto* e = dynamic_cast<const Element*>(renderLayer_->GetElementAt(i));
    if (e && e->GetBoolProperty(kPropGatherPMOnce)) return 0;
  }
  return 1;
}

// Returns edges, not the stored width and height. A hidden or empty element returns 0 and takes
// its children out of the result with it.
int32_t Element::GetSubtreeDrawnBounds(DRect* out) const {
  if (!out || !(IsVisible() && shown_) || !(lastDrawn_.right > 0) || !(lastDrawn_.bottom > 0)) return 0;
  *out = {lastDrawn_.left, lastDrawn_.top, lastDrawn_.left + lastDrawn_.right,
          lastDrawn_.top + lastDrawn_.bottom};
  // With a clip mode other than 0 the element's own area is taken as the bounds and the children
  // are not asked.
  if (clipBound_) return 1;
  for (const Element* child : children_) {
    DRect c;
    if (!child->GetSubtreeDrawnBounds(&c)) continue;
    *out = {std::min(out->left, c.left), std::min(out->top, c.top), std::max(out->right, c.right),
            std::max(out->bottom, c.bottom)};
  }
  return 1;
}

// Limits each axis to the display size. With a limit of 1000, 200 to 1500 becomes 200 to 1200,
// -100 to 1500 becomes 0 to 1000, and -500 to 700 becomes -300 to 700.
void Element::ClampToMaxTextureSize(DRect* r) {
  Application* app = GetApplication();
  if (!r || !app) return;
  auto clamp = [](double* lo, double* hi, double limit) {
    if (*hi - *lo <= limit) return;
    if (*lo >= 0) {
      *hi = *lo + limit;
    } else if (*hi > limit) {
      *lo = 0;
      *hi = limit;
    } else {
      *lo = *hi - limit;
    }
  };
  clamp(&r->left, &r->right, app->GetRenderThread().GetDisplayWidth());
  clamp(&r->top, &r->bottom, app->GetRenderThread().GetDisplayHeight());
}

// Brings the layer's surface into line with the area that the subtree now covers. Returns 0 when
// nothing was marked; with unchanged bounds and an existing surface, that surface is kept.
int32_t Element::RenderMergeCache() {
  RenderLayer* layer = renderLayer_;
  if (!layer || !state_.Test(kStateMergeCacheDirty)) return 0;
  state_.Clear(kStateMergeCacheDirty);
  DRect rect{};
  const int32_t has = GetSubtreeDrawnBounds(&rect);
  const DRect unexpanded = rect;
  const DRect* old = layer->GetBounds();
  const DRect* content = layer->GetDirtyRect();
  // Compares the bounds before the border is added; the widened rectangle would differ on each
  // pass and cost a new surface.
  const bool differs = content && (rect.left != content->left || rect.top != content->top ||
                                   rect.right != content->right || rect.bottom != content->bottom);
  if (!has || !content || !layer->GetSurface() || differs) {
    plat::GraphicsDevice* device = GraphicsOf(window_);
    // The old place is reported before Reset, while the layer still has its former rectangle and
    // size.
    if (old && window_) window_->AddDirtyRect(old->left, old->top, layer->GetWidth(), layer->GetHeight());
    layer->Reset(device);
    if (has) {
      if (!state_.Test(kStateNoLayerMargin)) {
        // One unit on each side, so 10 to 20 becomes 9 to 21; the display limit is applied after
        // that.
        rect = {rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
        ClampToMaxTextureSize(&rect);
      }
      state_.Set(kStateResetLayerClip);
      // The rectangles must be in place before the surface is created. A nonzero result of
      // CreateSurface then withdraws the content request, and 0 queues the element for another
      // try.
      layer->SetRects(&rect, &unexpanded);
      // A device that draws nothing (the null device) has no surfaces to retry for.
      if (device) InvalidateMergeCacheContent(layer->CreateSurface(device));
    }
  }
  for (int32_t i = 0; i < layer->GetElementCount(); ++i)
    if (auto* other = static_cast<Element*>(layer->GetElementAt(i)); other != this)
      other->UpdateLayerContent();
  return 1;
}

// A nonzero argument withdraws the rebuild request, 0 makes one. While the queues suspend merge
// caches, a request is treated as a withdrawal.
void Element::InvalidateMergeCache(int32_t cancel) {
  state_.Clear(kStateDeviceLostMark);
  ElementUpdateQueues* q = GetElementUpdateQueues();
  if (!cancel && q && q->IsMergeCacheSuspended()) cancel = 1;
  if (cancel) {
    state_.Clear(kStateRebuildRequest);
    // A content request may still need the queue entry, so the element is removed only when that
    // bit is clear.
    if (!state_.Test(kStateContentRequest) && q) q->RemoveMergeCacheElement(this);
    return;
  }
  state_.Set(kStateRenderResourcesMissing);
  state_.Set(kStateRebuildRequest);
  if (q) q->AddMergeCacheElement(this, this);
}

// The counterpart for the content request, with the same rules and the two bits exchanged.
void Element::InvalidateMergeCacheContent(int32_t cancel) {
  state_.Clear(kStateDeviceLostMark);
  ElementUpdateQueues* q = GetElementUpdateQueues();
  if (!cancel && q && q->IsMergeCacheSuspended()) cancel = 1;
  if (cancel) {
    state_.Clear(kStateContentRequest);
    if (!state_.Test(kStateRebuildRequest) && q) q->RemoveMergeCacheElement(this);
    return;
  }
  state_.Set(kStateRenderResourcesMissing);
  state_.Set(kStateContentRequest);
  if (q) q->AddMergeCacheElement(this, this);
}

void Element::EnsureRenderResources() {
  if (!state_.Test(kStateRenderResourcesMissing)) return;
  // Without a window device the bit stays set, so a later call tries again.
  if (window_ && window_->GetRenderDevice()) state_.Clear(kStateRenderResourcesMissing);
  if (renderLayer_ && state_.Test(kStateOwnsLayer)) CreateRenderLayerNow();
  // Withdraws the rebuild request; UpdateRenderState recognises by this that the resources were
  // restored.
  InvalidateMergeCache(1);
  OnDeviceRestoredCore();
}

void Element::ReleaseRenderResources() {
  // Only the surface is given up. The layer and its registered elements stay, so the drawing can
  // be built again later.
  if (renderLayer_) renderLayer_->ReleaseSurface();
  OnDeviceLostCore();
  state_.Set(kStateRenderResourcesMissing);
}

// Covers the whole subtree, hidden elements included, since their resources belong to the lost
// device as well.
void Element::OnDeviceLost() {
  ReleaseRenderResources();
  state_.Set(kStateDeviceLostMark);
  if (backObject_) backObject_->OnDeviceLost();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->OnDeviceLost();
}

void Element::OnDeviceRestored() {
  EnsureRenderResources();
  if (renderLayer_) MarkMergeCacheDirty(this);
  if (backObject_) backObject_->OnDeviceRestored();
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->OnDeviceRestored();
}

void Element::RaiseTakePMData() {
  if (!state_.Test(kStateOwnsLayer) || !renderLayer_ || !renderLayer_->GetSurface()) return;
  // The layer counts as taken even when no handler is registered, and from then on CanRefreshLayer
  // may refuse to redraw it.
  renderLayer_->SetTaken(true);
  if (GetHandlerCount(kEventTakePMData) == 0) return;
  auto args = Make<EventArgs>(kEventTakePMData, this);
  InvokeHandlers(args.Get());
}

// Call it first without a buffer to learn the size, then with one. A surface of 100 by 50 needs
// 100 * 4 * 50 = 20000 bytes, in rows of 400; the caller must provide that much.
int32_t Element::CaptureLayerImage(BitmapInfoHeader* header, uint8_t* pixels) {
  if (!header || !state_.Test(kStateOwnsLayer) || !renderLayer_) return 0;
  plat::GraphicsSurface* s = renderLayer_->GetSurface();
  plat::GraphicsDevice* device = GraphicsOf(window_);
  if (!s || !device) return 0;
  *header = BitmapInfoHeader{};
  header->biWidth = s->Width();
  header->biHeight = s->Height();
  header->biSizeImage = static_cast<uint32_t>(s->Width()) * 4u * static_cast<uint32_t>(s->Height());
  if (!pixels) return 1;
  return device->ReadPixels(s, {0, 0, s->Width(), s->Height()}, pixels, s->Width() * 4) ? 1 : 0;
}

}  // namespace PubQuillon
