/*
 * Shows the current face's key points as check boxes on a canvas over the photo and turns
 * dragging, arrow keys and Tab into selections and changes of that face. Refresh takes the points
 * from photo pixels through view coordinates to canvas positions, and ElementToPhoto takes them
 * back. A drag or key press moves just the elements; the release stores the result in the face,
 * renews the engine's face data, asks for a new edit and rebuilds the organ overlays, in that
 * order. Create has to run first, and Refresh shows nothing until SetViewer has supplied a viewer.
 * CurrentFace leaves the face's index in m_faceIndex, which the overlay builders read.
 */
#include "app/view/AdjustPointCtrl.h"

#include "app/edit/KarvexEngine.h"
#include "app/framework/Interfaces.h"
#include "app/library/FaceInfo.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/view/AdjustKeypointsMgr.h"
#include "app/view/DisplayLayer.h"
#include "app/view/FaceRectMgr.h"
#include "app/view/NormalCompareViewer.h"
#include "platform/Clock.h"
#include "platform/NativeWindow.h"
#include "ui/controls/Image.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// Create stores the element found for entry i in m_named[i], so this order has to match the index
// constants used with m_named, such as kCanvas and kTemplate.
constexpr const char* kNamedElements[] = {"Can_Point",  "Chk_Sample", "Img_Organ1", "Img_Organ2",
                                          "Img_Organ3", "Img_Organ4", "Img_Organ5"};
// Without a shown photo a point may go anywhere within a screen's reach.
constexpr double kScreenReach = 1 << 15;

// The range test relies on the ids from kPropActualX to kPropActualHeight being numbered without
// foreign ids in between.
bool IsViewProperty(uint32_t id) {
  return (id >= kPropActualX && id <= kPropActualHeight) || id == kPropFrameRect || id == kPropPP2MPFun;
}

// Arguments that are not touch arguments give {0, 0} instead of an error.
tagPointD PositionOf(EventArgs* args) {
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return {};
  return {touch->GetPosition().x, touch->GetPosition().y};
}

// x goes into the low 32 bits and y into the high ones. The step through uint32_t stops a negative
// x from spreading its sign into y's half: {-1, 2} becomes 0x00000002FFFFFFFF.
uint64_t PackPoint(FacePoint p) {
  return static_cast<uint64_t>(static_cast<uint32_t>(p.x)) |
         (static_cast<uint64_t>(static_cast<uint32_t>(p.y)) << 32);
}

using HandlerRow = std::pair<EventId, EventCallback>;

// Adds or removes one listener's handlers on an element.
template <size_t N>
void SwitchHandlers(Element* element, Object* listener, const HandlerRow (&rows)[N], bool on) {
  // Removal passes the same id, listener and callback as adding did, so one table serves both
  // directions and the two cannot drift apart.
  for (const auto& [id, callback] : rows) {
    if (on)
      element->AddHandler(id, listener, callback);
    else
      element->RemoveHandler(id, listener, callback);
  }
}

// The step of an arrow key (2 view units); false for any other key.
bool ArrowStep(uint32_t vk, double* dx, double* dy) {
  *dx = *dy = 0;
  // Both steps are already zero here, which OnViewerKeyDown relies on when it ignores the result.
  // Up is negative because canvas tops grow downwards.
  switch (vk) {
    case plat::VK_LEFT:
      *dx = -kKeyNudge;
      return true;
    case plat::VK_RIGHT:
      *dx = kKeyNudge;
      return true;
    case plat::VK_UP:
      *dy = -kKeyNudge;
      return true;
    case plat::VK_DOWN:
      *dy = kKeyNudge;
      return true;
    default:
      return false;
  }
}

// Either of the window system's two key states is enough for Shift to count as held.
bool ShiftHeld() {
  plat::WindowSystem& ws = plat::GetWindowSystem();
  return ws.IsKeyDown(plat::VK_SHIFT) || ws.IsKeyHeld(plat::VK_SHIFT);
}

}  // namespace

CAdjustPointCtrl::CAdjustPointCtrl(IAPPFramework* framework, CMainWndMgr* manager, Element* host,
                                   CAdjustKeypointsMgr* owner)
    : CUIPluginBase(framework, manager, host), m_owner(owner) {}

CAdjustPointCtrl::~CAdjustPointCtrl() = default;

