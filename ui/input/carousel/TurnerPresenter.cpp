/*
 * Shows a sliding range of items in a fixed set of slot elements, with first_ + slot as the item
 * index. BuildLayers makes the element tree, SetPosition stores the scroll position and asks for a
 * layout, and ArrangeOverride turns the position into a range, recycles elements between slots and
 * lays out the drawing layers. OnItemInserted and OnItemRemoved move slots at once but only note
 * in records_ which to show or hide; the next arrange carries that out. The item host, the records
 * and the layers must keep the same slot order, which MoveSlot sees to.
 */
#include "ui/input/carousel/TurnerPresenter.h"

#include <algorithm>
#include <cmath>

#include "ui/core/NameScope.h"
#include "ui/core/Templates.h"
#include "ui/display/MultiplyAlpha.h"
#include "ui/input/carousel/Turner.h"
#include "ui/input/carousel/TurnerAux.h"
#include "ui/input/carousel/TurnerEffects.h"
#include "ui/input/panels/DockPanel.h"
#include "ui/render/Device.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

template <class T>
void ReleaseField(T*& field) {
  if (!field) return;
  T* old = field;
  field = nullptr;
  old->Release();
}

// Moves the child at slot `from` to slot `to` (the children between shift by one towards `from`).
void MoveChild(Element* parent, int32_t from, int32_t to) {
  if (!parent || from == to || from < 0 || to < 0 || from >= parent->GetChildCount() ||
      to >= parent->GetChildCount())
    return;
  Element* child = parent->RemoveChildAt(from);
  if (!child) return;
  parent->InsertChild(to, child);
  child->Release();
}

}  // namespace

TurnerPresenter::TurnerPresenter(Turner* carousel) : carousel_(carousel) {}

TurnerPresenter::~TurnerPresenter() = default;

void TurnerPresenter::Clear() {
  records_.clear();
  // Layers hold a plain pointer back to this presenter and may outlive the release below, so they
  // must forget it first.
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) layer->Detach();
  ReleaseField(itemsHost_);
  ReleaseField(itemsRoot_);
  ReleaseField(main_);
  ReleaseField(reflection_);
  ReleaseField(alpha_);
  ReleaseField(shadowMultiply_);
  ReleaseField(maskRoot_);
  ReleaseField(maskPanel_);
  ReleaseField(edgeMask_);
  ReleaseField(resultMultiply_);
  bound_.clear();
  OverlayPanel::Clear();
}

int32_t TurnerPresenter::GetQuality() const {
  return carousel_ ? carousel_->GetQuality() : 1;
}

bool TurnerPresenter::IsGdiplusWindow() const {
  Window* w = GetWindow();
  IRenderDevice* device = w ? w->GetRenderDevice() : nullptr;
  return device && !device->IsHardware();
}

Element* TurnerPresenter::GetItemElement(int32_t slot) const {
  return itemsHost_ && slot >= 0 && slot < itemsHost_->GetChildCount() ? itemsHost_->GetChildAt(slot)
                                                                       : nullptr;
}

int32_t TurnerPresenter::GetItemElementCount() const {
  return itemsHost_ ? itemsHost_->GetChildCount() : 0;
}

const TurnerPresenter::SlotRecord* TurnerPresenter::GetSlotRecord(int32_t slot) const {
  return slot >= 0 && slot < static_cast<int32_t>(records_.size()) ? &records_[static_cast<size_t>(slot)]
                                                                   : nullptr;
}

int32_t TurnerPresenter::IsBound(Element* element) const {
  auto it = bound_.find(element);
  return it != bound_.end() ? it->second : 0;
}

void TurnerPresenter::SetPosition(double position) {
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) layer->SetPosition(position);
  position_ = position;
  InvalidateLayout(0x80, true);
}

