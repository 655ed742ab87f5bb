/*
 * Runs the edit screen: it loads the screen's markup, creates the view, side panel, navigator and
 * photo bin over named elements, and passes commands from buttons, menus and keys on to them.
 * Create loads and binds the elements, the first Activate builds the child managers, later ones
 * reuse them, and Destroy takes everything down. The children share the services given to the
 * constructor, above all the photo set, whose current index decides which photo a command works
 * on. Media and face detection notices come back in through OnMediaChange and FaceProc and refresh
 * the bin, the buttons and the side panel. Children and services may be absent, so methods test
 * for them before use.
 */
#include "app/view/MainFrame.h"

#include <algorithm>
#include <filesystem>

#include "app/edit/ImageLoaders.h"
#include "app/framework/DebugLog.h"
#include "app/framework/Interfaces.h"
#include "app/library/FaceDetector.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/mainwnd/AppMenus.h"
#include "app/mainwnd/AppResources.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/mainwnd/SmallDialogs.h"
#include "app/mainwnd/StartGuidMgr.h"
#include "app/view/AdjustKeypointsMgr.h"
#include "app/view/Navigator.h"
#include "app/window/QuillonMessageBox.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/core/EventArgs.h"
#include "ui/input/Edit.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// The order must match the enum below, since Create stores the element found for entry i in
// m_bound[i]. A new name needs an enum value at the same position, and the loops that count to 9
// need the new size.
constexpr const char* kBoundNames[9] = {"Grd_SetPlace", "Grd_Center",    "np_Viewer",
                                        "tgd_photobin", "Btn_RemoveAll", "Btn_BinAddPhoto",
                                        "Btn_Export",   "Dpl_BinRoot",   "np_MainMask"};
enum { kSetPlace, kCenter, kViewer, kPhotoBin, kRemoveAll, kAddPhoto, kExportBtn, kBinRoot, kMainMask };
constexpr int32_t kFaceEvents[] = {MSGWND_EVENT_BEGIN_FACEDETECT, MSGWND_EVENT_FINISH_FACEDETECT};
// First and last step that Export hands to the start guide, one pair for the style panel and one
// for the custom panel.
constexpr int32_t kGuideStylePanel[2] = {0, 2};
constexpr int32_t kGuideCustomPanel[2] = {3, 4};
constexpr int32_t kUsageOpenByButton = 1;

bool FileExists(const std::wstring& path) {
  // With the error_code overload a failed lookup returns false instead of throwing, so an
  // unreadable path counts as a missing file.
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(plat::WideToUtf8(path)), ec);
}

}  // namespace

CUIMainFrame::CUIMainFrame(IAPPFramework* framework, CMainWndMgr* manager, Element* host,
                           const tagEditScreenServices& services, SidePanelFactory sidePanel)
    : CUIPluginBase(framework, manager, host),
      m_services(services),
      m_sidePanelFactory(std::move(sidePanel)) {}

CUIMainFrame::~CUIMainFrame() = default;

// Compares by text, so callers need not know the enum. Null means either a name outside the table
// or an element that the markup did not contain.
Element* CUIMainFrame::GetBound(const char* name) const {
  for (int i = 0; i < 9; ++i)
    if (std::string(kBoundNames[i]) == name) return m_bound[i].Get();
  return nullptr;
}

int32_t CUIMainFrame::Create() {
  if (!m_manager || !m_host) return 0;
  MarkupFileLoader loader;
  Element* root = nullptr;
  // Failure returns before any observer, handler or menu frame is registered, so a failed Create
  // leaves no registrations behind.
  if (!loader.LoadElementFile(JoinPath(m_manager->GetUiFolder(), kMainFrameMarkup), &root, nullptr,
                              m_manager->GetSkinResources()) ||
      !root)
    return 0;
  Ref<Element> held = Adopt(root);
  SetRootElement(root);
  // A name missing from the markup leaves a null entry and does not fail Create; this is why later
  // uses test m_bound first.
  for (int i = 0; i < 9; ++i) m_bound[i] = FindElementByName(root, kBoundNames[i]);
  for (int i : {kCenter, kPhotoBin, kSetPlace})
    if (m_bound[i]) m_bound[i]->SetVisible(1);
  for (int i : {kViewer, kMainMask})
    if (m_bound[i]) m_bound[i]->SetVisible(0);
  LoadSidePanelMarkup();
  RegisterFaceObservers(true);
  m_manager->SetMenuFrame(this);
  // Has to follow the lookup loop, because it binds only the entries of m_bound that were found.
  BindElements();
  ReportUsage(kUsageFrameCreated, CreatedUsageValue());
  return 1;
}

