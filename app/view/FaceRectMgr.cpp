/*
 * Draws a rectangle over each detected face of the current photo and turns clicks and touches on
 * it into changes of the photo's face set. The manager clones one template element per face and
 * wraps each clone in a CFaceRect. Each rectangle keeps its place in photo coordinates and maps it
 * to the view again whenever the canvas or the compare viewer reports a layout or view change.
 * Check marks and the current face are read from the photo at each refresh, so the photo holds the
 * truth and m_look only mirrors it. Layout runs only while the manager is active, and Activate
 * catches up on what was skipped.
 */
#include "app/view/FaceRectMgr.h"

#include <algorithm>

#include "app/framework/Interfaces.h"
#include "app/library/FaceInfo.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/AppResources.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/view/AdjustKeypointsMgr.h"
#include "app/view/MainFrame.h"
#include "app/view/NormalCompareViewer.h"
#include "app/view/ViewMgr.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/ElementIds.h"
#include "ui/window/Window.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// The order must match CFaceRect's element enum, since Create looks up name i for slot i. Slot 0
// is not searched for: the clone itself is the root.
constexpr const char* kRectNames[6] = {"Grd_Sample",  "Pan_NoFace", "Pan_FaceSel",
                                       "Pan_FaceNor", "Chk_Sample", "Pan_LockFaceNor"};
constexpr int32_t kUsageFaceSelected = kUsageFaceChecked;
// The delete warning's kind for a face taken out of the edits.
constexpr int32_t kWarningUncheckFace = 1;
// The message box of the last checked face: one OK button, the information icon.
constexpr uint32_t kMessageOk = 1;
constexpr int32_t kMessageIconInfo = 1;

// A range test, which needs the ids from kPropActualX to kPropActualHeight to be consecutive.
bool IsLayoutProperty(uint32_t id) {
  return id >= kPropActualX && id <= kPropActualHeight;
}

bool IsViewProperty(uint32_t id) {
  return IsLayoutProperty(id) || id == kPropFrameRect || id == kPropPP2MPFun;
}

// Attach takes over the reference that GetFaceInfoSet hands out, so the returned pointer is good
// only as long as the caller's hold lives. Gives null without a photo or a face set.
CFaceInfoSet* FaceSetOf(CMediaInfo* photo, CAppAutoPtr<CFaceInfoSet>* hold) {
  CFaceInfoSet* raw = nullptr;
  if (photo && photo->GetFaceInfoSet(&raw) && raw) hold->Attach(raw);
  return hold->Get();
}

}  // namespace

Ref<Element> LoadFaceViewMarkup(CMainWndMgr* manager, const wchar_t* file) {
  if (!manager) return {};
  MarkupFileLoader loader;
  Element* tree = nullptr;
  if (!loader.LoadElementFile(JoinPath(manager->GetUiFolder(), file), &tree, nullptr,
                              manager->GetSkinResources()) ||
      !tree)
    return {};
  // Adopt takes over the loader's reference instead of adding one, so the tree goes away with the
  // caller's last Ref.
  return Adopt(tree);
}

// ---- One rectangle --------------------------------------------------------------------------------

CFaceRect::CFaceRect(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CFaceRectMgr* owner,
                     CFaceInfo* face, int32_t faceIndex, int32_t photoWidth, int32_t photoHeight,
                     CAdjustKeypointsMgr* correction)
    : CUIComponentBase(framework, manager, root),
      m_face(face),
      m_owner(owner),
      m_correction(correction),
      m_photoWidth(photoWidth),
      m_photoHeight(photoHeight),
      m_faceIndex(faceIndex) {}

int32_t CFaceRect::Create() {
  Element* root = GetRootElement();
  if (!root || !m_owner || !m_face) return 1;
  m_elements[kRoot] = root;
  for (int i = 1; i < kElementCount; ++i) {
    m_elements[i] = FindElementByName(root, kRectNames[i]);
    // The first missing name ends the search and leaves the later slots null. Without
    // "Pan_FaceNor" (3), for example, the check box (4) stays null too and gets no handler, so
    // code that uses a slot must test it first.
    if (!m_elements[i]) break;
  }
  const CFaceFeaturePointsParam* points = m_face->GetFeaturePoints();
  // A face whose points hold an empty rectangle gets the default one in SetFaceRect; a face
  // without points gets no rectangle here.
  if (points) SetFaceRect({points->rect.left, points->rect.top, points->rect.right, points->rect.bottom});
  BindElements();
  return 1;
}

