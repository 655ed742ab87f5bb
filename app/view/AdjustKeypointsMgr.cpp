/*
 * Runs the key-point adjustment of a photo view: a demonstration pane with blinking points on a
 * sample face, and a manager that switches face rectangles, point control and demonstration on and
 * off. Create has to come before Activate, since it builds the child controls that Activate
 * switches. A changed point arrives through EditAgain, which records a step and renders the photo
 * again, while Undo and Redo put a recorded step back into the current face. The recorded steps
 * belong to one photo path and one face index and are not used once either differs.
 */
#include "app/view/AdjustKeypointsMgr.h"

#include "app/edit/EditProcessorMgr.h"
#include "app/edit/StyleResource.h"
#include "app/framework/Interfaces.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/library/ModelFileSetMgr.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/view/AdjustPointCtrl.h"
#include "app/view/FaceRectMgr.h"
#include "app/view/NormalCompareViewer.h"
#include "app/view/ViewMgr.h"
#include "ui/controls/Button.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// How the demonstration zooms to a group: its scale, the two demo points it centres between and a
// vertical shift in image pixels. The eye groups use the eyebrow points of their side.
struct DemoZoom {
  double scale;
  int32_t a, b;
  double shift;
};
// False means the group has no zoom of its own, and *out is then left as it was. Both groups of a
// side share one entry, so going from eye to eyebrow does not move the picture.
bool DemoZoomOf(int32_t group, DemoZoom* out) {
  switch (group) {
    case kGroupLeftEye:
    case kGroupLeftEyebrow:
      *out = {0.7, 2, 4, -20};
      return true;
    case kGroupRightEye:
    case kGroupRightEyebrow:
      *out = {0.7, 5, 7, -20};
      return true;
    case kGroupMouth:
      *out = {0.6, 18, 20, -30};
      return true;
    case kGroupNose:
      *out = {0.8, 16, 17, 20};
      return true;
    default:
      return false;
  }
}

// These are the changes that can move the photo on screen and so call for placing the points
// again. The range test relies on the ids from kPropActualX to kPropActualHeight being
// consecutive.
bool IsViewProperty(uint32_t id) {
  return (id >= kPropActualX && id <= kPropActualHeight) || id == kPropFrameRect || id == kPropPP2MPFun;
}

}  // namespace

// ---- The demonstration ----------------------------------------------------------------------------

CAdjustDemoCtrl::CAdjustDemoCtrl(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                                 CModelFileSetMgr* samples)
    : CUIComponentBase(framework, manager, root), m_samples(samples) {}

// Fails only without a root or the samples. A missing canvas, template or picture viewer still
// gives 1; the other methods test those pointers and do nothing without them.
int32_t CAdjustDemoCtrl::Create() {
  Element* root = GetRootElement();
  if (!root || !m_samples) return 0;
  m_canvas = FindElementByName(root, "Can_SPoint");
  m_template = FindElementByName(root, "Chk_SSample");
  if (m_template) {
    // The template serves only as the pattern for the clones, so it stays hidden;
    // CreatePointElements enables the clones and PlacePoints shows them.
    m_template->SetVisible(0);
    m_template->SetEnable(0);
  }
  m_viewer = std::make_unique<CSinglePhotoViewer>(root);
  if (m_viewer->Attach("Pov_Pic")) {
    m_view = m_viewer->View();
    OnSampleLoaded();
  }
  m_points = m_samples->GetDemoKeyPoints();
  CreatePointElements();
  if (m_view) BindElement(m_view.Get(), kEventPropertyChanged, &CAdjustDemoCtrl::OnViewerPropertyChanged);
  BindElements();
  return 1;
}

void CAdjustDemoCtrl::BindElements() {
  BindNamed("Btn_DeleteW", kEventClicked, &CAdjustDemoCtrl::OnClose);
}

void CAdjustDemoCtrl::OnSampleLoaded() {
  if (!m_viewer || !m_samples) return;
  CImageData* raw = nullptr;
  if (!m_samples->GetDemoImage(&raw) || !raw) return;
  CAppAutoPtr<CImageData> image;
  // Attach takes over the reference that GetDemoImage handed out, so it is released on return.
  image.Attach(raw);
  m_viewer->SetImage(image.Get());
}