// The side panel's markup is its own file; the frame hangs it under its place when the file is there.
void CUIMainFrame::LoadSidePanelMarkup() {
  Element* place = m_bound[kSetPlace].Get();
  const std::wstring path = JoinPath(m_manager->GetUiFolder(), kSidePanelMarkup);
  // A missing file is no error: the frame then simply runs without this markup, and Create still
  // succeeds. A file that fails to load is passed over in the same way.
  if (!place || !FileExists(path)) return;
  MarkupFileLoader loader;
  Element* panel = nullptr;
  if (!loader.LoadElementFile(path, &panel, nullptr, m_manager->GetSkinResources()) || !panel) return;
  Ref<Element> held = Adopt(panel);
  place->InsertChild(-1, panel);
}

// All bindings lead to the one static handler OnControl, which tells the controls apart by
// comparing the sender with m_bound. A newly bound control therefore also needs a branch there.
void CUIMainFrame::BindElements() {
  if (m_bound[kRemoveAll]) BindElement(m_bound[kRemoveAll].Get(), kEventClicked, &CUIMainFrame::OnControl);
  if (m_bound[kExportBtn]) BindElement(m_bound[kExportBtn].Get(), kEventClicked, &CUIMainFrame::OnControl);
  if (m_bound[kAddPhoto]) BindElement(m_bound[kAddPhoto].Get(), kEventClicked, &CUIMainFrame::OnControl);
  if (m_bound[kCenter]) BindElement(m_bound[kCenter].Get(), kEventPropertyChanged, &CUIMainFrame::OnControl);
}

void CUIMainFrame::OnControl(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CUIMainFrame*>(listener);
  // Keeps the frame alive until the handler returns, since an action such as Export runs a dialog
  // in which other references to the frame may be dropped.
  Ref<Object> hold(self);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e || !args) return;
  if (args->GetEventId() == kEventPropertyChanged) {
    auto* change = dynamic_cast<PropertyChgArgs*>(args);
    // Property events arrive for other properties too; only a change of the centre's actual width
    // makes the bin's grid adapt, and only once the bin exists.
    if (e == self->m_bound[kCenter].Get() && change && change->GetPropertyId() == kPropActualWidth &&
        self->m_bin && self->m_bin->GetGridCtrl())
      self->m_bin->GetGridCtrl()->OnBinResized();
    return;
  }
  if (e == self->m_bound[kRemoveAll].Get()) {
    self->RemoveAllPhotos();
  } else if (e == self->m_bound[kExportBtn].Get()) {
    self->ReportUsage(kUsageExport, 1);
    self->Export();
  } else if (e == self->m_bound[kAddPhoto].Get()) {
    self->ReportUsage(kUsageOpenPhotos, kUsageOpenByButton);
    if (self->m_manager) self->m_manager->OpenPhotosDialog();
  }
}

void CUIMainFrame::RegisterFaceObservers(bool on) {
  // m_observing makes the call idempotent: a second call with the same value does nothing, so the
  // observers are neither added twice nor removed without having been added.
  if (!m_services.detector || on == m_observing) return;
  m_observing = on;
  for (int32_t id : kFaceEvents) {
    // Removal passes the same listener, function and event id as the registration did, so the two
    // calls describe the same entry.
    const tagNotifyCallback entry{this, &CUIMainFrame::FaceProc, id};
    if (on)
      m_services.detector->AddObserver(&entry);
    else
      m_services.detector->RemoveObserver(&entry);
  }
}