void CFaceRect::BindElements() {
  if (m_elements[kSample]) BindElement(m_elements[kSample].Get(), kEventClicked, &CFaceRect::OnSampleClicked);
  if (Element* root = m_elements[kRoot].Get()) {
    BindElement(root, kEventTouchDown, &CFaceRect::OnTouchDown);
    BindElement(root, kEventQueryTouchStatus, &CFaceRect::OnQueryTouchStatus);
    BindElement(root, kEventPropertyChanged, &CFaceRect::OnIgnoredProperty);
  }
}

// The handlers are unbound while the elements are still held; after that no event can reach a
// rectangle whose slots are empty.
void CFaceRect::Destroy() {
  UnbindAllHandlers();
  for (auto& e : m_elements) e = nullptr;
  SetRootElement(nullptr);
}

void CFaceRect::Activate(int32_t active, int32_t value) {
  StoreActivation(active, value);
}

CheckBox* CFaceRect::CheckMark() const {
  return dynamic_cast<CheckBox*>(m_elements[kSample].Get());
}

tagRectI CFaceRect::PhotoRectToView(const tagRectI& r) const {
  PhotoViewer* viewer = m_owner ? m_owner->GetViewer() : nullptr;
  if (!viewer) return {};
  // Two corners as x,y pairs; the 2 passed below counts points, not numbers. The viewer's result
  // is in window coordinates and still has to be brought into the local frame that Place works in.
  int32_t xy[4] = {r.left, r.top, r.right, r.bottom};
  viewer->PhotoToViewPointsInt(xy, 2);
  const DPOINT a = viewer->WindowToLocal({static_cast<double>(xy[0]), static_cast<double>(xy[1])});
  const DPOINT b = viewer->WindowToLocal({static_cast<double>(xy[2]), static_cast<double>(xy[3])});
  return {static_cast<int32_t>(a.x), static_cast<int32_t>(a.y), static_cast<int32_t>(b.x),
          static_cast<int32_t>(b.y)};
}

// The inverse of PhotoRectToView, with the steps in reverse order. Both ways cut off fractions, so
// converting back and forth could shift a rectangle by a pixel each time; keep m_photoRect as the
// source and derive the view rectangle from it.
tagRectI CFaceRect::ViewRectToPhoto(const tagRectI& r) const {
  PhotoViewer* viewer = m_owner ? m_owner->GetViewer() : nullptr;
  if (!viewer) return {};
  const DPOINT a = viewer->LocalToWindow({static_cast<double>(r.left), static_cast<double>(r.top)});
  const DPOINT b = viewer->LocalToWindow({static_cast<double>(r.right), static_cast<double>(r.bottom)});
  int32_t xy[4] = {static_cast<int32_t>(a.x), static_cast<int32_t>(a.y), static_cast<int32_t>(b.x),
                   static_cast<int32_t>(b.y)};
  viewer->ViewToPhotoPointsInt(xy, 2);
  return {xy[0], xy[1], xy[2], xy[3]};
}

tagRectI CFaceRect::PhotoBoundsInView() const {
  return PhotoRectToView({0, 0, m_photoWidth, m_photoHeight});
}

