#include "ui/controls/Button.h"

#include <algorithm>
#include <cstring>

#include "foundation/StringUtils.h"
#include "platform/NativeWindow.h"
#include "ui/controls/ContentPresenter.h"
#include "ui/controls/TextBlock.h"
#include "ui/core/MarkupExtension.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/window/Application.h"
#include "ui/window/ControlLook.h"
#include "ui/window/InputEventArgs.h"

namespace PubQuillon {
namespace {

const wchar_t* const kEmptyContent = L"";
const int32_t kFalse = 0;
const PropertyTableRow kButtonRows[] = {
    {"Content", kPropContent, kKindWString, &kEmptyContent, 0},
    {"RouteUpTouch", kPropRouteUpTouch, kKindBool, &kFalse, 0},
};
const PropertyTableRow kCheckBoxRows[] = {
    {"IsChecked", kPropIsChecked, kKindBool, &kFalse, 0},
};

// Whether one of `triggers` reacts to the pointer's state on `button`.
bool ReactsToPointerState(Triggers* triggers, Button* button) {
  if (!triggers) return false;
  for (int32_t i = 0; i < triggers->GetCount(); ++i) {
    Ref<TriggerBase> trigger = Adopt(triggers->GetAt(i));
    auto* property = dynamic_cast<PropertyTriggerBase*>(trigger.Get());
    if (!property) continue;
    PropertyId ids[8] = {};
    const int32_t n = std::min(property->GetConditionPropertyIds(button, ids, 8), 8);
    for (int32_t k = 0; k < n; ++k)
      if (ids[k] == kPropIsMouseOver || ids[k] == kPropIsPressed) return true;
  }
  return false;
}

bool IsMarkupExtensionText(const wchar_t* text) {
  Ref<MarkupExtension> extension = Adopt(MarkupExtension::ParseW(text));
  return extension && extension->HasName();
}

}  // namespace

const PropertyTableRow* Button::GetPropertyRows(size_t* count) {
  *count = sizeof(kButtonRows) / sizeof(kButtonRows[0]);
  return kButtonRows;
}

const PropertyTableRow* CheckBox::GetPropertyRows(size_t* count) {
  *count = sizeof(kCheckBoxRows) / sizeof(kCheckBoxRows[0]);
  return kCheckBoxRows;
}

Button::Button() {
  SetOwnsInternalChildren(true);
  SetClipBound(1);
  SetHitTestVisibleForSub(0);
}

Button::~Button() = default;

Object* Button::Clone() {
  auto* copy = new Button;
  copy->CopyFrom(this);
  return copy;
}

void Button::CopyFrom(Object* source) {
  Element::CopyFrom(source);
}

void Button::Clear() {
  content_ = nullptr;
  Element::Clear();
}

int32_t Button::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring w;
  if (loader->GetAttribute(w, L"Content") && !ApplyMarkupExtensionTextW(loader, kPropContent, w.c_str()))
    SetContent(w.c_str());
  w.clear();
  if (loader->GetAttribute(w, L"HotkeyPrefix") && !w.empty()) hotkeyPrefix_ = ParseBoolW(w.c_str());
  w.clear();
  if (loader->GetAttribute(w, L"RouteUpTouch")) SetRouteUpTouch(w.empty() ? 0 : ParseBoolW(w.c_str()));
  return 1;
}

PropertyId Button::GetPropertyId(const char* name) {
  if (name && std::strcmp(name, "Content") == 0) return kPropContent;
  if (name && std::strcmp(name, "RouteUpTouch") == 0) return kPropRouteUpTouch;
  return Element::GetPropertyId(name);
}

int32_t Button::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (name && text && out) {
    if (std::strcmp(name, "Content") == 0) *out = QulValue::FromText(kKindWString, text);
    if (std::strcmp(name, "RouteUpTouch") == 0) *out = QulValue::FromText(kKindBool, text);
    if (std::strcmp(name, "Content") == 0 || std::strcmp(name, "RouteUpTouch") == 0) return *out ? 1 : 0;
  }
  return Element::ParseValue(name, text, out);
}

EventId Button::GetEventIdByName(const char* name) {
  if (name && MyApp::CompareNoCase(name, "Clicked") == 0) return kEventClicked;
  return Element::GetEventIdByName(name);
}

int32_t Button::SetContent(const wchar_t* text) {
  return SetValue(kPropContent, kKindWString, &text);
}

int32_t Button::GetContent(wchar_t* buffer, int32_t length) {
  return CopyTextProperty(this, kPropContent, buffer, length);
}

void Button::SetHotkeyPrefix(int32_t on) {
  if (content_) content_->SetHotkeyPrefix(on);
  hotkeyPrefix_ = on ? 1 : 0;
}

int32_t Button::ApplyTemplate(Object* templateObject) {
  content_ = nullptr;
  int32_t result = Element::ApplyTemplate(templateObject);
  Element* presenter = nullptr;
  if (GetChildCount() == 0) {
    Ref<ContentPresenter> made = Adopt(new ContentPresenter);
    if (made && InsertChild(-1, made.Get())) {
      made->SetTemplatedParent(this);
      BindToTemplatedParent(made.Get(), kPropMargin, "Padding");
      presenter = made.Get();
      result = 1;
    }
  } else {
    presenter = FindContentPresenter(this);
  }
  if (!presenter) return result;
  Ref<TextBlock> text = Adopt(new TextBlock);
  if (!text || !presenter->InsertChild(-1, text.Get())) return result;
  text->SetTemplatedParent(this);
  BindTextToTemplatedParent(text.Get());
  text->SetHotkeyPrefix(hotkeyPrefix_);
  content_ = text;
  return result;
}