// Switches the whole screen on or off. Children are built on the first activation that finds their
// element and are kept over a deactivation, so a return to the screen reuses them; a repeated call
// with the same active value returns at once, even if mode differs.
void CUIMainFrame::Activate(int32_t active, int32_t mode) {
  if (active == m_active) return;
  m_active = active;
  m_mode = mode;
  if (active) {
    if (!m_attached) AttachToParent();
    if (!m_services.photos) return;
    if (!m_view && m_bound[kViewer]) {
      m_view = Make<CViewMgr>(m_framework, m_manager, m_bound[kViewer].Get(), this, m_services);
      // A view that cannot be created is taken down and reset to null, so the next activation
      // tries again and the rest of this one goes on without it.
      if (!m_view->Create()) m_view->Destroy(), m_view = nullptr;
    }
    if (!m_sidePanel && m_sidePanelFactory && m_bound[kSetPlace]) {
      m_sidePanelObject = m_sidePanelFactory(m_framework, m_manager, m_bound[kSetPlace].Get(), this);
      // Both members refer to the same object: m_sidePanelObject holds what the factory returned,
      // m_sidePanel is its panel interface. They are reset together when Create fails, so that the
      // interface is not left without its object.
      m_sidePanel = dynamic_cast<IMainFrameSidePanel*>(m_sidePanelObject.Get());
      if (m_sidePanel && !m_sidePanel->Create()) {
        m_sidePanel = nullptr;
        m_sidePanelObject = nullptr;
      }
    }
    // Comes after the view because the navigator is given the view's viewer; without a viewer
    // there is no navigator, and a later activation tries again.
    if (!m_navigator && m_view && m_view->GetViewer()) {
      m_navigator =
          Make<CNavigatorMgr>(m_framework, m_manager, FindElementByName(GetRootElement(), "Pan_Navigator"),
                              m_view->GetViewer(), m_services.photos);
      if (!m_navigator->Create()) m_navigator = nullptr;
    }
    if (m_navigator) m_navigator->Activate(1, 0);
    if (m_sidePanel) m_sidePanel->Activate(1, 0);
    if (m_view) m_view->Activate(1, 0);
    // Runs on each activation, not just when the view is first made, and needs the viewer that the
    // view provides.
    if (m_view && m_view->GetViewer()) ConnectSpotTool(this, m_view->GetViewer()->SpotTool());
    if (!m_bin && m_bound[kPhotoBin]) {
      m_bin = Make<CMediaBinMgr>(m_framework, m_manager, m_bound[kPhotoBin].Get(), this, m_services);
      m_bin->Create();
    }
    if (m_bin) m_bin->Activate(1, 0);
    UpdateCommandStates();
    // The bin shows the current photo selected from the start.
    if (m_bin && m_bin->GetGridCtrl() && CurrentIndex() >= 0)
      m_bin->GetGridCtrl()->SelectRange(CurrentIndex(), CurrentIndex(), 1, 0);
  } else {
    // Nothing is released here; the children only go inactive, and Destroy is what drops them.
    if (m_navigator) m_navigator->Activate(0, 0);
    if (m_sidePanel) m_sidePanel->Activate(0, 0);
    if (m_view) m_view->Activate(0, 0);
    if (m_bin) m_bin->Activate(0, 0);
  }
  // Comes last, so on activation the tree appears after the children have been created and
  // switched on.
  if (Element* root = GetRootElement()) root->SetVisible(active ? 1 : 0);
}

// The order matters: first the ways into the frame are closed (menu frame, element handlers, face
// observers), so that no callback meets half-removed children. Then the children go, and last the
// elements they were built over.
void CUIMainFrame::Destroy() {
  if (m_manager) m_manager->SetMenuFrame(nullptr);
  UnbindAllHandlers();
  RegisterFaceObservers(false);
  if (m_framework) m_framework->RestoreCursor();
  m_deleteWarning = nullptr;
  if (m_sidePanel) m_sidePanel->Destroy();
  // The interface is dropped before the object behind it, so m_sidePanel does not refer to a
  // released panel.
  m_sidePanel = nullptr;
  m_sidePanelObject = nullptr;
  // Goes before the view, since the navigator was constructed with the view's viewer.
  if (m_navigator) m_navigator->Destroy();
  m_navigator = nullptr;
  if (m_view) m_view->Destroy();
  m_view = nullptr;
  if (m_bin) m_bin->Destroy();
  m_bin = nullptr;
  m_wheel.clear();
  for (auto& e : m_bound) e = nullptr;
  DestroyTree();
  DebugPrint(L"---->CUIMainFrame:: Uninit End \n");
}

int32_t CUIMainFrame::PhotoCount() const {
  return m_services.photos ? m_services.photos->GetCount() : 0;
}
int32_t CUIMainFrame::CurrentIndex() const {
  // -1 stands for no current photo, which callers test with index >= 0 or current < 0.
  return m_services.photos ? m_services.photos->GetCurrentIndex() : -1;
}

// The returned pointer carries a reference that the caller must release; the callers here hand it
// to CAppAutoPtr::Attach, which takes it over. Null means no photo set or no current photo.
CMediaInfo* CUIMainFrame::CurrentPhoto() const {
  if (!m_services.photos) return nullptr;
  CMediaInfo* raw = nullptr;
  m_services.photos->GetCurrentMediaInfo(&raw);
  return raw;
}

bool CUIMainFrame::CurrentHasFace() const {
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(CurrentPhoto());
  return photo && photo->GetFaceCount() > 0;
}

// Follows the photo count alone: with no photos, removing is disabled and the bin root hidden,
// while adding stays possible so that the user can start again. Call it after anything that may
// change the count.
void CUIMainFrame::UpdateCommandStates() {
  const bool any = PhotoCount() > 0;
  if (m_bound[kRemoveAll]) m_bound[kRemoveAll]->SetEnable(any ? 1 : 0);
  if (m_bound[kAddPhoto]) m_bound[kAddPhoto]->SetEnable(1);
  if (m_bound[kBinRoot]) m_bound[kBinRoot]->SetVisible(any ? 1 : 0);
}

int32_t CUIMainFrame::ShowDeleteWarning(Element*, int32_t kind) {
  if (!m_manager) return 0;
  // Created on first use and kept for later warnings until Destroy; without a manager the method
  // returns 0 and shows nothing.
  if (!m_deleteWarning) m_deleteWarning = Make<CDeleteWaringDlg>(m_framework, m_manager);
  return m_deleteWarning->DoModal(m_manager->GetWindow(), kind);
}