void CFaceRect::Place() {
  Element* root = m_elements[kRoot].Get();
  Element* canvas = m_owner ? m_owner->GetCanvas() : nullptr;
  if (!root || !canvas) return;
  // Only the part inside the view is drawn: zoomed in, a face beyond the view's edge would otherwise
  // be drawn over the other view, the panels and the photo bin around it.
  tagRectI shown = m_viewRect;
  // Clips a copy, so m_viewRect keeps the whole face. With a viewer from x 100 to 500, a face from
  // 450 to 600 is drawn from 450 to 500, 50 wide.
  if (PhotoViewer* viewer = m_owner->GetViewer()) {
    // The view rectangle and the viewer's place are in the same frame (the canvas's).
    const int32_t left = static_cast<int32_t>(viewer->GetActualX());
    const int32_t top = static_cast<int32_t>(viewer->GetActualY());
    shown.left = std::max(shown.left, left);
    shown.top = std::max(shown.top, top);
    shown.right = std::min(shown.right, left + static_cast<int32_t>(viewer->GetActualWidth()));
    shown.bottom = std::min(shown.bottom, top + static_cast<int32_t>(viewer->GetActualHeight()));
  }
  const bool inView = shown.right > shown.left && shown.bottom > shown.top;
  root->SetVisible(inView ? 1 : 0);
  // A face wholly outside the view would give a zero or negative width or height below, so it is
  // hidden and its old size left alone.
  if (!inView) return;
  // Canvas positions count from the canvas's own corner: a left edge of 130 on a canvas at 100
  // becomes 30.
  root->SetCanvasLeft(shown.left - canvas->GetActualX());
  root->SetCanvasTop(shown.top - canvas->GetActualY());
  root->SetWidth(shown.Width());
  root->SetHeight(shown.Height());
}

void CFaceRect::SetFaceRect(const tagRectI& photoRect) {
  if (!photoRect.IsEmptyFace()) {
    m_photoRect = photoRect;
    // Only the view rectangle is limited to the photo; m_photoRect keeps the face's own values.
    m_viewRect = KeepFaceRectInPhoto(PhotoRectToView(photoRect), PhotoBoundsInView());
    Place();
    return;
  }
  if (m_photoWidth == 0 || m_photoHeight == 0) return;
  m_viewRect = DefaultFaceRect(PhotoBoundsInView());
  // The default is computed in the view and stored back in photo coordinates, so that Reposition
  // can make it follow zooming and scrolling like a detected face.
  m_photoRect = ViewRectToPhoto(m_viewRect);
  Place();
}

// Starts from m_photoRect and not from the previous view rectangle, so repeated layouts add up no
// rounding errors.
void CFaceRect::Reposition() {
  m_viewRect = PhotoRectToView(m_photoRect);
  Place();
  RefreshState();
}

// Compares positions in the photo's face set, so m_faceIndex must be the face's index there and
// not its place in the manager's list. False without a photo or a face set.
bool CFaceRect::IsCurrentFace() const {
  CMediaInfo* photo = m_correction ? m_correction->GetCurrentPhoto() : nullptr;
  CAppAutoPtr<CFaceInfoSet> hold;
  CFaceInfoSet* faces = FaceSetOf(photo, &hold);
  return faces && faces->GetCurrentIndex() == m_faceIndex;
}

void CFaceRect::RefreshState() {
  if (!m_face || !m_correction || !m_owner) return;
  CMediaInfo* photo = m_correction->GetCurrentPhoto();
  if (!photo) return;
  RefreshFaceRectState(&m_look, IsCurrentFace(), photo->IsFaceChecked(m_faceIndex) != 0);
  Apply(m_look);
}

void CFaceRect::ShowSelector(bool show) {
  CMediaInfo* photo = m_correction ? m_correction->GetCurrentPhoto() : nullptr;
  // The current photo decides; the face's own flag is used only when there is no current photo.
  const bool checked = photo ? photo->IsFaceChecked(m_faceIndex) != 0 : m_face && m_face->m_checked != 0;
  ShowFaceSelector(&m_look, show, checked);
  Apply(m_look);
}

// Writes the whole look to the elements, skipping those the markup did not supply. The root's hit
// testing decides whether the rectangle can be touched at all.
void CFaceRect::Apply(const tagFaceRectLook& look) {
  if (Element* root = m_elements[kRoot].Get()) root->SetHitTestVisible(look.hitTestVisible ? 1 : 0);
  auto visible = [&](int which, bool on) {
    if (m_elements[which]) m_elements[which]->SetVisible(on ? 1 : 0);
  };
  visible(kSample, look.sample);
  visible(kFaceSel, look.faceSel);
  visible(kFaceNor, look.faceNor);
  visible(kLockFaceNor, look.lockFaceNor);
  visible(kNoFace, look.noFace);
  if (CheckBox* check = CheckMark()) check->SetIsChecked(look.sampleChecked ? 1 : 0);
}

