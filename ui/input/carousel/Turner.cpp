/*
 * Drives a carousel's fractional position_ towards the whole index target_, and hands the position
 * to the presenter and the scroll bar. Wheel, key, tap, flick and scroll bar input set target_ and
 * start a clock callback, while a drag stops that callback and writes position_ directly.
 * OnFrameTick closes the gap a little on each frame, and unregisters itself once the target is
 * reached. ApplyTemplate builds the presenter and connects the scroll bar, so code running before
 * it must accept null for both. itemCount_ is a copy of the source's count that InsertItem,
 * RemoveItem and Refresh keep up to date.
 */
#include "ui/input/carousel/Turner.h"

#include <algorithm>
#include <cmath>

#include "ui/controls/ScrollBar.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/input/carousel/TurnerAux.h"
#include "ui/input/carousel/TurnerPresenter.h"
#include "ui/render/Capability.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

const char* const kEmptyName = "";
const double kOne = 1.0;
const uint32_t kEleven = 11;
const double kMinVisible = 1.62;
const int32_t kFalse = 0;
// Each default is given by address, a string as the address of its pointer, so the constants need
// static storage and a type that matches the kind beside them. The getters in the header repeat
// the same numbers as fallbacks; change both together.
const PropertyTableRow kTurnerRows[] = {
    {"ItemTemplate", kPropTurnerItemTemplate, kKindString, &kEmptyName, 0},
    {"AspectRatio", kPropTurnerAspectRatio, kKindDouble, &kOne, 0},
    {"DragSpeed", kPropTurnerDragSpeed, kKindDouble, &kOne, 0},
    {"MaxNumVisible", kPropTurnerMaxNumVisible, kKindDword, &kEleven, 0},
    {"MinNumVisible", kPropTurnerMinNumVisible, kKindDouble, &kMinVisible, 0},
    {"PerspectiveTransform", kPropTurnerPerspective, kKindBool, &kFalse, 0},
};

constexpr uint32_t kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28;
constexpr double kDragThreshold = 15.0;
// More slots than this are not made: each is an element and an effect per layer.
constexpr uint32_t kMaxSlots = 255;

// Raw counter ticks, which become seconds only after division by Frequency().
int64_t Now() {
  int64_t now = 0;
  Application::GetPerformanceCounter(&now);
  return now;
}

double Frequency() {
  int64_t f = 1;
  Application::GetPerformanceFrequency(&f);
  return f > 0 ? static_cast<double>(f) : 1.0;
}

}  // namespace

const PropertyTableRow* GetTurnerPropertyRows(size_t* count) {
  *count = sizeof(kTurnerRows) / sizeof(kTurnerRows[0]);
  return kTurnerRows;
}

TurnerItemEventArgs::TurnerItemEventArgs(EventId id, EventManager* sender, Element* element, int32_t index)
    : EventArgs(id, sender), element_(element), index_(index) {
  // The reference keeps the element alive for as long as the arguments exist, even if a handler
  // makes the carousel drop it.
  if (element_) element_->AddRef();
}

TurnerItemEventArgs::~TurnerItemEventArgs() {
  if (element_) element_->Release();
}

Turner::Turner() {
  SetHitTestVisible(1);
  SetClipBound(1);
}

Turner::~Turner() = default;

Object* Turner::Clone() {
  auto* copy = new Turner;
  copy->CopyFrom(this);
  return copy;
}

void Turner::Clear() {
  // The clock callback names this object as its listener, so it is removed before anything it uses
  // is torn down. The presenter goes next, while source_ and customizer_ are still set.
  StopScrollAnimation();
  ReleasePresenter();
  if (scrollBar_) {
    ScrollBar* bar = scrollBar_;
    // The member is emptied first, so a scroll event arriving during the removal finds no bar and
    // returns at once.
    scrollBar_ = nullptr;
    bar->RemoveHandler(kEventScroll, this, &Turner::OnScrollBarScroll);
    bar->Release();
  }
  source_ = nullptr;
  customizer_ = nullptr;
  OverlayPanel::Clear();
}

