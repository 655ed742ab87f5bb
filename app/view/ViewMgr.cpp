/*
 * Keeps the edit screen's photo view in step with the current photo: its images, wait overlay,
 * face controls, tool bar and warning bar. Notices about media, samples, faces and edits enter
 * through static procs, which pass them to member handlers; these mostly act only while the view
 * is active and compare the notice's path with the current photo's. ShowPhoto resets the view and
 * shows what is loaded so far, and later notices fill in the rest. Once both the source and the
 * stored faces are there, AutoEditStart may request an edit, whose end updates the right image and
 * the overlay.
 */
#include "app/view/ViewMgr.h"

#include <filesystem>

#include "app/edit/ImageLoaders.h"
#include "app/framework/AppEvents.h"
#include "app/framework/DebugLog.h"
#include "app/framework/Interfaces.h"
#include "app/library/FaceDetector.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/ModelFileSetMgr.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/mainwnd/SmallDialogs.h"
#include "app/mainwnd/StartGuidMgr.h"
#include "app/view/AdjustKeypointsMgr.h"
#include "app/view/MainFrame.h"
#include "app/view/ViewStateRules.h"
#include "foundation/AppEventParam.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/TextBlock.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// Same order as the enum below, which indexes m_overlay; a new name needs its place in both.
constexpr const char* kOverlayNames[4] = {"np_Waiting", "Chk_wait", "txt_message", "Dpl_LockTip"};
enum { kWaiting, kWaitCheck, kWaitText, kLockTip };
constexpr int32_t kViewObservedCodes[] = {MEDIA_CHANGE_CURRENTFILE_CHANGE, MEDIA_CHANGE_ORGIMAGELOAD_FINISH,
                                          MEDIA_CHANGE_THUMBLOAD_FINISH};

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return SameFilePath(a, b);
}

// With the error_code overload a path that cannot be queried gives false instead of an exception.
bool FileExists(const std::wstring& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(plat::WideToUtf8(path)), ec);
}

// The getter hands out a counted reference through a raw pointer; Attach takes it over without
// adding another. The result is null when the getter fails.
CAppAutoPtr<CImageData> Take(BOOL (CMediaInfo::*get)(CImageData**), CMediaInfo* photo) {
  CImageData* raw = nullptr;
  CAppAutoPtr<CImageData> image;
  if ((photo->*get)(&raw) && raw) image.Attach(raw);
  return image;
}

}  // namespace

CViewMgr::CViewMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* root, CUIMainFrame* frame,
                   const tagEditScreenServices& services)
    : CUIComponentBase(framework, manager, root), m_frame(frame), m_services(services), m_toolState(this) {}

CViewMgr::~CViewMgr() = default;

int32_t CViewMgr::Create() {
  Element* root = GetRootElement();
  if (!root) return 0;
  // An element that is not found leaves null in its slot, which is why the uses of m_overlay test
  // it.
  for (int i = 0; i < 4; ++i) m_overlay[i] = FindElementByName(root, kOverlayNames[i]);
  ShowWaitMessage(false, nullptr);
  RegisterObservers(true);
  Element* frameRoot = m_frame ? m_frame->GetRootElement() : nullptr;
  m_viewBar = FindElementByName(frameRoot, "Dpl_ViewBar");
  m_tips = FindElementByName(frameRoot, "Dpl_Tips");
  if (m_tips) m_tips->SetVisible(0);
  m_fileName = FindElementByName(m_viewBar.Get(), "Txt_FileName");
  if (m_viewBar) {
    m_toolBar = Make<CViewToolBar>(m_framework, m_manager, m_viewBar.Get(), this, &m_toolState);
    m_toolBar->Create();
  }
  m_toolState.Create();
  m_toolState.Activate(1, 0);
  if (m_tips) {
    m_warningBar = Make<CViewWaringBar>(m_framework, m_manager, m_tips.Get(), this);
    m_warningBar->Create();
    m_warningBar->Activate(0, 0);
  }
  m_viewer = std::make_unique<CNormalCompareViewer>(m_manager ? m_manager->GetUiFolder() : std::wstring(),
                                                    m_manager ? m_manager->GetSkinResources() : nullptr, root,
                                                    m_viewBar.Get());
  if (!m_viewer->BindElements(nullptr)) {
    m_viewer.reset();
    return 0;
  }
  m_viewer->SetCompareModeListener(this);
  // The viewer asks for the current face through this callback whenever it needs it; the context
  // is a plain pointer to this object, so Destroy clears it before the viewer goes.
  m_viewer->SetFaceSource(&CViewMgr::CurrentFaceRect, this);
  SyncToolBar();
  if (m_overlay[kLockTip]) m_overlay[kLockTip]->SetVisible(0);
  if (frameRoot)
    m_animation = std::make_unique<CUIAnimationHelp>(
        frameRoot, frameRoot->PeekResources(), &CViewMgr::OnAnimationBegin, &CViewMgr::OnAnimationStop, this);
  ShowNameAnimation(false);
  return 1;
}

