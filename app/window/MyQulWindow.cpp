/*
 * Builds a window from a markup file and does the work of a frame for it: resize edges, caption
 * dragging, maximise and restore, minimum size, focus and cut corners. CreateFromMarkup makes the
 * native window, loads the content and then hooks up events and messages; DetachAndDispose undoes
 * this, and both closing paths end there. Messages arrive at WindowMessageProc, which finds the
 * object through the window's user object and passes them to OnWindowMessage. Sizes given by
 * callers are logical units and are multiplied by GetScale, while window rectangles are screen
 * pixels of the client area. Placement, maximised and minimised flags are shared state that the
 * size handling reads.
 */
#include "app/window/MyQulWindow.h"

#include <algorithm>
#include <cmath>

#include <filesystem>
#include <fstream>
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/core/Resources.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// The type ids the focus rules look for.
constexpr TypeId kTypeEdit = 22;
constexpr TypeId kTypeComboBox = 112;
constexpr TypeId kTypeEdit2 = 117;

// The resize band either side of an edge, and the default grip, in logical units.
constexpr double kBandUnits = 5.0;
constexpr double kGripUnits = 10.0;

// Looks at the element itself and then up its parents; a null element gives false. Two calls for
// two types may match at different levels, which is how OnKillFocus recognises a text field inside
// a combo box.
bool HasTypeUp(Element* e, std::initializer_list<TypeId> ids) {
  for (Element* p = e; p; p = p->GetParentElement())
    for (TypeId id : ids)
      if (p->GetTypeId() == id) return true;
  return false;
}

}  // namespace

// Reads an uncompressed 24-bit or 32-bit BMP into pixels with the top row first. `out` is written
// after the last read has succeeded, so a false result leaves it as it was.
bool ReadMaskBitmap(const std::wstring& path, MaskBitmap* out) {
  std::ifstream in(std::filesystem::path(plat::WideToUtf8(path)), std::ios::binary);
  if (!in) return false;
  // The 14-byte file header and the 40-byte info header are read together, so offsets below count
  // from the start of the file.
  uint8_t head[54];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  // Fields are put together byte by byte from little-endian order, so the result does not depend
  // on the machine's byte order or alignment.
  auto u32 = [&](int o) {
    return uint32_t{head[o]} | uint32_t{head[o + 1]} << 8 | uint32_t{head[o + 2]} << 16 |
           uint32_t{head[o + 3]} << 24;
  };
  auto u16 = [&](int o) { return static_cast<uint32_t>(head[o] | head[o + 1] << 8); };
  if (head[0] != 'B' || head[1] != 'M' || u32(14) < 40 || u16(26) != 1 || u32(30) != 0) return false;
  const int32_t w = static_cast<int32_t>(u32(18));
  const int32_t rawH = static_cast<int32_t>(u32(22));
  const uint32_t bits = u16(28);
  // The limits bound the buffer below: 4096 by 4096 at 32 bits needs 64 MiB. They also make
  // negating rawH free of overflow.
  if (w <= 0 || w > 4096 || rawH == 0 || rawH < -4096 || rawH > 4096 || (bits != 24 && bits != 32))
    return false;
  const int32_t h = rawH < 0 ? -rawH : rawH;
  // BMP rows are padded to four bytes: 5 pixels at 24 bits take 15 bytes, and (120 + 31) / 32 * 4
  // gives 16.
  const uint64_t row = (uint64_t{bits} * static_cast<uint64_t>(w) + 31) / 32 * 4;
  in.seekg(static_cast<std::streamoff>(u32(10)));
  std::vector<uint8_t> data(row * static_cast<uint64_t>(h));
  if (!in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()))) return false;
  out->width = w;
  out->height = h;
  out->pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    // A positive height means the bottom row is stored first: with h 3, output row 0 comes from
    // stored row 2. A negative height means the rows are already in order.
    const uint8_t* src = data.data() + row * static_cast<uint64_t>(rawH < 0 ? y : h - 1 - y);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t* p = src + static_cast<size_t>(x) * (bits / 8);
      // Stored blue, green, red becomes red in the low byte, so pure red is 0x0000FF.
      // UpdateWindowRegion compares key colours in this form; the fourth byte of a 32-bit pixel is
      // ignored.
      out->pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          uint32_t{p[2]} | uint32_t{p[1]} << 8 | uint32_t{p[0]} << 16;
    }
  }
  return true;
}

// Sees every input event of the application before routing, for its window.
class CMyQulWindow::PreEventLogic : public Object {
 public:
  explicit PreEventLogic(CMyQulWindow* owner) : owner_(owner) {}
  CMyQulWindow* owner_;  // uncounted: the window detaches this object before it goes
};