int32_t Turner::LoadFromMarkup(MarkupLoader* loader) {
  if (loader) {
    std::string a;
    // Clearing the buffer first stops a missing attribute from taking the text of the one before
    // it. An empty attribute counts as missing and leaves the property's default in force.
    auto read = [&](const wchar_t* name) {
      a.clear();
      return loader->GetAttributeA(a, name) && !a.empty();
    };
    // The text is tried as a markup extension first; only if that fails is it taken as a resource
    // key.
    if (read(L"ItemTemplate") && !ApplyMarkupExtensionText(loader, kPropTurnerItemTemplate, a.c_str()))
      SetDynamicResource(kPropTurnerItemTemplate, a.c_str());
    if (read(L"AspectRatio")) SetAspectRatio(ParseDouble(a.c_str()));
    if (read(L"DragSpeed")) SetDragSpeed(ParseDouble(a.c_str()));
    if (read(L"MinNumVisible")) SetMinNumVisible(ParseDouble(a.c_str()));
    if (read(L"MaxNumVisible")) SetMaxNumVisible(ParseDword(a.c_str()));
    if (read(L"PerspectiveTransform")) SetPerspectiveTransform(ParseBool(a.c_str()) != 0);
  }
  return OverlayPanel::LoadFromMarkup(loader);
}

std::string Turner::GetItemTemplate() const {
  // The value returned is owned here, and its text is copied into a string before v lets go of it.
  Ref<QulValue> v = Adopt(const_cast<Turner*>(this)->GetQulValue(kPropTurnerItemTemplate));
  const char* text = nullptr;
  return v && v->GetString(&text) && text ? std::string(text) : std::string();
}

void Turner::SetItemTemplate(const char* key) {
  SetValue(kPropTurnerItemTemplate, kKindString, &key);
}

void Turner::SetPerspectiveTransform(bool on) {
  SetBoolProperty(kPropTurnerPerspective, on ? 1 : 0);
  if (presenter_) presenter_->ApplyPerspective();
}

// UnbindAll runs while presenter_ is still set, and the member is emptied before the element
// leaves its parent, so code reached by the removal no longer finds the old presenter. Does
// nothing when there is none, so it can be called repeatedly.
void Turner::ReleasePresenter() {
  if (!presenter_) return;
  TurnerPresenter* old = presenter_;
  old->UnbindAll();
  presenter_ = nullptr;
  old->Detach();
  if (Element* parent = old->GetParentElement()) parent->RemoveChild(old);
  Object::Dispose(old);
}

int32_t Turner::ApplyTemplate(Object* templateObject) {
  // A null template also counts as applied: the presenter is still built, and is placed in the
  // carousel itself if no "TurnerDisplay" is found.
  const int32_t applied = Element::ApplyTemplate(templateObject) || !templateObject ? 1 : 0;
  ReleasePresenter();
  int32_t result = 0;
  if (applied) {
    BuildPresenter();
    result = presenter_ ? 1 : 0;
  }
  Element* found = nullptr;
  FindName("TurnerScrCtrl", &found);
  // FindName hands over a reference that holder gives back at the end; scrollBar_ takes one of its
  // own below.
  Ref<Element> holder = Adopt(found);
  auto* bar = dynamic_cast<ScrollBar*>(found);
  if (bar != scrollBar_) {
    if (scrollBar_) {
      scrollBar_->RemoveHandler(kEventScroll, this, &Turner::OnScrollBarScroll);
      scrollBar_->Release();
    }
    scrollBar_ = bar;
    if (bar) bar->AddRef();
  }
  if (scrollBar_) {
    UpdateScrollBar();
    scrollBar_->AddHandler(kEventScroll, this, &Turner::OnScrollBarScroll);
  }
  return result;
}