void CViewMgr::ShowNameAnimation(bool show) {
  Element* frameRoot = m_frame ? m_frame->GetRootElement() : nullptr;
  Element* layer = FindElementByName(frameRoot, "Dpl_Ani");
  Element* panel = FindElementByName(frameRoot, "Pan_TextAni");
  // Without the text element there is nothing to animate, so the layer is left as it is.
  if (!layer || !panel || !FindElementByName(layer, "Txt_NameAni")) return;
  layer->SetVisible(show ? 1 : 0);
  if (!show) return;
  // Centred across the view, four of its heights above the view's foot.
  if (Element* viewer = FindElementByName(frameRoot, "np_Viewer")) {
    // For a view 1000 wide and 800 high and a panel of 200 by 40, left is (1000 - 200) * 0.5 = 400
    // and top is 800 - 160 = 640.
    panel->SetCanvasLeft((viewer->GetActualWidth() - panel->GetWidth()) * 0.5);
    panel->SetCanvasTop(viewer->GetActualHeight() - 4 * panel->GetHeight());
  }
}

void CViewMgr::PlayNameAnimation(CMediaInfo* photo) {
  Element* frameRoot = m_frame ? m_frame->GetRootElement() : nullptr;
  if (!m_animation || !photo) return;
  if (auto* text = dynamic_cast<TextBlock*>(FindElementByName(frameRoot, "Txt_NameAni"))) {
    const std::wstring& path = photo->GetPath();
    const size_t slash = path.find_last_of(L'/');
    // Keeps the part after the last slash: "a/b/c.jpg" gives "c.jpg", and a path without a slash
    // is shown whole.
    text->SetText((slash == std::wstring::npos ? path : path.substr(slash + 1)).c_str());
  }
  // The layer is not shown here but by OnAnimationBegin, when the storyboard reports its start,
  // and hidden again by OnAnimationStop.
  m_animation->Play("Txt_NameAni", "Ani_Drop", 1);
}

int32_t CViewMgr::OnAnimationBegin(void* context, int64_t, void*, void*) {
  static_cast<CViewMgr*>(context)->ShowNameAnimation(true);
  return 0;
}

int32_t CViewMgr::OnAnimationStop(void* context, int64_t, void*, void*) {
  static_cast<CViewMgr*>(context)->ShowNameAnimation(false);
  return 0;
}

// Takes things down in the reverse sense of their use: running zooms and the animation first, then
// the notices, then the parts that point back to this object, and the elements last.
void CViewMgr::Destroy() {
  if (m_viewer) m_viewer->StopAllZoom();
  if (m_animation) {
    // Stopped while the frame's elements are still there, because a stop notice comes back into
    // ShowNameAnimation.
    m_animation->Play("Txt_NameAni", "Ani_Drop", 0);
    m_animation.reset();
  }
  UnbindAllHandlers();
  // After this the services hold no entry for this object, so no notice arrives while the members
  // below are released.
  RegisterObservers(false);
  if (m_warningBar) {
    m_warningBar->Destroy();
    m_warningBar = nullptr;
  }
  if (m_toolBar) {
    m_toolBar->Destroy();
    m_toolBar = nullptr;
  }
  if (m_adjust) {
    m_adjust->Destroy();
    m_adjust = nullptr;
  }
  if (m_viewer) {
    // The source holds this object as a bare pointer, so it is withdrawn before the viewer is
    // unbound.
    m_viewer->SetFaceSource(nullptr, nullptr);
    m_viewer->UnbindElements();
    m_viewer.reset();
  }
  for (auto& e : m_overlay) e = nullptr;
  m_viewBar = m_tips = m_fileName = nullptr;
  SetRootElement(nullptr);
}

void CViewMgr::RegisterObservers(bool on) {
  // Keeps adding and removing paired: a repeated call with the same value does nothing, so no
  // entry is registered twice.
  if (on == m_observing) return;
  m_observing = on;
  if (CMediaFileSetMgr* photos = m_services.photos) {
    for (int32_t code : kViewObservedCodes) {
      // The entry is built from the same four values for adding and removing, so the removal names
      // exactly what was registered.
      const tagMediaObserverEntry entry{this, &CViewMgr::MediaProc, code, kObserverViewMgr};
      if (on)
        photos->AddObserver(&entry);
      else
        photos->RemoveObserver(&entry);
    }
    if (CModelFileSetMgr* samples = m_services.samples) {
      const tagMediaObserverEntry entry{this, &CViewMgr::SampleProc, MEDIA_CHANGE_ORGIMAGELOAD_FINISH,
                                        kObserverViewMgr};
      if (on)
        samples->AddObserver(&entry);
      else
        samples->RemoveObserver(&entry);
    }
  }
  if (CEditProcessorMgr* editor = m_services.editor) {
    const CEditProcessorMgr::tagNotifyCallback callback{this, &CViewMgr::EditProc, MSGWND_EVENT_FINISH_EDIT};
    if (on)
      editor->AddEditNotify(&callback);
    else
      editor->RemoveEditNotify(&callback);
  }
  if (CFaceDetetor* detector = m_services.detector) {
    const tagNotifyCallback entry{this, &CViewMgr::FaceProc, MSGWND_EVENT_FINISH_FACEDETECT};
    if (on)
      detector->AddObserver(&entry);
    else
      detector->RemoveObserver(&entry);
  }
}