// The click has already cleared the box, so a refused or declined change must restore it. m_look
// is corrected too, or the next Apply would clear the box again.
void CFaceRect::PutCheckBack() {
  if (CheckBox* check = CheckMark()) check->SetIsChecked(1);
  m_look.sampleChecked = true;
  m_look.noFace = false;
  if (m_elements[kNoFace]) m_elements[kNoFace]->SetVisible(0);
}

FaceUncheck AskFaceUncheck(IAPPFramework* framework, CMainWndMgr* manager, CUIMainFrame* frame,
                           CMediaInfo* photo, Element* element) {
  if (!photo) return FaceUncheck::Declined;
  IAPPProfile* profile = manager ? manager->GetProfile() : nullptr;
  // Without a profile the setting counts as 1, the same default as for a missing entry.
  const int32_t setting = profile ? profile->GetUserInt("GeneralSetting", "DeleteFaceDlg", 1) : 1;
  // The warning is passed as a function, so it appears only if the decision calls for it. Without
  // a frame it answers 0.
  const FaceUncheck decision = DecideFaceUncheck(photo->GetCheckedFaceCount(), setting, [&] {
    return frame ? frame->ShowDeleteWarning(element, kWarningUncheckFace) : 0;
  });
  if (decision != FaceUncheck::RefusedLastFace) return decision;
  std::wstring title;
  // Without a title no message appears, but the refusal is still returned.
  if (framework && manager && framework->GetAppTitle(title) == S_OK)
    framework->ShowMessageBox(nullptr, manager->LoadResString("IDS_UNSELECT_LASTFACE").c_str(), title.c_str(),
                              kMessageOk, kMessageIconInfo, kMessageOk);
  return decision;
}

void CFaceRect::OnSampleClicked(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CFaceRect*>(listener);
  // Keeps this object alive to the end of the handler, even if a call below makes the manager
  // rebuild its rectangles.
  Ref<Object> hold(self);
  CheckBox* check = self->CheckMark();
  CAdjustKeypointsMgr* correction = self->m_correction;
  CMediaInfo* photo = correction ? correction->GetCurrentPhoto() : nullptr;
  IAPPProfile* profile = self->m_manager ? self->m_manager->GetProfile() : nullptr;
  CAppAutoPtr<CFaceInfoSet> holdSet;
  if (!check || !self->m_owner || !photo || !profile || !self->m_manager || !FaceSetOf(photo, &holdSet))
    return;
  // The box has already switched when the click arrives, so this is the state the user asks for.
  // Only clearing needs a question; checking a face goes straight on.
  const bool checked = check->GetIsChecked() != 0;
  if (!checked) {
    CViewMgr* view = correction->GetViewMgr();
    const FaceUncheck decision =
        AskFaceUncheck(self->m_framework, self->m_manager, view ? view->GetFrame() : nullptr, photo,
                       self->m_elements[kRoot].Get());
    if (decision != FaceUncheck::Apply) {
      self->PutCheckBack();
      return;
    }
  }
  self->m_look.noFace = !checked;
  self->m_look.sampleChecked = checked;
  if (self->m_elements[kNoFace]) self->m_elements[kNoFace]->SetVisible(checked ? 0 : 1);
  // The photo gets the new flag before the tool bar, the key points and the edit are refreshed,
  // since each of them works from the photo.
  photo->SetFaceChecked(self->m_faceIndex, checked ? 1 : 0);
  photo->SetFaceDataChanged(1);
  if (CViewMgr* view = correction->GetViewMgr())
    if (CViewToolBar* bar = view->GetToolBar()) bar->RefreshFaceItems();
  correction->RefreshPoints();
  // The usage report is sent only if the new edit was accepted.
  if (correction->EditAgain(photo) != S_OK) return;
  if (self->m_framework) self->m_framework->ReportUsageAction(kUsageFaceSelected, checked ? 1 : 0, 0);
}

void CFaceRect::OnTouchDown(Object* listener, EventManager*, EventArgs*) {
  auto* self = static_cast<CFaceRect*>(listener);
  Ref<Object> hold(self);
  CAdjustKeypointsMgr* correction = self->m_correction;
  CMediaInfo* photo = correction ? correction->GetCurrentPhoto() : nullptr;
  if (!photo) return;
  int32_t previous = -1;
  // Any result but 1 ends the touch without a notification. The rectangle does not change its own
  // look here; that is left to whoever handles the event.
  if (photo->SelectFace(self->m_faceIndex, &previous, 1) != 1) return;
  if (CViewMgr* view = correction->GetViewMgr())
    view->NotifyFaceChange(kFaceEventChosen, photo, previous, self->m_faceIndex);
}