int32_t TurnerPresenter::BuildLayers() {
  auto config = Make<TurnerEffectConfigArgs>(kEventTurnerEffectConfig, this);
  config->AddFlags(kTurnerEdgeMask);
  RaiseRoutedEvent(config.Get());
  const bool full = GetQuality() == 1;

  itemsRoot_ = new OverlayPanel;
  InsertChild(-1, itemsRoot_);
  itemsHost_ = new OverlayPanel;
  itemsHost_->SetHitTestVisibleForSub(1);
  itemsRoot_->InsertChild(-1, itemsHost_);
  reflection_ = new TurnerAux(this);
  reflection_->SetName("ShadowContainer");
  reflection_->SetReflection(true);
  reflection_->SetHitTestVisibleForSub(0);
  itemsRoot_->InsertChild(-1, reflection_);
  if (full) {
    alpha_ = new TurnerAux(this);
    alpha_->SetName("ShadowAlpha");
    alpha_->SetReflection(true);
    alpha_->SetAlphaLayer(true);
    alpha_->SetHitTestVisibleForSub(0);
    itemsRoot_->InsertChild(-1, alpha_);
    // The names Layer and Alpha are used twice in this method for different elements, so each
    // multiplier gets a scope of its own. The names are registered before SetLayerEle and
    // SetAlphaEle use them.
    auto* scope = new NameScope;
    {
      CurrentNameScopeGuard guard(scope);
      shadowMultiply_ = new MultiplyAlpha;
      shadowMultiply_->SetName("MultiplyAlphaShadow");
      scope->Register("Layer", reflection_);
      scope->Register("Alpha", alpha_);
      shadowMultiply_->SetNameScope(scope);
      shadowMultiply_->SetOpacity(0.2);
      shadowMultiply_->SetLayerEle("Layer");
      shadowMultiply_->SetAlphaEle("Alpha");
    }
    scope->Release();
    itemsRoot_->InsertChild(-1, shadowMultiply_);
  }
  main_ = new TurnerAux(this);
  itemsRoot_->InsertChild(-1, main_);

  if (config->TestFlags(kTurnerEdgeMask) && full && !IsGdiplusWindow()) {
    maskRoot_ = new OverlayPanel;
    InsertChild(-1, maskRoot_);
    maskPanel_ = new DockPanel;
    // TurnerMask draws only its ramp, but its Render stops without a source surface; this panel
    // supplies that surface and the band's size.
    maskPanel_->SetBkColor(0xFF000000);
    maskRoot_->InsertChild(-1, maskPanel_);
    auto* scope = new NameScope;
    {
      CurrentNameScopeGuard guard(scope);
      edgeMask_ = new TurnerMask;
      edgeMask_->SetSlotCount(static_cast<int32_t>(slotCount_));
      scope->Register("First", maskPanel_);
      edgeMask_->SetNameScope(scope);
      edgeMask_->SetFirstEle("First");
      edgeMask_->SetVisible(1);
    }
    scope->Release();
    maskRoot_->InsertChild(-1, edgeMask_);
    auto* resultScope = new NameScope;
    {
      CurrentNameScopeGuard guard(resultScope);
      resultMultiply_ = new MultiplyAlpha;
      resultMultiply_->SetName("MultiplyAlphaResult");
      resultScope->Register("Layer", itemsRoot_);
      resultScope->Register("Alpha", maskRoot_);
      resultMultiply_->SetNameScope(resultScope);
      resultMultiply_->SetLayerEle("Layer");
      resultMultiply_->SetAlphaEle("Alpha");
    }
    resultScope->Release();
    InsertChild(-1, resultMultiply_);
    resultMultiply_->SetVisible(1);
  }
  ApplyPerspective();
  return 1;
}

void TurnerPresenter::ApplyPerspective() {
  const bool on = carousel_ && carousel_->GetPerspectiveTransform();
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) layer->SetPerspective(on);
}