void CViewMgr::Activate(int32_t active, int32_t mode) {
  // The mode is taken over only when the active state changes; a repeated call with another mode
  // is ignored. SetCompareMode serves an active view.
  if (active == m_active) return;
  m_active = active;
  m_mode = mode;
  Element* root = GetRootElement();
  if (active) {
    IAPPProfile* profile = m_manager ? m_manager->GetProfile() : nullptr;
    // A missing entry reads as 1, so a fresh profile counts as a first load. The flag is cleared
    // before the guide opens.
    if (profile && profile->GetUserInt("GeneralSetting", "SelectStyle_FIRSTLOAD", 1) != 0) {
      profile->SetUserInt("GeneralSetting", "SelectStyle_FIRSTLOAD", 0);
      profile->FlushUser();  // shown once, even when the program does not end by its own close
      if (m_manager)
        if (CStartGuidMgr* guide = m_manager->GetStartGuide()) guide->ShowSteps(0, 2);
    }
    if (!profile || !m_services.photos) return;
    if (m_viewer) m_viewer->SetCompareMode(mode);
    CAppAutoPtr<CMediaInfo> photo;
    photo.Attach(CurrentPhoto());
    // Forced, so the photo is set up even if its path equals m_currentPath.
    if (photo) ShowPhoto(photo.Get(), true);
  } else {
    ClearView();
    // An empty path matches no photo, so the next unforced ShowPhoto is not skipped as already
    // shown.
    m_currentPath.clear();
    ShowWaitMessage(false, nullptr);
    if (m_viewer) {
      m_viewer->StopAllZoom();
      m_viewer->ShowCompareControls(true);
      m_viewer->SetCompareMode(kCompareRightOnly);
    }
    m_toolState.ResetFaceChecks();
  }
  SyncToolBar();
  if (root) root->SetVisible(active ? 1 : 0);
}

void CViewMgr::ShowWaitMessage(bool show, const std::wstring* text) {
  if (show) {
    // Null keeps the text that is there, while an empty string clears it; ShowPhoto passes an
    // empty string when it waits without a message.
    if (text)
      if (auto* t = dynamic_cast<TextBlock*>(m_overlay[kWaitText].Get())) t->SetText(text->c_str());
    if (auto* c = dynamic_cast<CheckBox*>(m_overlay[kWaitCheck].Get())) c->SetIsChecked(1);
    if (m_overlay[kWaiting]) m_overlay[kWaiting]->SetVisible(1);
  } else {
    if (auto* c = dynamic_cast<CheckBox*>(m_overlay[kWaitCheck].Get())) c->SetIsChecked(0);
    if (m_overlay[kWaiting]) m_overlay[kWaiting]->SetVisible(0);
  }
}

bool CViewMgr::IsWaitShown() const {
  return m_overlay[kWaiting] && m_overlay[kWaiting]->GetBoolProperty(kPropVisible, 0) != 0;
}

// Fills the left side. With placeholder set the thumbnail is used, otherwise the full source; if
// the wanted image is not ready, the side is left unchanged.
void CViewMgr::ShowBeforeImage(CMediaInfo* photo, bool placeholder) {
  if (!photo || !m_viewer) return;
  if (!placeholder) {
    if (photo->GetOrgImageStatus() != kImageStatusReady) return;
    CAppAutoPtr<CImageData> source = Take(&CMediaInfo::GetOrgImage, photo);
    if (source) m_viewer->SetDisplayImage(kSideLeft, source.Get());
    return;
  }
  if (photo->GetThumbStatus() != kImageStatusReady) return;
  CAppAutoPtr<CImageData> thumb = Take(&CMediaInfo::GetThumbnail, photo);
  const PhotoFrameInfo frame = photo->GetFrameInfo();
  // The thumbnail's own size does not tell the photo's, so the full frame size goes along with it.
  const SIZE full{frame.width, frame.height};
  if (thumb) m_viewer->SetPlaceholderImage(kSideLeft, thumb.Get(), full);
}

void CViewMgr::ShowAfterImage(CMediaInfo* photo, bool placeholder) {
  if (!photo || !m_viewer) return;
  if (!placeholder) {
    // A source without a result leaves the right side alone here; OnSourceLoaded then puts the
    // source there.
    if (photo->GetResultImageStatus() != kImageStatusReady) return;
    CAppAutoPtr<CImageData> result = Take(&CMediaInfo::GetResultImage, photo);
    if (result) m_viewer->SetDisplayImage(kSideRight, result.Get());
    return;
  }
  if (photo->GetThumbStatus() != kImageStatusReady) return;
  CAppAutoPtr<CImageData> thumb = Take(&CMediaInfo::GetThumbnail, photo);
  const PhotoFrameInfo frame = photo->GetFrameInfo();
  const SIZE full{frame.width, frame.height};
  if (thumb) m_viewer->SetPlaceholderImage(kSideRight, thumb.Get(), full);
}

// Brings a finished edit to the right side without the reset that ShowPhoto does. Called from
// OnEditFinished when the plan asks for it.
void CViewMgr::ShowResultImage(CMediaInfo* photo) {
  if (!photo || !m_viewer || photo->GetResultImageStatus() != kImageStatusReady) return;
  CAppAutoPtr<CImageData> result = Take(&CMediaInfo::GetResultImage, photo);
  if (result) m_viewer->UpdateDisplayImage(kSideRight, result.Get());
}

void CViewMgr::ShowPlaceholders(CMediaInfo* photo) {
  // Once the source is ready its full image may be on view already, and a thumbnail arriving late
  // must not replace it.
  if (!photo || photo->GetOrgImageStatus() == kImageStatusReady ||
      photo->GetThumbStatus() != kImageStatusReady)
    return;
  ShowBeforeImage(photo, true);
  ShowAfterImage(photo, true);
}

void CViewMgr::ClearView() {
  if (m_viewer) m_viewer->ClearDisplayImage(true, false);
  ClearFaceControls();
}