void CFaceRect::OnQueryTouchStatus(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CFaceRect*>(listener);
  // The query is marked handled for every face but the current one, for which it passes on
  // unhandled.
  if (!self->IsCurrentFace()) args->SetHandled(1);
}

void CFaceRect::OnIgnoredProperty(Object*, EventManager*, EventArgs*) {}

// ---- The manager ----------------------------------------------------------------------------------

CFaceRectMgr::CFaceRectMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* host,
                           CAdjustKeypointsMgr* correction)
    : CUIPluginBase(framework, manager, host), m_correction(correction) {}

int32_t CFaceRectMgr::Create() {
  if (!GetHostElement()) return 0;
  Ref<Element> tree = LoadFaceViewMarkup(m_manager, kSelectFaceMarkup);
  if (!tree) return 0;
  SetRootElement(tree.Get());
  m_canvas = FindElementByName(tree.Get(), "Can_FaceRect");
  if (m_canvas) m_template = FindElementByName(tree.Get(), "Grd_Sample");
  // The template stays hidden and serves only as the source of clones, which is why
  // RebuildFaceRects makes each clone visible.
  if (m_template) m_template->SetVisible(0);
  // The viewer may not be set yet, in which case this first placement is provisional; UpdateLayout
  // maps the rectangles again on activation.
  RebuildFaceRects();
  CNormalCompareViewer* viewer = m_correction ? m_correction->GetCompareViewer() : nullptr;
  if (!viewer) return 0;
  RegisterViewCallback(true);
  BindElements();
  return 1;
}

void CFaceRectMgr::BindElements() {
  if (m_canvas) BindElement(m_canvas.Get(), kEventPropertyChanged, &CFaceRectMgr::OnCanvasPropertyChanged);
}

void CFaceRectMgr::RegisterViewCallback(bool on) {
  CNormalCompareViewer* viewer = m_correction ? m_correction->GetCompareViewer() : nullptr;
  // m_viewCallback makes repeated calls harmless, so the callback is neither added twice nor
  // removed without having been added.
  if (!viewer || on == m_viewCallback) return;
  // Adding and removing build the record from the same three values. It carries this object's
  // address, so it must be taken back before the manager goes away.
  const tagViewChangeCallback record{this, &CFaceRectMgr::OnViewChanged,
                                     static_cast<int32_t>(kEventPropertyChanged)};
  if (on)
    viewer->AddViewChangeCallback(&record);
  else
    viewer->RemoveViewChangeCallback(&record);
  m_viewCallback = on;
}

// Events are cut off first, so that no layout runs on a half-cleared manager. The rectangles go
// before m_canvas is dropped, because ClearFaceRects needs it to remove their elements.
void CFaceRectMgr::Destroy() {
  UnbindAllHandlers();
  RegisterViewCallback(false);
  ClearFaceRects();
  m_canvas = m_template = nullptr;
  m_viewer = nullptr;
  DestroyTree();
}

void CFaceRectMgr::Activate(int32_t active, int32_t mode) {
  if (active == m_active && mode == m_mode) return;
  m_active = active;
  m_mode = mode;
  Element* root = GetRootElement();
  if (active) {
    if (!m_attached) AttachToParent();
    // m_active and m_mode must be set by now, as UpdateLayout does nothing while inactive and
    // picks the selector by mode. Laying out before the root is shown keeps stale positions off
    // the screen.
    UpdateLayout();
  }
  if (root) root->SetVisible(active ? 1 : 0);
}

// Does not move the rectangles; they follow the new viewer from the next layout or rebuild.
void CFaceRectMgr::SetViewer(PhotoViewer* viewer) {
  if (viewer == m_viewer.Get()) return;
  m_viewer = viewer;
}