void CAdjustDemoCtrl::CreatePointElements() {
  if (!m_canvas || !m_template) return;
  for (int32_t i = 0; i < kKeyPointCount; ++i) {
    Ref<Object> clone = Adopt(m_template->Clone());
    auto* element = dynamic_cast<Element*>(clone.Get());
    if (!element) return;
    element->SetEnable(1);
    m_canvas->InsertChild(-1, element);
    // An element's place in this list is its key-point index. A failed clone ends the loop with a
    // shorter list, and PointElement then answers null for the rest.
    m_pointElements.emplace_back(element);
  }
}

Element* CAdjustDemoCtrl::PointElement(int32_t i) const {
  return i >= 0 && i < static_cast<int32_t>(m_pointElements.size())
             ? m_pointElements[static_cast<size_t>(i)].Get()
             : nullptr;
}

// Only a change of active counts: Activate(1, 2) after Activate(1, 0) returns at once and leaves
// m_mode at 0.
void CAdjustDemoCtrl::Activate(int32_t active, int32_t value) {
  if (active == m_active) return;
  m_active = active;
  m_mode = value;
  const TimerCallbackInfo info{this, &CAdjustDemoCtrl::BlinkProc, kBlinkTimerId};
  if (active) {
    // The image goes in before the points are placed, because their positions come from the
    // viewer's mapping of that photo.
    OnSampleLoaded();
    PlacePoints();
    // m_timerOn is set only when the framework accepted the timer, so a removal always answers a
    // successful add.
    if (m_framework && !m_timerOn) m_timerOn = m_framework->AddTimerCallback(&info, kBlinkIntervalMs) == S_OK;
  } else if (m_framework && m_timerOn) {
    m_framework->RemoveTimerCallback(&info);
    m_timerOn = false;
  }
  if (Element* root = GetRootElement()) root->SetVisible(active ? 1 : 0);
}

// Runs on activation and again whenever the viewer moves or is resized or zoomed, since the
// elements sit on the canvas and do not follow the photo themselves. The first missing element or
// failed conversion ends the pass, leaving the later points where they were.
void CAdjustDemoCtrl::PlacePoints() {
  if (!m_view) return;
  auto* viewer = dynamic_cast<PhotoViewer*>(m_view.Get());
  if (!viewer) return;
  for (int32_t i = 0; i < kKeyPointCount; ++i) {
    Element* e = PointElement(i);
    if (!e) return;
    DPOINT p{static_cast<double>(m_points[static_cast<size_t>(i)].x),
             static_cast<double>(m_points[static_cast<size_t>(i)].y)};
    if (!viewer->PhotoToViewPoints(&p, 1)) return;
    // The viewer's own position is taken off to get a place relative to it: a point mapped to x =
    // 130 in a viewer at 30 gets a left of 100.
    e->SetCanvasLeft(p.x - viewer->GetActualX());
    e->SetCanvasTop(p.y - viewer->GetActualY());
    e->SetVisible(1);
  }
}

void CAdjustDemoCtrl::OnViewerPropertyChanged(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CAdjustDemoCtrl*>(listener);
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  if (change && IsViewProperty(change->GetPropertyId())) self->PlacePoints();
  // The event is marked handled even when the property does not concern the points.
  args->SetHandled(1);
}

void CAdjustDemoCtrl::OnClose(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CAdjustDemoCtrl*>(listener);
  // The extra reference keeps the control alive until the end of the function, even if the close
  // handler drops the last other one.
  Ref<Object> hold(self);
  // With a handler set, closing is left wholly to it, including the profile entry; the code below
  // serves a control used without one.
  if (self->m_onClose) {
    self->m_onClose();
    return;
  }
  if (!self->m_manager) return;
  IAPPProfile* profile = self->m_manager->GetProfile();
  if (!profile || !self->m_active) return;
  self->Activate(0, 0);
  profile->SetUserInt("GeneralSetting", "AdjustDemo_NeedShow", 0);
  profile->FlushUser();
}

// The context is the object that Activate put into the TimerCallbackInfo. It is held during the
// tick so that it cannot go away under OnBlinkTimer.
HRESULT CAdjustDemoCtrl::BlinkProc(IUnknown* context, int32_t id, int32_t*) {
  auto* self = static_cast<CAdjustDemoCtrl*>(static_cast<Object*>(context));
  Ref<Object> hold(self);
  self->OnBlinkTimer(id);
  return S_OK;
}

// Every tick inverts the check state of the highlighted points, so points that start out alike
// keep blinking in step.
void CAdjustDemoCtrl::OnBlinkTimer(int32_t id) {
  if (id != kBlinkTimerId) return;
  for (int32_t i : m_blinking)
    if (auto* check = dynamic_cast<CheckBox*>(PointElement(i)))
      check->SetIsChecked(check->GetIsChecked() ? 0 : 1);
}