void Turner::BuildPresenter() {
  // The capability check makes a device of its own: it runs only when the application asks for it, and
  // otherwise the handlers are told the quality in force.
  Application* app = GetApplication();
  const bool check = app && app->GetOption(kOptionCarouselCheck);
  const int32_t capable = check ? IsGraphicsCapable() : quality_;
  if (check) quality_ = capable;
  auto args = Make<ElementQualitySetArgs>(kEventElementQualitySet, this, quality_, capable);
  RaiseRoutedEvent(args.Get());
  // A handler of the event may have changed the quality. It is reduced to 0 or 1 here, before the
  // presenter is made and its layers are built.
  quality_ = args->GetQuality() ? 1 : 0;
  if (quality_ == 0) SetBkColor(0xFF000000);
  Element* display = nullptr;
  FindName("TurnerDisplay", &display);
  Ref<Element> hold = Adopt(display);
  Element* parent = display ? display : this;
  parent->SetHitTestVisible(1);
  auto* presenter = new TurnerPresenter(this);
  presenter->SetPosition(position_);
  // A maximum of 0 still gives one slot, and 1000 gives 255.
  presenter->SetSlotCount(std::clamp<uint32_t>(GetMaxNumVisible(), 1, kMaxSlots));
  parent->InsertChild(-1, presenter);
  presenter->SetTemplatedParent(parent);
  presenter_ = presenter;  // the creator's reference
  presenter->BuildLayers();
  presenter->SetVisible(1);
}

void Turner::SetDataSource(ITurnerDataSource* source) {
  if (source == source_.Get()) return;
  // Refresh can reach outside code, so the new source is held until source_ has its own reference.
  MyApp::CAppAutoPtr<ITurnerDataSource> hold(source);
  Refresh();  // still against the old source
  source_ = source;
  itemCount_ = source_ ? std::max(source_->GetCount(), 0) : 0;
  if (!source_ && presenter_) presenter_->Reset();
}

void Turner::Refresh() {
  if (presenter_) presenter_->Reset();
  // A negative count from the source is taken as 0, which the range checks on itemCount_ rely on.
  if (source_) itemCount_ = std::max(source_->GetCount(), 0);
  InvalidateArrange();
  if (presenter_) presenter_->InvalidateArrange();
  UpdateScrollBar();
}

void Turner::SetItemCustomizer(MyApp::IUnknown* customizer) {
  customizer_ = customizer;
}

void Turner::InsertItem(int32_t index) {
  // The presenter is told before the count changes, so during the call it sees the old count.
  // RemoveItem keeps the same order.
  if (presenter_) presenter_->OnItemInserted(index);
  ++itemCount_;
  UpdateScrollBar();
}

void Turner::RemoveItem(int32_t index) {
  // The count follows the data also before a presenter exists.
  if (itemCount_ > 0) {
    if (presenter_) presenter_->OnItemRemoved(index);
    --itemCount_;
  }
  UpdateScrollBar();
}

// Keeps the same item in the centre when the data before it changes: with target 5 and position
// 5.3, a delta of 1 gives 6 and 6.3. pressPosition_ moves too, so that a drag in progress does not
// jump by an item on its next move.
void Turner::ShiftIndexes(int32_t delta) {
  target_ = static_cast<uint32_t>(std::max<int64_t>(0, static_cast<int64_t>(target_) + delta));
  position_ += delta;
  pressPosition_ += delta;
}

void Turner::SetCurrentIndex(uint32_t index) {
  // Holds back the activation events of a glide started by code. The next touch, wheel or scroll
  // bar input allows them again.
  suppressItemEvents_ = true;
  if (itemCount_ > 0 && index > static_cast<uint32_t>(itemCount_ - 1)) return;
  ScrollTo(index);
  if (scrollBar_) scrollBar_->SetValue(index);
}

// Jumps without a glide. An index outside the items is ignored, which with no items means every
// index. Since target and position become equal, a glide already running finds no distance left
// and ends.
void Turner::SetPosition(int32_t index) {
  if (index < 0 || index > itemCount_ - 1) return;
  position_ = index;
  target_ = static_cast<uint32_t>(index);
  if (presenter_) presenter_->SetPosition(position_);
  if (scrollBar_) scrollBar_->SetValue(index);
  InvalidateLayout(0x80, true);
}

void Turner::ScrollTo(double value) {
  // The scroll bar already shows the wanted value. Were it kept in step, each tick would pull it
  // back to the position still on its way.
  syncScrollBar_ = false;
  if (!std::isfinite(value)) return;
  target_ = static_cast<uint32_t>(std::max(0.0, std::trunc(value)));
  StartScrollAnimation();
}

