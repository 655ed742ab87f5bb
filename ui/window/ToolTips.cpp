#include "ui/window/ToolTips.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "platform/NativeWindow.h"
#include "ui/core/MarkupLoader.h"
#include "ui/core/MarkupValue.h"
#include "ui/window/Application.h"
#include "ui/window/ControlLook.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {
ToolTipContentBuilder g_contentBuilder = nullptr;

constexpr uint32_t kPopupExStyle = 0x80088;    // layered, tool window, topmost
constexpr uint32_t kPopupStyle = 0x88000000u;  // popup, disabled
constexpr int32_t kShowNoActivate = 4;
constexpr double kCursorGap = 20;
}  // namespace

void SetToolTipContentBuilder(ToolTipContentBuilder builder) {
  g_contentBuilder = builder;
}

ToolTips::ToolTips() {
  SetOwnsInternalChildren(true);
  plat::GetWindowSystem().GetScreenSize(&screenWidth_, &screenHeight_);
}

ToolTips::~ToolTips() {
  ReleaseRef(defaultText_);
  ReleaseRef(owner_);
  if (popup_) Object::Dispose(std::exchange(popup_, nullptr));
}

Object* ToolTips::Clone() {
  auto* copy = new ToolTips;
  copy->CopyFrom(this);
  return copy;
}

void ToolTips::Clear() {
  KillToolTipTimers();
  SetCurrentToolTips(nullptr);
  // The popup window goes with the tip; the owner's press handler with it.
  if (popup_) {
    popup_->SetContent(nullptr, 0);
    Object::Dispose(std::exchange(popup_, nullptr));
  }
  shown_ = false;
  RemoveOwnerHandler();
  ReleaseRef(defaultText_);
  defaultContent_ = nullptr;
  ReleaseRef(owner_);
  Element::Clear();
}

int32_t ToolTips::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  std::wstring w;
  if (loader->GetAttribute(w, L"Content") &&
      !ApplyMarkupExtensionTextW(loader, kPropToolTipContent, w.c_str()))
    SetContent(w.c_str());
  w.clear();
  if (loader->GetAttribute(w, L"HotkeyPrefix")) hotkeyPrefix_ = ParseBoolW(w.c_str());
  return 1;
}

PropertyId ToolTips::GetPropertyId(const char* name) {
  if (name && std::strcmp(name, "Content") == 0) return kPropToolTipContent;
  return Element::GetPropertyId(name);
}

QulValue* ToolTips::FindOwnResource(const char* key) {
  if (owner_)
    if (QulValue* v = owner_->FindResource(key)) return v;
  return Element::FindOwnResource(key);
}

int32_t ToolTips::GetContent(wchar_t* buffer, int32_t size) {
  Ref<QulValue> v = Adopt(GetQulValue(kPropToolTipContent));
  const wchar_t* text = nullptr;
  if (!v || !v->GetWString(&text) || !text) return 0;
  const int32_t length = static_cast<int32_t>(std::wcslen(text));
  if (!buffer || size <= 0) return length;
  const int32_t n = std::min(length, size - 1);
  if (n > 0) {
    std::wmemcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = 0;
  }
  return n;
}

std::wstring ToolTips::GetContentText() {
  std::vector<wchar_t> text(static_cast<size_t>(GetContent(nullptr, 0)) + 1, 0);
  GetContent(text.data(), static_cast<int32_t>(text.size()));
  return text.data();
}

void ToolTips::SetHotkeyPrefix(int32_t on) {
  hotkeyPrefix_ = on ? 1 : 0;
  if (defaultText_) BuildDefaultContent();
}

DPOINT ToolTips::CursorBelow() const {
  int32_t x = 0, y = 0;
  plat::GetWindowSystem().GetCursorPos(&x, &y);
  return {static_cast<double>(x), static_cast<double>(y) + kCursorGap};
}

bool ToolTips::CreatePopupWindow() {
  if (popup_) return true;
  Application* app = GetApplication();
  if (!app || !owner_) return false;
  Window* made = nullptr;
  app->CreateWindow(kPopupStyle, kPopupExStyle, L"ToolTips", static_cast<int32_t>(position_.x),
                    static_cast<int32_t>(position_.y), screenWidth_, screenHeight_, owner_->GetWindow(),
                    &made);
  popup_ = made;  // the creation's reference
  return popup_ != nullptr;
}

void ToolTips::RemoveOwnerHandler() {
  if (!pressHandler_) return;
  pressHandler_ = false;
  if (owner_) owner_->RemoveHandler(kEventTouchDown, this, &ToolTips::OnOwnerPressed);
}

void ToolTips::OnOwnerPressed(Object* listener, EventManager*, EventArgs*) {
  if (auto* tip = dynamic_cast<ToolTips*>(listener)) tip->HideTip();
}

void ToolTips::Popup() {
  if (!owner_) return;
  ++popups_;
  position_ = CursorBelow();
  if (!CreatePopupWindow()) return;
  SetCurrentToolTips(this);
  if (!pressHandler_)
    pressHandler_ = owner_->AddHandler(kEventTouchDown, this, &ToolTips::OnOwnerPressed) != 0;
  if (showDelay_ <= 0) {
    ToolTipShowTimerProc(nullptr, 0, 0, 0);
  } else if (!GetToolTipShowTimer()) {
    StartToolTipShowTimer(static_cast<uint32_t>(showDelay_));
  }
}

