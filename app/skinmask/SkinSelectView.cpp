/*
 * Shows the photo in a viewer with the skin mask drawn over it, and turns pointer events over that
 * viewer into strokes on the session's mask canvas. The viewer reports events to a small listener,
 * which passes them to OnPointer. That asks the tool callback for the current mode and radius,
 * updates outline and cursor, then drives StrokeBegin, StrokeMove and StrokeEnd. The rectangles
 * returned by the first two are copied from the canvas into the overlay bitmap. Create must
 * succeed before events arrive, and Destroy cuts the listener off before the viewer is taken
 * apart.
 */
#include "app/skinmask/SkinSelectView.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/mainwnd/AppResources.h"
#include "app/skinmask/SkinToolState.h"
#include "app/view/ZoomSteps.h"
#include "app/window/AppLogicBase.h"
#include "codec/facade/ImageIOTools.h"
#include "platform/CursorTable.h"
#include "platform/NativeWindow.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// Indexed in step with kSkinToolRadii: entry i is the outline shown when the tool's radius equals
// kSkinToolRadii[i]. Reordering one array without the others shows the wrong circle.
constexpr const char* kBrushOutlines[5] = {"Img_Brush1", "Img_Brush2", "Img_Brush3", "Img_Brush4",
                                           "Img_Brush5"};
constexpr const char* kEraserOutlines[5] = {"Img_Era1", "Img_Era2", "Img_Era3", "Img_Era4", "Img_Era5"};
// Room for the bitmap header at the front of the overlay block; the pixels start right after it.
constexpr uint32_t kHeaderBytes = 40;

}  // namespace

// Loads the viewer's markup, inserts it into the host and binds the elements by name. Returns 0
// for a null host, a failed load or a failed bind. Both photo sides start hidden.
int32_t CEditCompareViewer::BindHost(Element* host, const std::wstring& uiFolder) {
  if (!host) return 0;
  m_host = host;
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (loader.LoadElementFile(JoinPath(uiFolder, L"LX_PVCtrl.xml"), &root) != 1 || !root) return 0;
  m_markupRoot.Attach(root);
  // The flag records that the host holds the root, so UnbindElements removes it only if it really
  // went in.
  if (!m_inserted && host->InsertChild(0, root)) m_inserted = true;
  if (!BindElements(root)) return 0;
  if (LeftView()) LeftView()->SetVisible(0);
  if (RightView()) RightView()->SetVisible(0);
  return 1;
}

// Stops input and animation and drops the callbacks first, so that none of them runs against
// elements that are being unbound. The base class then lets go of its elements while the markup
// tree still exists.
void CEditCompareViewer::UnbindElements() {
  DisarmAll();
  StopZoomAnimation();
  ClearViewChangeCallbacks();
  CComparePhotoViewer::UnbindElements();
  // The root leaves the host before it is disposed; otherwise the host would keep a child that is
  // gone. Detach then hands the reference to Dispose, so the smart pointer does not release it
  // again.
  if (m_inserted && m_host && m_markupRoot) m_host->RemoveChild(m_markupRoot.Get());
  m_inserted = false;
  if (m_markupRoot) Object::Dispose(m_markupRoot.Detach());
  m_host = nullptr;
}

void CEditCompareViewer::ToggleFit() {
  if (GetFitState())
    ZoomToActualSizeAnimated(true);
  else
    ZoomToFitAnimated(true);
}

void CEditCompareViewer::SetDragMode(bool on) {
  if (RightView()) RightView()->SetPanEnabled(on ? 1 : 0);
}

// The viewer's listeners are COM-style objects; this one hands the events to the view.
class CSkinSelectView::Listener final : public CUnknownObject<IUnknown> {
 public:
  explicit Listener(CSkinSelectView* owner) : m_owner(owner) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  void Detach() { m_owner = nullptr; }
  // The callback's arguments carry no event id, so the id is a template parameter and each
  // registered event gets its own instance.
  template <int32_t kEvent>
  static void On(IUnknown* object, Element* view, EventArgs* args, int32_t* handled) {
    auto* self = static_cast<Listener*>(object);
    if (self->m_owner) self->m_owner->OnPointer(kEvent, view, args, handled);
  }

 private:
  CSkinSelectView* m_owner;  // uncounted: the view detaches this before it goes
};

