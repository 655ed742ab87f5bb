#include "ui/input/Edit.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>

#include "foundation/StringUtils.h"
#include "platform/Graphics.h"
#include "platform/NativeWindow.h"
#include "ui/core/MarkupLoader.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace PubQuillon {
namespace {

// The focus-change flag (a focus change that starts in the framework) and the native-focus flag (one
// that starts in the control), shared by every edit element.
int32_t g_focusChange = 1;
int32_t g_nativeFocus = 1;

constexpr uint32_t kAlignmentBits = plat::ES_CENTER | plat::ES_RIGHT;

plat::COLORREF ToColorRef(uint32_t argb) {
  return ((argb >> 16) & 0xFF) | (argb & 0xFF00) | ((argb & 0xFF) << 16);
}

Edit* EditOf(plat::HWND hwnd) {
  return reinterpret_cast<Edit*>(plat::GetWindowLongPtrW(hwnd, plat::GWLP_USERDATA));
}

}  // namespace

Edit::Edit() : style_(plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN) {
  SetFocusable(1);
}

Object* Edit::Clone() {
  auto* copy = new Edit;
  copy->CopyFrom(this);
  return copy;
}

void Edit::CopyFrom(Object* source) {
  Element::CopyFrom(source);
  auto* other = dynamic_cast<Edit*>(source);
  if (!other) return;
  style_ = other->style_;
  if (!other->control_) return;
  std::vector<wchar_t> text(static_cast<size_t>(other->GetText(nullptr, 0)) + 1, 0);
  other->GetText(text.data(), static_cast<int32_t>(text.size()));
  EnsureWindow();
  SetText(text.data());
}

void Edit::DestroyWindows() {
  if (host_) plat::DestroyWindow(host_);  // and the control with it
  host_ = nullptr;
  control_ = nullptr;
  savedProc_ = nullptr;
  // The control is gone: nothing uses the font or the brush any more.
  if (font_) plat::DeleteObject(std::exchange(font_, nullptr));
  if (brush_) plat::DeleteObject(std::exchange(brush_, nullptr));
}

void Edit::Clear() {
  Element::Clear();
  DestroyWindows();
}

int32_t Edit::LoadFromMarkup(MarkupLoader* loader) {
  Element::LoadFromMarkup(loader);
  if (!loader) return 1;
  struct Bit {
    const wchar_t* name;
    uint32_t bit;
  };
  static constexpr Bit kBits[] = {
      {L"WantReturn", plat::ES_WANTRETURN},
      {L"MultiLine", plat::ES_MULTILINE},
      {L"HorizontalScroll", plat::WS_HSCROLL},
      {L"VerticalScroll", plat::WS_VSCROLL},
      {L"HAutoScroll", plat::ES_AUTOHSCROLL},
      {L"VAutoScroll", plat::ES_AUTOVSCROLL},
      {L"Password", plat::ES_PASSWORD},
      {L"ReadOnly", plat::ES_READONLY},
      {L"Number", plat::ES_NUMBER},
  };
  std::wstring w;
  for (const Bit& b : kBits) {
    w.clear();
    if (!loader->GetAttribute(w, b.name)) continue;
    if (MyApp::CompareNoCase(std::wstring_view(w), std::wstring_view(L"True")) == 0)
      style_ |= b.bit;
    else
      style_ &= ~b.bit;
  }
  w.clear();
  if (loader->GetAttribute(w, L"TextAlignment")) {
    static constexpr const wchar_t* kAlignments[] = {L"Left", L"Right", L"Center", L"Justify"};
    for (uint32_t i = 0; i < 4; ++i)
      if (MyApp::CompareNoCase(std::wstring_view(w), std::wstring_view(kAlignments[i])) == 0) {
        SetDwordProperty(kPropTextAlignment, i);
        break;
      }
  }
  return 1;
}