// Zero is returned just when there is no host element. The later early exits return 1 with the
// control partly set up, which is why other methods test the named elements, the viewer and the
// engine before using them.
int32_t CAdjustPointCtrl::Create() {
  if (!GetHostElement()) return 0;
  Ref<Element> tree = LoadFaceViewMarkup(m_manager, kKeyPointMarkup);
  if (!tree) return 1;
  SetRootElement(tree.Get());
  for (int i = 0; i < kNamedCount; ++i) {
    m_named[i] = FindElementByName(tree.Get(), kNamedElements[i]);
    // The first missing name ends the search, so the entries after it are not looked up either.
    if (!m_named[i]) break;
  }
  if (m_named[kTemplate]) m_named[kTemplate]->SetVisible(0);
  CreatePointElements();
  CNormalCompareViewer* viewer = m_owner ? m_owner->GetCompareViewer() : nullptr;
  if (!viewer) return 1;
  // Destroy builds a record with the same three values to take the callback off again; a change
  // here has to be made there too.
  const tagViewChangeCallback record{this, &CAdjustPointCtrl::OnViewChanged,
                                     static_cast<int32_t>(kEventPropertyChanged)};
  viewer->AddViewChangeCallback(&record);
  m_viewCallback = true;
  BindElements();
  // The engine reaches m_engine only after its own Create succeeded, so a non-null m_engine is one
  // that can be asked for curves and masks.
  if (!m_engine) {
    CAppAutoPtr<CKarvexEngine> engine(new CKarvexEngine());
    if (!engine->Create(kOverlayEngineLargePool)) return 1;
    m_engine = engine;
  }
  m_lipColour = m_eyeColour = kOrganOverlayColour;
  return 1;
}

// Canvas positions depend on where the canvas itself lies, so its layout event is needed to place
// the points again once that is settled.
void CAdjustPointCtrl::BindElements() {
  if (m_named[kCanvas])
    BindElement(m_named[kCanvas].Get(), kEventIntegrateStage, &CAdjustPointCtrl::OnCanvasLayout);
}

// A clone's place in m_pointElements is its key-point index everywhere in this class, so the
// clones are added in index order and none is skipped: a failed clone ends the loop instead.
void CAdjustPointCtrl::CreatePointElements() {
  Element* canvas = m_named[kCanvas].Get();
  Element* templ = m_named[kTemplate].Get();
  if (!canvas || !templ) return;
  for (int32_t i = 0; i < kKeyPointCount; ++i) {
    Ref<Object> clone = Adopt(templ->Clone());
    auto* point = dynamic_cast<CheckBox*>(clone.Get());
    if (!point) return;
    PointHandlers(point, true);
    point->SetVisible(0);
    const std::wstring hint = m_manager ? m_manager->LoadResString(KeyPointHintId(i)) : std::wstring();
    point->SetTips(hint.c_str());
    // Inserting before the last two children keeps those two behind the points and the points in
    // index order. With 7 children the first clone goes to index 5; the canvas then has 8, so the
    // next goes to 6, right after it.
    canvas->InsertChild(canvas->GetChildCount() - 2, point);
    m_pointElements.emplace_back(point);
  }
}

void CAdjustPointCtrl::PointHandlers(Element* point, bool on) {
  static const HandlerRow kRows[] = {
      {kEventPropertyChanged, &CAdjustPointCtrl::OnPointPropertyChanged},
      {kEventTouchDown, &CAdjustPointCtrl::OnPointTouchDown},
      {kEventTouchMove, &CAdjustPointCtrl::OnPointTouchMove},
      {kEventTouchUp, &CAdjustPointCtrl::OnPointTouchUp},
      {kEventKeyDown, &CAdjustPointCtrl::OnPointKeyDown},
      {kEventKeyUp, &CAdjustPointCtrl::OnPointKeyUp},
      // The check box's own click toggles it: the selection's look is put back after it.
      {kEventClicked, &CAdjustPointCtrl::OnIgnored},
  };
  SwitchHandlers(point, this, kRows, on);
}

// The handlers come off first, because hiding a point changes a property and would otherwise still
// call back into this control.
void CAdjustPointCtrl::DestroyPointElements() {
  Element* canvas = m_named[kCanvas].Get();
  for (auto& point : m_pointElements) {
    PointHandlers(point.Get(), false);
    point->SetVisible(0);
    if (canvas) canvas->RemoveChild(point.Get());
    // Detach empties the reference before the element is disposed of, so the clear below has
    // nothing left to release.
    Object::Dispose(point.Detach());
  }
  m_pointElements.clear();
}

// A null viewer is accepted, since SetViewer passes the old viewer before there is one and Destroy
// may run without any.
void CAdjustPointCtrl::ViewerHandlers(PhotoViewer* viewer, bool on) {
  if (!viewer) return;
  static const HandlerRow kRows[] = {
      {kEventPointerHover, &CAdjustPointCtrl::OnIgnored},
      {kEventTouchDown, &CAdjustPointCtrl::OnViewerTouchDown},
      {kEventTouchMove, &CAdjustPointCtrl::OnViewerTouchMove},
      {kEventTouchUp, &CAdjustPointCtrl::OnViewerTouchUp},
      {kEventKeyDown, &CAdjustPointCtrl::OnViewerKeyDown},
      {kEventKeyUp, &CAdjustPointCtrl::OnViewerKeyUp},
  };
  SwitchHandlers(viewer, this, kRows, on);
}