CSkinSelectView::CSkinSelectView(Element* container, SkinMaskSession* session, std::function<Tool()> tool,
                                 std::function<void()> strokeEnded)
    : m_container(container),
      m_session(session),
      m_tool(std::move(tool)),
      m_strokeEnded(std::move(strokeEnded)) {}

// Destroy may already have run by now; its guards make a second call harmless.
CSkinSelectView::~CSkinSelectView() {
  Destroy();
}

// Fails when the container has no "Opl_View" or the viewer cannot bind. A missing mask viewer is
// not a failure: the overlay refreshes then return early and the photo is shown without its mask.
bool CSkinSelectView::Create(const std::wstring& uiFolder, CImageData* workingImage) {
  Element* host = FindElementByName(m_container.Get(), "Opl_View");
  if (!host || !m_viewer.BindHost(host, uiFolder)) return false;
  m_bound = true;
  m_viewer.SetMaxScale(4.0);
  m_viewer.SetFollower(this);
  m_viewer.SetCompareMode(kCompareRightOnly);
  m_mask = std::make_unique<CSinglePhotoViewer>(host);
  if (!m_mask->Attach("pv_Mask")) m_mask.reset();
  // The overlay, the outline and the note lie over the photo but leave the pointer to it.
  for (const char* name : {"pv_Mask", "Can_Cursor", "Dpl_Tips"}) {
    if (Element* e = FindElementByName(m_container.Get(), name)) {
      e->SetHitTestVisible(0);
      e->SetHitTestVisibleForSub(0);
    }
  }
  if (Element* cursor = FindElementByName(m_container.Get(), "Can_Cursor")) cursor->SetVisible(0);
  m_listener = CAppAutoPtr<Listener>(new Listener(this));
  const tagViewChangeCallback callbacks[] = {
      {m_listener.Get(), &Listener::On<kEventTouchDown>, kEventTouchDown},
      {m_listener.Get(), &Listener::On<kEventTouchMove>, kEventTouchMove},
      {m_listener.Get(), &Listener::On<kEventTouchUp>, kEventTouchUp},
      {m_listener.Get(), &Listener::On<kEventPointerHover>, kEventPointerHover},
      {m_listener.Get(), &Listener::On<kEventPropertyChanged>, kEventPropertyChanged},
  };
  // Registered before the image is set, so the listener is already in place when the photo
  // appears.
  for (const tagViewChangeCallback& c : callbacks) m_viewer.AddViewChangeCallback(&c);
  if (workingImage) m_viewer.SetDisplayImage(kSideRight, workingImage);
  RefreshOverlay();
  return true;
}

// Copies the whole canvas overlay into the bitmap the mask viewer shows. The bitmap is reused
// while the canvas keeps its size and is allocated anew otherwise. Without an overlay on the
// canvas, both the bitmap and the shown image are dropped.
void CSkinSelectView::RefreshOverlay() {
  if (!m_session || !m_mask) return;
  const SkinMaskCanvas& canvas = m_session->Canvas();
  if (!canvas.HasOverlay()) {
    m_overlay = nullptr;
    m_mask->SetImage(nullptr);
    return;
  }
  const int32_t w = canvas.Width(), h = canvas.Height();
  // Four bytes a pixel after the header: a 100 x 50 canvas needs 40 + 100 * 4 * 50 = 20040 bytes.
  const uint64_t size = kHeaderBytes + static_cast<uint64_t>(w) * 4 * static_cast<uint64_t>(h);
  SIZE have{};
  if (m_overlay) m_overlay->GetSize(&have);
  const bool fresh = !m_overlay || have.cx != w || have.cy != h;
  if (fresh) {
    void* block = std::malloc(static_cast<size_t>(size));
    // Out of memory leaves the previous overlay, if any, on show.
    if (!block) return;
    InitBitmapInfoHeader(block, w, h, 32);
    m_overlay = CAppAutoPtr<CImageData>(new CImageData());
    m_overlay->Attach(block, static_cast<uint32_t>(size), w, h, 1, 0);
  }
  std::memcpy(static_cast<uint8_t*>(m_overlay->GetData()) + kHeaderBytes, canvas.OverlayPixels().data(),
              static_cast<size_t>(size - kHeaderBytes));
  // A new bitmap has to be handed to the viewer; a reused one is already there and only needs
  // repainting.
  if (fresh)
    m_mask->SetImage(m_overlay.Get());
  else
    m_mask->Refresh();
}