// Has to run before m_blinking is replaced: a point leaving the list on a checked tick would
// otherwise stay checked, as the timer no longer reaches it.
void CAdjustDemoCtrl::UncheckBlinking() {
  for (int32_t i : m_blinking)
    if (auto* check = dynamic_cast<CheckBox*>(PointElement(i))) check->SetIsChecked(0);
}

void CAdjustDemoCtrl::HighlightPoint(int32_t index) {
  UncheckBlinking();
  m_blinking = {index};
}

void CAdjustDemoCtrl::HighlightGroup(int32_t group) {
  UncheckBlinking();
  m_blinking.clear();
  int32_t first = 0, end = 0;
  // The end is exclusive: a range of 2 to 5 blinks points 2, 3 and 4. Groups past kGroupMouth
  // blink nothing.
  if (group <= kGroupMouth && GetGroupRange(group, &first, &end))
    for (int32_t i = first; i < end; ++i) m_blinking.push_back(i);
}

// Only the one point blinks, but the view goes to its whole group. A point without a group is
// highlighted and the view stays put.
void CAdjustDemoCtrl::FocusPoint(int32_t index) {
  HighlightPoint(index);
  const int32_t group = GroupOfPoint(index);
  if (group >= 0) ZoomToGroup(group);
}

void CAdjustDemoCtrl::FocusGroup(int32_t group) {
  HighlightGroup(group);
  ZoomToGroup(group);
}

void CAdjustDemoCtrl::ZoomToGroup(int32_t group) {
  if (!m_viewer || !m_samples || group < 0 || group >= kKeyPointGroupCount) return;
  CImageData* raw = nullptr;
  if (!m_samples->GetDemoImage(&raw) || !raw) return;
  CAppAutoPtr<CImageData> image;
  image.Attach(raw);
  // The face sides have no zoom entry; they are shown by fitting the whole picture.
  if (group == kGroupFaceSides) {
    m_viewer->FitToView();
    return;
  }
  DemoZoom zoom{};
  if (!DemoZoomOf(group, &zoom)) return;
  SIZE size{0, 0};
  image->GetSize(&size);
  const FacePoint& a = m_points[static_cast<size_t>(zoom.a)];
  const FacePoint& b = m_points[static_cast<size_t>(zoom.b)];
  m_viewer->SetZoom(zoom.scale);
  // The offset is the image centre minus the midpoint of the two points. For a width of 600 and
  // points at 200 and 241 that is (600 - 441) * 0.5 = 79.5; the cast comes before the halving, so
  // the half pixel survives.
  m_viewer->SetOffset(static_cast<int32_t>(size.cx - a.x - b.x) * 0.5,
                      static_cast<int32_t>(size.cy - a.y - b.y) * 0.5 + zoom.shift);
}

// The timer goes first because its record holds a bare pointer to this object, then the handlers,
// so that no event arrives while the elements are being taken apart.
void CAdjustDemoCtrl::Destroy() {
  if (m_timerOn && m_framework) {
    const TimerCallbackInfo info{this, &CAdjustDemoCtrl::BlinkProc, kBlinkTimerId};
    m_framework->RemoveTimerCallback(&info);
    m_timerOn = false;
  }
  UnbindAllHandlers();
  for (auto& e : m_pointElements) {
    if (m_canvas) m_canvas->RemoveChild(e.Get());
    // Detach empties the list's entry, so the clear() below has no reference left to release.
    Object::Dispose(e.Detach());
  }
  m_pointElements.clear();
  m_view = nullptr;
  if (m_viewer) m_viewer->Detach();
  m_viewer.reset();
  m_canvas = m_template = nullptr;
  SetRootElement(nullptr);
}

// ---- The manager ----------------------------------------------------------------------------------

CAdjustKeypointsMgr::CAdjustKeypointsMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                                         CViewMgr* view)
    : CUIComponentBase(framework, manager, root), m_view(view) {}

CAdjustKeypointsMgr::~CAdjustKeypointsMgr() = default;

CNormalCompareViewer* CAdjustKeypointsMgr::GetCompareViewer() const {
  return m_view ? m_view->GetViewer() : nullptr;
}

