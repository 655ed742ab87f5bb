/*
 * Lets the user place round spots on the photo in the compare viewer's right view and draws the
 * ring that stands in for the pointer there. Bind registers a listener with the viewer; its events
 * move the ring, and a press followed by a release near the same point reaches AddSpot, which
 * converts the position to photo coordinates, stores the spot and starts the edit. The photo,
 * tool, editor and pointer are reached through hooks that ConnectSpotTool fills from the main
 * frame. m_spotMode gates placing, and m_pressed with m_press links a press to its release.
 */
#include "app/view/ViewerSpotTool.h"

#include <array>

#include "app/edit/EditOperation.h"
#include "app/edit/EditProcessorMgr.h"
#include "app/framework/Interfaces.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/view/ComparePhotoViewer.h"
#include "app/view/MainFrame.h"
#include "app/view/NormalViewerRules.h"
#include "app/view/SpotToolHook.h"
#include "app/window/AppLogicBase.h"
#include "platform/NativeWindow.h"
#include "ui/core/EventArgs.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"
#include "ui/window/Window.h"

namespace MyApp {

using PubQuillon::DPOINT;
using PubQuillon::Element;
using PubQuillon::EventArgs;

namespace {

constexpr const char* kPictureNames[5] = {"Img_Spot1", "Img_Spot2", "Img_Spot3", "Img_Spot4", "Img_Spot5"};

// Right and bottom edges are exclusive and fractions are cut off first: with right = 100, an x of
// 99.9 counts as 99 and is inside, while 100.0 is outside.
bool Inside(const tagViewRect& r, const DPOINT& p) {
  const auto x = static_cast<int32_t>(p.x), y = static_cast<int32_t>(p.y);
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

// The viewer's listeners are COM-style objects; this one hands the pointer events to the tool.
class CViewerSpotTool::Listener final : public CUnknownObject<IUnknown> {
 public:
  explicit Listener(CViewerSpotTool* owner) : m_owner(owner) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  // A callback that still arrives after this finds no owner and returns, so it cannot reach a
  // destroyed tool.
  void Detach() { m_owner = nullptr; }
  // The viewer's listener records of the four pointer events and of the views' property changes.
  std::array<tagViewChangeCallback, 5> Records() {
    // Bind and Unbind both take their records from here, so what is removed carries the same
    // object, function and event as what was added.
    return {{
        {this, &On<PubQuillon::kEventTouchDown>, PubQuillon::kEventTouchDown},
        {this, &On<PubQuillon::kEventTouchMove>, PubQuillon::kEventTouchMove},
        {this, &On<PubQuillon::kEventTouchUp>, PubQuillon::kEventTouchUp},
        {this, &On<PubQuillon::kEventPointerHover>, PubQuillon::kEventPointerHover},
        {this, &OnPropertyChanged, PubQuillon::kEventPropertyChanged},
    }};
  }
  static void OnPropertyChanged(IUnknown* object, Element* view, EventArgs* args, int32_t*) {
    auto* change = dynamic_cast<PubQuillon::PropertyChgArgs*>(args);
    CViewerSpotTool* tool = static_cast<Listener*>(object)->m_owner;
    // Only the change to "no longer over the view" matters; the pointer's arrival is covered by
    // the hover events.
    if (tool && view && change && change->GetPropertyId() == PubQuillon::kPropIsMouseOver &&
        !view->IsMouseOver())
      tool->OnPointerLeft(view);
  }
  // One body serves the four pointer events; the template argument picks the branch and gives each
  // record its own function address.
  template <int32_t kEvent>
  static void On(IUnknown* object, Element* view, EventArgs* args, int32_t* handled) {
    auto* self = static_cast<Listener*>(object);
    auto* touch = dynamic_cast<PubQuillon::TouchEventArgs*>(args);
    CViewerSpotTool* tool = self->m_owner;
    // Outside spot mode the event is left unhandled, so the viewer's own handling goes on.
    if (!tool || !touch || !tool->m_spotMode) return;
    const DPOINT& p = touch->GetPosition();
    if (kEvent == PubQuillon::kEventTouchDown) {
      tool->OnTouchDown(view, p);
    } else if (kEvent == PubQuillon::kEventTouchMove) {
      tool->OnTouchMove(view, p);
    } else if (kEvent == PubQuillon::kEventTouchUp) {
      tool->OnTouchUp(view, p);
    } else {
      tool->OnPointerHover(view, p);
    }
    // In spot mode the result view's pointer is the tool's alone.
    if (handled && tool->m_viewer && view == tool->m_viewer->RightView()) *handled = 1;
  }

 private:
  CViewerSpotTool* m_owner;  // uncounted: the tool detaches this before it goes
};

CViewerSpotTool::CViewerSpotTool() = default;

CViewerSpotTool::~CViewerSpotTool() {
  Unbind();
}

void CViewerSpotTool::Bind(CComparePhotoViewer* viewer, Element* viewRoot) {
  // Binding again first drops the listener from the previous viewer, so one tool does not receive
  // events from two.
  Unbind();
  m_viewer = viewer;
  if (!viewer || !viewRoot) return;
  m_canvas = FindElementByName(viewRoot, "Can_Cursor");
  m_cursor = FindElementByName(viewRoot, "Pan_Spot");
  for (int32_t i = 0; i < 5; ++i) m_pictures[i] = FindElementByName(viewRoot, kPictureNames[i]);
  if (m_canvas) {
    // The cursor lies over the photo but leaves the pointer to it.
    m_canvas->SetHitTestVisible(0);
    m_canvas->SetHitTestVisibleForSub(0);
    m_canvas->SetVisible(0);
  }
  m_listener = CAppAutoPtr<Listener>(new Listener(this));
  for (const tagViewChangeCallback& c : m_listener->Records()) viewer->AddViewChangeCallback(&c);
}

// Detaches before removing the records, and clears m_viewer only afterwards because the removal
// needs it. A second call finds no listener and changes nothing, so Bind and the destructor can
// both call it freely.
void CViewerSpotTool::Unbind() {
  if (m_listener) {
    m_listener->Detach();
    if (m_viewer)
      for (const tagViewChangeCallback& c : m_listener->Records()) m_viewer->RemoveViewChangeCallback(&c);
  }
  m_listener = nullptr;
  m_canvas = nullptr;
  m_cursor = nullptr;
  for (auto& p : m_pictures) p = nullptr;
  m_viewer = nullptr;
  m_pressed = false;
}

void CViewerSpotTool::SetSpotMode(int32_t on) {
  m_spotMode = on ? 1 : 0;
  // Drops a press that is still held, so its release after the switch adds no spot.
  m_pressed = false;
  // Outside spot mode a drag pans the photo; in it a press places a spot.
  if (m_viewer) {
    for (PubQuillon::PhotoViewer* view : {m_viewer->LeftView(), m_viewer->RightView()})
      if (view) view->SetPanEnabled(on ? 0 : 1);
  }
  if (!on) HideCursor(kSpotCursorArrow);
}

bool CViewerSpotTool::IsCursorShown() const {
  return m_canvas && m_canvas->GetVisible();
}

// The size is the ring's radius, and a negative one means the current m_spotSize. The point is in
// window coordinates. With show but no point, only the canvas's visibility changes and the ring
// stays where it was.
void CViewerSpotTool::PlaceSpotCursor(bool show, const DPOINT* point, int32_t size) {
  if (size < 0) size = m_spotSize;
  PubQuillon::PhotoViewer* view = m_viewer ? m_viewer->RightView() : nullptr;
  if (show && point && m_cursor && view) {
    m_cursor->SetVisible(m_spotMode);
    if (m_spotMode) {
      // Just one of the five pictures is shown, the one SpotPictureIndex picks for this radius.
      const int32_t shown = SpotPictureIndex(size);
      for (int32_t i = 0; i < 5; ++i)
        if (m_pictures[i]) m_pictures[i]->SetVisible(i == shown ? 1 : 0);
      // Canvas offsets are from the canvas's corner, which is the view area's.
      const double originX = m_canvas ? m_canvas->GetActualX() : view->GetActualX();
      const double originY = m_canvas ? m_canvas->GetActualY() : view->GetActualY();
      m_cursor->SetWidth(2.0 * size);
      m_cursor->SetHeight(2.0 * size);
      // Subtracting the radius centres the ring on the point: for x = 500, a canvas at 100 and
      // size 20, the left offset is 380 and the width 40, so the centre is at 400 in the canvas,
      // which is 500 in the window.
      m_cursor->SetDoubleProperty(PubQuillon::kPropCanvasLeft, point->x - originX - size);
      m_cursor->SetDoubleProperty(PubQuillon::kPropCanvasTop, point->y - originY - size);
    }
  }
  if (m_canvas) m_canvas->SetVisible(show ? 1 : 0);
}

// Previews the ring at the right edge of the view, at the caller's height. If the pointer is over
// the photo, the ring already follows it and is not pulled away.
void CViewerSpotTool::SetSpotCursor(int32_t show, double y, int32_t size) {
  if (!show) {
    if (m_canvas) m_canvas->SetVisible(0);
    return;
  }
  DPOINT pointer{0, 0};
  if (m_hooks.pointer && m_hooks.pointer(&pointer) && OverPhoto(pointer)) return;
  PubQuillon::PhotoViewer* view = m_viewer ? m_viewer->RightView() : nullptr;
  if (!view) return;
  // For a view at 300 that is 900 wide and a size of 30, the centre is 1170 and the ring just
  // touches the edge at 1200.
  const DPOINT at{view->GetActualX() + view->GetActualWidth() - size, y};
  PlaceSpotCursor(true, &at, size);
}

bool CViewerSpotTool::OverPhoto(const DPOINT& position) const {
  tagViewRect r{};
  return m_viewer && m_viewer->GetPhotoViewerRect(kViewRight, &r) && Inside(r, position);
}

bool CViewerSpotTool::InBeforeView(const DPOINT& position) const {
  PubQuillon::PhotoViewer* left = m_viewer ? m_viewer->LeftView() : nullptr;
  // A hidden before view covers nothing, so a press there is judged by the photo alone.
  if (!left || !left->IsVisible()) return false;
  const tagViewRect r{static_cast<int32_t>(left->GetActualX()), static_cast<int32_t>(left->GetActualY()),
                      static_cast<int32_t>(left->GetActualX() + left->GetActualWidth()),
                      static_cast<int32_t>(left->GetActualY() + left->GetActualHeight())};
  return Inside(r, position);
}

// Hiding the ring and setting a pointer belong together: while the ring shows, the system pointer
// is off, and hiding only the ring would leave the user with neither.
void CViewerSpotTool::HideCursor(int32_t pointer) {
  if (m_canvas) m_canvas->SetVisible(0);
  SetCursor(pointer);
}

// Space lends the drag to panning while it is held; OnSpaceKeyUp takes it back.
void CViewerSpotTool::OnSpaceKeyDown() {
  if (IsCursorShown()) HideCursor(kSpotCursorHand);
  if (m_viewer && m_viewer->RightView()) m_viewer->RightView()->SetPanEnabled(1);
}

void CViewerSpotTool::OnSpaceKeyUp() {
  // Panning returns to what SetSpotMode chose, off in spot mode and on outside it.
  if (m_viewer && m_viewer->RightView()) m_viewer->RightView()->SetPanEnabled(m_spotMode ? 0 : 1);
  if (IsCursorShown() || !m_spotMode) return;
  DPOINT p{0, 0};
  if (m_hooks.pointer && m_hooks.pointer(&p) && OverPhoto(p)) {
    SetCursor(kSpotCursorNone);
    PlaceSpotCursor(true, &p, -1);
  } else {
    HideCursor(kSpotCursorArrow);
  }
}

// The before view is left alone without even a cursor change. The press is armed only once the
// point is known to be on the photo and space is up, so a pan does not end in a spot.
void CViewerSpotTool::OnLButtonDown() {
  if (!m_spotMode) return;
  DPOINT p{0, 0};
  if (!m_hooks.pointer || !m_hooks.pointer(&p) || InBeforeView(p)) return;
  if (!OverPhoto(p)) return HideCursor(kSpotCursorArrow);
  if (SpaceHeld()) return HideCursor(kSpotCursorHand);
  PlaceSpotCursor(true, &p, -1);
  SetCursor(kSpotCursorNone);
  m_pressed = true;
  m_press = p;
}

void CViewerSpotTool::OnTouchDown(Element* view, const DPOINT& position) {
  if (!m_spotMode || !m_viewer || view != m_viewer->RightView()) return;
  // The press arms the click here as well as through the frame's button-down dispatch, so a press
  // that reaches only the view is not lost.
  if (!OverPhoto(position) || SpaceHeld()) return;
  m_pressed = true;
  m_press = position;
}

void CViewerSpotTool::OnTouchMove(Element* view, const DPOINT& position) {
  if (!m_spotMode || !m_viewer || view != m_viewer->RightView()) return;
  if (!OverPhoto(position)) return HideCursor(kSpotCursorArrow);
  // Once a press is armed, pressing space no longer switches to the hand; the ring stays until the
  // release.
  if (!SpaceHeld() || m_pressed) {
    PlaceSpotCursor(true, &position, -1);
    SetCursor(kSpotCursorNone);
  } else {
    HideCursor(kSpotCursorHand);
  }
}

// The order of the tests decides the pointer: off the photo comes first, then the mode, then
// space, and only what remains shows the ring.
void CViewerSpotTool::OnPointerHover(Element* view, const DPOINT& position) {
  if (!m_viewer || view != m_viewer->RightView()) return;
  if (!OverPhoto(position)) return HideCursor(kSpotCursorArrow);
  if (!m_spotMode) return HideCursor(m_viewer->IsZoomedIn() ? kSpotCursorHand : kSpotCursorArrow);
  if (SpaceHeld()) return HideCursor(kSpotCursorHand);
  PlaceSpotCursor(true, &position, -1);
  SetCursor(kSpotCursorNone);
}

void CViewerSpotTool::OnPointerLeft(Element* view) {
  // A pointer that leaves the view at once from the photo (a quick move, or a photo zoomed to fill the
  // view) brings no hover outside the photo first: without this the outline stayed on the photo and
  // the pointer hidden over the panels. A press keeps both: its moves still come while it is held.
  if (!m_spotMode || !m_viewer || view != m_viewer->RightView() || m_pressed) return;
  HideCursor(kSpotCursorArrow);
}

bool CViewerSpotTool::OnTouchUp(Element* view, const DPOINT& position) {
  if (!m_viewer || view != m_viewer->RightView() || !m_pressed) return false;
  // Cleared before the other tests, so a press yields at most one spot even when this release is
  // rejected.
  m_pressed = false;
  if (!m_spotMode) return false;
  if (!OverPhoto(position)) {
    HideCursor(kSpotCursorArrow);
    return false;
  }
  PlaceSpotCursor(true, &position, -1);
  SetCursor(kSpotCursorNone);
  return AddSpot(position);
}

// The tests down to the scale run before the list is touched, so a refused click leaves the
// photo's spots unchanged. The result is true once the spot is stored, even if no edit starts.
bool CViewerSpotTool::AddSpot(const DPOINT& position) {
  CMediaInfo* photo = m_hooks.currentPhoto ? m_hooks.currentPhoto() : nullptr;
  if (!photo) return false;
  tagSpotParam* spots = photo->GetSpotParam(1);
  if (!spots || spots->count >= kMaxSpots) return false;
  // Compares the release with the point stored in m_press by the button-down or the touch-down.
  if (!IsSpotClick(position.x, position.y, m_press.x, m_press.y)) return false;  // a drag, not a click
  PubQuillon::PhotoViewer* view = m_viewer->RightView();
  // The point goes from window to view to photo coordinates; the second step converts it in place
  // and fails where the view cannot map it.
  DPOINT p = view->WindowToLocal(position);
  if (!view->ViewToPhotoPoints(&p, 1)) return false;
  const double scale = m_viewer->GetScale();
  if (photo->GetFaceDetectStatus() != kFaceStatusStored || scale <= 0) return false;
  // The radius is set on screen but stored for the photo, hence the scale, which was checked to be
  // positive above.
  spots->AddSpot(static_cast<int32_t>(p.x), static_cast<int32_t>(p.y), SpotRadiusForScale(m_spotSize, scale));
  spots->exists = 1;
  ISpotTool* tool = m_hooks.tool ? m_hooks.tool() : nullptr;
  if (!tool) return true;  // the spot stays in the list; nothing more can happen without the tool
  // The operation is recorded after the spot joins the list, so the history entry is given the
  // list with the new spot in it.
  if (CEditOPHistoryMgr* history = tool->GetSpotHistory()) {
    CAppAutoPtr<CEditOperation> op(new CEditOperation());
    op->SetSpotParam(spots);
    history->AddOperation(op.Get());
  }
  tool->OnSpotAdded();
  // The wait message appears only when the edit call reports a non-zero result; otherwise nothing
  // would be under way to wait for.
  if (m_hooks.editSpots && m_hooks.editSpots(spots) && m_hooks.showWait) m_hooks.showWait();
  return true;
}

// The hooks capture the bare frame pointer, so the frame must outlive the tool's use of them. They
// look up services, manager and window at each call, so these may be absent now and appear later.
// Without a frame the tool keeps its present hooks.
void ConnectSpotTool(CUIMainFrame* frame, CViewerSpotTool& tool) {
  if (!frame) return;
  tagSpotToolHooks hooks;
  hooks.currentPhoto = [frame]() -> CMediaInfo* {
    CMediaFileSetMgr* set = frame->Services().photos;
    CMediaInfo* photo = nullptr;
    if (!set || set->GetCurrentMediaInfo(&photo) < 0 || !photo) return nullptr;
    photo->Release();  // the set holds it
    return photo;
  };
  hooks.tool = [frame] { return frame->SpotTool(); };
  hooks.editSpots = [frame](const tagSpotParam* spots) -> int32_t {
    CEditProcessorMgr* editor = frame->Services().editor;
    // No editor counts as no edit, which also keeps the wait message away.
    return editor ? editor->EditCurrentPhotoSpots(kEditKindSpots, spots, 0, 0) : 0;
  };
  hooks.showWait = [frame] {
    CMainWndMgr* manager = frame->GetMainWndMgr();
    if (!frame->GetViewMgr() || !manager) return;
    const std::wstring text = manager->LoadResString("IDS_PROCESSING");
    frame->GetViewMgr()->ShowWaitMessage(true, &text);
  };
  hooks.setCursor = [frame](int32_t id) {
    // No cursor: the pointer is hidden while the round spot cursor follows it.
    if (id == kSpotCursorNone) {
      plat::GetWindowSystem().SetSystemCursor(plat::kSystemCursorHidden);
      return;
    }
    if (IAPPFramework* framework = frame->GetFramework()) framework->SetCursor(id, 0);
  };
  hooks.pointer = [frame](DPOINT* out) {
    PubQuillon::Window* window = frame->GetMainWndMgr() ? frame->GetMainWndMgr()->GetWindow() : nullptr;
    // False means the position is unknown; the tool then places no ring and arms no press from it.
    if (!window || !out) return false;
    int32_t sx = 0, sy = 0;
    plat::GetWindowSystem().GetCursorPos(&sx, &sy);
    // The system reports screen coordinates, while the tool compares positions with view
    // rectangles in the window.
    const DPOINT screen{static_cast<double>(sx), static_cast<double>(sy)};
    return window->ScreenToClient(&screen, out) != 0;
  };
  hooks.spaceHeld = [] {
    const plat::WindowSystem& ws = plat::GetWindowSystem();
    return ws.IsKeyDown(plat::VK_SPACE) || ws.IsKeyHeld(plat::VK_SPACE);
  };
  tool.SetHooks(std::move(hooks));
}

}  // namespace MyApp