// Setting the same viewer again returns early, which keeps its handlers from being added twice.
// The old viewer loses its handlers while m_viewer still holds it.
void CAdjustPointCtrl::SetViewer(PhotoViewer* viewer) {
  if (viewer == m_viewer.Get()) return;
  ViewerHandlers(m_viewer.Get(), false);
  m_viewer = viewer;
  ViewerHandlers(viewer, true);
}

// Releases in the order of dependence: engine and overlay images, then the callbacks on the
// viewers, then the point elements, and the element tree last.
void CAdjustPointCtrl::Destroy() {
  if (m_engine) {
    m_engine->Uninitialize();
    m_engine = nullptr;
  }
  m_brows.clear();
  m_eyes.clear();
  m_lips.image = nullptr;
  UnbindAllHandlers();
  if (m_viewCallback) {
    if (CNormalCompareViewer* viewer = m_owner ? m_owner->GetCompareViewer() : nullptr) {
      const tagViewChangeCallback record{this, &CAdjustPointCtrl::OnViewChanged,
                                         static_cast<int32_t>(kEventPropertyChanged)};
      viewer->RemoveViewChangeCallback(&record);
    }
    m_viewCallback = false;
  }
  ViewerHandlers(m_viewer.Get(), false);
  m_viewer = nullptr;
  // Has to run before the named elements are cleared, because it takes the points out of the
  // canvas held in m_named[kCanvas].
  DestroyPointElements();
  for (auto& e : m_named) e = nullptr;
  DestroyTree();
}

// Null for an index out of range, so MoveElement and CanvasPosition can be given any index.
CheckBox* CAdjustPointCtrl::PointElement(int32_t i) const {
  return i >= 0 && i < static_cast<int32_t>(m_pointElements.size())
             ? m_pointElements[static_cast<size_t>(i)].Get()
             : nullptr;
}

// The touch and key handlers of the points use -1 to drop events whose sender is not a key point.
int32_t CAdjustPointCtrl::IndexOfPoint(Element* e) const {
  for (size_t i = 0; i < m_pointElements.size(); ++i)
    if (m_pointElements[i].Get() == e) return static_cast<int32_t>(i);
  return -1;
}

void CAdjustPointCtrl::ShowOverlayImages(bool show) {
  for (int32_t i = 0; i < kOrganImageCount; ++i)
    if (Element* e = OrganImage(i)) e->SetVisible(show ? 1 : 0);
}

// A call that repeats the current state changes nothing, not even m_mode.
void CAdjustPointCtrl::Activate(int32_t active, int32_t value) {
  if (active == m_active) return;
  m_active = active;
  m_mode = value;
  Element* root = GetRootElement();
  if (active) {
    if (!m_attached) AttachToParent();
    CMediaInfo* photo = m_owner ? m_owner->GetCurrentPhoto() : nullptr;
    if (m_engine) {
      if (!photo) return;
      // The curves and masks that Refresh asks for come from the engine, so its face data is
      // renewed before the call.
      m_engine->RefreshFaceInfo(photo);
    }
    Refresh();
    if (m_overlaysShown) UpdateOverlays(kOverlayAll);
  } else {
    if (m_pointElements.empty()) return;
    // Asks OnCanvasLayout for one more Refresh after the next activation, when the canvas may have
    // been laid out differently.
    m_layoutPending = true;
    for (auto& point : m_pointElements) point->SetVisible(0);
  }
  // Read after Refresh, which clears m_overlaysShown for a face that is not checked.
  ShowOverlayImages(active && m_overlaysShown);
  if (root) root->SetVisible(active ? 1 : 0);
}

// Returns true only for a face that has feature points, so callers use GetFeaturePoints without a
// test of their own. Both results are borrowed and must not be released. On false, *photo may
// still be set while *face is null.
bool CAdjustPointCtrl::CurrentFace(CMediaInfo** photo, CFaceInfo** face) {
  *photo = m_owner ? m_owner->GetCurrentPhoto() : nullptr;
  *face = nullptr;
  if (!*photo) return false;
  CFaceInfoSet* raw = nullptr;
  CAppAutoPtr<CFaceInfoSet> faces;
  // Attach takes over the reference handed out by GetFaceInfoSet, so the set is released on each
  // way out.
  if ((*photo)->GetFaceInfoSet(&raw) && raw) faces.Attach(raw);
  if (!faces) return false;
  int32_t index = -1;
  CFaceInfo* rawFace = nullptr;
  if (!faces->GetCurrentFace(&rawFace, &index) || !rawFace) return false;
  rawFace->Release();  // the set keeps it while the photo shows
  if (!rawFace->GetFeaturePoints()) return false;
  m_faceIndex = index;
  *face = rawFace;
  return true;
}