int32_t TurnerPresenter::QueryPerspective(TurnerPerspective* transform, double offset, double* scaleFactor,
                                          double* spacing) {
  if (!carousel_ || !scaleFactor || !spacing) return 0;
  auto args = Make<TurnerPerspectiveCustomArgs>(kEventTurnerPerspectiveCustom, carousel_, transform, offset,
                                                *scaleFactor, *spacing);
  carousel_->RaiseRoutedEvent(args.Get());
  *scaleFactor = args->GetScaleFactor();
  *spacing = args->GetSpacing();
  return args->GetHandled() ? 1 : 0;
}

ITurnerItemCustomize* TurnerPresenter::QueryCustomizer() const {
  MyApp::IUnknown* c = carousel_ ? carousel_->GetItemCustomizer() : nullptr;
  if (!c) return nullptr;
  void* out = nullptr;
  // A successful QueryInterface adds a reference, so the caller must release the result, as
  // ArrangeOverride and UnbindAll do.
  if (c->QueryInterface(IID_ITurnerItemCustomize, &out) != plat::S_OK || !out) return nullptr;
  return static_cast<ITurnerItemCustomize*>(out);
}

void TurnerPresenter::Bind(ITurnerItemCustomize* c, Element* e, int32_t index) {
  if (!c || !e) return;
  c->BindItem(carousel_, index, e);
  c->UpdateItem(carousel_, index, e);
  bound_[e] = 1;
}

// The index is that of the item the element was showing, which is not always first_ plus its slot;
// records_ keeps boundIndex and removedIndex for this.
void TurnerPresenter::Unbind(ITurnerItemCustomize* c, Element* e, int32_t index) {
  if (!c || !e) return;
  c->UnbindItem(carousel_, index, e);
  bound_[e] = 0;
}

void TurnerPresenter::EnsureItemElements() {
  if (!itemsHost_ || itemsHost_->GetChildCount() >= static_cast<int64_t>(slotCount_)) return;
  records_.resize(slotCount_);
  Ref<DependencyObject> content;
  DataTemplate* tmpl = nullptr;
  Ref<Object> found;
  if (carousel_) {
    Ref<QulValue> v = Adopt(carousel_->GetQulValue(kPropTurnerItemTemplate));
    Object* object = nullptr;
    const char* key = nullptr;
    // The template may be given as an object or as a resource key; found keeps it alive while the
    // loop instantiates it.
    if (v && v->GetObject(&object) && object) {
      found = Adopt(object);  // the value hands out a reference
    } else if (v && v->GetString(&key) && key && *key) {
      found = Adopt(carousel_->FindResourceObject(key));
    }
    tmpl = dynamic_cast<DataTemplate*>(found.Get());
  }
  for (int32_t s = itemsHost_->GetChildCount(); s < static_cast<int64_t>(slotCount_); ++s) {
    Element* made = nullptr;
    if (tmpl) {
      DependencyObject* instance = tmpl->Instantiate();
      made = dynamic_cast<Element*>(instance);
      if (!made && instance) Object::Dispose(instance);
    }
    if (!made) {
      auto* placeholder = new DockPanel;
      placeholder->SetBkColor(0xFF000000u + 25u * static_cast<uint32_t>(s));
      made = placeholder;
    }
    made->SetVisible(0);
    made->SetHitTestVisible(0);
    itemsHost_->InsertChild(s, made);
    made->Release();
    bound_[made] = 0;
  }
}

DPOINT TurnerPresenter::MeasureOverride(const DPOINT& available) {
  const double W = available.x, H = available.y;
  const double aspect = carousel_ ? carousel_->GetAspectRatio() : 1.0;
  const double minVisible = carousel_ ? carousel_->GetMinNumVisible() : 1.62;
  double h = 0.7 * H, w = h * aspect;
  if (W > 0 && H > 0) {
    // An item takes 0.7 of the height unless fewer than minVisible items would then fit. For 400 x
    // 400, aspect 1 and 1.62, w = 280 needs 453.6, so w and h become 246.9 and zoom_ 0.882.
    // ArrangeOverride works the size out again from zoom_, so the factor 0.7 must agree in both
    // methods.
    if (W < w * minVisible) {
      w = W / minVisible;
      h = aspect != 0 ? w / aspect : 0;
      zoom_ = h / (0.7 * H);
    } else {
      zoom_ = 1.0;
    }
  }
  OverlayPanel::MeasureOverride({w, h});
  return available;
}