// Returns the code of the first band that holds the point, so order decides where bands overlap: a
// wide grip wins over the bottom edge. For a window from (100, 100) to (500, 400) with b 5 and a
// grip of 10, the point (300, 402) gives HTBOTTOM and (495, 395) gives HTBOTTOMRIGHT.
int32_t FrameEdgeHitTest(const ScreenRect& w, int32_t x, int32_t y, int32_t b, int32_t gw, int32_t gh) {
  const int32_t L = w.left, T = w.top, R = w.right, B = w.bottom;
  const struct {
    ScreenRect r;
    int32_t code;
  } bands[] = {
      {{L - b, T - b, L + b, T + b}, HTTOPLEFT},
      {{L + b, T - b, R - b, T + b}, HTTOP},
      {{R - b, T - b, R + b, T + b}, HTTOPRIGHT},
      {{R - b, T + b, R + b, B - gh}, HTRIGHT},
      {{R - gw, B - gh, R + gw, B + gh}, HTBOTTOMRIGHT},
      {{L + b, B - b, R - 2 * b, B + b}, HTBOTTOM},  // the bottom edge stops short of the grip
      {{L - b, B - b, L + b, B + b}, HTBOTTOMLEFT},
      {{L - b, T + b, L + b, B - b}, HTLEFT},
  };
  for (const auto& band : bands)
    if (band.r.Contains(x, y)) return band.code;
  return HTNOWHERE;
}

// Places a w by h mask in a W by H window. An axis without a side flag is centred: in 800 by 600,
// a 20 by 20 mask goes to (780, 580) for right and bottom, and to (0, 290) for left alone.
// Opposite sides, centre joined with a side, or no flag at all give false and leave the offsets
// unset.
bool ShapeAnchorOffset(uint32_t f, int32_t W, int32_t H, int32_t w, int32_t h, int32_t* dx, int32_t* dy) {
  const bool left = f & kShapeLeft, top = f & kShapeTop, right = f & kShapeRight, bottom = f & kShapeBottom,
             centre = f & kShapeCentre;
  if ((left && (right || centre)) || (top && (bottom || centre)) || ((right || bottom) && centre))
    return false;
  if (!left && !top && !right && !bottom && !centre) return false;
  // A mask larger than the window is centred at 0, but anchored right or bottom it gets a negative
  // offset, which the caller clips.
  const int32_t cx = w < W ? (W - w) / 2 : 0, cy = h < H ? (H - h) / 2 : 0;
  *dx = left ? 0 : right ? W - w : cx;
  *dy = top ? 0 : bottom ? H - h : cy;
  return true;
}

CMyQulWindow::CMyQulWindow() = default;
// Nothing is unhooked here. DetachAndDispose must have run before, since the window's user object
// is a plain pointer to this object.
CMyQulWindow::~CMyQulWindow() = default;

void CMyQulWindow::Clear() {
  DetachAndDispose();
  CAppLogicBase::Clear();
}

plat::NativeWindow* CMyQulWindow::GetNative() const {
  return m_window ? m_window->GetHwnd() : nullptr;
}

// Gives 1.0 when there is no application or its scale is not positive, so callers can multiply and
// divide by the result without a check.
double CMyQulWindow::GetScale() const {
  Application* app = m_application ? m_application : GetApplication();
  const double s = app ? app->GetRenderThread().GetScaleX() : 1.0;
  return s > 0 ? s : 1.0;
}

// `rect` is in logical units. A failure returns 0 with the half-made window removed, so the caller
// has nothing to undo.
int32_t CMyQulWindow::CreateFromMarkup(uint32_t exStyle, uint32_t style, const wchar_t* markupPath,
                                       const wchar_t* title, const ScreenRect& rect, Application* application,
                                       Window* owner, Resources* resourceContext, int32_t fullPath) {
  if (!application || !markupPath) return 0;
  m_owner = owner;
  // Must be set before GetScale below, which takes the scale from this application.
  m_application = application;
  m_resourceContext = resourceContext;
  const double s = GetScale();
  Window* raw = nullptr;
  // The window starts hidden: the dialog and main-window bases show it when they run.
  const int32_t x = static_cast<int32_t>(std::lround(rect.left * s));
  // Edges and sizes are rounded separately: at scale 1.5 a top of 101 becomes 151.5 and so 152.
  const int32_t y = static_cast<int32_t>(std::lround(rect.top * s));
  const int32_t w = static_cast<int32_t>(std::lround(rect.Width() * s));
  const int32_t h = static_cast<int32_t>(std::lround(rect.Height() * s));
  // A native parent is asked for just when no owner window was given; zero means there is none,
  // and the plain call is used.
  if (const uint64_t nativeOwner = owner ? 0 : GetNativeOwner())
    application->CreateWindowWithNativeParent(style & ~plat::WS_VISIBLE, exStyle, title ? title : L"", x, y,
                                              w, h, nativeOwner, &raw);
  else
    application->CreateWindow(style & ~plat::WS_VISIBLE, exStyle, title ? title : L"", x, y, w, h, owner,
                              &raw);
  if (!raw) return 0;
  m_window.Attach(raw);
  OnBeforeLoadMarkup();
  const std::wstring path = fullPath ? std::wstring(markupPath) : GetExeRelativePath(markupPath);
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (!loader.LoadElementFile(path, &root, nullptr, resourceContext) || !root) {
    // The loader may fail and still hand back a root, whose reference would otherwise leak.
    if (root) root->Release();
    application->RemoveWindow(m_window.Get());
    Object::Dispose(m_window.Detach());
    SetWindowStyleFlags(m_styleFlags);
    m_application = nullptr;
    m_owner = nullptr;
    return 0;
  }
  m_content.Attach(root);
  // The filter is registered on a small separate object, so its link to this window can be cut
  // while the application still holds it.
  m_preEvents.Attach(new PreEventLogic(this));
  const CallbackEntry entry{m_preEvents.Get(), &CMyQulWindow::PreEventFilterProc};
  application->AddPreEventFilter(&entry);
  // The user object is set before the callback because WindowMessageProc finds this object through
  // it.
  m_window->SetUserObject(this);
  m_window->SetMessageCallback(&CMyQulWindow::WindowMessageProc);
  if (plat::NativeWindow* native = GetNative()) {
    native->EnableHitTest(true);
    native->SetResizable((m_styleFlags & kStyleResizable) != 0);
  }
  // Sizes and places the window from the loaded content before the content is attached to it.
  DidCreate();
  m_window->SetContent(m_content.Get(), 1);
  return 1;
}