// Gathers what the planning functions need as plain values, so the decisions are made on one
// snapshot of the photo.
tagPhotoState CViewMgr::StateOf(CMediaInfo* photo) const {
  tagPhotoState state;
  // A photo whose file is gone never loads: nothing to wait for. A window without files (the plug-in
  // edition) shows a picture it was handed, keyed by its pixels, that waits for its faces all the same.
  const bool files = !m_manager || m_manager->Environment().withFiles;
  state.fileExists = !files || FileExists(photo->GetPath());
  state.sourceStatus = photo->GetOrgImageStatus();
  state.thumbStatus = photo->GetThumbStatus();
  state.resultStatus = photo->GetResultImageStatus();
  state.faceState = photo->GetFaceDetectStatus();
  return state;
}

bool CViewMgr::IsSettled(CMediaInfo* photo) const {
  // No photo counts as settled, as there is nothing to wait for; callers then hide the overlay.
  return !photo || IsPhotoSettled(StateOf(photo));
}

ViewPhotoSwitch CViewMgr::PhotoSwitch(CMediaInfo* photo, const tagShowPhotoPlan& plan, bool force) const {
  // An environment that brings its own rule replaces the one below completely, including the force
  // flag and the path kept as current.
  if (m_manager && m_manager->Environment().viewPhotoSwitch)
    return m_manager->Environment().viewPhotoSwitch(photo, m_currentPath, force);
  ViewPhotoSwitch s;
  // With "a.jpg" on view, an unforced call for "a.jpg" is skipped, while a forced one shows it
  // again.
  s.skip = !force && SamePath(photo->GetPath(), m_currentPath);
  s.shownPath = photo->GetPath();
  s.showWait = plan.overlay != WaitOverlay::Hidden;
  s.waitTextId = plan.overlay == WaitOverlay::Detecting ? "IDS_DETETINGFACE" : nullptr;
  return s;
}

// The plan is made first from the photo's state, then the old view is cleared, and only then are
// images and bars set from the plan. Clearing later would remove what was just shown.
void CViewMgr::ShowPhoto(CMediaInfo* photo, bool force) {
  if (!photo) return;
  const tagShowPhotoPlan plan = PlanShowPhoto(StateOf(photo));
  const ViewPhotoSwitch view = PhotoSwitch(photo, plan, force);
  if (view.skip) return;
  // Compared before m_currentPath is overwritten. A forced call for the photo already on view thus
  // redraws it but does not play the name animation again.
  const bool anotherPhoto = view.shownPath != m_currentPath;
  m_currentPath = view.shownPath;
  // Placed before the test for a viewer, so the decoding is requested even without one.
  RequestSource(photo);
  if (m_viewer) m_viewer->StopAllZoom();
  if (view.showWait) {
    const std::wstring text = view.waitTextId ? Text(view.waitTextId) : std::wstring();
    ShowWaitMessage(true, &text);
  } else {
    ShowWaitMessage(false, nullptr);
  }
  if (!m_viewer) return;
  m_viewer->ResetFitScale();
  if (m_frame) m_frame->ResetNavigator();
  // Also leaves face correction and empties the face strip, which belong to the photo shown
  // before.
  ClearView();
  if (m_warningBar) m_warningBar->Activate(0, 0);
  // Starts from the state with faces; the plan at the end switches to the warning bar if needed.
  ShowNoFaceBar(false);
  if (plan.images != ViewImages::Unchanged) {
    const bool placeholder = plan.images == ViewImages::Placeholder;
    ShowBeforeImage(photo, placeholder);
    ShowAfterImage(photo, placeholder);
  }
  ShowFileName(photo);
  if (anotherPhoto) PlayNameAnimation(photo);
  // Comes last because it may start an edit and replace the overlay text set above with the
  // processing message.
  if (plan.bars == FaceBars::ToolBarWithAutoEdit)
    AutoEditStart(photo, false, false);
  else if (plan.bars == FaceBars::WarningBar)
    ShowNoFaceBar(true);
}

// The full-size photo is decoded on the image loader's thread; the previous photo's images go.
void CViewMgr::RequestSource(CMediaInfo* photo) {
  CMediaFileSetMgr* photos = m_services.photos;
  if (!photos || !photos->GetImageDataLoader()) return;
  const int32_t status = photo->GetOrgImageStatus();
  // A photo already decoded or being decoded is not requested again, so showing it repeatedly
  // costs no second load.
  if (status == kImageStatusReady || status == kImageStatusLoading) return;
  int32_t index = -1;
  // The loader works with positions in the photo set, so a photo that is not in the set cannot be
  // requested.
  if (!photos->ContainsPath(photo->GetPath().c_str(), &index) || index < 0) return;
  photos->GetImageDataLoader()->RequestOrgImage(photos->GetPreviousIndex(), index);
}

void CViewMgr::ClearFaceControls() {
  // The correction goes first, while the face strip and the tool state it works with are still
  // filled.
  DeactivateFaceCorrection();
  if (m_toolBar) m_toolBar->ClearFaceStrip();
  m_toolState.ClearFaceControls();
  SyncToolBar();
}

void CViewMgr::SyncToolBar() {
  if (m_toolBar) m_toolBar->Apply();
}

// The tool state and the warning bar are opposites: with noFace true the first is inactive and the
// second active, with false the reverse. The tool bar is synced in between so it follows the new
// state.
void CViewMgr::ShowNoFaceBar(bool noFace) {
  m_toolState.Activate(noFace ? 0 : 1, 0);
  SyncToolBar();
  if (m_warningBar) m_warningBar->Activate(noFace ? 1 : 0, 0);
  if (m_tips) m_tips->SetVisible(noFace ? 1 : 0);
}