void TurnerPresenter::ArrangeOverride(const DRect& R) {
  if (!itemsHost_ || !carousel_) {
    OverlayPanel::ArrangeOverride(R);
    return;
  }
  ITurnerItemCustomize* c = QueryCustomizer();
  EnsureItemElements();
  const int32_t count = carousel_->GetItemCount();
  // The slots are centred on the position: with 11 slots and position 7, trunc(2.5) gives the
  // range 2 to 13, end excluded. end is taken before first is raised to 0, so at position 0 the
  // range is at most 0 to 7 and the other slots stay unused.
  int32_t first = static_cast<int32_t>(std::trunc(position_ - slotCount_ * 0.5 + 1.0));
  int32_t end = first + static_cast<int32_t>(slotCount_);
  first = std::max(first, 0);
  end = std::min(end, count);
  first = std::min(first, end);
  lastArranged_ = position_;
  // Pending records refer to slots of the range before this layout, so they are worked off before
  // it moves. An element is unbound with its recorded index and bound with its present one.
  for (int32_t s = 0; s < static_cast<int32_t>(records_.size()); ++s) {
    SlotRecord& r = records_[static_cast<size_t>(s)];
    Element* e = GetItemElement(s);
    if (!e) continue;
    if (r.show && !r.hide) {
      e->SetVisible(1);
      if (c) {
        if (IsBound(e)) Unbind(c, e, r.boundIndex);
        Bind(c, e, s + first_);
      }
    }
    if (r.hide) {
      e->SetVisible(0);
      if (c && IsBound(e)) Unbind(c, e, r.removedIndex);
    }
  }
  // From 2..13 to 4..15, for example, items 2 and 3 leave, items 4 to 12 move two slots down, and
  // the two freed elements end up in slots 9 and 10 for items 13 and 14. The order matters, since
  // leaving uses old slots and entering uses new ones.
  if (first != first_ || end != end_) {
    const int32_t f0 = first_, e0 = end_;
    auto leave = [&](int32_t item) {
      Element* e = GetItemElement(item - f0);
      if (!e) return;
      e->SetVisible(0);
      if (c) Unbind(c, e, item);
    };
    for (int32_t j = std::max(end, f0); j < e0; ++j) leave(j);
    for (int32_t j = f0; j < std::min(first, e0); ++j) leave(j);
    const int32_t lo = std::max(first, f0), hi = std::min(end, e0);
    auto exchange = [this](int32_t a, int32_t b) {
      if (a == b) return;
      if (a > b) std::swap(a, b);
      // The references keep both elements alive while they are out of the tree. The lower slot is
      // filled first, so that b is again the right index for the second insertion.
      Ref<Element> ea(GetItemElement(a)), eb(GetItemElement(b));
      if (!ea || !eb) return;
      itemsHost_->RemoveChild(eb.Get());
      itemsHost_->RemoveChild(ea.Get());
      itemsHost_->InsertChild(a, eb.Get());
      itemsHost_->InsertChild(b, ea.Get());
    };
    // When the range goes left, the surviving elements move up, so the highest goes first;
    // otherwise the lowest does. In the wrong order a swap would displace an element that has not
    // moved yet.
    if (first < f0) {
      for (int32_t j = hi - 1; j >= lo; --j) exchange(j - f0, j - first);
    } else {
      for (int32_t j = lo; j < hi; ++j) exchange(j - f0, j - first);
    }
    auto enter = [&](int32_t item) {
      const int32_t slot = item - first;
      Element* e = GetItemElement(slot);
      if (!e) return;
      e->SetVisible(1);
      if (c) {
        const SlotRecord* r = GetSlotRecord(slot);
        if (IsBound(e)) Unbind(c, e, r ? r->boundIndex : item);
        Bind(c, e, item);
      }
    };
    // Two loops, for items past the old end and items before the old start; their bounds keep them
    // from overlapping even when the two ranges do not touch.
    for (int32_t j = std::max(e0, first); j < end; ++j) enter(j);
    for (int32_t j = first; j < std::min(f0, end); ++j) enter(j);
    first_ = first;
    end_ = end;
  }
  if (c) c->Release();

  const double h = (R.bottom - R.top) * 0.7 * zoom_;
  const double w = h * carousel_->GetAspectRatio();
  const DRect centre{(R.left + R.right - w) / 2, (R.top + R.bottom - h) / 2, (R.left + R.right - w) / 2 + w,
                     (R.top + R.bottom - h) / 2 + h};
  for (TurnerAux* layer : {main_, reflection_, alpha_}) {
    if (!layer) continue;
    layer->EnsureEffectElements();
    layer->SetPosition(position_);
    layer->SetItemCount(count);
    layer->SetSlotCount(slotCount_);
    layer->LayoutItems(centre);
    layer->InvalidateLayout(0x80, true);
  }
  // The marks are spent; left set, they would make the next arrange hide or rebind the same slots
  // again.
  for (SlotRecord& r : records_) r.show = r.hide = 0;
  if (shadowMultiply_) shadowMultiply_->InvalidateVisual(true);
  itemWidth_ = w;
  if (maskPanel_) {
    // The band reaches P((n + 1) / 2) item widths to each side of the centre, the measure that
    // TurnerMask::GetEdges divides by, and is cut to the space available.
    const double maskWidth = TurnerPositionCurve((slotCount_ + 1) / 2) * w * 2;
    maskPanel_->SetWidth(std::min(maskWidth, R.right - R.left));
    maskPanel_->SetHeight(R.bottom - R.top);
    maskPanel_->InvalidateVisual(true);
    if (edgeMask_) edgeMask_->InvalidateVisual(true);
    if (resultMultiply_) resultMultiply_->InvalidateVisual(true);
  }
  // The children get the centre item's rectangle, not R; the layers spread the items from there
  // with their render transforms.
  OverlayPanel::ArrangeOverride(centre);
}