void CUIMainFrame::AddWheelElement(Element* element) {
  if (!element) return;
  // An element is listed once however often it is added, so a single RemoveWheelElement is enough
  // to take it out.
  for (const auto& e : m_wheel)
    if (e.Get() == element) return;
  m_wheel.emplace_back(element);
}

void CUIMainFrame::RemoveWheelElement(Element* element) {
  if (!element) return;
  auto it =
      std::find_if(m_wheel.begin(), m_wheel.end(), [&](const Ref<Element>& e) { return e.Get() == element; });
  if (it != m_wheel.end()) m_wheel.erase(it);
}

bool CUIMainFrame::IsMouseOverWheelElement() const {
  for (const auto& e : m_wheel)
    if (e && e->IsMouseOver()) return true;
  return false;
}

bool CUIMainFrame::IsMouseOverView() const {
  return m_bound[kViewer] && m_bound[kViewer]->IsMouseOver();
}

bool CUIMainFrame::IsGuideActive() const {
  CStartGuidMgr* guide = m_manager ? m_manager->PeekStartGuide() : nullptr;
  return guide && guide->IsActive();
}

bool CUIMainFrame::IsCtrlDown() const {
  return plat::GetWindowSystem().IsKeyDown(plat::VK_CONTROL) ||
         plat::GetWindowSystem().IsKeyHeld(plat::VK_CONTROL);
}

bool CUIMainFrame::IsShiftDown() const {
  return plat::GetWindowSystem().IsKeyDown(plat::VK_SHIFT) ||
         plat::GetWindowSystem().IsKeyHeld(plat::VK_SHIFT);
}

bool CUIMainFrame::IsFocusInTextBox() const {
  Application* app = GetApplication();
  Element* focus = app ? app->GetFocusedElement() : nullptr;
  return focus && (focus->GetTypeId() == kTypeEdit2 || focus->GetTypeId() == kTypeEdit);
}

void CUIMainFrame::ClearFocus() {
  if (Application* app = GetApplication()) app->SetFocusedElement(nullptr);
}

void CUIMainFrame::FocusViewer() {
  Application* app = GetApplication();
  CNormalCompareViewer* viewer = m_view ? m_view->GetViewer() : nullptr;
  if (!app || !viewer) return;
  if (PhotoViewer* view = viewer->GetActiveViewer(nullptr)) app->SetFocusedElement(view);
}

bool CUIMainFrame::DispatchMessage(uint32_t message, uint64_t wParam) {
  return DispatchMainFrameMessage(*this, message, wParam);
}

void CUIMainFrame::ClearEverything() {
  if (m_bound[kRemoveAll]) m_bound[kRemoveAll]->SetEnable(0);
  if (m_bin) m_bin->RemoveAll();
  if (m_view) m_view->ClearView();
  m_services.photos->Clear();
  m_services.photos->ClearLoaderTasks();
  if (m_services.detector) m_services.detector->CancelAllTasks();
  if (m_services.editor) m_services.editor->ClearPendingTasks();
  EnableStyleItems(false);
}

void CUIMainFrame::RemoveAllPhotos() {
  if (!m_manager) return;
  const std::wstring text = m_manager->LoadResString("IDS_REMOVEALLFILES");
  const std::wstring caption = m_manager->LoadResString("IDS_APPTITLE");
  // Any answer but Yes, including a closed box, leaves the photos alone. The usage report comes
  // after the clearing and so counts only removals that were carried out.
  if (m_manager->ShowMessageBox(text.c_str(), caption.c_str(), kMsgBoxYes | kMsgBoxNo, kMsgIconWarning,
                                kMsgBoxNo) != kMsgResultYes)
    return;
  if (!m_services.photos) return;
  ClearEverything();
  ReportUsage(kUsageRemoveAll, 1);
}

void CUIMainFrame::DeleteCurrentPhoto() {
  CAppAutoPtr<CMediaInfo> photo;
  // The reference lasts to the end of the method, so the photo whose path is passed on outlives
  // its own removal from the bin.
  photo.Attach(CurrentPhoto());
  if (!photo || !m_bin) return;
  m_bin->DeletePhoto(photo->GetPath(), true);
  UpdateCommandStates();
}