void CViewMgr::ShowFileName(CMediaInfo* photo) {
  m_toolState.ShowFileName(photo->GetPath().c_str());
  if (auto* text = dynamic_cast<TextBlock*>(m_fileName.Get())) text->SetText(m_toolState.FileName().c_str());
  SyncToolBar();
}

// Rebuilds the face strip, then requests a style edit if the photo needs one. It ends quietly when
// there is no current face or the face has no feature points. fromEvent is false when ShowPhoto
// calls it, and the bin item is then not refreshed; fromDetection additionally tells the frame
// that the faces are known.
void CViewMgr::AutoEditStart(CMediaInfo* photo, bool fromEvent, bool fromDetection) {
  if (m_toolBar) m_toolBar->RebuildFaceStrip(photo);
  CFaceInfoSet* rawSet = nullptr;
  CAppAutoPtr<CFaceInfoSet> faces;
  if (photo->GetFaceInfoSet(&rawSet) && rawSet) faces.Attach(rawSet);
  if (!faces) return;
  CFaceInfo* rawFace = nullptr;
  CAppAutoPtr<CFaceInfo> face;
  if (faces->GetCurrentFace(&rawFace, nullptr) && rawFace) face.Attach(rawFace);
  if (!face || !face->GetFeaturePoints()) return;
  if (fromEvent && m_frame) {
    m_frame->RefreshCurrentBinItem();
    if (fromDetection) m_frame->OnCurrentFacesKnown();
  }
  CEditProcessorMgr* editor = m_services.editor;
  if (!editor) return;
  CStyleResource* rawStyle = nullptr;
  CAppAutoPtr<CStyleResource> style;
  if (photo->GetStyleResource(&rawStyle) && rawStyle) style.Attach(rawStyle);
  // Points into the style resource, so the style reference is held until the edit has been
  // requested.
  const tagStyleParam* block = style ? style->GetStyleParam() : nullptr;
  if (!NeedsAutomaticEdit(block, photo->GetSpotParam(0))) return;
  const std::wstring text = Text("IDS_PROCESSING");
  ShowWaitMessage(true, &text);
  ++m_editRequests;
  // Set before the request, so a finish notice that comes at once is not overwritten by it.
  // OnFaceDetect reads the flag to leave the processing overlay up.
  m_editInFlight = true;
  editor->EditCurrentPhoto(kEditKindStyle, block, 0, 0);
}

// Replaces placeholders by the full images. When the status is not ready, only the zoom is
// stopped.
void CViewMgr::OnSourceLoaded(CMediaInfo* photo) {
  if (!photo || !m_viewer) return;
  m_viewer->StopAllZoom();
  if (photo->GetOrgImageStatus() == kImageStatusReady) {
    ShowBeforeImage(photo, false);
    ShowAfterImage(photo, false);
    if (photo->GetResultImageStatus() != kImageStatusReady) {
      // Until the result is there the right view shows the source too.
      CAppAutoPtr<CImageData> source = Take(&CMediaInfo::GetOrgImage, photo);
      if (source) m_viewer->SetDisplayImage(kSideRight, source.Get());
    }
  }
  // The edit needs both the source and the stored faces. OnFinishDetectFace makes the same test,
  // so whichever of the two arrives last starts the edit.
  if (photo->GetFaceDetectStatus() == kFaceStatusStored && photo->GetOrgImageStatus() == kImageStatusReady)
    AutoEditStart(photo, true, false);
}

void CViewMgr::OnFinishDetectFace(CMediaInfo* photo) {
  DebugPrint(L"---->CViewMgr::OnFinishDetectFace Begin \n");
  if (!photo) return;
  if (m_viewer) m_viewer->StopAllZoom();
  const int32_t faces = photo->GetFaceDetectStatus();
  if (faces == kFaceStatusStored && photo->GetOrgImageStatus() == kImageStatusReady)
    AutoEditStart(photo, true, true);
  else if (faces == kFaceStatusFailed)
    ShowNoFaceBar(true);
}

// Returns a counted reference or null; the caller takes it over, as the callers here do with
// Attach.
CMediaInfo* CViewMgr::CurrentPhoto() {
  if (!m_services.photos) return nullptr;
  CMediaInfo* raw = nullptr;
  m_services.photos->GetCurrentMediaInfo(&raw);
  return raw;
}

// Compares paths, not objects, so two objects for the same file count as the same photo. Null is
// never current.
bool CViewMgr::IsCurrent(CMediaInfo* photo) {
  CAppAutoPtr<CMediaInfo> current;
  current.Attach(CurrentPhoto());
  return photo && current && SamePath(photo->GetPath(), current->GetPath());
}

std::wstring CViewMgr::Text(const char* id) const {
  return m_manager ? m_manager->LoadResString(id) : L"";
}