void TurnerPresenter::MoveSlot(int32_t from, int32_t to) {
  // Layer children match slots only while the draw-order start is -1, so the order is reset before
  // any child is moved by slot number.
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) layer->SetDrawOrder(-1);
  const int32_t n = static_cast<int32_t>(records_.size());
  if (from >= 0 && to >= 0 && from < n && to < n && from != to) {
    const SlotRecord moved = records_[static_cast<size_t>(from)];
    records_.erase(records_.begin() + from);
    // The insert index counts after the erase, which puts the record exactly at its target: moving
    // 0 to 2 turns A B C D into B C A D.
    records_.insert(records_.begin() + to, moved);
  }
  MoveChild(itemsHost_, from, to);
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) MoveChild(layer, from, to);
}

// Renumbers without changing the picture: after an insertion further left, position 7 and range
// 2..13 become 8 and 3..14 while each element stays in its slot.
void TurnerPresenter::Shift(int32_t delta, bool withLastArranged) {
  position_ += delta;
  if (withLastArranged) lastArranged_ += delta;
  first_ += delta;
  end_ += delta;
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) {
      layer->SetRange(layer->GetFirst() + delta, layer->GetEnd() + delta);
      layer->SetPosition(position_);
    }
  if (carousel_) carousel_->ShiftIndexes(delta);
}

void TurnerPresenter::Grow(int32_t delta) {
  end_ += delta;
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) layer->SetRange(layer->GetFirst(), layer->GetEnd() + delta);
}