// The result is borrowed: the reference is given back here, so callers must neither release the
// photo nor keep it beyond its stay in the set.
CMediaInfo* CAdjustKeypointsMgr::GetCurrentPhoto() const {
  CMediaFileSetMgr* photos = m_view ? m_view->Services().photos : nullptr;
  if (!photos) return nullptr;
  CMediaInfo* raw = nullptr;
  photos->GetCurrentMediaInfo(&raw);
  if (raw) raw->Release();  // the set keeps it
  return raw;
}

IAPPProfile* CAdjustKeypointsMgr::Profile() const {
  return m_manager ? m_manager->GetProfile() : nullptr;
}

// May be called again: the children are built only when absent, while the viewers they work on are
// set anew on each call.
int32_t CAdjustKeypointsMgr::Create() {
  Element* root = GetRootElement();
  CNormalCompareViewer* viewer = GetCompareViewer();
  if (!root || !viewer) return 0;
  Element* grid = FindElementByName(viewer->GetTreeRoot(), "grid_pv");
  if (!grid) grid = viewer->GetTreeRoot();
  if (!m_demo) {
    m_demoHost = FindElementByName(root, "Dpl_Pic");
    m_demoButton = FindElementByName(root, "Btn_Pic");
    if (m_demoHost) {
      m_demo = Make<CAdjustDemoCtrl>(m_framework, m_manager, m_demoHost.Get(), m_view->Services().samples);
      m_demo->Create();
      // Closing goes through the view when there is one, as the button's click does. The lambda
      // captures a bare this, which is why Destroy clears the handler.
      m_demo->SetCloseHandler([this] {
        if (m_view)
          m_view->CloseDemo();
        else
          CloseDemo();
      });
      m_demoHost->SetVisible(0);
    }
  }
  if (!m_rects) {
    m_rects = Make<CFaceRectMgr>(m_framework, m_manager, grid, this);
    m_rects->Create();
  }
  m_rects->SetViewer(viewer->RightView());
  if (!m_points) {
    m_points = Make<CAdjustPointCtrl>(m_framework, m_manager, grid, this);
    m_points->Create();
  }
  m_points->SetViewer(viewer->LeftView());
  m_points->SetDemo(m_demo.Get());
  BindElements();
  return 1;
}

void CAdjustKeypointsMgr::BindElements() {
  if (m_demoButton) BindElement(m_demoButton.Get(), kEventClicked, &CAdjustKeypointsMgr::OnDemoButton);
}

void CAdjustKeypointsMgr::Destroy() {
  UnbindAllHandlers();
  // The point control was given the demonstration through SetDemo, so it is destroyed before it.
  if (m_points) {
    m_points->Destroy();
    m_points = nullptr;
  }
  if (m_rects) {
    m_rects->Destroy();
    m_rects = nullptr;
  }
  if (m_demo) {
    // A demonstration still held elsewhere, for instance inside its own OnClose, can then no
    // longer call into this manager.
    m_demo->SetCloseHandler(nullptr);
    m_demo->Destroy();
    m_demo = nullptr;
  }
  m_demoButton = m_demoHost = nullptr;
  SetRootElement(nullptr);
}

// Relies on m_mode already holding the new mode, so Activate stores it before calling this.
void CAdjustKeypointsMgr::ResetControls() {
  if (m_rects) {
    m_rects->RebuildFaceRects();
    m_rects->Activate(1, 0);
  }
  if (m_points) {
    m_points->SelectPoint(0);
    m_points->Activate(1, 0);
  }
  if (CNormalCompareViewer* viewer = GetCompareViewer()) {
    // A fit still pending from an earlier activation is dropped first; only key-point mode
    // schedules a new one.
    viewer->CancelFitToFace();
    if (m_mode == kModeKeypoints) viewer->ScheduleFitToFace(kFitToFaceDelayMs);
  }
}