// Handles the change of the current photo and the end of thumbnail and source loads. Load notices
// count only while the view is active and only for the current photo.
int32_t CViewMgr::OnMediaChange(int32_t code, uint32_t index, uint32_t, CAppEventParam* param) {
  if (!m_services.photos || !m_viewer) return E_FAIL;
  if (code == MEDIA_CHANGE_CURRENTFILE_CHANGE) {
    CMediaInfo* raw = nullptr;
    CAppAutoPtr<CMediaInfo> photo;
    if (m_services.photos->GetMediaInfoAt(static_cast<int32_t>(index), &raw) && raw) photo.Attach(raw);
    // The index leads to no photo, for example in an emptied set: the view is cleared, even when
    // inactive, and the path forgotten.
    if (!photo) {
      m_viewer->ClearDisplayImage(true, false);
      ClearFaceControls();
      m_currentPath.clear();
      return 0;
    }
    // An inactive view skips the change; Activate later fetches whichever photo is current by
    // then.
    if (m_active) ShowPhoto(photo.Get(), false);
    return 0;
  }
  if (!m_active) return 0;
  if (code != MEDIA_CHANGE_THUMBLOAD_FINISH && code != MEDIA_CHANGE_ORGIMAGELOAD_FINISH) return 0;
  const std::wstring path = NotifyInfoOf(param).path;
  CAppAutoPtr<CMediaInfo> current;
  current.Attach(CurrentPhoto());
  // Loads of other photos end here too; their images must not appear in this view.
  if (!current || !SamePath(path, current->GetPath())) return 0;
  if (code == MEDIA_CHANGE_THUMBLOAD_FINISH) {
    if (current->GetOrgImageStatus() != kImageStatusReady) ShowPlaceholders(current.Get());
  } else if (current->GetOrgImageStatus() == kImageStatusReady) {
    // Hidden before OnSourceLoaded, because that call may start an edit and show the processing
    // message. In the reverse order the new message would vanish at once.
    if (IsSettled(current.Get())) ShowWaitMessage(false, nullptr);
    OnSourceLoaded(current.Get());
  } else if (current->GetOrgImageStatus() == kImageStatusDecodeFailed) {
    // After a failed decode no image will follow, so the overlay would otherwise stay.
    ShowWaitMessage(false, nullptr);
  }
  return 0;
}

// The sample set's counterpart to the source branch of OnMediaChange. It leaves the wait overlay
// alone, except that a started edit shows it.
int32_t CViewMgr::OnSampleSourceLoaded(CAppEventParam* param) {
  if (!m_services.photos || !m_viewer) return E_FAIL;
  if (!m_active) return 0;
  const std::wstring path = NotifyInfoOf(param).path;
  CAppAutoPtr<CMediaInfo> current;
  current.Attach(CurrentPhoto());
  if (current && current->GetOrgImageStatus() == kImageStatusReady && SamePath(path, current->GetPath()))
    OnSourceLoaded(current.Get());
  return 0;
}

int32_t CViewMgr::OnFaceDetect(int32_t event, const std::wstring& path) {
  if (path.empty() || !m_active || !m_services.photos || !m_frame) return E_FAIL;
  CAppAutoPtr<CMediaInfo> current;
  current.Attach(CurrentPhoto());
  if (!current) return E_FAIL;
  if (event != MSGWND_EVENT_FINISH_FACEDETECT) return 0;
  // Runs for a detection on any photo, not just the current one, unlike the steps below.
  m_frame->UpdateCommandStates();
  DebugPrint(L"---->CViewMgr::OnFaceDetectMsgHandler Face detect finished %ls \n", path.c_str());
  if (SamePath(path, current->GetPath())) {
    OnFinishDetectFace(current.Get());
    // OnFinishDetectFace may have just started an edit, whose message is now on the overlay. With
    // faces stored and an edit in flight the overlay is left to OnEditFinished.
    if (IsSettled(current.Get()) && !(current->GetFaceDetectStatus() == kFaceStatusStored && m_editInFlight))
      ShowWaitMessage(false, nullptr);
  }
  return 0;
}

// Collects what the edit was made with and what the photo holds now, lets PlanEditFinish compare
// them, and carries out the plan for the image and the overlay.
int32_t CViewMgr::OnEditFinished(int32_t event, int32_t result, CPhotoEditTask* task) {
  if (!task || !m_active || !m_services.photos) return E_FAIL;
  CMediaInfo* photo = task->photo.Get();
  // Cleared for any finished edit; the Keep case below sets it again.
  m_editInFlight = false;
  CEditOperation* op = task->operation.Get();
  CStyleResource* rawStyle = nullptr;
  CAppAutoPtr<CStyleResource> style;
  if (photo && photo->GetStyleResource(&rawStyle) && rawStyle) style.Attach(rawStyle);
  tagEditFinish edit;
  edit.result = result;
  edit.eventId = event;
  edit.isCurrentPhoto = IsCurrent(photo);
  edit.hasOperation = op != nullptr;
  edit.kind = task->kind;
  edit.editStyle = op ? op->StyleParam() : nullptr;
  // Borrowed from the style reference above, which lives until the end of this call. The spot and
  // operation pointers are borrowed in the same way.
  edit.photoStyle = style ? style->GetStyleParam() : nullptr;
  edit.editSpots = op ? op->SpotParam() : nullptr;
  edit.viewerSpots = photo ? photo->GetSpotParam(0) : nullptr;
  const tagEditFinishPlan plan = PlanEditFinish(edit, photo ? StateOf(photo) : tagPhotoState{});
  if (plan.showResult) {
    DebugPrint(L"---->CViewMgr::OnEditFinishMsgHandler ,Update Result image diaplay,%ls \n",
               photo->GetPath().c_str());
    ShowResultImage(photo);
    if (m_frame) m_frame->RefreshCurrentBinItem();
  }
  switch (plan.overlay) {
    case OverlayAfterEdit::Keep:  // a newer edit is on its way: the overlay stays until it arrives
      m_editInFlight = true;
      break;
    case OverlayAfterEdit::HideIfSettled:
      // The edit is done but the photo may still wait for its source or faces; the overlay is then
      // left to the notice that settles it.
      if (IsSettled(photo)) ShowWaitMessage(false, nullptr);
      break;
    case OverlayAfterEdit::Hide:
      ShowWaitMessage(false, nullptr);
      break;
    case OverlayAfterEdit::Unchanged:
      break;
  }
  return 0;
}