void TurnerPresenter::UnbindAll() {
  ITurnerItemCustomize* c = QueryCustomizer();
  if (!c) return;
  for (int32_t s = 0; s < GetItemElementCount(); ++s)
    if (Element* e = GetItemElement(s); IsBound(e)) Unbind(c, e, first_ + s);
  c->Release();
}

void TurnerPresenter::Reset() {
  // The customiser lets go of the elements before they are given other items.
  UnbindAll();
  EnsureItemElements();
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) layer->EnsureEffectElements();
  for (int32_t s = 0; s < GetItemElementCount(); ++s) GetItemElement(s)->SetVisible(0);
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) layer->SetDrawOrder(-1);
  for (auto& entry : bound_) entry.second = 0;
  for (SlotRecord& r : records_) r = SlotRecord{};
  first_ = end_ = 0;
  position_ = lastArranged_ = 0;
  if (carousel_) carousel_->SetTargetAndPosition(0, 0);
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) layer->Reset();
  ApplyPerspective();
}

void TurnerPresenter::OnItemInserted(int32_t index) {
  EnsureItemElements();
  for (TurnerAux* layer : {main_, reflection_, alpha_})
    if (layer) layer->EnsureEffectElements();
  if (!carousel_) return;
  const int32_t count = carousel_->GetItemCount();
  index = std::clamp(index, 0, count);
  const int32_t n = static_cast<int32_t>(slotCount_);
  const int32_t f = first_, e = end_;
  const int32_t realised = count > 0 ? e - f : 0;
  // c is the centre of the last layout and decides whether the new item lies within the slots;
  // centre follows the current position and decides which side gives way. An insertion exactly at
  // the centre counts as before it.
  const int32_t c = static_cast<int32_t>(std::trunc(lastArranged_ + 0.5));
  const int32_t centre = static_cast<int32_t>(std::trunc(position_ + 0.5));
  const bool after = realised >= 1 && index > centre;
  auto record = [this](int32_t slot) -> SlotRecord* {
    return slot >= 0 && slot < static_cast<int32_t>(records_.size()) ? &records_[static_cast<size_t>(slot)]
                                                                     : nullptr;
  };
  // Only a note for the next arrange; nothing is shown or bound here. boundIndex is the item the
  // recycled element showed until now, under its new number.
  auto show = [&](int32_t slot, bool withBound, int32_t boundIndex) {
    if (SlotRecord* r = record(slot)) {
      r->show = 1;
      if (withBound) r->boundIndex = boundIndex;
    }
  };
  // Outside the slots only the numbering changes, and only for an insertion that is not after the
  // centre. With 11 slots and c = 7, indexes 3 to 12 count as inside.
  if (index > c + n / 2 || index <= c - n / 2) {
    if (!after) Shift(1, true);
  } else if (realised == 0) {
    if (index < n) show(index, false, 0);
    first_ = 0;
    end_ = 1;
    position_ = lastArranged_ = 0;
    carousel_->SetTargetAndPosition(0, 0);
    for (TurnerAux* layer : {main_, reflection_, alpha_})
      if (layer) layer->SetRange(layer->GetFirst(), 1);
  } else if (realised < n && !after) {
    // The left side still has room, so a spare element from the last slot takes the new item and
    // the range grows while first_ stays. The unsigned casts make a negative c - f fail the test
    // too.
    if (static_cast<uint32_t>(c - f) < static_cast<uint32_t>(n / 2)) {
      MoveSlot(n - 1, index - f);
      show(index - f, false, 0);
      Grow(1);
      position_ += 1;
      lastArranged_ += 1;
      carousel_->ShiftIndexes(1);
    } else if (index == f) {
      Shift(1, true);
    } else {
      // The leftmost element is reused: with f = 2 and index = 5, slot 0 goes to slot 2, items 3
      // and 4 slide to slots 0 and 1, and Shift makes first_ 3, so slot 2 stands for item 5.
      MoveSlot(0, index - f - 1);
      show(index - f - 1, true, f);
      Shift(1, true);
    }
  } else if (realised < n) {
    MoveSlot(n - 1, index - f);
    if (static_cast<uint32_t>(e - c) < static_cast<uint32_t>((n + 1) / 2)) Grow(1);
    show(index - f, static_cast<uint32_t>(e - f) >= static_cast<uint32_t>(n - 1), e);
  } else if (!after) {
    if (index == f) {
      Shift(1, true);
    } else {
      MoveSlot(0, index - f - 1);
      show(index - f - 1, true, f);
      Shift(1, true);
    }
  } else {
    // The last element is taken for the new item and the range stays. It showed item e - 1, which
    // the insertion renumbers to e, hence that bound index; on the left side item f keeps its
    // number.
    MoveSlot(e - 1 - f, index - f);
    show(index - f, true, e);
  }
  InvalidateLayout(0x80, true);
}