// Each step checks or tolerates what is already gone, so a second call does nothing harmful. The
// order matters: things that use the window or content end before those are disposed of.
void CMyQulWindow::DetachAndDispose() {
  // Comes first because the main window's override looks up its cover elements in the content.
  StopAnimation();
  if (m_preEvents && m_application) {
    const CallbackEntry entry{m_preEvents.Get(), &CMyQulWindow::PreEventFilterProc};
    m_application->RemovePreEventFilter(&entry);
  }
  // An event that still reaches the filter object now finds no owner, and PreEventFilterProc
  // ignores it.
  if (m_preEvents) static_cast<PreEventLogic*>(m_preEvents.Get())->owner_ = nullptr;
  m_preEvents = nullptr;
  // DidClose runs while the native window and the content still exist, so an override can read
  // them.
  if (m_window) DidClose();
  m_savedFocus = nullptr;
  if (m_content) Object::Dispose(m_content.Detach());
  if (m_window) {
    // Messages sent while the window is being disposed of must no longer reach this object.
    m_window->SetMessageCallback(nullptr);
    m_window->SetUserObject(nullptr);
    if (Application* app = GetApplication()) app->RemoveWindow(m_window.Get());
    Object::Dispose(m_window.Detach());
  }
  m_owner = nullptr;
  m_application = nullptr;
  m_resourceContext = nullptr;
}

void CMyQulWindow::ShowAnimated(const AnimationPoint* start, const AnimationPoint* end,
                                const char* storyboardKey, const char* elementName) {
  if (!m_window) return;
  // The window is shown before the animation is prepared, so it stays visible without animation
  // when Prepare fails.
  ShowWindow(SW_SHOW);
  StopAnimation();
  m_animation = new CWindAnimationHelp(this, 0);
  if (m_animation->Prepare(start, end, storyboardKey, elementName))
    m_animation->Start();
  else
    StopAnimation();
}

void CMyQulWindow::StopAnimation() {
  if (!m_animation) return;
  // The member is cleared before Stop is called, so a nested StopAnimation returns at once, and
  // the local reference keeps the animation until Stop is done.
  CAppAutoPtr<CWindAnimationHelp> animation = m_animation;
  m_animation = nullptr;
  animation->Stop();
}

int32_t CMyQulWindow::Close() {
  if (!m_window) return 0;
  // A show under way ends first.
  if (m_animation && !m_animation->IsFinished()) return 0;
  // Dialogs and main windows skip this question because EndModal and CloseMainWindow have put it
  // already, before ending the loop.
  if (!IsDialogWindow() && !IsMainWindowKind() && !CanClose()) return 0;
  DetachAndDispose();
  return 1;
}

// Closes without asking CanClose. Dialogs and main windows return here because their loop has to
// end first, which their overrides see to.
void CMyQulWindow::CloseWindow() {
  if (IsDialogWindow() || IsMainWindowKind()) return;
  DetachAndDispose();
}

// Serves both WM_CLOSE and the close button. The dialog and the main window override it to end
// their loop in place of closing directly.
void CMyQulWindow::OnCloseRequest() {
  Close();
}

void CMyQulWindow::DidCreate() {
  if (!m_content || !GetNative()) return;
  const double w = m_content->GetWidth(), h = m_content->GetHeight();
  // Content without a size of its own leaves the window at the size it was created with.
  if (w > 0 && h > 0) {
    const double s = GetScale();
    const int32_t pw = static_cast<int32_t>(w * s), ph = static_cast<int32_t>(h * s);
    GetNative()->SetClientPlacement(nullptr, nullptr, &pw, &ph);
  }
  // The window opens inside the work area.
  const ScreenRect r = GetWindowRect();
  // MoveWindow fits the rectangle again, so this test just spares a window that already lies
  // inside from being moved.
  if (FitToWorkArea(r) != r) MoveWindow(r);
  m_content->SetFocusable(1);
}