void CFaceRectMgr::ClearFaceRects() {
  // Each rectangle is destroyed explicitly and not just released, since a running handler may
  // still hold a reference to it. Its handlers are thus gone before its element leaves the canvas.
  for (auto& rect : m_rects) rect->Destroy();
  m_rects.clear();
  for (auto& e : m_rectElements) {
    if (m_canvas) m_canvas->RemoveChild(e.Get());
    // Detach empties the Ref and passes its reference on, so the clear below does not release the
    // element a second time.
    Object::Dispose(e.Detach());
  }
  m_rectElements.clear();
}

void CFaceRectMgr::RebuildFaceRects() {
  ClearFaceRects();
  if (!m_correction || !m_template || !m_canvas) return;
  CMediaInfo* photo = m_correction->GetCurrentPhoto();
  CAppAutoPtr<CFaceInfoSet> hold;
  CFaceInfoSet* faces = FaceSetOf(photo, &hold);
  if (!faces || faces->GetFaceCount() == 0) return;
  for (int32_t i = 0; i < faces->GetFaceCount(); ++i) {
    CFaceInfo* face = faces->FaceAt(i);
    // A missing face is skipped but keeps its number: with faces 0 and 2 present, RectAt(1) has
    // FaceIndex 2. Use FaceIndex, not the list position, to address the photo's faces.
    if (!face) continue;
    Ref<Object> clone = Adopt(m_template->Clone());
    auto* element = dynamic_cast<Element*>(clone.Get());
    if (!element) break;
    element->SetVisible(1);
    // Each clone goes in at the front, so three faces end up as children in the order 2, 1, 0.
    m_canvas->InsertChild(0, element);
    // Listed before AddFaceRect, which may refuse the face, so that ClearFaceRects removes the
    // element in that case as well.
    m_rectElements.emplace_back(element);
    AddFaceRect(photo, face, i, element);
  }
}

CFaceRect* CFaceRectMgr::AddFaceRect(CMediaInfo* photo, CFaceInfo* face, int32_t index, Element* element) {
  if (!photo || !face || !element) return nullptr;
  int32_t size[2] = {0, 0};
  // Mapping needs the photo's frame size; without one no rectangle is made.
  if (photo->GetFrameSize(size) != S_OK || size[0] == 0 || size[1] == 0) return nullptr;
  Ref<CFaceRect> rect =
      Make<CFaceRect>(m_framework, m_manager, element, this, face, index, size[0], size[1], m_correction);
  rect->Create();
  rect->Activate(1, 0);
  m_rects.push_back(rect);
  return rect.Get();
}

void CFaceRectMgr::UpdateLayout() {
  if (m_rects.empty() || !m_active) return;
  const bool selector = SelectorShownOnLayout(RectCount(), m_mode);
  for (auto& rect : m_rects) {
    // Reposition comes first because its RefreshState also rewrites m_look; ShowSelector then has
    // the last word on the check box.
    rect->Reposition();
    rect->ShowSelector(selector);
  }
}

// Updates states without mapping positions again, for changes that leave the view as it is. Here
// the mode alone decides on the selector, while UpdateLayout also considers the number of
// rectangles.
void CFaceRectMgr::RefreshFaceRects() {
  if (m_rects.empty() || !m_active) return;
  for (auto& rect : m_rects) {
    rect->RefreshState();
    rect->ShowSelector(m_mode == kFaceRectModeSelect);
  }
}

void CFaceRectMgr::OnCanvasPropertyChanged(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CFaceRectMgr*>(listener);
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  // Other properties are left unhandled for other listeners.
  if (!change || !IsLayoutProperty(change->GetPropertyId())) return;
  Ref<Object> hold(self);
  self->UpdateLayout();
  args->SetHandled(1);
}

void CFaceRectMgr::OnViewChanged(IUnknown* object, Element*, EventArgs* args, int32_t* handled) {
  // The cast goes back through Object, the base by which the manager is known as an IUnknown.
  auto* self = static_cast<CFaceRectMgr*>(static_cast<Object*>(object));
  // Changes missed while inactive need no record, since Activate lays everything out afresh.
  if (!self->m_active) return;
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  if (change && IsViewProperty(change->GetPropertyId())) {
    Ref<Object> hold(self);
    self->UpdateLayout();
  }
  // Left unhandled: the key points listen to the same view changes.
  (void)handled;
}

}  // namespace MyApp