DPOINT Button::MeasureOverride(const DPOINT& available) {
  return MeasureContentChildren(available);
}

void Button::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  ArrangeContentChildren();
}

int32_t Button::IsAffectedByChildChange(Element*, uint32_t mask) {
  return (mask & (kChildDesiredWidth | kChildDesiredHeight)) ? 3 : 0;
}

void Button::OnTouchDown(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  if (!GetRouteUpTouch()) args->SetHandled(1);
  if (Application* app = GetApplication()) app->SetPressedElementForPointer(touch->GetPointerId(), this);
}

void Button::OnTouchUp(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  Ref<Button> self(this);
  if (!GetRouteUpTouch()) args->SetHandled(1);
  if (Application* app = GetApplication()) app->SetPressedElementForPointer(touch->GetPointerId(), nullptr);
  Element* hit = nullptr;
  const int32_t over = HitTest(touch->GetPosition(), &hit);
  ReleaseRef(hit);
  if (!over) return;
  OnClick();
  auto clicked = Make<TouchEventArgs>(kEventClicked, this, touch->GetPosition(), touch->GetPointerId(),
                                      touch->GetTime());
  clicked->SetFlags(touch->GetFlags());
  RaiseRoutedEvent(clicked.Get());
}

void Button::OnTouchMove(EventArgs* args) {
  if (!GetRouteUpTouch()) args->SetHandled(1);
}

void Button::OnQueryTouchStatus(EventArgs* args) {
  args->SetHandled(1);
}

int32_t Button::GetClipBound() {
  return Element::GetClipBound() ? 2 : 0;
}

bool Button::HasOwnStateLook() const {
  auto* self = const_cast<Button*>(this);
  Ref<Triggers> own = Adopt(GetTriggers());
  Ref<Triggers> style = Adopt(GetStyleTriggers());
  Ref<Triggers> templated = Adopt(GetTemplateTriggers());
  return ReactsToPointerState(own.Get(), self) || ReactsToPointerState(style.Get(), self) ||
         ReactsToPointerState(templated.Get(), self);
}

uint32_t Button::GetStateGround() const {
  const uint32_t ground = GetBkColor();
  if (!IsEnable() || HasOwnStateLook()) return ground;
  return StateGroundColour(ground, IsMouseOver() != 0, IsPressed() != 0);
}

bool Button::ShowsFocusRingNow() const {
  return ShowsFocusRing(this, GetFocusable() ? FocusRing::kKeyboard : FocusRing::kNone);
}

void Button::RenderBackground() {
  const Paint* paint = GetPaint();
  if (!paint) return;
  const uint32_t ground = GetStateGround();
  if ((ground >> 24) != 0)
    paint->device->FillRect(paint->matrix, GetActualWidth(), GetActualHeight(),
                            PremultipliedArgb(ground, paint->alpha));
  if (ShowsFocusRingNow()) DrawFocusRing(*paint, GetActualWidth(), GetActualHeight());
}

int32_t Button::GetClipRect(DRect* out) {
  const int32_t ok = Element::GetClipRect(out);
  if (!ok || !out || !ShowsFocusRingNow()) return ok;
  GrowByFocusRing(*this, out);
  return ok;
}

void Button::OnPropertyChanged(PropertyId id) {
  Element::OnPropertyChanged(id);
  if (id == kPropIsFocused || id == kPropIsEnable || id == kPropBkColor) RepaintState();
}

void Button::RepaintState() {
  InvalidateVisual(true);
  RepaintLastDrawnArea(true);
}

void Button::PerformClick() {
  Ref<Button> self(this);
  OnClick();
  const DPOINT centre{GetActualX() + GetActualWidth() / 2, GetActualY() + GetActualHeight() / 2};
  auto clicked = Make<TouchEventArgs>(kEventClicked, this, centre, -1,
                                      static_cast<int32_t>(plat::GetWindowSystem().GetMessageTime()));
  RaiseRoutedEvent(clicked.Get());
}

// ---- CheckBox ----

Object* CheckBox::Clone() {
  auto* copy = new CheckBox;
  copy->CopyFrom(this);
  return copy;
}

void CheckBox::CopyFrom(Object* source) {
  Button::CopyFrom(source);
  if (auto* other = dynamic_cast<CheckBox*>(source)) SetIsChecked(other->GetIsChecked());
}

int32_t CheckBox::LoadFromMarkup(MarkupLoader* loader) {
  Button::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring w;
  if (loader->GetAttribute(w, L"IsChecked") && !w.empty() && !IsMarkupExtensionText(w.c_str()))
    SetIsChecked(ParseBoolW(w.c_str()));
  return 1;
}

PropertyId CheckBox::GetPropertyId(const char* name) {
  if (name && std::strcmp(name, "IsChecked") == 0) return kPropIsChecked;
  return Button::GetPropertyId(name);
}

int32_t CheckBox::ParseValue(const char* name, const wchar_t* text, QulValue** out) {
  if (name && text && out && std::strcmp(name, "IsChecked") == 0) {
    *out = QulValue::FromText(kKindBool, text);
    return *out ? 1 : 0;
  }
  return Button::ParseValue(name, text, out);
}

EventId CheckBox::GetEventIdByName(const char* name) {
  if (name && MyApp::CompareNoCase(name, "Checked") == 0) return kEventChecked;
  if (name && MyApp::CompareNoCase(name, "Unchecked") == 0) return kEventUnchecked;
  return Button::GetEventIdByName(name);
}

void CheckBox::OnClick() {
  SetIsChecked(GetIsChecked() ? 0 : 1);
  auto args = Make<EventArgs>(GetIsChecked() ? kEventChecked : kEventUnchecked, this);
  RaiseRoutedEvent(args.Get());
}

}  // namespace PubQuillon