void CMyQulWindow::DidClose() {
  OnFrameChanged();
}

void CMyQulWindow::GetWorkArea(ScreenRect* out) {
  // The work area of the monitor the window is on (the desktop's panels left out: _NET_WORKAREA on X11).
  const plat::WindowSystem& system = plat::GetWindowSystem();
  plat::MonitorDesc monitor;
  const plat::NativeWindow* n = GetNative();
  // Without a monitor for the window, the one nearest the origin is used; an empty work box falls
  // through to the full screen size.
  if ((n && system.GetMonitorOfWindow(n, &monitor)) || system.GetMonitorNearest(0, 0, &monitor)) {
    const plat::PixelBox& w = monitor.work;
    if (w.right > w.left && w.bottom > w.top) {
      *out = {w.left, w.top, w.right, w.bottom};
      return;
    }
  }
  int32_t w = 0, h = 0;
  system.GetScreenSize(&w, &h);
  *out = {0, 0, w, h};
}

// Shrinks first and moves afterwards. In an area of 1920 by 1040, a rectangle from x 1800 to 2200
// keeps its width of 400 and moves to x 1520.
ScreenRect CMyQulWindow::FitToWorkArea(const ScreenRect& r) {
  ScreenRect area;
  GetWorkArea(&area);
  if (area.Width() <= 0 || area.Height() <= 0) return r;
  const int32_t w = std::min(r.Width(), area.Width()), h = std::min(r.Height(), area.Height());
  // The upper bound cannot fall below the lower one, as std::clamp requires, because w and h were
  // cut to the area above.
  const int32_t x = std::clamp(r.left, area.left, area.right - w);
  const int32_t y = std::clamp(r.top, area.top, area.bottom - h);
  return {x, y, x + w, y + h};
}

// Gives the client area in screen pixels, or an empty rectangle without a native window.
ScreenRect CMyQulWindow::GetWindowRect() const {
  plat::NativeWindow* n = GetNative();
  if (!n) return {};
  int32_t x = 0, y = 0, w = 0, h = 0;
  n->GetClientOrigin(&x, &y);
  n->GetClientSize(&w, &h);
  return {x, y, x + w, y + h};
}

void CMyQulWindow::MoveWindow(const ScreenRect& rect) {
  plat::NativeWindow* n = GetNative();
  if (!n) return;
  // A window the program places stays inside the work area, shrunk to it when it is larger.
  const ScreenRect r = FitToWorkArea(rect);
  const int32_t w = std::max(1, r.Width()), h = std::max(1, r.Height());
  // Placing the window can bring WM_SIZE back in here, and EnforceMinimumSize would then call
  // MoveWindow again; the flag stops that.
  m_inPlacement = true;
  n->SetClientPlacement(&r.left, &r.top, &w, &h);
  m_inPlacement = false;
}

// The size is kept in logical units and converted on use, so it also takes effect when it is set
// before the window exists.
void CMyQulWindow::SetMinimumSize(int32_t width, int32_t height) {
  m_minWidth = width;
  m_minHeight = height;
  if (plat::NativeWindow* n = GetNative()) {
    MinMaxInfo mm;
    FillMinMaxInfo(&mm);
    n->SetMinimumClientSize(mm.minWidth, mm.minHeight);
  }
}

// Leaves `info` untouched without a native window. At scale 2, a minimum width of 800 asks for
// 1600 pixels, and a work area 1280 wide lowers that to 1280.
void CMyQulWindow::FillMinMaxInfo(MinMaxInfo* info) {
  if (!GetNative() || !info) return;
  ScreenRect area;
  GetWorkArea(&area);
  const double s = GetScale();
  // A minimum larger than the work area (a large scale on a small screen) gives way to it: the whole
  // window stays reachable.
  const int32_t minW = std::min(static_cast<int32_t>(std::lround(m_minWidth * s)), std::max(1, area.Width()));
  const int32_t minH =
      std::min(static_cast<int32_t>(std::lround(m_minHeight * s)), std::max(1, area.Height()));
  info->minWidth = minW;
  info->minHeight = minH;
  info->maxX = area.left;
  info->maxY = area.top;
  info->maxWidth = area.Width();
  info->maxHeight = area.Height();
}

// Grows a window that is too small, from its top left corner. The minimum is never larger than the
// work area, so the fitting in MoveWindow cannot make it too small again.
void CMyQulWindow::EnforceMinimumSize() {
  if (m_inPlacement || m_maximized || m_minimized) return;
  MinMaxInfo mm;
  FillMinMaxInfo(&mm);
  ScreenRect r = GetWindowRect();
  if (r.Width() >= mm.minWidth && r.Height() >= mm.minHeight) return;
  r.right = r.left + std::max(r.Width(), mm.minWidth);
  r.bottom = r.top + std::max(r.Height(), mm.minHeight);
  MoveWindow(r);
}