void CViewMgr::OnCompareModeChanged(int32_t mode) {
  // Only the two-sided mode needs action: face correction and its tip end there, while other modes
  // leave the face controls alone.
  if (mode != kCompareBoth) return;
  if (m_toolState.OnCompareModeChanged(mode) != FaceModeExit::None) DeactivateFaceCorrection();
  if (m_overlay[kLockTip]) m_overlay[kLockTip]->SetVisible(0);
  if (m_toolBar) m_toolBar->RefreshFaceItems();
  SyncToolBar();
}

// Answers face events of the tool bar and the correction. Choosing a face moves the zoom; after
// that, and for other events, the marks and the face strip are refreshed.
int32_t CViewMgr::NotifyChange(int32_t event, CMediaInfo* photo, int32_t faceIndex) {
  if (!photo || !m_active || !m_viewer) return E_FAIL;
  if (event == kFaceEventChosen) {
    // Only the sign of the index is used: -1 zooms out to the whole photo and returns, while 0 or
    // 2 zooms to the face that CurrentFaceRect reports.
    if (faceIndex < 0) {
      m_viewer->ZoomToFitAnimated(true);
      return 0;
    }
    tagFaceRect face;
    if (!CurrentFaceRect(this, &face)) return 0;
    if (photo->GetFaceDetectStatus() == kFaceStatusStored && photo->GetOrgImageStatus() == kImageStatusReady)
      m_viewer->DoFitToFace(face, true);
  }
  // An open correction draws rectangles and points of its own, which would otherwise keep showing
  // the former face or positions.
  if (m_adjust && m_adjust->IsActive()) {
    m_adjust->RefreshFaceRects();
    m_adjust->RefreshPoints();
  }
  if (m_toolBar) m_toolBar->RefreshFaceItems();
  return 0;
}

void CViewMgr::SelectNextFace() {
  if (m_toolBar) m_toolBar->SelectNextFace();
}

void CViewMgr::ToggleKeypoints() {
  m_toolState.ToggleKeypoints(1);
  SyncToolBar();
}

void CViewMgr::ToggleLockFace() {
  m_toolState.ToggleLockFace(1);
  SyncToolBar();
}

int32_t CViewMgr::GetCompareMode() const {
  return m_viewer ? m_viewer->GetCompareMode() : 0;
}

// A user photo loses its stored faces and is queued for a new detection, which reports back
// through FaceProc. Any other photo gets its detected points back at once.
void CViewMgr::RedetectFaces() {
  if (m_manager) m_manager->ReportUsage(kUsageRedetect, 1);
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(CurrentPhoto());
  if (!photo) return;
  if (photo->GetSetKind() == kSetKindUser) {
    ShowNoFaceBar(false);
    ClearFaceControls();
    const std::wstring text = Text("IDS_DETETINGFACE");
    ShowWaitMessage(true, &text);
    // Reset before the detection is queued, so the old faces are gone when the photo is looked at
    // again.
    photo->ResetFaceInfoInDB();
    if (m_services.detector && m_services.photos) {
      const int32_t current = m_services.photos->GetCurrentIndex();
      // The current index is both first and last, so the range holds just this photo: at index 5
      // it is 5 to 5.
      m_services.detector->PreparePhotoBinTaskList(m_services.photos, current, current, true);
    }
    return;
  }
  // A sample photo: its detected points come back, the database is not touched.
  CFaceInfoSet* rawSet = nullptr;
  CAppAutoPtr<CFaceInfoSet> faces;
  if (photo->GetFaceInfoSet(&rawSet) && rawSet) faces.Attach(rawSet);
  // Overwrites points moved by hand with those the detection once gave, for every face of the
  // photo.
  if (faces)
    for (int32_t i = 0; i < faces->GetFaceCount(); ++i)
      if (CFaceInfo* face = faces->FaceAt(i)) face->SetFeaturePoints(face->GetDetectedFeaturePoints());
  DeactivateFaceCorrection();
  // No detection runs here, so its finish handler is called directly to rebuild the strip and edit
  // again if needed.
  OnFinishDetectFace(photo.Get());
}

void CViewMgr::ShowPhotoWarning() {
  if (!m_manager) return;
  // Made on first use and then kept for later warnings.
  if (!m_warningDlg) m_warningDlg = Make<CPhotoWarningDlg>(m_framework, m_manager);
  m_warningDlg->ShowWarning(m_manager->GetWindow());
}

// Creates the correction on first use and returns it without a reference for the caller; null
// without a viewer. If Create fails, the half-made object is destroyed and dropped, so the next
// call tries again.
CAdjustKeypointsMgr* CViewMgr::FaceCorrection() {
  if (!m_adjust && m_viewer) {
    m_adjust = Make<CAdjustKeypointsMgr>(m_framework, m_manager, GetRootElement(), this);
    if (!m_adjust->Create()) {
      m_adjust->Destroy();
      m_adjust = nullptr;
    }
  }
  return m_adjust.Get();
}

void CViewMgr::DeactivateFaceCorrection() {
  if (m_adjust) m_adjust->Activate(0, 0);
}