void CAdjustKeypointsMgr::Activate(int32_t active, int32_t mode) {
  // As only active is compared, changing the mode needs an Activate(0, ...) in between. Without a
  // profile nothing changes, not even m_active, and the code below can use Profile() untested.
  if (active == m_active || !Profile()) return;
  m_active = active;
  m_mode = mode;
  CNormalCompareViewer* viewer = GetCompareViewer();
  auto showButton = [&](bool on) {
    if (m_demoButton) m_demoButton->SetVisible(on ? 1 : 0);
  };
  if (active) ResetControls();
  if (active && mode == kModeKeypoints) {
    // The history starts over on entry, so undo cannot reach behind the moment the mode was
    // switched on.
    ResetPointHistory();
    showButton(true);
    // The default of 1 shows the demonstration until the user closes it, which stores 0.
    if (m_demo && Profile()->GetUserInt("GeneralSetting", "AdjustDemo_NeedShow", 1) != 0)
      m_demo->Activate(1, 0);
    if (m_points) m_points->Activate(1, 0);
    if (m_rects && viewer) {
      // In key-point mode the rectangles lie over the left view, where the points are too; the
      // other mode puts them over the right one.
      m_rects->SetViewer(viewer->LeftView());
      m_rects->Activate(1, 0);
    }
    return;
  }
  // Reached both by the other mode and by switching off. ResetControls may just have activated the
  // points, so they are switched off again here.
  if (m_demo) m_demo->Activate(0, 0);
  if (m_points) m_points->Activate(0, 0);
  showButton(false);
  if (active) {
    if (m_rects && viewer) {
      m_rects->SetViewer(viewer->RightView());
      // Activate compares the mode too: the layout pass runs with selection mode's look.
      m_rects->Activate(1, mode);
    }
    CMediaInfo* photo = GetCurrentPhoto();
    if (photo && photo->GetFaceCount() == 1 && m_view) m_view->ShowLockTip(true);
    return;
  }
  if (m_rects) m_rects->Activate(0, 0);
  if (m_view) m_view->ShowLockTip(false);
}

void CAdjustKeypointsMgr::RefreshFaceRects() {
  if (m_rects) m_rects->RefreshFaceRects();
}

// A changed photo or face starts a new history before the points are redrawn; for the same face
// the recorded steps stay.
void CAdjustKeypointsMgr::RefreshPoints() {
  if (!HistoryIsCurrent()) ResetPointHistory();
  if (m_points) m_points->Refresh();
}

// Gives a face only if it has feature points, so callers may dereference GetFeaturePoints()
// untested. The face is borrowed, like the photo, and index may have been written even when the
// result is null.
CFaceInfo* CAdjustKeypointsMgr::CurrentFace(CMediaInfo* photo, int32_t* index) const {
  if (!photo) return nullptr;
  CFaceInfoSet* raw = nullptr;
  CAppAutoPtr<CFaceInfoSet> faces;
  if (photo->GetFaceInfoSet(&raw) && raw) faces.Attach(raw);
  CFaceInfo* face = nullptr;
  if (!faces || !faces->GetCurrentFace(&face, index) || !face) return nullptr;
  face->Release();  // the set keeps it while the photo shows
  return face->GetFeaturePoints() ? face : nullptr;
}

bool CAdjustKeypointsMgr::HistoryIsCurrent() const {
  CMediaInfo* photo = GetCurrentPhoto();
  // The order of the tests matters: a face from CurrentFace implies a photo, so GetPath is not
  // reached with a null one, and index is filled in before it is compared.
  int32_t index = -1;
  return m_pointIndex >= 0 && CurrentFace(photo, &index) && index == m_pointFace &&
         photo->GetPath() == m_pointPhoto;
}

// Everything is cleared first, so without a usable face the index stays at -1 and both undo and
// redo are refused. Otherwise step 0 is the face's points as they are now, the state that undo can
// go back to.
void CAdjustKeypointsMgr::ResetPointHistory() {
  m_pointSteps.clear();
  m_pointIndex = -1;
  m_pointPhoto.clear();
  m_pointFace = -1;
  CMediaInfo* photo = GetCurrentPhoto();
  int32_t index = -1;
  CFaceInfo* face = CurrentFace(photo, &index);
  if (!face) return;
  m_pointSteps.push_back(*face->GetFeaturePoints());
  m_pointIndex = 0;
  m_pointPhoto = photo->GetPath();
  m_pointFace = index;
}

bool CAdjustKeypointsMgr::CanUndo() const {
  return m_pointIndex > 0 && HistoryIsCurrent();
}

bool CAdjustKeypointsMgr::CanRedo() const {
  // With three steps and the index at 2, 3 < 3 is false; after one undo the index is 1, and 2 < 3
  // allows a redo.
  return m_pointIndex + 1 < static_cast<int32_t>(m_pointSteps.size()) && HistoryIsCurrent();
}

void CAdjustKeypointsMgr::Undo() {
  if (CanUndo()) RestorePoints(m_pointIndex - 1);
}

void CAdjustKeypointsMgr::Redo() {
  if (CanRedo()) RestorePoints(m_pointIndex + 1);
}