void CMyQulWindow::Maximize() {
  if (!GetNative()) return;
  // Saved just on the way from the normal state; a second Maximize would otherwise store the
  // maximised rectangle as the one to restore.
  if (!m_maximized) m_restoreRect = GetWindowRect();
  MinMaxInfo mm;
  FillMinMaxInfo(&mm);
  // The flags change before the move, since handling of the resulting WM_SIZE reads them to skip
  // the minimum size and to drop the cut corners.
  m_maximized = true;
  m_minimized = false;
  MoveWindow({mm.maxX, mm.maxY, mm.maxX + mm.maxWidth, mm.maxY + mm.maxHeight});
  UpdateWindowRegion();
  UpdateMaxRestoreButton();
}

// Also brings back a minimised window. One that was maximised before being minimised returns to
// its normal rectangle, not to the maximised one.
void CMyQulWindow::Restore() {
  if (!GetNative()) return;
  m_minimized = false;
  if (m_maximized) {
    m_maximized = false;
    if (m_restoreRect.Width() > 0 && m_restoreRect.Height() > 0) MoveWindow(m_restoreRect);
  }
  if (m_window) m_window->Show(1);
  UpdateWindowRegion();
  UpdateMaxRestoreButton();
}

void CMyQulWindow::Minimize() {
  plat::NativeWindow* n = GetNative();
  if (!n) return;
  m_minimized = true;
  // Where the desktop cannot minimise, the window is hidden instead, and Restore shows it again.
  if (!n->Minimize()) n->Show(false);
}

void CMyQulWindow::ToggleMaximize() {
  if (m_maximized)
    Restore();
  else
    Maximize();
  OnFrameChanged();
}

// Commands not listed, SW_SHOW among them, just show the window. The result is that of
// OnFrameChanged, not the earlier visibility.
int32_t CMyQulWindow::ShowWindow(int32_t command) {
  if (!m_window) return OnFrameChanged();
  switch (command) {
    case SW_HIDE:
      m_window->Show(0);
      break;
    case SW_SHOWMAXIMIZED:
      m_window->Show(1);
      Maximize();
      break;
    case SW_MINIMIZE:
      Minimize();
      break;
    case SW_RESTORE:
      Restore();
      break;
    default:
      m_window->Show(1);
      break;
  }
  if (GetNative() && GetNative()->IsVisible()) UpdateWindowRegion();
  return OnFrameChanged();
}

int32_t CMyQulWindow::UpdateMaxRestoreButton() {
  if (m_content && m_window && !m_maxButtonName.empty())
    if (auto* box = dynamic_cast<CheckBox*>(FindElementByName(m_content.Get(), m_maxButtonName.c_str())))
      box->SetIsChecked(m_maximized ? 1 : 0);
  return OnFrameChanged();
}