// The photo's rectangle in canvas coordinates. If the corners {0, 0} and {4000, 3000} map to {50,
// 20} and {450, 320} and the canvas lies at {10, 20}, the bounds are {40, 0, 440, 300}. When they
// cannot be worked out, the result is 32768 units in each direction.
tagBoundsD CAdjustPointCtrl::DragBounds() const {
  tagBoundsD bounds{-kScreenReach, -kScreenReach, kScreenReach, kScreenReach};
  CMediaInfo* photo = m_owner ? m_owner->GetCurrentPhoto() : nullptr;
  Element* canvas = m_named[kCanvas].Get();
  if (!photo || !m_viewer || !canvas || !m_named[kTemplate]) return bounds;
  CImageData* raw = nullptr;
  if (!photo->GetOrgImage(&raw) || !raw) return bounds;
  CAppAutoPtr<CImageData> source;
  source.Attach(raw);
  SIZE size{0, 0};
  source->GetSize(&size);
  int32_t xy[4] = {0, 0, size.cx, size.cy};
  if (!m_viewer->PhotoToViewPointsInt(xy, 2)) return bounds;
  return {xy[0] - canvas->GetActualX(), xy[1] - canvas->GetActualY(), xy[2] - canvas->GetActualX(),
          xy[3] - canvas->GetActualY()};
}

// m_selection decides which points are checked; the boxes merely mirror it, so this has to follow
// each change of the selection that should be seen.
void CAdjustPointCtrl::ApplyChecks() {
  for (int32_t i = 0; i < static_cast<int32_t>(m_pointElements.size()); ++i)
    m_pointElements[static_cast<size_t>(i)]->SetIsChecked(m_selection.IsChecked(i) ? 1 : 0);
}

// E_FAIL has two outcomes. With something missing or the photo not ready, the elements stay as
// they were; for a face that is not checked, the points and overlays are hidden first.
HRESULT CAdjustPointCtrl::Refresh() {
  Element* canvas = m_named[kCanvas].Get();
  if (!m_viewer || !m_owner || m_pointElements.empty() || !canvas) return E_FAIL;
  CMediaInfo* photo = nullptr;
  CFaceInfo* face = nullptr;
  if (!CurrentFace(&photo, &face) || photo->GetOrgImageStatus() != kImageStatusReady) return E_FAIL;
  // m_faceIndex is fresh here because CurrentFace set it just above.
  if (!photo->IsFaceChecked(m_faceIndex)) {
    for (auto& point : m_pointElements) point->SetVisible(0);
    if (m_overlaysShown) {
      ShowOverlayImages(false);
      m_overlaysShown = false;
    }
    return E_FAIL;
  }
  m_overlaysShown = true;
  ShowOverlayImages(true);
  UpdateOverlays(kOverlayAll);
  const CFaceFeaturePointsParam* points = face->GetFeaturePoints();
  const int32_t single = m_selection.SinglePoint();
  Application* app = GetApplication();
  for (int32_t i = 0; i < kKeyPointCount; ++i) {
    CheckBox* point = PointElement(i);
    if (!point) break;
    DPOINT p{static_cast<double>(points->keyPoints[i].x), static_cast<double>(points->keyPoints[i].y)};
    m_viewer->PhotoToViewPoints(&p, 1);
    // The canvas origin is taken off the view position; ElementToPhoto uses the same origin on the
    // way back, so an unmoved point returns to its pixel apart from rounding.
    MoveElement(i, ViewToPointElement({p.x, p.y}, canvas->GetActualX(), canvas->GetActualY()));
    point->SetVisible(1);
    point->SetIsChecked(m_selection.IsChecked(i) ? 1 : 0);
    // The arrow keys reach a point through its key handler, so the single selected point gets the
    // focus back after each refresh.
    if (single == i && app) app->SetFocusedElement(point);
  }
  return S_OK;
}

tagPointD CAdjustPointCtrl::CanvasPosition(int32_t i) const {
  CheckBox* point = PointElement(i);
  return point ? tagPointD{point->GetCanvasLeft(), point->GetCanvasTop()} : tagPointD{};
}

void CAdjustPointCtrl::MoveElement(int32_t i, tagPointD position) {
  if (CheckBox* point = PointElement(i)) {
    point->SetCanvasLeft(position.x);
    point->SetCanvasTop(position.y);
  }
}

void CAdjustPointCtrl::FocusDemoPoint(int32_t index) {
  if (m_demo) m_demo->FocusPoint(index);
}

// Changes the selection and the demonstration but not the boxes; callers follow with ApplyChecks.
void CAdjustPointCtrl::SelectPoint(int32_t index) {
  m_selection.SelectPoint(index);
  FocusDemoPoint(index);
}

// Also takes null or a foreign element: the selection then stays, and just the moved flag is
// cleared. With that flag down, the key-up after a Tab has nothing to store.
void CAdjustPointCtrl::SelectPointElement(Element* e) {
  const int32_t index = IndexOfPoint(e);
  if (index >= 0) {
    SelectPoint(index);
    ApplyChecks();
  }
  m_pointDrag.ClearMoved();
}

HRESULT CAdjustPointCtrl::SelectGroup(int32_t group) {
  if (m_pointElements.empty() || !m_selection.SelectGroup(group)) return E_FAIL;
  ApplyChecks();
  return S_OK;
}