// Face locking and the key points share one correction object and differ in the mode they
// activate, so turning either off deactivates that object.
void CViewMgr::LockFace(int32_t on) {
  if (on) {
    if (CAdjustKeypointsMgr* adjust = FaceCorrection())
      adjust->Activate(1, CAdjustKeypointsMgr::kModeSelectFaces);
  } else {
    DeactivateFaceCorrection();
    ShowLockTip(false);
  }
  m_toolState.SetLockFaceCheck(on);
  if (m_toolBar) m_toolBar->RefreshFaceItems();
}

void CViewMgr::ShowKeypoints(int32_t on) {
  if (on) {
    if (CAdjustKeypointsMgr* adjust = FaceCorrection())
      adjust->Activate(1, CAdjustKeypointsMgr::kModeKeypoints);
  } else {
    DeactivateFaceCorrection();
  }
  // The compare controls give way while the key points are shown and return when they are switched
  // off.
  if (m_viewer) m_viewer->ShowCompareControls(!on);
  m_toolState.SetKeypointsCheck(on);
  if (m_toolBar) m_toolBar->RefreshFaceItems();
}

void CViewMgr::ShowLockTip(bool show) {
  if (m_overlay[kLockTip]) m_overlay[kLockTip]->SetVisible(show ? 1 : 0);
}

void CViewMgr::ToggleDemo() {
  if (m_adjust) m_adjust->ToggleDemo();
  // Read back from the demonstration's state after the toggle, so the check follows what really
  // happened.
  m_toolState.RefreshDemoCheck();
  SyncToolBar();
}

void CViewMgr::CloseDemo() {
  if (m_adjust) m_adjust->CloseDemo();
  m_toolState.RefreshDemoCheck();
  SyncToolBar();
}

void CViewMgr::ShowCompareControls(bool show) {
  if (m_viewer) m_viewer->ShowCompareControls(show);
}

void CViewMgr::SetCompareMode(int32_t mode) {
  if (m_viewer) m_viewer->SetCompareMode(mode);
}

void CViewMgr::ZoomToFit() {
  if (m_viewer) m_viewer->ZoomToFitAnimated(true);
}

void CViewMgr::ReportUsage(int32_t action, int32_t value) {
  if (m_manager) m_manager->ReportUsage(action, value);
}

// Without a profile the answer is 1, the same as for an entry never written: the demonstration is
// shown.
int32_t CViewMgr::DemoNeedShow() const {
  IAPPProfile* profile = m_manager ? m_manager->GetProfile() : nullptr;
  return profile ? profile->GetUserInt("GeneralSetting", "AdjustDemo_NeedShow", 1) : 1;
}

// The viewer's face source; context is the view manager given to SetFaceSource. On false the
// rectangle is left unwritten, which is the case without a photo, a current face or feature
// points.
bool CViewMgr::CurrentFaceRect(void* context, tagFaceRect* face) {
  auto* self = static_cast<CViewMgr*>(context);
  CAppAutoPtr<CMediaInfo> photo;
  photo.Attach(self->CurrentPhoto());
  if (!photo) return false;
  CFaceInfoSet* rawSet = nullptr;
  CAppAutoPtr<CFaceInfoSet> faces;
  if (photo->GetFaceInfoSet(&rawSet) && rawSet) faces.Attach(rawSet);
  CFaceInfo* rawFace = nullptr;
  CAppAutoPtr<CFaceInfo> current;
  if (faces && faces->GetCurrentFace(&rawFace, nullptr) && rawFace) current.Attach(rawFace);
  // Belongs to the face, so it is used only while the local reference to that face is held.
  const CFaceFeaturePointsParam* points = current ? current->GetFeaturePoints() : nullptr;
  if (!points) return false;
  *face = tagFaceRect{points->rect.left, points->rect.top, points->rect.right, points->rect.bottom};
  return true;
}

int32_t CViewMgr::MediaProc(IUnknown* listener, int32_t code, uint32_t first, uint32_t second,
                            CAppEventParam* param, int32_t, int32_t*) {
  // Goes back through Object, as IUnknown is a base shared by other types and a listener arrives
  // only as that.
  auto* self = static_cast<CViewMgr*>(static_cast<Object*>(listener));
  // Holds a counted reference for the length of the call, so the object stays alive even if
  // handling the notice makes others release it.
  Ref<Object> hold(self);
  return self->OnMediaChange(code, first, second, param);
}

// Needs no look at the code, since the entry for samples is registered for finished source loads
// only.
int32_t CViewMgr::SampleProc(IUnknown* listener, int32_t, uint32_t, uint32_t, CAppEventParam* param, int32_t,
                             int32_t*) {
  auto* self = static_cast<CViewMgr*>(static_cast<Object*>(listener));
  Ref<Object> hold(self);
  return self->OnSampleSourceLoaded(param);
}

void CViewMgr::FaceProc(IUnknown* listener, int32_t event, const std::wstring& path) {
  auto* self = static_cast<CViewMgr*>(static_cast<Object*>(listener));
  Ref<Object> hold(self);
  self->OnFaceDetect(event, path);
}

void CViewMgr::EditProc(IUnknown* listener, int32_t event, int32_t result, CPhotoEditTask* task) {
  auto* self = static_cast<CViewMgr*>(static_cast<Object*>(listener));
  // The edit's end runs through several calls on this object, so it is kept alive until they
  // return.
  Ref<Object> hold(self);
  self->OnEditFinished(event, result, task);
}

}  // namespace MyApp