void CUIMainFrame::Export() {
  // With nothing to export, the start guide is shown in place of the dialog, with the steps that
  // suit the current side panel.
  if (PhotoCount() == 0) {
    CStartGuidMgr* guide = m_manager ? m_manager->GetStartGuide() : nullptr;
    const int32_t* steps = CurrentSidePanel() == kSidePanelCustom ? kGuideCustomPanel : kGuideStylePanel;
    if (guide) guide->ShowSteps(steps[0], steps[1]);
    return;
  }
  if (m_services.detector)
    m_services.detector->PreparePhotoBinTaskList(m_services.photos, 0, PhotoCount() - 1, false);
  if (!m_manager) return;
  // The export dialog returns only when it is done, and ShowAfterExport still uses the frame after
  // that.
  Ref<Object> hold(this);
  std::wstring shownPath;
  m_manager->RunExportDialog(&shownPath);
  ShowAfterExport(shownPath);
}

// After the export dialog: the photo it named (else the current one) shows again, with its thumbnails,
// full image and face detection asked for; without any photo left (the export deleted every source)
// the edit screen gives way to the start page.
void CUIMainFrame::ShowAfterExport(const std::wstring& shownPath) {
  CMediaFileSetMgr* photos = m_services.photos;
  if (!photos) return;
  CMediaInfo* raw = nullptr;
  // Stays -1 when no path was given and the current photo is used instead, so the index check
  // further down makes no switch.
  int32_t index = -1;
  CAppAutoPtr<CMediaInfo> photo;
  // Either way raw arrives with a reference, which photo takes over. A path that is no longer in
  // the set falls back to the current photo.
  if (!shownPath.empty() && photos->FindMediaInfoByPath(shownPath.c_str(), &raw, &index) && raw)
    photo.Attach(raw);
  else
    photo.Attach(CurrentPhoto());
  if (!photo) {
    ClearEverything();
    Activate(0, 0);
    if (m_manager) m_manager->ShowStartPageForEmptySet();
    return;
  }
  // Skips the call when the photo is already current, which avoids selecting the same photo a
  // second time.
  if (index >= 0 && index != CurrentIndex()) photos->SetCurrentIndex(index, 1, 0);
  const int32_t current = CurrentIndex();
  if (current < 0) return;
  if (m_bin && photos->GetThumbLoader()) {
    // 0 to -1 is an empty range, which is what the thumbnail loader gets if the bin fills in
    // nothing.
    int32_t first = 0, last = -1;
    m_bin->GetVisibleRange(&first, &last);
    photos->GetThumbLoader()->SetVisibleRange(first, last);
  }
  if (photos->GetImageDataLoader()) photos->GetImageDataLoader()->RequestOrgImage(current, current);
  if (m_services.detector) m_services.detector->PreparePhotoBinTaskList(photos, current, current, false);
}

void CUIMainFrame::PreviousPhoto() {
  const int32_t current = CurrentIndex();
  // Stops at the first photo without wrapping; an index of -1 fails the same test.
  if (m_services.photos && current > 0) m_services.photos->SetCurrentIndex(current - 1, 1, 0);
}

void CUIMainFrame::NextPhoto() {
  const int32_t current = CurrentIndex();
  // Stops at the last photo: with five photos and index 4, 5 < 5 is false. From -1 in a set that
  // is not empty, it moves to photo 0.
  if (m_services.photos && current + 1 < PhotoCount()) m_services.photos->SetCurrentIndex(current + 1, 1, 0);
}

void CUIMainFrame::SetCurrentIndex(int32_t index) {
  if (m_services.photos) m_services.photos->SetCurrentIndex(index, 1, 0);
}

void CUIMainFrame::ToggleCompareMode() {
  CNormalCompareViewer* viewer = m_view ? m_view->GetViewer() : nullptr;
  // viewer is non-null only if m_view is, so this test also covers the uses of m_view below. The
  // mode cannot be changed while the key points are shown.
  if (!viewer || m_view->IsKeypointsShown()) return;
  const int32_t mode = viewer->IsCompareChecked() ? kCompareRightOnly : kCompareBoth;
  viewer->SetCompareMode(mode);
  m_view->OnCompareModeChanged(mode);
}

void CUIMainFrame::ToggleActualSizeFit() {
  CNormalCompareViewer* viewer = m_view ? m_view->GetViewer() : nullptr;
  // A toggle that arrives during a running zoom is dropped, not queued.
  if (!viewer || viewer->IsZoomBusy()) return;
  if (viewer->GetFitState())
    viewer->ZoomToActualSize(true);
  else
    viewer->ZoomToFitAnimated(true);
  // The fit state is read again here because the zoom call above may have changed it.
  if (m_navigator) m_navigator->UpdateZoomText(viewer->GetFitState() ? 0 : 1, 1);
}

void CUIMainFrame::ZoomIn() {
  WheelStep(true, false);
}

void CUIMainFrame::ZoomOut() {
  WheelStep(false, false);
}

void CUIMainFrame::WheelZoom(bool zoomIn) {
  WheelStep(zoomIn, true);
}