void Edit::OnPropertyChanged(PropertyId id) {
  switch (id) {
    case kPropForeground:
    case kPropBkColor:
      InvalidateVisual(true);  // the control asks for its colours whenever it is drawn
      return;
    case kPropFontFamily:
    case kPropFontSize:
    case kPropFontStyle:
    case kPropFontWeight:
    case kPropTextUnderline:
      UpdateFont();
      return;
    case kPropTextAlignment: {
      style_ &= ~kAlignmentBits;
      const uint32_t a = GetTextAlignment();
      if (a == 1) style_ |= plat::ES_RIGHT;
      if (a == 2) style_ |= plat::ES_CENTER;
      if (control_) plat::SetControlStyle(control_, style_);
      return;
    }
    default:
      Element::OnPropertyChanged(id);
  }
}

EventId Edit::GetEventIdByName(const char* name) {
  if (name && MyApp::CompareNoCase(name, "EditTextChanged") == 0) return kEventNativeEditTextChanged;
  return Element::GetEventIdByName(name);
}

const void* Edit::SurfaceHandle() const {
  return GetWindow() ? GetWindow()->GetFocusHwnd() : nullptr;
}

plat::HWND Edit::EnsureWindow() {
  if (control_) return control_;
  plat::RegisterEditControlClasses();
  const bool attached = GetWindow() != nullptr;
  const uint32_t hostStyle =
      plat::WS_CHILD | plat::WS_CLIPSIBLINGS | plat::WS_CLIPCHILDREN | (attached ? plat::WS_VISIBLE : 0);
  plat::HWND host =
      plat::CreateWindowExW(0, L"STATIC", L"", hostStyle, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (!host) return nullptr;
  plat::HWND control =
      plat::CreateWindowExW(0, L"EDIT", L"", style_, 0, 0, 10000, 500, host, nullptr, nullptr, nullptr);
  if (!control) {
    plat::DestroyWindow(host);
    return nullptr;
  }
  host_ = host;
  plat::SetControlSurface(host_, SurfaceHandle());
  plat::SetWindowLongPtrW(host_, plat::GWLP_USERDATA, reinterpret_cast<plat::LONG_PTR>(this));
  plat::SetWindowLongPtrW(control, plat::GWLP_USERDATA, reinterpret_cast<plat::LONG_PTR>(this));
  plat::SetWindowLongPtrW(host_, plat::GWLP_WNDPROC, reinterpret_cast<plat::LONG_PTR>(&Edit::HostProc));
  savedProc_ = reinterpret_cast<plat::WNDPROC>(plat::SetWindowLongPtrW(
      control, plat::GWLP_WNDPROC, reinterpret_cast<plat::LONG_PTR>(&Edit::ControlProc)));
  const bool enable = IsEnable() != 0;
  plat::EnableControl(host_, enable);
  plat::EnableControl(control, enable);
  plat::ShowControl(host_, attached && IsVisible());
  control_ = control;
  UpdateFont();
  if (Application* app = GetApplication())
    if (app->GetFocusedElement() == this) plat::SetFocus(control_);
  return control_;
}

int32_t Edit::GetText(wchar_t* buffer, int32_t capacity) {
  if (!control_) return 0;
  const auto length = static_cast<int32_t>(plat::SendMessageW(control_, plat::WM_GETTEXTLENGTH, 0, 0));
  if (!buffer) return length;
  if (capacity <= 0) return 0;
  std::fill(buffer, buffer + capacity, L'\0');
  std::vector<wchar_t> whole(static_cast<size_t>(length) + 1, 0);
  plat::SendMessageW(control_, plat::WM_GETTEXT, whole.size(), reinterpret_cast<plat::LPARAM>(whole.data()));
  const int32_t n = std::min(length, capacity - 1);
  std::copy_n(whole.data(), n, buffer);
  return n;
}

void Edit::SetText(const wchar_t* text) {
  if (!EnsureWindow()) return;
  std::vector<wchar_t> current(static_cast<size_t>(GetText(nullptr, 0)) + 1, 0);
  GetText(current.data(), static_cast<int32_t>(current.size()));
  if (text ? std::wcscmp(text, current.data()) == 0 : current[0] == 0) return;
  plat::SendMessageW(control_, plat::WM_SETTEXT, 0, reinterpret_cast<plat::LPARAM>(text ? text : L""));
}

DPOINT Edit::MeasureOverride(const DPOINT& available) {
  const DPOINT desired = Element::MeasureOverride(available);
  QueueArrangedNotification();
  return desired;
}

void Edit::ArrangeOverride(const DRect& finalRect) {
  Element::ArrangeOverride(finalRect);
  QueueArrangedNotification();
}

void Edit::OnArranged() {
  if (!EnsureWindow()) return;
  DRect r;
  GetActualRect(&r);
  const DPOINT tl = LocalToWindow({r.left, r.top}), br = LocalToWindow({r.right, r.bottom});
  const auto w = static_cast<int32_t>(br.x - tl.x), h = static_cast<int32_t>(br.y - tl.y);
  plat::SetControlPlacement(host_, static_cast<int32_t>(tl.x), static_cast<int32_t>(tl.y), w, h);
  plat::SetControlPlacement(control_, 0, 0, w, h);
  UpdateFont();
}

void Edit::UpdateFont() {
  if (!control_) return;
  plat::LOGFONTW lf;
  if (auto current = reinterpret_cast<plat::HFONT>(plat::SendMessageW(control_, plat::WM_GETFONT, 0, 0));
      !current || !plat::GetObjectW(current, sizeof(lf), &lf)) {
    lf = plat::LOGFONTW();
    lf.lfCharSet = plat::DEFAULT_CHARSET;
  }
  wchar_t face[32] = {};
  if (IsSet(kPropFontFamily)) GetFontFamilyName(face);
  std::wstring name = face[0] ? face : L"System";
  std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
  std::copy_n(name.c_str(), std::min<size_t>(name.size(), 31), lf.lfFaceName);
  lf.lfWeight = static_cast<int32_t>((IsSet(kPropFontWeight) ? GetFontWeight() : 4) * 100);
  lf.lfItalic = IsSet(kPropFontStyle) && GetFontStyle() == 1 ? 1 : 0;
  lf.lfUnderline = GetTextUnderline() ? 1 : 0;
  lf.lfStrikeOut = 0;
  int32_t size = IsSet(kPropFontSize) ? GetFontSize() : 11;
  if (size == 0) size = 11;
  Application* app = GetApplication();
  if (app && app->GetOption(kOptionFontPoints)) {
    const double dpi = 96.0 * app->GetRenderThread().GetScaleY();
    size = static_cast<int32_t>(std::lround(size * dpi / 72.0));
  }
  const DPOINT origin = LocalToWindow({0, 0}), point = LocalToWindow({0, static_cast<double>(size)});
  lf.lfHeight = -static_cast<int32_t>(point.y - origin.y);
  plat::HFONT made = plat::CreateFontIndirectW(&lf);
  if (!made) return;
  // The control takes the new font before the old one is freed: it never holds a deleted font.
  plat::SendMessageW(control_, plat::WM_SETFONT, reinterpret_cast<plat::WPARAM>(made), 0);
  if (font_) plat::DeleteObject(font_);
  font_ = made;
  InvalidateVisual(true);
}

void Edit::RenderBackground() {
  const Paint* paint = GetPaint();
  if (!paint || !control_ || !plat::IsControlShown(host_)) return;
  int32_t x = 0, y = 0, w = 0, h = 0;
  plat::GetControlPlacement(control_, &x, &y, &w, &h);
  if (w <= 0 || h <= 0 || GetActualWidth() <= 0 || GetActualHeight() <= 0) return;
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h, 0);
  if (!plat::DrawEditControl(control_, pixels.data(), w, h, w * 4)) return;
  std::unique_ptr<plat::GraphicsSurface> surface =
      paint->device->CreateSurfaceFromPixels(w, h, reinterpret_cast<const uint8_t*>(pixels.data()), w * 4);
  if (!surface) return;
  // The control's pixels cover the element's rectangle.
  const plat::Affine toElement{GetActualWidth() / w, 0, 0, GetActualHeight() / h, 0, 0};
  paint->device->DrawSurface(surface.get(), toElement.Then(paint->matrix), paint->alpha);
}