// Moves within the list without adding to it; index must be a valid step, which CanUndo and
// CanRedo ensure. The points go into the face before the edit is started, so that it works from
// the restored ones.
void CAdjustKeypointsMgr::RestorePoints(int32_t index) {
  CMediaInfo* photo = GetCurrentPhoto();
  int32_t faceIndex = -1;
  CFaceInfo* face = CurrentFace(photo, &faceIndex);
  if (!face) return;
  m_pointIndex = index;
  face->SetUsedFeaturePoints(&m_pointSteps[static_cast<size_t>(index)]);
  photo->SetFaceDataChanged(1);
  // At once, as the panels' undo: the result is there when the step returns.
  CEditProcessorMgr* editor = m_view ? m_view->Services().editor : nullptr;
  CStyleResource* raw = nullptr;
  CAppAutoPtr<CStyleResource> style;
  if (photo->GetStyleResource(&raw) && raw) style.Attach(raw);
  const tagStyleParam* block = style ? style->GetStyleParam() : nullptr;
  if (editor && block && tagStyleParam::HasEnabledEffect(block))
    editor->EditCurrentPhoto(kEditKindStyle, block, 1, 0);
  if (m_points) m_points->Refresh();
}

void CAdjustKeypointsMgr::ToggleDemo() {
  IAPPProfile* profile = Profile();
  if (!m_demo || !profile) return;
  // The new state is stored as well, so it decides whether the next key-point activation opens the
  // demonstration.
  const bool show = !m_demo->IsActive();
  m_demo->Activate(show ? 1 : 0, 0);
  profile->SetUserInt("GeneralSetting", "AdjustDemo_NeedShow", show ? 1 : 0);
  profile->FlushUser();
}

void CAdjustKeypointsMgr::CloseDemo() {
  IAPPProfile* profile = Profile();
  // An already closed demonstration returns here, so the stored setting is written only for a real
  // close.
  if (!m_demo || !profile || !m_demo->IsActive()) return;
  m_demo->Activate(0, 0);
  profile->SetUserInt("GeneralSetting", "AdjustDemo_NeedShow", 0);
  profile->FlushUser();
}

void CAdjustKeypointsMgr::OnDemoButton(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CAdjustKeypointsMgr*>(listener);
  Ref<Object> hold(self);
  if (self->m_view)
    self->m_view->ToggleDemo();
  else
    self->ToggleDemo();
}

// Expects the face to hold its new points already; comparing them with the step at m_pointIndex
// tells whether anything moved. Another photo or an outdated history records nothing, but the
// photo is still rendered again.
HRESULT CAdjustKeypointsMgr::EditAgain(CMediaInfo* photo) {
  // A moved point or group is one step; a face taken into or out of the edits moves none.
  int32_t index = -1;
  if (photo == GetCurrentPhoto() && HistoryIsCurrent()) {
    if (CFaceInfo* face = CurrentFace(photo, &index);
        face && !face->GetFeaturePoints()->SameAs(m_pointSteps[static_cast<size_t>(m_pointIndex)])) {
      // With steps 0 to 4 and the index at 2, steps 3 and 4 go and the new points become step 3.
      m_pointSteps.resize(static_cast<size_t>(m_pointIndex) + 1);  // a new change drops the redo tail
      m_pointSteps.push_back(*face->GetFeaturePoints());
      // One entry more than the limit is kept because the starting state is not itself a step.
      // Dropping the front makes the next state the oldest that undo can reach, and the index is
      // taken from the size afterwards.
      if (m_pointSteps.size() > kMaxKeyPointSteps + 1) m_pointSteps.erase(m_pointSteps.begin());
      m_pointIndex = static_cast<int32_t>(m_pointSteps.size()) - 1;
    }
  }
  return EditPhotoAgain(m_view ? m_view->Services().editor : nullptr, photo);
}

// A photo without an enabled effect has nothing to render and still gives S_OK; only a missing
// editor or photo is a failure. The style is held until the edit call returns, because block was
// obtained from it.
HRESULT EditPhotoAgain(CEditProcessorMgr* editor, CMediaInfo* photo) {
  if (!editor || !photo) return E_FAIL;
  CStyleResource* raw = nullptr;
  CAppAutoPtr<CStyleResource> style;
  if (photo->GetStyleResource(&raw) && raw) style.Attach(raw);
  const tagStyleParam* block = style ? style->GetStyleParam() : nullptr;
  if (block && tagStyleParam::HasEnabledEffect(block)) editor->EditCurrentPhoto(kEditKindStyle, block, 0, 0);
  return S_OK;
}

}  // namespace MyApp