// The cheap path during a stroke: only the changed rows are copied. It falls back to the full
// refresh when there is no bitmap yet, its size differs from the canvas, or the canvas has no
// overlay.
void CSkinSelectView::RefreshOverlayRect(const CodecRect& rect) {
  if (!m_session || !m_overlay) return RefreshOverlay();
  const SkinMaskCanvas& canvas = m_session->Canvas();
  SIZE have{};
  m_overlay->GetSize(&have);
  if (have.cx != canvas.Width() || have.cy != canvas.Height() || !canvas.HasOverlay())
    return RefreshOverlay();
  // Clipping keeps the row copies inside both buffers; an empty result means there is nothing to
  // repaint.
  const CodecRect r = ClipRect(rect, have.cx, have.cy);
  if (r.right <= r.left || r.bottom <= r.top) return;
  auto* dst = static_cast<uint8_t*>(m_overlay->GetData()) + kHeaderBytes;
  const uint8_t* src = canvas.OverlayPixels().data();
  const size_t pitch = static_cast<size_t>(have.cx) * 4;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    // Byte offset of the row's first changed pixel. With a width of 100, y = 2 and left = 10 it is
    // 2 * 400 + 10 * 4 = 840, the same in both buffers.
    const size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(r.left) * 4;
    std::memcpy(dst + at, src + at, static_cast<size_t>(r.right - r.left) * 4);
  }
  m_mask->Refresh();
}

// Converts a window position to a photo pixel and tells whether it lies on the canvas. When only
// the range test fails, x and y still hold the converted position; when the conversion fails they
// are left untouched.
bool CSkinSelectView::PhotoPoint(const DPOINT& windowPoint, int32_t* x, int32_t* y) const {
  PhotoViewer* view = m_viewer.RightView();
  if (!view || !m_session) return false;
  DPOINT p = view->WindowToLocal(windowPoint);
  if (!view->ViewToPhotoPoints(&p, 1)) return false;
  *x = static_cast<int32_t>(p.x);
  *y = static_cast<int32_t>(p.y);
  // The lower bound is tested on the doubles because the cast truncates toward zero: -0.5 would
  // become pixel 0 and count as inside.
  return p.x >= 0 && p.y >= 0 && *x < m_session->Canvas().Width() && *y < m_session->Canvas().Height();
}

// Shows the outline matching the tool's mode and radius, centred on the given window point. Any
// mode other than brush or eraser hides it, even when show is true.
void CSkinSelectView::ShowOutline(bool show, const DPOINT& windowPoint, const Tool& tool) {
  Element* cursor = FindElementByName(m_container.Get(), "Can_Cursor");
  if (!cursor) return;
  const bool drawing = show && (tool.mode == kSkinModeBrush || tool.mode == kSkinModeEraser);
  cursor->SetVisible(drawing ? 1 : 0);
  if (!drawing) return;
  Element* brush = FindElementByName(m_container.Get(), "Pan_Brush");
  Element* eraser = FindElementByName(m_container.Get(), "Pan_Eraser");
  if (brush) brush->SetVisible(tool.mode == kSkinModeBrush ? 1 : 0);
  if (eraser) eraser->SetVisible(tool.mode == kSkinModeEraser ? 1 : 0);
  Element* group = tool.mode == kSkinModeBrush ? brush : eraser;
  const auto& names = tool.mode == kSkinModeBrush ? kBrushOutlines : kEraserOutlines;
  for (int32_t i = 0; i < 5; ++i)
    if (Element* img = FindElementByName(m_container.Get(), names[i]))
      img->SetVisible(kSkinToolRadii[i] == tool.radius ? 1 : 0);
  if (!group) return;
  // The outline's place on the canvas: the pointer less the canvas's corner in the window. The
  // canvas fills "Opl_View" and may not be laid out yet when it was hidden, so the host's corner.
  Element* host = cursor->GetParentElement() ? cursor->GetParentElement() : cursor;
  const DPOINT local{windowPoint.x - host->GetActualX(), windowPoint.y - host->GetActualY()};
  group->SetWidth(2.0 * tool.radius);  // the group is as large as its one shown outline
  group->SetHeight(2.0 * tool.radius);
  // Half the size is taken off to centre the group: for radius 20 at local (100, 80) it is 40 x 40
  // with its corner at (80, 60).
  group->SetDoubleProperty(kPropCanvasLeft, local.x - tool.radius);
  group->SetDoubleProperty(kPropCanvasTop, local.y - tool.radius);
}