plat::LRESULT Edit::HostProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam) {
  Edit* e = EditOf(hwnd);
  if (!e) return plat::DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case plat::WM_SETFOCUS:
      if (Application* app = GetApplication()) app->SetFocusedElement(e);
      return 0;
    case plat::WM_COMMAND:
      if (reinterpret_cast<plat::HWND>(lParam) == e->control_ && (wParam >> 16) == plat::EN_CHANGE) {
        Ref<Edit> hold(e);
        e->InvalidateVisual(true);
        auto args = Make<EventArgs>(kEventNativeEditTextChanged, e);
        e->RaiseRoutedEvent(args.Get());
      }
      return 0;
    case plat::WM_CTLCOLOREDIT:
    case plat::WM_CTLCOLORSTATIC: {
      auto* dc = reinterpret_cast<plat::HDC>(wParam);
      if (e->IsSet(kPropForeground)) plat::SetTextColor(dc, ToColorRef(e->GetForeground()));
      if (!e->IsSet(kPropBkColor)) return plat::DefWindowProcW(hwnd, message, wParam, lParam);
      const plat::COLORREF ground = ToColorRef(e->GetBkColor());
      plat::SetBkColor(dc, ground);
      plat::HBRUSH made = plat::CreateSolidBrush(ground);
      if (e->brush_) plat::DeleteObject(e->brush_);
      e->brush_ = made;
      return reinterpret_cast<plat::LRESULT>(made);
    }
    default:
      return plat::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

plat::LRESULT Edit::ControlProc(plat::HWND hwnd, plat::UINT message, plat::WPARAM wParam,
                                plat::LPARAM lParam) {
  Edit* e = EditOf(hwnd);
  if (!e) return plat::DefWindowProcW(hwnd, message, wParam, lParam);
  Ref<Edit> hold(e);
  Ref<EventArgs> args;
  switch (message) {
    case plat::WM_KEYDOWN:
      args = Adopt<EventArgs>(new KeyEventArgs(kEventKeyDown, e, wParam, lParam));
      break;
    case plat::WM_KEYUP:
      args = Adopt<EventArgs>(new KeyEventArgs(kEventKeyUp, e, wParam, lParam));
      break;
    case plat::WM_CHAR:
      args = Adopt<EventArgs>(new CharEventArgs(kEventChar, e, wParam, lParam));
      break;
    case plat::WM_IME_CHAR:
      args = Adopt<EventArgs>(new CharEventArgs(kEventIMEChar, e, wParam, lParam));
      break;
    case plat::WM_SETFOCUS:
    case plat::WM_KILLFOCUS:
      if (g_focusChange == 1) {
        g_nativeFocus = 0;
        if (Application* app = GetApplication())
          app->SetFocusedElement(message == plat::WM_SETFOCUS ? e : nullptr);
        g_nativeFocus = 1;
      }
      break;
    default:
      break;
  }
  if (args) {
    e->RaiseInputEvent(args.Get());
    if (args->GetHandled()) return 0;
  }
  return e->savedProc_ ? plat::CallWindowProcW(e->savedProc_, hwnd, message, wParam, lParam)
                       : plat::DefWindowProcW(hwnd, message, wParam, lParam);
}

void Edit::PreviewEvent(EventArgs* args) {
  const EventId id = args ? args->GetEventId() : 0;
  if (id == kEventKillFocus || id == kEventSetFocus) {
    if (g_nativeFocus == 1) {
      g_focusChange = 0;
      if (id == kEventKillFocus)
        plat::SetFocus(nullptr);
      else if (control_)
        plat::SetFocus(control_);
      g_focusChange = 1;
    }
    return;
  }
  Element::PreviewEvent(args);
}

void Edit::OnIsVisibleChanged() {
  Element::OnIsVisibleChanged();
  if (control_) plat::ShowControl(host_, IsVisible() != 0);
}

void Edit::OnIsEnableChanged() {
  Element::OnIsEnableChanged();
  if (!control_) return;
  plat::EnableControl(host_, IsEnable() != 0);
  plat::EnableControl(control_, IsEnable() != 0);
}

void Edit::OnAttachedToWindow() {
  Element::OnAttachedToWindow();
  const void* surface = SurfaceHandle();
  if (host_ && plat::GetControlSurface(host_) == surface) return;
  if (!control_) {
    if (GetWindow()) EnsureWindow();
    return;
  }
  plat::ShowControl(host_, false);
  plat::SetControlSurface(host_, surface);
  if (surface && IsVisible()) plat::ShowControl(host_, true);
}

}  // namespace PubQuillon