// Converts from canvas to view to photo and rounds to whole pixels. With the photo shown at a
// tenth of its size, a nudge of 2 view units is a change of about 20 photo pixels.
bool CAdjustPointCtrl::ElementToPhoto(int32_t i, FacePoint* out) const {
  Element* canvas = m_named[kCanvas].Get();
  if (!canvas || !m_viewer) return false;
  const tagPointD view = PointElementToView(CanvasPosition(i), canvas->GetActualX(), canvas->GetActualY());
  DPOINT p{view.x, view.y};
  if (!m_viewer->ViewToPhotoPoints(&p, 1)) return false;
  const tagPointI rounded = RoundPhotoPoint({p.x, p.y});
  *out = {rounded.x, rounded.y};
  return true;
}

// Callers have already checked m_owner. The engine is renewed here so that the overlays the
// handlers rebuild next follow the new points.
HRESULT CAdjustPointCtrl::AfterFaceChange(CMediaInfo* photo) {
  photo->SetFaceDataChanged(1);
  if (m_engine) m_engine->RefreshFaceInfo(photo);
  return m_owner->EditAgain(photo);
}

// The return value is that of the new edit, so a failure can also come after the point has been
// stored.
HRESULT CAdjustPointCtrl::SetKeyPoint(int32_t index, FacePoint point) {
  CMediaInfo* photo = nullptr;
  CFaceInfo* face = nullptr;
  if (!m_owner || index < 0 || index >= kKeyPointCount || !CurrentFace(&photo, &face)) return E_FAIL;
  face->SetKeyPoint(index, PackPoint(point));
  return AfterFaceChange(photo);
}

// Changes a copy and stores it once, so moving a whole group leads to one change of the face and
// one request for an edit. A point that cannot be converted keeps its old coordinates.
HRESULT CAdjustPointCtrl::CommitGroup(int32_t group) {
  CMediaInfo* photo = nullptr;
  CFaceInfo* face = nullptr;
  int32_t first = 0, end = 0;
  if (!m_owner || !GetGroupRange(group, &first, &end) || !CurrentFace(&photo, &face)) return E_FAIL;
  CFaceFeaturePointsParam copy = *face->GetFeaturePoints();
  for (int32_t i = first; i < end; ++i) {
    FacePoint p{};
    if (ElementToPhoto(i, &p)) copy.keyPoints[i] = p;
  }
  // The outline is derived from the key points, so it is brought up to date before the copy goes
  // to the face.
  copy.UpdateOutlineFromKeyPoints();
  face->SetUsedFeaturePoints(&copy);
  return AfterFaceChange(photo);
}

// One offset, worked out from all the group's positions and the bounds, is added to each point, so
// the group keeps its shape at the photo's edge. The face is unchanged until CommitGroup.
void CAdjustPointCtrl::MoveGroup(int32_t group, double dx, double dy) {
  int32_t first = 0, end = 0;
  if (!GetGroupRange(group, &first, &end)) return;
  std::vector<tagPointD> positions;
  for (int32_t i = first; i < end; ++i) positions.push_back(CanvasPosition(i));
  const tagPointD offset = GroupMoveOffset(positions, dx, dy, DragBounds());
  for (int32_t i = first; i < end; ++i) {
    // positions starts at the group's first point: in a group from 6 to 11, point 8 is entry 2.
    const tagPointD p = positions[static_cast<size_t>(i - first)];
    MoveElement(i, {p.x + offset.x, p.y + offset.y});
  }
}

// ---- Pointer and keys on a point ------------------------------------------------------------------

void CAdjustPointCtrl::OnPointTouchDown(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  // Keeps the control alive until the handler returns, whatever the calls below set off.
  Ref<Object> hold(self);
  self->m_pointDrag.Begin(PositionOf(args));
  const int32_t index = self->IndexOfPoint(dynamic_cast<Element*>(sender));
  if (index < 0) return;
  self->SelectPoint(index);
  self->ApplyChecks();
  // A press alone is not a move; OnPointTouchUp stores nothing unless the flag is set again by a
  // later move.
  self->m_pointDrag.ClearMoved();
}

void CAdjustPointCtrl::OnPointTouchMove(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  const int32_t index = self->IndexOfPoint(dynamic_cast<Element*>(sender));
  if (index < 0) return;
  // Starts from the element's present position, so each event adds to the last one, within the
  // photo's bounds.
  self->MoveElement(
      index, self->m_pointDrag.Move(self->CanvasPosition(index), PositionOf(args), self->DragBounds()));
}