bool CSkinSelectView::PointerInWindow(DPOINT* out) const {
  PhotoViewer* view = m_viewer.RightView();
  PubQuillon::Window* window = view ? view->GetWindow() : nullptr;
  if (!window || !out) return false;
  int32_t sx = 0, sy = 0;
  plat::GetWindowSystem().GetCursorPos(&sx, &sy);
  const DPOINT screen{static_cast<double>(sx), static_cast<double>(sy)};
  return window->ScreenToClient(&screen, out);
}

// Previews a size at the photo view's right edge, at window height y. Hiding touches the outline
// only if a preview put it there, so the pointer's own outline survives.
void CSkinSelectView::ShowBrushPreview(bool show, double y, int32_t radius) {
  Element* cursor = FindElementByName(m_container.Get(), "Can_Cursor");
  PhotoViewer* view = m_viewer.RightView();
  if (!cursor || !view || !m_tool) return;
  if (!show) {
    if (m_previewShown) cursor->SetVisible(0);
    m_previewShown = false;
    return;
  }
  DPOINT pointer{};
  int32_t x = 0, py = 0;
  // While the pointer is over the photo the outline belongs to it, so no preview is shown.
  if (PointerInWindow(&pointer) && PhotoPoint(pointer, &x, &py)) return;
  Tool tool = m_tool();
  if (tool.mode != kSkinModeEraser) tool.mode = kSkinModeBrush;  // the pan tool shows the brush sizes
  tool.radius = radius;
  // The centre sits one radius inside the edge: a view from 100 to 900 with radius 20 gives x =
  // 880, and the outline spans 860 to 900.
  ShowOutline(true, {view->GetActualX() + view->GetActualWidth() - radius, y}, tool);
  m_previewShown = true;
}

// Sets the system cursor only on a change, with m_pointer remembering the last one set.
void CSkinSelectView::SetPointer(Pointer pointer) {
  if (pointer == m_pointer) return;
  m_pointer = pointer;
  if (pointer == Pointer::kHidden)
    plat::GetWindowSystem().SetSystemCursor(plat::kSystemCursorHidden);
  else
    plat::SetCursorById(pointer == Pointer::kPan ? plat::kCursorIdPanHand : plat::kCursorIdArrow, 0);
}

// Chooses outline and cursor together for one position. Panning, by tool or by Space with no
// stroke running, shows the hand over the photo and no outline; painting shows the outline and
// hides the cursor. Needs a non-null m_session.
void CSkinSelectView::ShowPointerAt(const DPOINT& windowPoint, const Tool& tool) {
  m_previewShown = false;  // the pointer's own outline, if any, from here
  int32_t x = 0, y = 0;
  const bool over = PhotoPoint(windowPoint, &x, &y);
  if (tool.mode == kSkinModePan || (m_spacePan && !m_session->StrokeActive())) {
    ShowOutline(false, windowPoint, tool);
    SetPointer(over ? Pointer::kPan : Pointer::kArrow);
    return;
  }
  ShowOutline(over, windowPoint, tool);
  // A stroke that left the photo keeps the pointer hidden until it ends.
  SetPointer(over || m_session->StrokeActive() ? Pointer::kHidden : Pointer::kArrow);
}

void CSkinSelectView::BeginSpacePan() {
  // Key repeats while Space is held end here, as does Space under the pan tool, which already
  // drags.
  if (!m_tool || m_tool().mode == kSkinModePan || m_spacePan) return;
  m_spacePan = true;
  Element* cursor = FindElementByName(m_container.Get(), "Can_Cursor");
  if (cursor && cursor->GetVisible()) {
    cursor->SetVisible(0);
    SetPointer(Pointer::kPan);
  }
  m_viewer.SetDragMode(true);
}