// The common path of the menu zoom and the mouse wheel; they differ only in aboutPointer, which is
// true for WheelZoom alone.
void CUIMainFrame::WheelStep(bool zoomIn, bool aboutPointer) {
  CNormalCompareViewer* viewer = m_view ? m_view->GetViewer() : nullptr;
  if (!viewer) return;
  viewer->OnWheelZoom(zoomIn, aboutPointer);
  if (m_navigator) m_navigator->UpdateZoomText(1, 0);
}

void CUIMainFrame::ResetNavigator() {
  if (m_navigator) m_navigator->Reset();
}

void CUIMainFrame::ToggleKeypoints() {
  // Needs a detected face in the current photo; without one the command silently does nothing, as
  // in ToggleLockFace and OpenSkinAreaDialog.
  if (!m_view || !CurrentHasFace()) return;
  m_view->ToggleKeypoints();
}

void CUIMainFrame::ToggleLockFace() {
  if (!m_view || !CurrentHasFace()) return;
  m_view->ToggleLockFace();
}

void CUIMainFrame::OpenSkinAreaDialog() {
  if (m_sidePanel && CurrentHasFace()) m_sidePanel->ShowSkinSelectDlg();
}

void CUIMainFrame::ReportUsage(int32_t action, uint8_t value) {
  if (m_manager) m_manager->ReportUsage(action, value);
}

void CUIMainFrame::OpenPhotosDialog() {
  if (m_manager) m_manager->OpenPhotosDialog();
}

// The save-as dialog for the current photo, as the File menu shows it.
void CUIMainFrame::ShowSaveAs() {
  if (m_manager) m_manager->ShowSaveAsDialog();
}

// Null while the key points are hidden, even if the correction manager exists; this is how undo
// and redo fall through to the side panel.
CAdjustKeypointsMgr* CUIMainFrame::ShownKeyPoints() const {
  return m_view && m_view->IsKeypointsShown() ? m_view->GetFaceCorrection() : nullptr;
}

// While the key points are shown their changes come first; then the side panel's history.
bool CUIMainFrame::CanEditUndo() const {
  CAdjustKeypointsMgr* points = ShownKeyPoints();
  return (points && points->CanUndo()) || (m_sidePanel && m_sidePanel->CanPanelUndo());
}

bool CUIMainFrame::CanEditRedo() const {
  CAdjustKeypointsMgr* points = ShownKeyPoints();
  return (points && points->CanRedo()) || (m_sidePanel && m_sidePanel->CanPanelRedo());
}

void CUIMainFrame::EditUndo() {
  Ref<Object> hold(this);
  // Makes the same choice as CanEditUndo: key points that are shown but have nothing left to undo
  // pass the command on to the side panel.
  if (CAdjustKeypointsMgr* points = ShownKeyPoints(); points && points->CanUndo())
    points->Undo();
  else if (m_sidePanel)
    m_sidePanel->PanelUndo();
}

void CUIMainFrame::EditRedo() {
  Ref<Object> hold(this);
  if (CAdjustKeypointsMgr* points = ShownKeyPoints(); points && points->CanRedo())
    points->Redo();
  else if (m_sidePanel)
    m_sidePanel->PanelRedo();
}

// F1: the product's FAQ page, as Help > FAQ opens it.
void CUIMainFrame::OpenHelpPage() {
  if (m_manager) m_manager->OpenFaqPage();
}

void CUIMainFrame::FillMenuState(MenuStateInput* in) {
  if (!in) return;
  in->hasMainFrame = true;
  in->hasSidePanel = HasSidePanel();
  in->hasCustomPanel = HasCustomPanel();
  in->customPanelCurrent = CurrentSidePanel() == kSidePanelCustom;
  in->spotPanelActive = HasSpotSubPanel() && IsSpotSubPanelActive();
  // Built from two fields filled in just above, so those assignments must stay before it.
  in->spotToolActive = in->customPanelCurrent && in->spotPanelActive;
  in->spotCanUndo = CanSpotUndo();
  in->spotCanRedo = CanSpotRedo();
  in->editCanUndo = CanEditUndo();
  in->editCanRedo = CanEditRedo();
  // An inactive screen counts as having no viewer. The fields below are then not written and keep
  // the values the caller put in.
  CNormalCompareViewer* viewer = m_active && m_view ? m_view->GetViewer() : nullptr;
  if (!viewer) return;
  in->hasViewer = true;
  in->compareShown = viewer->IsCompareControlShown();
  in->atFitScale = viewer->GetFitState();
  in->canZoomIn = viewer->CanZoomIn();
  in->canZoomOut = viewer->CanZoomOut();
}