void CAdjustPointCtrl::OnPointTouchUp(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  Ref<Object> hold(self);
  auto* point = dynamic_cast<CheckBox*>(sender);
  const int32_t index = self->IndexOfPoint(point);
  // A click without a move ends here, so selecting a point does not cause a new edit.
  if (index < 0 || !self->m_pointDrag.Moved()) return;
  self->MoveElement(
      index, self->m_pointDrag.Move(self->CanvasPosition(index), PositionOf(args), self->DragBounds()));
  // The pointer can leave the point behind, for instance when the bounds stop it. The check is
  // then set here; a click on the point is put right in OnIgnored.
  if (!point->IsMouseOver()) point->SetIsChecked(1);
  self->m_pointDrag.Begin(PositionOf(args));
  FacePoint p{};
  if (!self->ElementToPhoto(index, &p)) return;
  self->SetKeyPoint(index, p);
  // Comes after SetKeyPoint, which has renewed the engine's face data.
  if (self->m_overlaysShown) self->UpdateOverlays(kOverlayAll);
}

void CAdjustPointCtrl::OnPointKeyDown(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  const int32_t index = self->IndexOfPoint(dynamic_cast<Element*>(sender));
  if (!self->m_active || !key || index < 0) return;
  Ref<Object> hold(self);
  const uint32_t vk = key->GetKey();
  if (vk == plat::VK_TAB) {
    CheckBox* next = self->PointElement(NextPointForTab(index, ShiftHeld()));
    if (Application* app = next ? GetApplication() : nullptr) app->SetFocusedElement(next);
    self->SelectPointElement(next);
    // Marked as handled so that Tab does not also move the focus in the usual way.
    args->SetHandled(1);
    return;
  }
  double dx = 0, dy = 0;
  if (!ArrowStep(vk, &dx, &dy)) return;
  // Moves just the element. A held key repeats this step many times, and OnPointKeyUp stores the
  // final position once.
  self->MoveElement(index, self->m_pointDrag.Nudge(self->CanvasPosition(index), dx, dy, self->DragBounds()));
  args->SetHandled(1);
}

void CAdjustPointCtrl::OnPointKeyUp(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  const int32_t index = self->IndexOfPoint(dynamic_cast<Element*>(sender));
  if (!self->m_active || !key || index < 0 || !self->m_pointDrag.Moved()) return;
  double dx = 0, dy = 0;
  if (key->GetKey() != plat::VK_TAB && !ArrowStep(key->GetKey(), &dx, &dy)) return;
  Ref<Object> hold(self);
  self->MoveElement(index, ClampToBounds(self->CanvasPosition(index), self->DragBounds()));
  // Cleared before the conversion, so even when that fails the next key-up does not try to store
  // this move.
  self->m_pointDrag.ClearMoved();
  FacePoint p{};
  if (!self->ElementToPhoto(index, &p)) return;
  self->SetKeyPoint(index, p);
  if (self->m_overlaysShown) self->UpdateOverlays(kOverlayAll);
}

void CAdjustPointCtrl::OnPointPropertyChanged(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  auto* point = dynamic_cast<Element*>(sender);
  if (change && point && change->GetPropertyId() == kPropIsMouseOver && point->IsMouseOver() &&
      self->m_framework)
    self->m_framework->RestoreCursor();
  // Applies to each property change of a point, not just to the pointer entering it.
  args->SetHandled(1);
}

// Serves two events: a click on a point puts the checks back, while the viewer's hover passes
// through without effect.
void CAdjustPointCtrl::OnIgnored(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  if (args->GetEventId() == kEventClicked && self->IndexOfPoint(dynamic_cast<Element*>(sender)) >= 0)
    self->ApplyChecks();
}

// ---- Pointer and keys on the view: a whole eye or the mouth ---------------------------------------

void CAdjustPointCtrl::OnViewerTouchDown(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  if (!self->m_active) return;
  // Indexed by key point, as GroupAtPoint needs to tell the groups apart; a missing element leaves
  // an empty box.
  std::array<tagPointBox, kKeyPointCount> boxes{};
  for (int32_t i = 0; i < kKeyPointCount; ++i)
    if (CheckBox* p = self->PointElement(i))
      boxes[static_cast<size_t>(i)] = {p->GetActualX(), p->GetActualY(), p->GetActualWidth(),
                                       p->GetActualHeight()};
  const tagPointD at = PositionOf(args);
  const int32_t group = GroupAtPoint(boxes, at.x, at.y);
  if (group < 0) return;
  Ref<Object> hold(self);
  // The old group's members are dropped first, so the new group does not add to them.
  self->m_selection.ClearGroupMembers();
  self->SelectGroup(group);
  if (self->m_demo) self->m_demo->FocusGroup(group);
  // Armed lets the following moves drag the group; with m_groupMoved still false, a plain click
  // changes no face data.
  self->m_groupArmed = true;
  self->m_groupMoved = false;
  self->m_lastGroupPointer = at;
}

void CAdjustPointCtrl::OnViewerTouchMove(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  if (!self->m_active || !self->m_groupArmed) return;
  const tagPointD at = PositionOf(args);
  // Each event moves the group by the distance since the last one: a pointer going from 100 to 103
  // to 107 gives steps of 3 and 4.
  self->MoveGroup(self->m_selection.CurrentGroup(), at.x - self->m_lastGroupPointer.x,
                  at.y - self->m_lastGroupPointer.y);
  self->m_groupMoved = true;
  self->m_lastGroupPointer = at;
  args->SetHandled(1);
}