// Builds one byte per window pixel, where 1 marks a pixel to cut, by laying the mask images at
// their anchors and comparing with their key colour. It has to run again after a change of size or
// state, because the mask fits one width and height.
int32_t CMyQulWindow::UpdateWindowRegion() {
  if (!GetNative() || m_shapes.empty()) return 0;
  m_regionMask.clear();
  m_regionWidth = 0;
  int32_t sw = 0, sh = 0;
  plat::GetWindowSystem().GetScreenSize(&sw, &sh);
  const ScreenRect wr = GetWindowRect();
  const int32_t W = wr.Width(), H = wr.Height();
  if ((W == sw && H == sh) || m_maximized || m_minimized || W <= 0 || H <= 0) {
    // Maximised or filling the screen: the whole rectangle, corners too.
    GetNative()->SetShape(nullptr, 0, 0);
    return 1;
  }
  // Masks are drawn at 1x and 2x: the window takes the one nearest its scale and scales that.
  const double s = GetScale();
  std::vector<uint8_t> mask(static_cast<size_t>(W) * static_cast<size_t>(H), 0);
  bool cut = false;
  for (const WindowShapeRecord& rec : m_shapes) {
    if (rec.path.empty()) continue;
    std::wstring path = rec.path;
    double drawn = 1.0;
    if (s >= 1.5) {
      const size_t dot = path.rfind(L'.');
      std::wstring twice =
          dot == std::wstring::npos ? path + L"@2x" : path.substr(0, dot) + L"@2x" + path.substr(dot);
      // With the error code overload a failed lookup counts as a missing file and throws nothing.
      std::error_code ec;
      if (std::filesystem::exists(plat::WideToUtf8(twice), ec)) {
        path = twice;
        drawn = 2.0;
      }
    }
    MaskBitmap image;
    // A mask that cannot be read is passed over, and the remaining ones still apply.
    if (!ReadMaskBitmap(path, &image)) continue;
    const int32_t iw = image.width, ih = image.height;
    // What is left to scale after the choice of image: at scale 1.5 with a doubled mask k is 0.75,
    // so 40 mask pixels cover 30 window pixels.
    const double k = s / drawn;
    const int32_t w = static_cast<int32_t>(std::lround(iw * k)),
                  h = static_cast<int32_t>(std::lround(ih * k));
    int32_t dx = 0, dy = 0;
    if (!ShapeAnchorOffset(rec.keyFlags, W, H, w, h, &dx, &dy)) continue;
    for (int32_t y = 0; y < h; ++y) {
      const int32_t py = dy + y;
      if (py < 0 || py >= H) continue;
      // Takes the nearest source row: with k 0.75, window row 8 reads mask row 10. The minimum
      // keeps the index inside the image whatever the rounding gives.
      const int32_t sy = std::min(ih - 1, static_cast<int32_t>(y / k));
      for (int32_t x = 0; x < w; ++x) {
        const int32_t px = dx + x;
        if (px < 0 || px >= W) continue;
        const int32_t sx = std::min(iw - 1, static_cast<int32_t>(x / k));
        const uint32_t colour =
            image.pixels[static_cast<size_t>(sy) * static_cast<size_t>(iw) + static_cast<size_t>(sx)];
        if (colour == rec.keyColour) {
          // Masks add up: a mark made by one image is not cleared by a later one.
          mask[static_cast<size_t>(py) * static_cast<size_t>(W) + static_cast<size_t>(px)] = 1;
          cut = true;
        }
      }
    }
  }
  if (cut) {
    // The mask is kept in the member, so the data passed to SetShape below stays in place after
    // this method returns.
    m_regionMask.swap(mask);
    m_regionWidth = W;
  }
  // The desktop cuts the corners where it can (the X shape extension); elsewhere the mask stays the
  // window's own record and the corners are drawn square.
  GetNative()->SetShape(cut ? m_regionMask.data() : nullptr, W, H);
  return 1;
}

// Without a window the flags are just stored, and CreateFromMarkup applies the resizable one
// later.
uint32_t CMyQulWindow::SetWindowStyleFlags(uint32_t flags) {
  m_styleFlags = flags;
  if (!m_window) return 1;
  // The desktop lets the user size the window exactly when its own frame has sizing borders.
  if (plat::NativeWindow* native = GetNative()) native->SetResizable((flags & kStyleResizable) != 0);
  OnFrameChanged();
  return 1;
}

void CMyQulWindow::CenterWindow(int32_t kind, Window* reference) {
  plat::NativeWindow* n = GetNative();
  if (!n || (kind != 1 && kind != 2 && kind != 4)) return;
  // Falls back to the owner when no usable reference window is given; if that is missing or hidden
  // too, the work area is the reference.
  Window* ref = kind == kCenterOnWindow && reference && reference->GetHwnd() ? reference : m_owner;
  ScreenRect area;
  GetWorkArea(&area);
  ScreenRect refRect = area;
  if (ref && ref->GetHwnd() && ref->GetHwnd()->IsVisible()) {
    int32_t x = 0, y = 0, w = 0, h = 0;
    ref->GetHwnd()->GetClientOrigin(&x, &y);
    ref->GetHwnd()->GetClientSize(&w, &h);
    refRect = {x, y, x + w, y + h};
  }
  const ScreenRect me = GetWindowRect();
  // Centres on the reference: one from 200 to 1000 and a window 300 wide give 600 - 150 = 450. The
  // checks below then bring the window back from the edges of the work area.
  int32_t x = (refRect.left + refRect.right) / 2 - me.Width() / 2;
  int32_t y = (refRect.top + refRect.bottom) / 2 - me.Height() / 2;
  if (x < area.left)
    x = area.left;
  else if (x + me.Width() > area.right)
    x = area.right - me.Width();
  if (y < area.top)
    y = area.top;
  else if (y + me.Height() > area.bottom)
    y = area.bottom - me.Height();
  m_inPlacement = true;
  // Passes a position and no size. MoveWindow is bypassed, so the placement flag has to be set
  // here as well.
  n->SetClientPlacement(&x, &y, nullptr, nullptr);
  m_inPlacement = false;
}