void Turner::UpdateScrollBar() {
  if (!scrollBar_) return;
  if (itemCount_ > 1) {
    scrollBar_->SetVisible(1);
    scrollBar_->SetMinimum(0);
    scrollBar_->SetMaximum(itemCount_ - 1);
    scrollBar_->SetSmallChange(1);
    scrollBar_->SetValue(target_);
  } else {
    scrollBar_->SetVisible(0);
  }
}

double Turner::ItemWidth() const {
  return presenter_ ? presenter_->GetItemWidth() : 0;
}

// Takes a signed 64-bit value so that target_ - 1 at index 0 arrives as -1 and becomes 0, instead
// of wrapping to a huge unsigned index. With no items only the lower bound applies.
void Turner::SetTargetClamped(int64_t target) {
  if (itemCount_ > 0) target = std::min<int64_t>(target, itemCount_ - 1);
  target_ = static_cast<uint32_t>(std::max<int64_t>(target, 0));
}

void Turner::ShowPosition() {
  if (presenter_) presenter_->SetPosition(position_);
  if (scrollBar_) scrollBar_->SetValue(position_);
  InvalidateLayout(0x80, true);
}

Element* Turner::RealisedItem(int32_t index) const {
  if (!presenter_) return nullptr;
  // Slots count from the first realised item: if that is item 3, item 5 is in slot 2.
  const int32_t slot = index - presenter_->GetFirstIndex();
  return slot >= 0 && slot < presenter_->GetItemElementCount() ? presenter_->GetItemElement(slot) : nullptr;
}

void Turner::RaiseItemEvent(EventId id, Element* element, int32_t index) {
  auto args = Make<TurnerItemEventArgs>(id, this, element, index);
  RaiseRoutedEvent(args.Get());
}

void Turner::OnTouchDown(EventArgs* a) {
  auto* e = dynamic_cast<TouchEventArgs*>(a);
  if (!e) return;
  suppressItemEvents_ = false;
  dragging_ = false;
  pressed_ = true;
  pressPoint_ = previousPoint_ = currentPoint_ = WindowToLocal(e->GetPosition());
  pressCounter_ = previousMoveCounter_ = lastMoveCounter_ = Now();
  // The start of a possible drag is kept as the position and the curve offset under the finger.
  // OnTouchMove works from these two, not from the last move, so rounding does not add up.
  pressPosition_ = position_;
  const double w = ItemWidth();
  pressOffset_ =
      w > 0 ? TurnerPositionCurveInverse((pressPoint_.x - (GetActualX() + GetActualWidth() / 2)) / w) : 0;
}

void Turner::OnTouchMove(EventArgs* a) {
  auto* e = dynamic_cast<TouchEventArgs*>(a);
  if (!e || !pressed_) return;
  previousPoint_ = currentPoint_;
  currentPoint_ = WindowToLocal(e->GetPosition());
  previousMoveCounter_ = lastMoveCounter_;
  lastMoveCounter_ = Now();
  // Movement beyond the threshold on either axis turns the press into a drag. dragging_ then stays
  // set, so coming back near the press point continues the drag. hasLastTick_ is reset because
  // StopScrollAnimation leaves it alone, and the next glide would count the whole pause as one
  // frame.
  if (std::fabs(currentPoint_.x - pressPoint_.x) > kDragThreshold ||
      std::fabs(currentPoint_.y - pressPoint_.y) > kDragThreshold) {
    hasLastTick_ = false;
    target_ = static_cast<uint32_t>(std::max(0.0, std::trunc(position_)));
    StopScrollAnimation();
    dragging_ = true;
  }
  if (!dragging_) return;
  const double w = ItemWidth();
  if (!(w > 0)) return;  // not arranged yet: nothing to drag against
  // The inverse curve keeps the pressed item under the finger although the items are not evenly
  // spaced. With items 200 wide, a press 152 right of the centre is 0.76 widths, or offset 1;
  // dragging it to the centre gives offset 0 and moves the position up by 1.
  const double offset =
      TurnerPositionCurveInverse((currentPoint_.x - (GetActualX() + GetActualWidth() / 2)) / w);
  // A drag may go one item beyond either end; the release brings the target back into range.
  position_ = std::clamp(pressPosition_ - (offset - pressOffset_), -1.0, static_cast<double>(itemCount_));
  ShowPosition();
}