void TurnerPresenter::OnItemRemoved(int32_t index) {
  if (!carousel_) return;
  // The count still includes the item being removed: the case count == 1 below empties the range.
  const int32_t count = carousel_->GetItemCount();
  if (count <= 0) return;
  index = std::clamp(index, 0, count - 1);
  const int32_t centre = static_cast<int32_t>(std::trunc(position_ + 0.5));
  const int32_t f = first_, e = end_;
  auto record = [this](int32_t slot) -> SlotRecord* {
    return slot >= 0 && slot < static_cast<int32_t>(records_.size()) ? &records_[static_cast<size_t>(slot)]
                                                                     : nullptr;
  };
  auto hide = [&](int32_t slot) {
    if (SlotRecord* r = record(slot)) {
      r->hide = 1;
      r->removedIndex = index;
    }
  };
  auto show = [&](int32_t slot) {
    if (SlotRecord* r = record(slot)) {
      r->show = 1;
      r->boundIndex = index;
    }
  };
  auto dropEnd = [&] {
    end_ -= 1;
    for (TurnerAux* layer : {main_, reflection_, alpha_})
      if (layer) layer->SetRange(layer->GetFirst(), layer->GetEnd() - 1);
  };
  // The position steps back because the centre item has one item fewer before it, or was itself
  // the last one and has gone.
  auto dropEndAndPosition = [&] {
    position_ -= 1;
    dropEnd();
    carousel_->ShiftIndexes(-1);
  };
  if (index == centre) {
    if (index == e - 1) {
      if (count == 1) {
        first_ = end_ = 0;
        carousel_->SetTargetAndPosition(0, 0);
        for (TurnerAux* layer : {main_, reflection_, alpha_})
          if (layer) layer->SetRange(layer->GetFirst(), 0);
        hide(0);
      } else if (f == 0) {
        dropEndAndPosition();
        hide(index - f);
      } else {
        // The range can reach further left, so the freed element moves to slot 0 and, once Shift
        // has lowered first_ by one, shows the item there.
        MoveSlot(index - f, 0);
        Shift(-1, false);
        show(0);
      }
    } else if (e == count) {
      MoveSlot(index - f, e - f - 1);
      hide(e - f - 1);
      dropEnd();
    } else {
      MoveSlot(index - f, e - f - 1);
      show(e - f - 1);
    }
  } else if (index < centre) {
    if (index < f) {
      Shift(-1, false);
    } else if (f == 0) {
      MoveSlot(index - f, e - f - 1);
      hide(e - f - 1);
      dropEndAndPosition();
    } else {
      // The gap is filled from the left, so the items from the centre on keep their slots.
      MoveSlot(index - f, 0);
      show(0);
      Shift(-1, false);
    }
  } else if (index < e) {
    MoveSlot(index - f, e - f - 1);
    // Either a next item fills the last slot or the range gets shorter; a removal at or past e
    // changes neither slots nor range.
    if (e < count) {
      show(e - f - 1);
    } else {
      hide(e - f - 1);
      dropEnd();
    }
  }
  InvalidateLayout(0x80, true);
}

}  // namespace PubQuillon