// The common end of a pointer drag and a key move. The overlays are rebuilt after CommitGroup
// because their shapes follow the stored points.
void CAdjustPointCtrl::EndGroupDrag() {
  const int32_t group = m_selection.CurrentGroup();
  if (group >= 0 && m_groupMoved) {
    CommitGroup(group);
    m_groupMoved = false;
    if (m_overlaysShown) UpdateOverlays(kOverlayAll);
  }
  m_groupArmed = false;
}

void CAdjustPointCtrl::OnViewerTouchUp(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  if (!self->m_active || !self->m_groupArmed) return;
  Ref<Object> hold(self);
  self->EndGroupDrag();
}

void CAdjustPointCtrl::OnViewerKeyDown(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  auto* key = dynamic_cast<KeyEventArgs*>(args);
  if (!self->m_active || !key) return;
  // A key press arms the group without a touch before it, so that OnViewerKeyUp accepts the
  // release and stores the move.
  self->m_groupArmed = true;
  // Any other key moves the group by nothing.
  double dx = 0, dy = 0;
  ArrowStep(key->GetKey(), &dx, &dy);
  self->MoveGroup(self->m_selection.CurrentGroup(), dx, dy);
  self->m_groupMoved = true;
  // Keeps a drag in progress in step with the keys. After Right at x 100 the stored x is 102, so a
  // pointer going on to 105 adds 3 and the group has moved 5 in total.
  self->m_lastGroupPointer.x += dx;
  self->m_lastGroupPointer.y += dy;
  args->SetHandled(1);
}

void CAdjustPointCtrl::OnViewerKeyUp(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  if (!self->m_active || !self->m_groupArmed) return;
  Ref<Object> hold(self);
  self->EndGroupDrag();
}

// ---- Refresh triggers -----------------------------------------------------------------------------

void CAdjustPointCtrl::OnCanvasLayout(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CAdjustPointCtrl*>(listener);
  // A layout while the mode is off leaves the flag set, which saves the refresh for the first
  // layout after activation.
  if (!self->m_active || !self->m_layoutPending) return;
  Ref<Object> hold(self);
  self->Refresh();
  self->m_layoutPending = false;
  if (self->m_overlaysShown) self->UpdateOverlays(kOverlayAll);
}

void CAdjustPointCtrl::OnViewChanged(IUnknown* object, Element*, EventArgs* args, int32_t*) {
  auto* self = static_cast<CAdjustPointCtrl*>(static_cast<Object*>(object));
  if (!self->m_active) return;
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  // The canvas positions come from the viewer's mapping, so a change of its place, size or mapping
  // makes them stale; other properties need no work.
  if (!change || !IsViewProperty(change->GetPropertyId())) return;
  Ref<Object> hold(self);
  self->Refresh();
  if (self->m_overlaysShown) self->UpdateOverlays(kOverlayAll);
}

// ---- Organ overlays -------------------------------------------------------------------------------

HRESULT CAdjustPointCtrl::UpdateOverlays(int32_t flags) {
  // Works on the face in m_faceIndex, so CurrentFace must have run for this photo. Kinds not asked
  // for keep their images but are still placed anew, and one kind that fails does not hold back
  // the others.
  CMediaInfo* photo = m_owner ? m_owner->GetCurrentPhoto() : nullptr;
  if (!m_engine || !m_viewer || !photo || photo->GetOrgImageStatus() != kImageStatusReady) return E_FAIL;
  if (flags & kOverlayBrows) BuildBrowOverlays();
  if (flags & kOverlayEyes) BuildEyeOverlays();
  // The lips are rebuilt together with the eyes as well as on their own flag.
  if (flags & (kOverlayEyes | kOverlayLips)) BuildLipOverlay();
  PlaceOverlays();
  return S_OK;
}

HRESULT CAdjustPointCtrl::BuildBrowOverlays() {
  // Emptied before anything can fail, so curves of an earlier face or zoom do not stay behind.
  m_brows.clear();
  if (!m_engine || !m_viewer) return E_FAIL;
  KVX_BrowCurve curves[2]{};
  if (m_engine->GetBrowCurve(m_faceIndex, &curves[0], &curves[1]) != 0) return S_OK;
  for (int side = 0; side < 2; ++side) {
    const KVX_BrowCurve& curve = curves[side];
    if (curve.count <= 0 || !curve.points) continue;
    std::vector<tagPointD> view;
    for (int32_t i = 0; i < curve.count; ++i) {
      DPOINT p{static_cast<double>(curve.points[i].x), static_cast<double>(curve.points[i].y)};
      // The curve is drawn in view units, so the picture fits one zoom level and has to be drawn
      // again after a change of zoom, unlike the eye and lip masks.
      m_viewer->PhotoToViewPoints(&p, 1);
      view.push_back({p.x, p.y});
    }
    double minX = 0, minY = 0;
    int32_t w = 0, h = 0;
    const std::vector<tagCurvePointF> points = CurveInBox(view, &minX, &minY, &w, &h);
    if (w == 0 || h == 0) {
      if (side == 0) return E_FAIL;
      continue;
    }
    CImageData* image = DrawBrowImage(points, w, h, static_cast<int32_t>(plat::GetTickCount()));
    if (!image) continue;
    tagOrganOverlay overlay;
    overlay.kind = kOverlayKindViewPosition;
    // Relative to the viewer: a curve whose leftmost point is at view x 110, in a viewer at 10, is
    // placed at 100.
    overlay.x = minX - m_viewer->GetActualX();
    overlay.y = minY - m_viewer->GetActualY();
    overlay.image.Attach(image);
    m_brows.push_back(std::move(overlay));
  }
  return S_OK;
}