void Turner::OnTouchUp(EventArgs* a) {
  if (!pressed_) return;
  pressed_ = false;
  syncScrollBar_ = true;
  if (!dragging_) {
    Ref<Object> original = Adopt(a->GetOriginalSource());
    auto* hit = dynamic_cast<Element*>(original.Get());
    // A hit on the carousel's own background belongs to no item.
    if (!hit || hit == this || !presenter_) return;
    for (int32_t i = 0; i < presenter_->GetItemElementCount(); ++i) {
      Element* item = presenter_->GetItemElement(i);
      // The touch usually lands on something inside an item's element, so ancestors count as well.
      if (item != hit && !Element::IsAncestorOf(item, hit)) continue;
      const int32_t index = presenter_->GetFirstIndex() + i;
      if (static_cast<int64_t>(target_) != index) StartScrollAnimation();
      target_ = static_cast<uint32_t>(std::max(index, 0));
      RaiseItemEvent(kEventTurnerItemActivated, item, index);
      return;
    }
    return;
  }
  const double frequency = Frequency();
  const double moveTime = static_cast<double>(lastMoveCounter_ - previousMoveCounter_) / frequency;
  const double dx = previousPoint_.x - currentPoint_.x;
  const double idle = static_cast<double>(Now() - lastMoveCounter_) / frequency;
  // A flick needs a last move of more than 5 units and a release within 0.2 seconds of it.
  // Otherwise the finger had come to rest, and the nearest item is taken.
  if (moveTime > 0 && idle < 0.2 && std::fabs(dx) > 5) {
    const double w = ItemWidth(), speed = GetDragSpeed();
    if (w > 0 && speed > 0) {
      // With a last move of 40 units in 0.01 seconds, items 200 wide and speed 1, this adds 40 /
      // (0.01 * 200 * 5) = 4 items. The cap below keeps the conversion to an integer defined when
      // a tiny moveTime gives an enormous result.
      const double target = std::max(0.0, position_ + dx / (moveTime * w * 5) * speed);
      SetTargetClamped(static_cast<int64_t>(std::min(std::trunc(target), 4.0e9)));
      StartScrollAnimation();
    }
  } else {
    const int64_t nearest = position_ < 0 ? 0 : static_cast<int64_t>(std::trunc(position_ + 0.5));
    SetTargetClamped(nearest);
    StartScrollAnimation();
  }
  dragging_ = false;
}

void Turner::OnMouseWheel(EventArgs* a) {
  auto* e = dynamic_cast<MouseWheelEventArgs*>(a);
  if (!e) return;
  syncScrollBar_ = true;
  suppressItemEvents_ = false;
  a->SetHandled(1);
  // Steps from the target, not the position, so quick notches add up: three from target 4 lead to
  // 7 even if the glide has hardly begun.
  SetTargetClamped(static_cast<int64_t>(target_) + (e->GetDelta() > 0 ? -1 : 1));
  StartScrollAnimation();
}

void Turner::OnKeyDown(EventArgs* a) {
  auto* e = dynamic_cast<KeyEventArgs*>(a);
  if (!e) return;
  const uint32_t key = e->GetKey();
  if (key == kVkLeft || key == kVkUp)
    SetTargetClamped(static_cast<int64_t>(target_) - 1);
  else if (key == kVkRight || key == kVkDown)
    SetTargetClamped(static_cast<int64_t>(target_) + 1);
  else
    return;
  StartScrollAnimation();
}

void Turner::OnQueryTouchStatus(EventArgs* a) {
  if (auto* q = dynamic_cast<QueryTouchStatusEventArgs*>(a)) q->SetStatus(kTouchAnyContacts);
  a->SetHandled(1);
}

void Turner::StartScrollAnimation() {
  // During a glide a new target is enough, as the tick reads target_ afresh. Returning here keeps
  // the callback registered once and the start event to one per glide.
  if (animating_) return;
  Application* app = GetApplication();
  if (!app) return;
  const CallbackEntry entry{this, &Turner::OnFrameTick};
  app->RegisterClockCallback(&entry);
  animating_ = true;
  InvalidateLayout(0x80, true);
  RaiseItemEvent(kEventTurnerScrollStarted, nullptr, 0);
}