// True means that the action belongs to this frame, not that it had an effect: ToggleKeypoints
// without a face still returns true. Actions outside the list return false.
bool CUIMainFrame::RunMenuAction(MenuAction action) {
  // Actions such as Export or RemoveAllPhotos open dialogs, so the frame holds itself until the
  // action is over.
  Ref<Object> hold(this);
  switch (action) {
    case MenuAction::Export:
      Export();
      return true;
    case MenuAction::SpotUndo:
      SpotUndo();
      return true;
    case MenuAction::SpotRedo:
      SpotRedo();
      return true;
    case MenuAction::EditUndo:
      EditUndo();
      return true;
    case MenuAction::EditRedo:
      EditRedo();
      return true;
    case MenuAction::ToggleKeypoints:
      ToggleKeypoints();
      return true;
    case MenuAction::SkinAreaDialog:
      OpenSkinAreaDialog();
      return true;
    case MenuAction::DeleteCurrentPhoto:
      DeleteCurrentPhoto();
      return true;
    case MenuAction::RemoveAllPhotos:
      RemoveAllPhotos();
      return true;
    case MenuAction::ToggleCompareMode:
      ToggleCompareMode();
      return true;
    case MenuAction::ToggleActualSizeFit:
      ToggleActualSizeFit();
      return true;
    case MenuAction::ZoomIn:
      ZoomIn();
      return true;
    case MenuAction::ZoomOut:
      ZoomOut();
      return true;
    default:
      return false;
  }
}

void CUIMainFrame::ChangeSpotSize(bool up) {
  // A connected spot tool handles the size itself; without one, the viewer's own size is moved one
  // step by StepSpotSize.
  if (ISpotTool* tool = SpotTool()) {
    tool->ChangeSpotSize(up);
  } else if (CNormalCompareViewer* viewer = m_view ? m_view->GetViewer() : nullptr) {
    viewer->SetSpotSize(StepSpotSize(viewer->GetSpotSize(), up));
  }
}

bool CUIMainFrame::IsSpotPressed() const {
  CNormalCompareViewer* viewer = m_view ? m_view->GetViewer() : nullptr;
  return viewer && viewer->SpotTool().IsPressed();
}

void CUIMainFrame::SpaceKeyDown() {
  if (CNormalCompareViewer* viewer = m_view ? m_view->GetViewer() : nullptr)
    viewer->SpotTool().OnSpaceKeyDown();
}

void CUIMainFrame::SpaceKeyUp() {
  if (CNormalCompareViewer* viewer = m_view ? m_view->GetViewer() : nullptr)
    viewer->SpotTool().OnSpaceKeyUp();
}

void CUIMainFrame::ViewerLButtonDown() {
  if (CNormalCompareViewer* viewer = m_view ? m_view->GetViewer() : nullptr)
    viewer->SpotTool().OnLButtonDown();
}

int32_t CUIMainFrame::SetSpotMode(int32_t on) {
  CNormalCompareViewer* viewer = m_view ? m_view->GetViewer() : nullptr;
  if (!m_view) return 0;
  // The mode is recorded in the view's tool state even when there is no viewer; the return value 0
  // tells that no viewer received it.
  m_view->ToolState().SetSpotMode(on);
  // Only switching on brings up the compare controls; switching off leaves them as they are.
  if (on && viewer) viewer->ShowCompareControls(true);
  if (!viewer) return 0;
  viewer->SetSpotMode(on);
  return 1;
}

void CUIMainFrame::RemovePhotos(const std::vector<std::wstring>& paths) {
  if (!m_bin) return;
  bool currentRemoved = false;
  m_bin->RemoveItems(paths, &currentRemoved);
  // The view is cleared only if the shown photo was among those removed, whereas the style items
  // are disabled in either case.
  if (currentRemoved && m_view) m_view->ClearView();
  EnableStyleItems(false);
}

void CUIMainFrame::ReapplyCurrentEdit(int32_t first, int32_t second) {
  if (!m_services.editor || !m_sidePanel) return;
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(CurrentPhoto());
  // Only a photo whose face result is stored is edited again; for others the call ends without any
  // effect.
  if (!photo || photo->GetFaceDetectStatus() != kFaceStatusStored) return;
  CStyleResource* rawStyle = nullptr;
  CAppAutoPtr<CStyleResource> style;
  if (photo->GetStyleResource(&rawStyle) && rawStyle) style.Attach(rawStyle);
  // block belongs to the style resource, so style must stay in scope until EditCurrentPhoto has
  // been called.
  const tagStyleParam* block = style ? style->GetStyleParam() : nullptr;
  const tagSpotParam* spots = photo->GetSpotParam(0);
  // An enabled effect or at least one spot is enough. A photo with two spots and no style takes
  // this branch with a null block; one with neither goes to ReEditCurrentPhoto.
  if ((block && tagStyleParam::HasEnabledEffect(block)) || (spots && spots->count > 0)) {
    // The wait message goes up before the edit is requested, and only on this branch.
    if (m_view && m_manager) {
      const std::wstring text = m_manager->LoadResString("IDS_PROCESSING");
      m_view->ShowWaitMessage(true, &text);
    }
    m_services.editor->EditCurrentPhoto(kEditKindStyle, block, second, first);
  } else {
    m_services.editor->ReEditCurrentPhoto();
  }
}