void CSkinSelectView::EndSpacePan() {
  if (!m_spacePan) return;
  // Cleared before ShowPointerAt below, which would otherwise still choose the hand.
  m_spacePan = false;
  // If the tool became pan while Space was held, dragging has to stay on.
  if (!m_tool || m_tool().mode == kSkinModePan) return;
  m_viewer.SetDragMode(false);
  // The outline comes back at once where the pointer rests, not at its next move.
  Element* cursor = FindElementByName(m_container.Get(), "Can_Cursor");
  if (cursor && cursor->GetVisible()) return;
  // m_pointerSeen is set only by OnPointer, after its session check, so there is a real position
  // to use.
  if (m_pointerSeen) ShowPointerAt(m_lastPointer, m_tool());
}

// Entry point for all viewer events. Touches that do not paint return without setting handled.
void CSkinSelectView::OnPointer(int32_t eventId, Element* view, EventArgs* args, int32_t* handled) {
  if (eventId == kEventPropertyChanged) {
    // The pointer left the view: no outline, the arrow (a stroke keeps its hidden pointer). A size
    // preview the pointer brought up on its way out (straight onto a size box) stays.
    auto* change = dynamic_cast<PropertyChgArgs*>(args);
    if (change && change->GetPropertyId() == kPropIsMouseOver && view && !view->IsMouseOver() && m_session &&
        !m_session->StrokeActive()) {
      Element* cursor = FindElementByName(m_container.Get(), "Can_Cursor");
      if (cursor && !m_previewShown) cursor->SetVisible(0);
      SetPointer(Pointer::kArrow);
    }
    return;
  }
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch || !m_session || !m_tool) return;
  const Tool tool = m_tool();
  m_lastPointer = touch->GetPosition();
  m_pointerSeen = true;
  ShowPointerAt(touch->GetPosition(), tool);
  if (tool.mode == kSkinModePan) return;  // the viewer pans
  // Space held: the drag pans; a stroke begun before Space keeps its moves until it ends.
  if (m_spacePan && !m_session->StrokeActive()) return;
  int32_t x = 0, y = 0;
  const bool over = PhotoPoint(touch->GetPosition(), &x, &y);
  const auto kind =
      tool.mode == kSkinModeEraser ? SkinMaskCanvas::Tool::kEraser : SkinMaskCanvas::Tool::kMaskBrush;
  if (eventId == kEventTouchDown) {
    if (!over) return;
    // The radius is given together with the zoom at touch-down and not again during the stroke.
    // The lower limit keeps the scale above zero.
    m_session->Canvas().SetBrushRadius(tool.radius, std::max(m_viewer.GetScale(), 1e-6));
    RefreshOverlayRect(m_session->StrokeBegin(x, y, kind));
    if (handled) *handled = 1;
  } else if (eventId == kEventTouchMove) {
    // A stroke keeps its moves wherever the pointer goes until the button is released.
    if (!m_session->StrokeActive()) return;
    if (!over) {
      DPOINT p = m_viewer.RightView()->WindowToLocal(touch->GetPosition());
      m_viewer.RightView()->ViewToPhotoPoints(&p, 1);
      x = static_cast<int32_t>(p.x);
      y = static_cast<int32_t>(p.y);
    }
    RefreshOverlayRect(m_session->StrokeMove(x, y));
    if (handled) *handled = 1;
  } else if (eventId == kEventTouchUp) {
    if (!m_session->StrokeActive()) return;
    m_session->StrokeEnd(x, y);
    // Runs after StrokeEnd, so the callback sees the session with the stroke finished.
    if (m_strokeEnded) m_strokeEnded();
    if (handled) *handled = 1;
  } else if (handled) {
    *handled = 1;
  }
}

void CSkinSelectView::Destroy() {
  // Puts the arrow back first, so that a cursor hidden for painting does not stay hidden once the
  // view is gone.
  SetPointer(Pointer::kArrow);
  // From here on events raised by the teardown find no owner and are dropped, even if the viewer
  // still holds the listener.
  if (m_listener) m_listener->Detach();
  if (m_bound) {
    m_viewer.SetFollower(nullptr);
    m_viewer.UnbindElements();
    m_bound = false;
  }
  if (m_mask) {
    // The mask viewer lets go of the overlay before the last lines release it.
    m_mask->SetImage(nullptr);
    m_mask->Detach();
    m_mask.reset();
  }
  m_listener = nullptr;
  m_overlay = nullptr;
  m_container = nullptr;
}

}  // namespace MyApp