void ToolTips::PopupAt(int32_t x, int32_t y) {
  Window* ownerWindow = owner_ ? owner_->GetWindow() : nullptr;
  if (!ownerWindow) return;
  const DPOINT logical{static_cast<double>(x), static_cast<double>(y)};
  ownerWindow->ClientToScreen(&logical, &position_);
  if (!CreatePopupWindow()) return;
  SetCurrentToolTips(this);
  pinned_ = 1;
  ToolTipShowTimerProc(nullptr, 0, 0, 0);
}

void ToolTips::ShowNow() {
  if (!popup_) return;
  Ref<ToolTips> self(this);
  SetVisible(1);
  BuildDefaultContent();
  QueueArrangedNotification();
  popup_->SetContent(this, 1);
  shown_ = true;
  if (!GetToolTipAutoHideTimer()) {
    StartToolTipAutoHideTimer();
    SetCurrentToolTips(this);
  }
}

void ToolTips::HideTip() {
  KillToolTipTimers();
  if (ToolTips* current = GetCurrentToolTips()) {
    Ref<ToolTips> hold(current);
    hold->HideNow();
  }
}

void ToolTips::HideNow() {
  if (!popup_) return;
  Ref<ToolTips> self(this);
  popup_->SetContent(nullptr, 0);
  Object::Dispose(std::exchange(popup_, nullptr));
  SetVisible(0);
  shown_ = false;
  if (GetCurrentToolTips() == this) SetCurrentToolTips(nullptr);
  pinned_ = 0;
  RemoveOwnerHandler();
}

void ToolTips::PlacePopup() {
  const double width = GetDesiredWidth(), height = GetDesiredHeight();
  Window* ownerWindow = owner_ ? owner_->GetWindow() : nullptr;
  if (!ownerWindow || !popup_) return;
  ToolTipRoom room;
  room.cursor = CursorBelow();
  room.cursor.y -= kCursorGap;
  room.limits = {0, 0, static_cast<double>(screenWidth_), static_cast<double>(screenHeight_)};
  if (!popup_->GetHwnd()) {
    int32_t l = 0, t = 0, r = 0, b = 0;
    ownerWindow->GetClientRect(&l, &t, &r, &b);
    DPOINT corner{static_cast<double>(r - l), static_cast<double>(b - t)}, screen{0, 0};
    ownerWindow->ClientToScreen(&corner, &screen);
    room.limits.right = screen.x;
    room.limits.bottom = screen.y;
  }
  // The owner's box in screen pixels: the tip goes under it (or over it) rather than over it.
  DRect box{0, 0, 0, 0};
  owner_->GetActualRect(&box);
  const DPOINT topLeft{box.left, box.top}, bottomRight{box.right, box.bottom};
  DPOINT screenTopLeft{0, 0}, screenBottomRight{0, 0};
  ownerWindow->ClientToScreen(&topLeft, &screenTopLeft);
  ownerWindow->ClientToScreen(&bottomRight, &screenBottomRight);
  room.owner = {screenTopLeft.x, screenTopLeft.y, screenBottomRight.x, screenBottomRight.y};
  // Device pixels of the tip's size: the limits and the cursor are screen pixels.
  const double sx = GetApplication() ? GetApplication()->GetRenderThread().GetScaleX() : 1.0;
  const double sy = GetApplication() ? GetApplication()->GetRenderThread().GetScaleY() : 1.0;
  room.width = width * sx;
  room.height = height * sy;
  room.gap *= sy;
  room.below = kCursorGap * sy;
  room.pinned = pinned_ != 0;
  DPOINT p = PlaceToolTip(room);
  position_ = p;
  DPOINT local{0, 0};
  ownerWindow->ScreenToClient(&p, &local);
  const DPOINT size{width, height};
  popup_->SetPlacement(&local, &size);
  popup_->Show(kShowNoActivate);
}

void ToolTips::BuildDefaultContent() {
  ReleaseRef(defaultText_);
  if (defaultContent_) {
    Element* old = std::exchange(defaultContent_, nullptr);
    Ref<Element> hold(old);
    if (RemoveChild(old)) Object::Dispose(hold.Detach());
  }
  if (IsValueSet(kPropTemplate) || !g_contentBuilder) return;
  const int32_t before = GetChildCount();
  defaultText_ = AddRefed(g_contentBuilder(this, hotkeyPrefix_));
  if (GetChildCount() > before) defaultContent_ = GetChildAt(GetChildCount() - 1);
}

DPOINT ToolTips::MeasureOverride(const DPOINT& available) {
  return MeasureContentChildren(available);
}

void ToolTips::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  ArrangeContentChildren();
}

int32_t ToolTips::IsAffectedByChildChange(Element*, uint32_t mask) {
  return (mask & (kChildDesiredWidth | kChildDesiredHeight)) ? 3 : 0;
}

}  // namespace PubQuillon