void CUIMainFrame::EnableStyleItems(bool enable) {
  if (m_sidePanel) m_sidePanel->EnableStyleItems(enable ? 1 : 0);
}

void CUIMainFrame::RefreshCurrentBinItem() {
  if (m_bin) m_bin->UpdateCurrentItem();
}

int32_t CUIMainFrame::OnMediaChange(int32_t code, uint32_t, uint32_t, CAppEventParam* param) {
  // Notices that reach a hidden screen are refused; the next Activate calls UpdateCommandStates
  // and so catches up on the button states.
  if (!m_active || !m_services.photos) return E_FAIL;
  switch (code) {
    case MEDIA_CHANGE_FILE_REMOVE:
    case MEDIA_CHANGE_FINISH_PARSEFILE:
      UpdateCommandStates();
      break;
    case MEDIA_CHANGE_ORGIMAGELOAD_FINISH: {
      CMediaInfo* raw = nullptr;
      CAppAutoPtr<CMediaInfo> photo;
      // The path is looked up again because the photo may have left the set while its image was
      // loading; nothing happens then, nor when the notice has no param.
      if (param && m_services.photos->FindMediaInfoByPath(NotifyInfoOf(param).path.c_str(), &raw, nullptr) &&
          raw)
        photo.Attach(raw);
      if (photo && photo->GetThumbStatus() == kImageStatusReady) UpdateCommandStates();
      break;
    }
    case MEDIA_CHANGE_FINISH_PARSEALL:
      UpdateCommandStates();
      if (m_bin) m_bin->RefreshVisibleItems();
      break;
    default:
      break;
  }
  return 0;
}

void CUIMainFrame::FaceProc(IUnknown* listener, int32_t event, const std::wstring& path) {
  // The cast goes back through Object to the frame that RegisterFaceObservers passed as listener,
  // so this function must only be registered with a CUIMainFrame.
  auto* self = static_cast<CUIMainFrame*>(static_cast<Object*>(listener));
  Ref<Object> hold(self);
  self->OnFaceDetect(event, path);
}

int32_t CUIMainFrame::OnFaceDetect(int32_t event, const std::wstring& path) {
  if (!m_active || !m_services.photos) return E_FAIL;
  CAppAutoPtr<CMediaInfo> current;
  current.Attach(CurrentPhoto());
  if (!current) return E_FAIL;
  // The begin event is accepted without action; only a finished detection changes what is shown.
  if (event != MSGWND_EVENT_FINISH_FACEDETECT) return 0;
  if (m_bin) m_bin->UpdateItemByPath(path);
  // The bin item is refreshed for whichever photo was finished, but the side panel describes the
  // current photo and hears only of that one.
  if (m_sidePanel && SameFilePath(path, current->GetPath())) {
    CStyleResource* rawStyle = nullptr;
    CAppAutoPtr<CStyleResource> style;
    if (current->GetStyleResource(&rawStyle) && rawStyle) style.Attach(rawStyle);
    // Passes 1 only if the face result was stored, otherwise 0; the style pointer is null when the
    // photo has no style resource.
    m_sidePanel->OnFaceDetectFinished(current->GetFaceDetectStatus() == kFaceStatusStored ? 1 : 0,
                                      style.Get());
  }
  return 0;
}

namespace {
SidePanelFactory& GlobalSidePanelFactory() {
  // Being local to the function, the factory is constructed on first use, so it can be set even
  // during static initialisation of another source file.
  static SidePanelFactory factory;
  return factory;
}
}  // namespace

// Takes effect for frames created afterwards; a frame that already exists keeps the factory its
// constructor was given.
void SetSidePanelFactory(SidePanelFactory factory) {
  GlobalSidePanelFactory() = std::move(factory);
}

const SidePanelFactory& GetSidePanelFactory() {
  return GlobalSidePanelFactory();
}

tagEditScreenServices EditServicesOf(const CMainWndMgr& manager) {
  const MainWndEnvironment& env = manager.Environment();
  // The values are matched by position, so their order has to follow the members of
  // tagEditScreenServices.
  return tagEditScreenServices{env.photoSet, env.sampleSet, env.faceDetector, env.editProcessor};
}

void RegisterEditScreen() {
  // The factory and services are read when a screen is requested, not at registration, so
  // SetSidePanelFactory may still be called in between. The lambda only constructs the frame;
  // Create and Activate are left to the caller.
  SetEditScreenFactory([](CMainWndMgr* manager, Element* host) -> Ref<Object> {
    Ref<CUIMainFrame> frame = Make<CUIMainFrame>(manager->GetFramework(), manager, host,
                                                 EditServicesOf(*manager), GlobalSidePanelFactory());
    return Ref<Object>(frame.Get());
  });
}

}  // namespace MyApp