void Turner::StopScrollAnimation() {
  if (!animating_) return;
  animating_ = false;
  if (Application* app = GetApplication()) {
    // The entry must hold the same listener and function as the one registered.
    const CallbackEntry entry{this, &Turner::OnFrameTick};
    app->UnregisterClockCallback(&entry);
  }
}

void Turner::OnFrameTick(Object* listener, EventManager*, EventArgs* args) {
  auto* self = dynamic_cast<Turner*>(listener);
  auto* tick = dynamic_cast<TimerEventArgs*>(args);
  if (!self || !tick || !self->animating_) return;
  // The handlers of the events raised below may drop the last outside reference to the carousel.
  Ref<Turner> hold(self);
  int64_t counter = 0, frequency = 1;
  tick->GetCounter(&counter);
  tick->GetFrequency(&frequency);
  // The first tick only records its time, since there is no earlier one to measure from.
  if (!self->hasLastTick_) {
    self->hasLastTick_ = true;
  } else {
    const double dt =
        static_cast<double>(counter - self->lastTick_) / static_cast<double>(frequency > 0 ? frequency : 1);
    // The remaining distance halves every sixth of a second whatever the frame rate. At 60 frames
    // a second k is about 0.933, so a tick covers some 6.7 percent of it.
    const double k = std::pow(2.0, -6.0 * dt);
    const double diff = static_cast<double>(self->target_) - self->position_;
    double step = diff;
    // A floor under the distance used for the step; without it the steps would shrink with the gap
    // and the glide would take long to end.
    if (diff > 0 && diff < 0.01) step = 0.01;
    if (diff < 0 && diff > -0.01) step = -0.01;
    // The step is not yet scaled by time, so this compares the distance left. From 0.3 items on,
    // the passing index is reported; nearer than that, the target counts as activated, possibly on
    // several ticks in a row.
    if (std::fabs(step) >= 0.3) {
      self->RaiseItemEvent(kEventTurnerScrolling, nullptr,
                           static_cast<int32_t>(std::trunc(self->position_ + 0.5)));
    } else if (!self->suppressItemEvents_) {
      const int32_t target = static_cast<int32_t>(self->target_);
      if (Element* item = self->RealisedItem(target))
        self->RaiseItemEvent(kEventTurnerItemActivated, item, target);
    }
    step *= 1 - k;
    // With fast skipping, a long jump that does not drive the scroll bar covers at least 80
    // percent in one tick: of 10 items 8 are skipped, and the last 2 glide normally.
    if (!self->syncScrollBar_ && self->fastSkip_ && std::fabs(diff) > 2 &&
        std::fabs(step) < 0.8 * std::fabs(diff))
      step = std::copysign(0.8 * std::fabs(diff), diff);
    // The step reaches or passes the target, so the position is set to the exact index before the
    // finish event is raised. That event is left out if the target item is not realised.
    if ((diff <= 0 && step <= diff) || (diff > 0 && step >= diff)) {
      self->position_ = self->target_;
      self->hasLastTick_ = false;
      self->StopScrollAnimation();
      const int32_t target = static_cast<int32_t>(self->target_);
      if (Element* item = self->RealisedItem(target))
        self->RaiseItemEvent(kEventTurnerScrollFinished, item, target);
    } else {
      self->position_ += step;
    }
  }
  self->lastTick_ = counter;
  self->InvalidateLayout(0x80, true);
  if (self->presenter_) self->presenter_->SetPosition(self->position_);
  if (self->scrollBar_ && self->syncScrollBar_) self->scrollBar_->SetValue(self->position_);
}

void Turner::OnScrollBarScroll(Object* listener, EventManager*, EventArgs* args) {
  auto* self = dynamic_cast<Turner*>(listener);
  if (!self || !self->scrollBar_) return;
  self->suppressItemEvents_ = false;
  self->ScrollTo(self->scrollBar_->GetValue());
  if (args) args->SetHandled(1);
}

}  // namespace PubQuillon