// Returns 0 and binds nothing when the element is missing, has the wrong type for its kind, or the
// kind is unknown.
int32_t CMyQulWindow::BindCaptionButton(const char* name, int32_t kind) {
  Element* e = FindElementByName(m_content.Get(), name);
  if (!e) return 0;
  switch (kind) {
    case kCaptionClose:
    case kCaptionMinimize:
      if (!dynamic_cast<Button*>(e)) return 0;
      e->AddHandler(
          kEventClicked, this,
          kind == kCaptionClose ? &CMyQulWindow::OnCloseButtonClick : &CMyQulWindow::OnMinimizeButtonClick);
      break;
    case kCaptionMaxRestore:
      if (!dynamic_cast<CheckBox*>(e)) return 0;
      // UpdateMaxRestoreButton uses this name to keep the check box in step when the window is
      // maximised in another way, such as a double click on the caption.
      m_maxButtonName = name;
      e->AddHandler(kEventClicked, this, &CMyQulWindow::OnMaxRestoreButtonClick);
      break;
    case kCaptionArea:
      // Area names are kept, not elements: they are looked up at each hit test, and a name that
      // finds nothing is skipped.
      m_captionNames.emplace_back(name);
      break;
    case kCaptionGrip:
      m_gripName = name;
      break;
    case kCaptionExclude:
      m_excludeNames.emplace_back(name);
      break;
    default:
      return 0;
  }
  OnFrameChanged();
  return 1;
}

void CMyQulWindow::UnbindCaptionButton(const char* name, int32_t kind) {
  Element* e = FindElementByName(m_content.Get(), name);
  if (!e) return;
  if (kind == kCaptionClose) e->RemoveHandler(kEventClicked, this, &CMyQulWindow::OnCloseButtonClick);
  if (kind == kCaptionMinimize) e->RemoveHandler(kEventClicked, this, &CMyQulWindow::OnMinimizeButtonClick);
  if (kind == kCaptionMaxRestore)
    e->RemoveHandler(kEventClicked, this, &CMyQulWindow::OnMaxRestoreButtonClick);
}

void CMyQulWindow::OnCloseButtonClick(Object* listener, EventManager*, EventArgs*) {
  // The close request can tear the window down and release this object, so it is held until the
  // call returns.
  Ref<Object> hold(listener);
  static_cast<CMyQulWindow*>(listener)->OnCloseRequest();
}

void CMyQulWindow::OnMinimizeButtonClick(Object* listener, EventManager*, EventArgs*) {
  static_cast<CMyQulWindow*>(listener)->Minimize();
}

void CMyQulWindow::OnMaxRestoreButtonClick(Object* listener, EventManager*, EventArgs*) {
  static_cast<CMyQulWindow*>(listener)->ToggleMaximize();
}

void CMyQulWindow::PreEventFilterProc(Object* listener, EventManager* sender, EventArgs* args) {
  auto* logic = static_cast<PreEventLogic*>(listener);
  // The owner is null once the window has detached, and late events are then dropped.
  if (logic->owner_) logic->owner_->OnPreEvent(sender, args);
}

void CMyQulWindow::OnPreEvent(EventManager*, EventArgs*) {}

// An override returns nonzero to mark a key, wheel or button message as handled; the base lets
// them all pass.
int32_t CMyQulWindow::OnPreviewMessage(const plat::MSG&) {
  return 0;
}

// Takes screen pixels and compares them in client pixels: with the window's origin at x 480,
// screen x 500 becomes 20. Hidden elements do not count.
bool CMyQulWindow::IsOverElements(const std::vector<std::string>& names, int32_t sx, int32_t sy) {
  plat::NativeWindow* n = GetNative();
  if (!n) return false;
  int32_t ox = 0, oy = 0;
  n->GetClientOrigin(&ox, &oy);
  const int32_t cx = sx - ox, cy = sy - oy;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    Element* e = FindElementByName(m_content.Get(), name.c_str());
    if (!e || !e->IsVisible()) continue;
    const DPOINT tl = e->LocalToWindow({e->GetActualX(), e->GetActualY()});
    const DPOINT size = e->LocalToWindowSize(e->GetActualWidth(), e->GetActualHeight());
    const ScreenRect r{static_cast<int32_t>(tl.x), static_cast<int32_t>(tl.y),
                       static_cast<int32_t>(tl.x + size.x), static_cast<int32_t>(tl.y + size.y)};
    if (r.Contains(cx, cy)) return true;
  }
  return false;
}

// Tries the resize edges first and the caption areas second, so the top edge resizes even where a
// caption area touches it. `handled` is set just when one of them matches.
int64_t CMyQulWindow::HitTest(int32_t sx, int32_t sy, int32_t* handled) {
  if (!GetNative() || !m_content) return HTCLIENT;
  // A maximised window has no resize edges, but its caption still answers.
  if ((m_styleFlags & kStyleResizable) && !m_maximized) {
    const double s = GetScale();
    const int32_t band = static_cast<int32_t>(std::lround(kBandUnits * s));
    int32_t gw = static_cast<int32_t>(std::lround(kGripUnits * s)), gh = gw;
    // A named grip element replaces the default grip size, with its own size converted to window
    // pixels.
    if (Element* grip = FindElementByName(m_content.Get(), m_gripName.c_str())) {
      const DPOINT g = grip->LocalToWindowSize(grip->GetWidth(), grip->GetHeight());
      gw = static_cast<int32_t>(g.x);
      gh = static_cast<int32_t>(g.y);
    }
    const int32_t code = FrameEdgeHitTest(GetWindowRect(), sx, sy, band, gw, gh);
    if (code != HTNOWHERE) {
      *handled = 1;
      return code;
    }
  }
  // Excluded elements lying over the caption, such as buttons, keep their clicks in place of
  // starting a drag.
  if (IsOverElements(m_captionNames, sx, sy) && !IsOverElements(m_excludeNames, sx, sy)) {
    *handled = 1;
    return HTCAPTION;
  }
  return HTNOWHERE;
}