HRESULT CAdjustPointCtrl::BuildEyeOverlays() {
  m_eyes.clear();
  if (!m_viewer || !m_engine) return E_FAIL;
  KVX_Mask masks[2]{};
  if (m_engine->GetEyeMask(m_faceIndex, &masks[0], &masks[1]) != 0) return S_OK;
  for (const KVX_Mask& mask : masks) {
    // An eye without a mask adds no entry, so m_eyes holds from none to two overlays.
    if (!mask.data) continue;
    CImageData* image = MakeMaskOverlayImage(mask, m_eyeColour);
    if (!image) continue;
    tagOrganOverlay overlay;
    overlay.kind = kOverlayKindPhotoRect;
    // The rectangle stays in photo pixels; PlaceOverlays maps it, so the mask is stretched to the
    // current zoom.
    overlay.photoRect = {mask.left, mask.top, mask.right, mask.bottom};
    overlay.image.Attach(image);
    m_eyes.push_back(std::move(overlay));
  }
  return S_OK;
}

HRESULT CAdjustPointCtrl::BuildLipOverlay() {
  if (!m_viewer) return E_FAIL;
  // m_lips is a single reused record, and a null image is what marks it as having no lips to show.
  m_lips.image = nullptr;
  if (!m_engine) return E_FAIL;
  KVX_Mask mask{};
  if (m_engine->GetLipMask(m_faceIndex, &mask) != 0 || !mask.data) return S_OK;
  CImageData* image = MakeMaskOverlayImage(mask, m_lipColour);
  if (!image) return S_OK;
  m_lips.kind = kOverlayKindPhotoRect;
  m_lips.photoRect = {mask.left, mask.top, mask.right, mask.bottom};
  m_lips.image.Attach(image);
  return S_OK;
}

void CAdjustPointCtrl::PlaceOverlays() {
  std::vector<const tagOrganOverlay*> overlays;
  for (const auto& o : m_brows) overlays.push_back(&o);
  for (const auto& o : m_eyes) overlays.push_back(&o);
  // Added even without an image, so that the element it falls to is cleared of an older picture.
  overlays.push_back(&m_lips);
  const size_t count = std::min(overlays.size(), static_cast<size_t>(kOrganImageCount));
  for (size_t k = 0; k < count; ++k) {
    // Images are given out by place in the list, not by organ: two brows, two eyes and the lips
    // take them in that order, while without brows the eyes begin at image 0.
    auto* element = dynamic_cast<Image*>(OrganImage(static_cast<int32_t>(k)));
    if (!element) continue;
    const tagOrganOverlay& o = *overlays[k];
    SIZE size{0, 0};
    if (o.image) o.image->GetSize(&size);
    if (o.kind == kOverlayKindViewPosition) {
      element->SetCanvasLeft(o.x);
      element->SetCanvasTop(o.y);
      if (o.image) {
        element->SetWidth(size.cx);
        element->SetHeight(size.cy);
      }
    } else {
      DPOINT corners[2] = {{static_cast<double>(o.photoRect.left), static_cast<double>(o.photoRect.top)},
                           {static_cast<double>(o.photoRect.right), static_cast<double>(o.photoRect.bottom)}};
      // Both corners are mapped, so the size follows the zoom: a mask from x 1000 to 1400 is 100
      // units wide at a quarter of full size.
      m_viewer->PhotoToViewPoints(corners, 2);
      element->SetCanvasLeft(corners[0].x - m_viewer->GetActualX());
      element->SetCanvasTop(corners[0].y - m_viewer->GetActualY());
      if (o.image) {
        element->SetWidth(corners[1].x - corners[0].x);
        element->SetHeight(corners[1].y - corners[0].y);
      }
    }
    if (o.image) {
      CAppAutoPtr<CQuillonImageData> thumb(new CQuillonImageData(o.image.Get()));
      element->SetImageThumb(thumb.Get());
    } else {
      // Takes away the picture of an organ that is no longer found.
      element->SetImageThumb(nullptr);
    }
    element->RefreshSource();
  }
}

}  // namespace MyApp