void CMyQulWindow::OnSetFocus() {
  Application* app = m_application;
  if (!GetNative() || !app || !m_content) return;
  // The owner of a modal dialog that the desktop focused (a drop, a click on it) leaves the keyboard
  // focus where the dialog has it; taking it back would start the two windows passing it on forever.
  if (m_window && !m_window->IsEnabled()) return;
  Element* f = app->GetFocusedElement();
  // Focus from outside this content goes to the saved element if it is still alive, otherwise to
  // the content root. Focus already inside is just remembered.
  if (!f || !Element::IsAncestorOf(m_content.Get(), f)) {
    if (m_savedFocus && m_savedFocus->IsAlive()) {
      app->SetFocusedElement(m_savedFocus.Get());
      return;
    }
    app->SetFocusedElement(m_content.Get());
    f = m_content.Get();
  }
  m_savedFocus = f;
}

void CMyQulWindow::OnKillFocus() {
  Application* app = m_application;
  if (!GetNative() || !app || !m_content) return;
  Element* f = app->GetFocusedElement();
  // Focus that lies in another window's content is left alone, so this window does not take it
  // away from there.
  if (!f || !Element::IsAncestorOf(m_content.Get(), f)) return;
  // Saved before the early return and before the clearing below, so OnSetFocus can return to the
  // same element in both cases.
  m_savedFocus = f;
  // A combo box's text field keeps the focus while its list is open.
  if (HasTypeUp(f, {kTypeEdit2, kTypeEdit}) && HasTypeUp(f, {kTypeComboBox})) return;
  app->SetFocusedElement(nullptr);
}

int64_t CMyQulWindow::WindowMessageProc(Window* window, uint32_t message, uint64_t wParam, int64_t lParam,
                                        int32_t* handled) {
  auto* self = window ? static_cast<CMyQulWindow*>(window->GetUserObject()) : nullptr;
  if (!self) return 1;
  // Handling WM_CLOSE can dispose of the window and release this object; the reference keeps it
  // until OnWindowMessage has returned.
  Ref<Object> hold(self);
  return self->OnWindowMessage(window, message, wParam, lParam, handled);
}

int64_t CMyQulWindow::OnWindowMessage(Window* window, uint32_t message, uint64_t wParam, int64_t lParam,
                                      int32_t* handled) {
  if (!window) return 1;
  switch (message) {
    case plat::WM_CLOSE:
      *handled = 1;
      OnCloseRequest();
      return 0;
    case plat::WM_SIZE:
      // The minimum size comes first so that the region below is built for the corrected size.
      EnforceMinimumSize();
      UpdateWindowRegion();
      OnFrameChanged();
      // A window with a minimise box and no maximise box stops here, so OnSizeType and the check
      // box are not reached.
      if ((m_styleFlags & kStyleMinimizeBox) && !(m_styleFlags & kStyleMaximizeBox)) return 0;
      OnSizeType(wParam);
      UpdateMaxRestoreButton();
      return 0;
    case WM_NCHITTEST:
      // The hit test runs just when OnFrameChanged gives 0; otherwise `handled` stays as it was.
      if (OnFrameChanged() == 0) return HitTest(plat::PointX(lParam), plat::PointY(lParam), handled);
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // A double click on the caption toggles just when the window is both resizable and has a
      // maximise box.
      if (wParam == HTCAPTION && (m_styleFlags & kStyleMaximizeBox) && (m_styleFlags & kStyleResizable)) {
        *handled = 1;
        ToggleMaximize();
      }
      return 0;
    case WM_GETMINMAXINFO:
      // lParam carries the address of the structure to fill, and FillMinMaxInfo ignores a null
      // one.
      FillMinMaxInfo(reinterpret_cast<MinMaxInfo*>(lParam));
      return 0;
    case plat::WM_SETFOCUS:
      OnSetFocus();
      return 0;
    case plat::WM_KILLFOCUS:
      OnKillFocus();
      return 0;
    case plat::WM_KEYDOWN:
    case plat::WM_SYSKEYDOWN:
    case plat::WM_KEYUP:
    case plat::WM_CHAR:
    case plat::WM_MOUSEWHEEL:
    case plat::WM_LBUTTONDOWN: {
      plat::MSG msg;
      msg.message = message;
      msg.wParam = wParam;
      msg.lParam = lParam;
      // A message that the preview does not claim leaves `handled` alone and goes on its usual
      // way.
      if (OnPreviewMessage(msg)) *handled = 1;
      return 0;
    }
    default:
      return 0;
  }
}

}  // namespace MyApp
