/*
 * Shows one photo of the export beside one of its results, with zooming, face pictures and keys
 * for stepping through both. Most steps only change the current position in the sets; their
 * notification returns through CExportReviewListener to OnMediaChange, and ShowCurrent then
 * redraws both sides from that position. ShowCurrent may run at any time, as it compares the
 * current paths with m_shownPhoto and m_shownResult and resets only the side that changed.
 * ShowImage puts up the full image, or a thumbnail while the loader works. The viewer part adds
 * the zoom bar and a zoom to a face that retries until the views are laid out.
 */
#include "app/export/ExportComparePage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/export/CompareFileSetMgr.h"
#include "app/export/ExportMainPage.h"
#include "app/export/ExportPhotoGrid.h"
#include "app/framework/Interfaces.h"
#include "app/library/FaceInfo.h"
#include "app/view/ViewToolBar.h"
#include "foundation/AppEventParam.h"
#include "foundation/FileSystem.h"
#include "foundation/PathUtils.h"
#include "foundation/StringUtils.h"
#include "platform/CursorTable.h"
#include "platform/NativeWindow.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/ScrollBar.h"
#include "ui/controls/TextBlock.h"
#include "ui/items/TemplateGrid.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// Each zoom step multiplies or divides the scale by this.
std::wstring FileNameOf(const std::wstring& path) {
  // Only '/' separates. "/a/b.jpg" gives "b.jpg", a path without a slash comes back whole, and one
  // that ends in a slash gives an empty name.
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring SizeText(int32_t width, int32_t height) {
  // Room enough for any pair: two numbers of up to 11 characters, three fixed ones and the
  // terminator make 26.
  wchar_t buffer[48];
  std::swprintf(buffer, 48, L"(%dX%d)", width, height);
  return buffer;
}

std::wstring PositionText(int32_t position, int32_t count) {
  wchar_t buffer[48];
  std::swprintf(buffer, 48, L"%d/%d", position, count);
  return buffer;
}

}  // namespace

double FaceZoomScale(double faceWidth, double faceHeight, double viewWidth, double viewHeight,
                     double fitScale, double maxScale) {
  if (faceWidth <= 0 || faceHeight <= 0) return fitScale;
  // The side that fills first decides, found by cross-multiplying the two proportions. For a face
  // of 100 x 200 in a view of 800 x 600, 800 * 200 = 160000 is more than 600 * 100 = 60000, so the
  // height limits and the scale is kFaceFillShare * 600 / 200.
  const double t = viewWidth * faceHeight > viewHeight * faceWidth ? kFaceFillShare * viewHeight / faceHeight
                                                                   : kFaceFillShare * viewWidth / faceWidth;
  // Never smaller than the fitted picture, however large the face. The upper limit is applied
  // last, so it wins should the fit scale itself exceed it.
  return std::min(std::max(fitScale, t), maxScale);
}

// ---- the viewer ----

int32_t CExportCompareViewer::BindElements(Element* root) {
  // Only the base class's elements are required. The zoom controls found below may be missing,
  // which is why each use of them tests for null.
  if (!root || !CComparePhotoViewer::BindElements(root)) return 0;
  m_zoomIn = FindElementByName(root, "Btn_ZoomIn");
  m_zoomOut = FindElementByName(root, "Btn_ZoomOut");
  m_fit = FindElementByName(root, "Btn_ZoomFit");
  m_zoomBar = FindElementByName(root, "Scr_Zoom");
  if (m_zoomBar) {
    // Kept in a member because UnbindElements must name the same object and function to take the
    // handler off again.
    m_barEvents = PubQuillon::Adopt(new BarEvents(this, &CExportCompareViewer::OnZoomBar));
    m_zoomBar->AddHandler(PubQuillon::kEventScroll, m_barEvents.Get(), &BarEvents::OnEvent);
  }
  return 1;
}

void CExportCompareViewer::UnbindElements() {
  // The timers stop first, so that a face zoom still waiting cannot fire once the elements are
  // gone. The scroll handler then comes off while m_zoomBar and m_barEvents are both still held.
  CancelFitToFace();
  DisarmAll();
  if (m_zoomBar && m_barEvents)
    m_zoomBar->RemoveHandler(PubQuillon::kEventScroll, m_barEvents.Get(), &BarEvents::OnEvent);
  if (m_barEvents) m_barEvents->Detach();
  m_barEvents = nullptr;
  m_zoomIn = nullptr;
  m_zoomOut = nullptr;
  m_fit = nullptr;
  m_zoomBar = nullptr;
  CComparePhotoViewer::UnbindElements();
}

// Turns zooming off or on for both views. The in and out buttons are not in the loop, since
// UpdateZoomUI sets them from CanZoomIn and CanZoomOut. Turning it off also drops a face zoom that
// is still waiting.
void CExportCompareViewer::SetZoomDisabled(int32_t flag) {
  m_zoomDisabled = flag ? 1 : 0;
  if (m_zoomDisabled) CancelFitToFace();
  for (Element* e : {m_fit.Get(), m_zoomBar.Get()})
    if (e) e->SetEnable(!m_zoomDisabled);
  UpdateZoomUI();
}

void CExportCompareViewer::UpdateZoomUI() {
  if (m_zoomIn) m_zoomIn->SetEnable(CanZoomIn() ? 1 : 0);
  if (m_zoomOut) m_zoomOut->SetEnable(CanZoomOut() ? 1 : 0);
  if (auto* bar = dynamic_cast<PubQuillon::ScrollBar*>(m_zoomBar.Get())) bar->SetValue(GetScale());
}

void CExportCompareViewer::UpdateZoomRange() {
  auto* bar = dynamic_cast<PubQuillon::ScrollBar*>(m_zoomBar.Get());
  if (!bar) return;
  // The fit scale depends on the picture and on the view's size, so the bar's lower end has to be
  // set anew when either changes; OnViewerArranged sees to that.
  bar->SetMinimum(GetFitScale());
  bar->SetMaximum(GetMaxScale());
  bar->SetValue(GetScale());
}

void CExportCompareViewer::OnZoomBar(PubQuillon::EventManager* sender, PubQuillon::EventArgs* args) {
  auto* scroll = dynamic_cast<PubQuillon::ScrollEventArgs*>(args);
  if (!scroll || sender != m_zoomBar.Get() || m_zoomDisabled) return;
  // The thumb moved or the scroll ended: the views take the bar's scale.
  const int32_t kind = scroll->GetScrollKind();
  if (kind != 4 && kind != 5) return;
  // An animation still running would go on changing the scale after the bar has set it.
  StopZoomAnimation();
  // The bar's range can lag behind the views until the next arrange, hence the clamp. UpdateZoomUI
  // then writes the scale really taken back to the bar.
  SetScale(ClampScale(scroll->GetValue()));
  UpdateZoomUI();
}

void CExportCompareViewer::OnWheelZoom(bool zoomIn, bool aboutPointer) {
  if (m_zoomDisabled) return;
  // A zoom by hand replaces a face zoom that is still waiting; otherwise the retry would undo it a
  // moment later.
  CancelFitToFace();
  CTimedCompareViewer::OnWheelZoom(zoomIn, aboutPointer);
}

void CExportCompareViewer::ResetFitScale() {
  CancelFitToFace();
  CTimedCompareViewer::ResetFitScale();
  // Two pictures in a view of unchanged size can have different fit scales. The flag makes the
  // next arrange set the bar's range even though width and height are the same.
  m_rerange = true;
}

void CExportCompareViewer::SetCompareMode(int32_t mode) {
  CancelFitToFace();
  CTimedCompareViewer::SetCompareMode(mode);
}

void CExportCompareViewer::ZoomStep(bool in, bool fromWheel) {
  // A fit scale of zero means the views have no layout for a picture yet, so there is nothing to
  // step from.
  if (m_zoomDisabled || GetFitScale() <= 0) return;
  OnWheelZoom(in, fromWheel);
  UpdateZoomUI();
}

void CExportCompareViewer::ZoomToFitAnimated(bool animated) {
  if (m_zoomDisabled) return;
  CTimedCompareViewer::ZoomToFitAnimated(animated);
}

void CExportCompareViewer::ZoomToActualSizeAnimated(bool animated) {
  if (m_zoomDisabled) return;
  CancelFitToFace();
  CTimedCompareViewer::ZoomToActualSizeAnimated(animated);
}

// Forgets the face zoom that waits for a layout. The flag and the timer go together, and
// OnOwnTimer tests the flag as well, so a late tick does nothing.
void CExportCompareViewer::CancelFitToFace() {
  m_facePending = false;
  Disarm(kSlotOwn);
}

// Zooms the views so that the face fills its share of the active one. `r` is in pixels of a
// picture of `width` x `height`. False means refused: zooming is off, the rectangle is empty or
// reaches outside the picture, or no view is active. True means done or put off until the views
// have a layout.
bool CExportCompareViewer::DoFitToFace(const FaceRect& r, int32_t width, int32_t height, bool animated) {
  if (m_zoomDisabled || r.right <= r.left || r.bottom <= r.top) return false;
  if (width <= 0 || height <= 0) return false;
  if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height) return false;
  int32_t mode = kCompareNone;
  PhotoViewer* target = GetActiveViewer(&mode);
  if (!target) return false;
  // The newest request wins: an older one still waiting is dropped before this one is carried out
  // or stored.
  CancelFitToFace();
  StopZoomAnimation();
  const double fit = GetFitScale();
  if (fit < 1e-9) {
    // The views have not been laid out with this photo yet: once more shortly.
    m_facePending = true;
    // Kept in members because OnOwnTimer calls again without arguments. On a retry `r` is
    // m_pendingFace itself, so this copies it onto itself.
    m_pendingFace = r;
    m_pendingWidth = width;
    m_pendingHeight = height;
    m_pendingAnimated = animated;
    // If there is still no fit scale when the timer fires, the call ends up here again, so it
    // repeats every kFaceRetryMs until the views are laid out or CancelFitToFace ends it.
    Arm(kSlotOwn, kFaceRetryMs);
    return true;
  }
  const double scale = FaceZoomScale(r.right - r.left, r.bottom - r.top, target->GetActualWidth(),
                                     target->GetActualHeight(), fit, kZoomMaxScale);
  // The face's centre at the view's centre.
  const tagZoomOffset offset{(width - r.right - r.left) * 0.5, (height - r.bottom - r.top) * 0.5};
  // The offset is the picture's centre less the face's centre, in picture pixels. With a width of
  // 4000 and a face from 1000 to 1400 it is (4000 - 1400 - 1000) * 0.5 = 800, which is 2000 -
  // 1200. When no animation is wanted, or ZoomToRect declines, scale and offset are set directly.
  if (!animated || !ZoomToRect(scale, offset)) {
    SetScale(scale);
    SetOffset(offset);
  }
  UpdateZoomUI();
  return true;
}

void CExportCompareViewer::OnOwnTimer() {
  Disarm(kSlotOwn);
  if (!m_facePending) return;
  // Cleared before the call, because DoFitToFace sets it again when it has to wait once more. That
  // call also repeats every check, as zooming may have been turned off in the meantime.
  m_facePending = false;
  DoFitToFace(m_pendingFace, m_pendingWidth, m_pendingHeight, m_pendingAnimated);
}

void CExportCompareViewer::OnViewerPropertyChanged(PhotoViewer* view, PubQuillon::PropertyId property,
                                                   EventArgs* args) {
  CTimedCompareViewer::OnViewerPropertyChanged(view, property, args);
  // Entering and leaving both arrive here. On leaving, IsMouseOver is false, so the arrow comes
  // back whatever the zoom.
  if (property != PubQuillon::kPropIsMouseOver || !view) return;
  // The grab hand over a view that can be panned.
  plat::SetCursorById(view->IsMouseOver() && IsZoomedIn() ? plat::kCursorIdPanHand : plat::kCursorIdArrow, 0);
}

void CExportCompareViewer::OnViewerArranged(PhotoViewer* view, EventArgs* args) {
  CTimedCompareViewer::OnViewerArranged(view, args);
  // Only the active view counts. There is one remembered width and height, and two views of
  // different sizes taking turns would look like a resize each time.
  if (!view || view != GetActiveViewer(nullptr)) return;
  const double w = view->GetActualWidth();
  const double h = view->GetActualHeight();
  if (m_rerange || std::fabs(w - m_lastWidth) > 1 || std::fabs(h - m_lastHeight) > 1) {
    m_lastWidth = w;
    m_lastHeight = h;
    // With no fit scale yet the flag stays up, so the next arrange sets the range again even at
    // the same size.
    if (GetFitScale() > 0) m_rerange = false;
    UpdateZoomRange();
  }
}

// ---- the page ----

// The sets' listener: a counted object the page forgets when it goes.
class CExportReviewListener final : public CUnknownObject<IUnknown> {
 public:
  explicit CExportReviewListener(CExportComparePage* page) : m_page(page) {}
  HRESULT InternalQueryInterface(REFIID iid, void** out) override { return AnswerUnknown(iid, out); }
  void Forget() { m_page = nullptr; }
  // Receives the sets' notifications. The cast of `self` holds because Observe registers this
  // function only together with an CExportReviewListener. The path stays empty when the event
  // carries no tagMEDIASET_NOTIFY_INFO; a change of the current file is handled without it.
  static int32_t OnChange(IUnknown* self, int32_t code, uint32_t, uint32_t, CAppEventParam* param,
                          int32_t setKind, int32_t*) {
    auto* listener = static_cast<CExportReviewListener*>(self);
    // A notification that arrives after Forget ends here instead of reaching a page that is gone.
    if (!listener->m_page) return E_FAIL;
    std::wstring path;
    if (param)
      if (const auto* info = param->GetValueAs<tagMEDIASET_NOTIFY_INFO>()) path = info->path;
    return listener->m_page->OnMediaChange(setKind, code, path);
  }
  // The waiting indicator's delay (id: the side) ran out; one shot.
  static HRESULT OnWaitingTimer(IUnknown* self, int32_t id, int32_t* result) {
    auto* listener = static_cast<CExportReviewListener*>(self);
    if (result) *result = 1;
    if (listener->m_page) listener->m_page->OnWaitingTimer(id);
    return 0;
  }

 private:
  CExportComparePage* m_page;  // uncounted
};

// The page keeps `dialog` as a plain pointer and most methods use it without a test, so it must be
// valid and outlive the page's use.
CExportComparePage::CExportComparePage(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                                       CExportDlg* dialog)
    : CWindowPageBase(framework, manager, root), m_dialog(dialog) {}

CExportComparePage::~CExportComparePage() {
  // The listener is counted and can outlive the page while others hold it, so its way back has to
  // be cut here too, even when Destroy was not called.
  if (m_listener) m_listener->Forget();
}

void CExportComparePage::SetText(const char* name, const std::wstring& text) {
  Element* e = FindUnderRoot(name);
  // The element's type decides how the text is set. A missing element, or one of another type, is
  // passed over silently, so a layout may leave names out.
  if (auto* t = dynamic_cast<TextBlock*>(e))
    t->SetText(text.c_str());
  else if (auto* b = dynamic_cast<Button*>(e))
    b->SetContent(text.c_str());
}

void CExportComparePage::SetShown(const char* name, int32_t on) {
  if (Element* e = FindUnderRoot(name)) e->SetVisible(on ? 1 : 0);
}

void CExportComparePage::SetEnabled(const char* name, int32_t on) {
  if (Element* e = FindUnderRoot(name)) e->SetEnable(on ? 1 : 0);
}

void CExportComparePage::ShowWaiting(int32_t side, bool on) {
  SetShown(side == kSideLeft ? "Pan_WaitingL" : "Pan_Waiting", on);
  if (auto* box = dynamic_cast<CheckBox*>(FindUnderRoot(side == kSideLeft ? "Chk_waitL" : "Chk_wait")))
    box->SetIsChecked(on ? 1 : 0);
}

// Starts or ends the wait of one side. The loading flag stays up for the whole wait, while the
// indicator follows only after kReviewWaitingDelayMs. Turning a side off is harmless when it was
// not waiting.
void CExportComparePage::SetWaiting(int32_t side, bool on) {
  bool& loading = side == kSideLeft ? m_leftLoading : m_rightLoading;
  // ShowCurrent asks again on every redraw while the image is missing. Without this return each of
  // those would restart the delay and could keep the indicator from ever showing.
  if (on && loading) return;  // the delay runs, or the indicator shows already
  const TimerCallbackInfo timer{m_listener.Get(), &CExportReviewListener::OnWaitingTimer, side};
  // The timer is identified by listener, function and side, so the two sides wait independently
  // and any earlier timer of this side goes first.
  if (m_framework && m_listener) m_framework->RemoveTimerCallback(&timer);
  loading = on;
  if (on) {
    // An image in within the delay never shows the indicator.
    if (m_framework && m_listener) m_framework->AddTimerCallback(&timer, kReviewWaitingDelayMs);
    return;
  }
  ShowWaiting(side, false);
}

void CExportComparePage::OnWaitingTimer(int32_t side) {
  const TimerCallbackInfo timer{m_listener.Get(), &CExportReviewListener::OnWaitingTimer, side};
  // Taken off at the first tick, which makes the timer one shot. The flag is tested next, because
  // the image may have come in by then.
  if (m_framework && m_listener) m_framework->RemoveTimerCallback(&timer);
  if (side == kSideLeft ? m_leftLoading : m_rightLoading) ShowWaiting(side, true);
}

int32_t CExportComparePage::Create() {
  Element* root = GetRootElement();
  if (!root) return 0;
  m_viewer = std::make_unique<CExportCompareViewer>();
  if (!m_viewer->BindElements(root)) {
    // Without a viewer the page stays inert: the methods that draw or zoom test m_viewer and
    // return.
    m_viewer.reset();
    return 0;
  }
  if (!m_listener) m_listener = new CExportReviewListener(this);
  // Needs the listener made just before, as Observe returns at once without one.
  Observe(true);
  BindElements();
  return 1;
}

// Adds or removes one entry per set and code, six in all. Removal has to build the very same entry
// as adding did, so listener, function, code and sender id are put together in this one place for
// both.
void CExportComparePage::Observe(bool on) {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  if (!sets || !m_listener) return;
  for (CMediaChangeObserver* set : {static_cast<CMediaChangeObserver*>(sets->ExportSet()),
                                    static_cast<CMediaChangeObserver*>(sets->ResultSet())}) {
    // A null set stays null through the cast to its base class, so the test still catches it.
    if (!set) continue;
    for (int32_t code :
         {MEDIA_CHANGE_CURRENTFILE_CHANGE, MEDIA_CHANGE_THUMBLOAD_FINISH, MEDIA_CHANGE_ORGIMAGELOAD_FINISH}) {
      const tagMediaObserverEntry entry{m_listener.Get(), &CExportReviewListener::OnChange, code,
                                        kSourceReviewObserver};
      if (on)
        set->AddObserver(&entry);
      else
        set->RemoveObserver(&entry);
    }
  }
}

// Takes the page apart in an order that matters. Clicks go first, then the face pictures while
// their grid still exists. Observers and timers need m_listener to be removed, so Forget comes
// after them. The root goes last, because SetWaiting looks up its elements under it.
void CExportComparePage::Destroy() {
  UnbindAllHandlers();
  if (m_strip) {
    EmptyFaceStrip();
    m_strip->DetachGrid();
    m_strip = nullptr;
  }
  Observe(false);
  SetWaiting(kSideLeft, false);
  SetWaiting(kSideRight, false);
  if (m_listener) m_listener->Forget();
  if (m_viewer) {
    // The images are cleared while the viewer is still bound to its views.
    m_viewer->ClearDisplayImage(true, false);
    m_viewer->UnbindElements();
  }
  m_viewer.reset();
  m_shownPhoto.clear();
  m_shownResult.clear();
  m_leftFull = m_rightFull = false;
  SetRootElement(nullptr);
}

void CExportComparePage::Activate(int32_t active, int32_t arg) {
  if (!StoreActivation(active, arg)) return;
  if (!m_viewer) return;
  if (active) {
    // Activation only sets up the mode. The pictures come with ShowPhoto, ShowResultPath or the
    // next notification, and OnMediaChange answers only while the page is active.
    SetCompareMode(kCompareBoth);
    if (auto* box = dynamic_cast<CheckBox*>(FindUnderRoot("Chk_Compare"))) box->SetIsChecked(1);
  } else {
    m_viewer->ClearDisplayImage(true, false);
    // With the remembered paths gone, the next ShowCurrent takes its photo for a new one, so it
    // fits and loads afresh even if it is the one shown before.
    m_shownPhoto.clear();
    m_shownResult.clear();
    m_leftFull = m_rightFull = false;
    SetWaiting(kSideLeft, false);
    SetWaiting(kSideRight, false);
  }
}

void CExportComparePage::SetCompareMode(int32_t mode) {
  m_viewer->SetCompareMode(mode);
  // The photo alone keeps only its own row: the result's would stand under nothing.
  SetShown("Dpl_ResultRow", mode == kCompareBoth);
}

void CExportComparePage::BindElements() {
  for (const char* name : {"Btn_Left", "Btn_Right", "Btn_LeftE", "Btn_RightE", "Btn_Delete", "Btn_OK",
                           "Btn_ZoomIn", "Btn_ZoomOut", "Btn_ZoomFit", "Chk_Compare"})
    BindNamed(name, kEventClicked, &CExportComparePage::OnClicked);
}

void CExportComparePage::OnClicked(Object* listener, EventManager* sender, EventArgs*) {
  auto* self = static_cast<CExportComparePage*>(listener);
  auto* e = dynamic_cast<Element*>(sender);
  if (!e || !self->GetRootElement() || !self->IsActive()) return;
  // A click can lead away from the page, and this reference keeps the object alive until the
  // handler has returned.
  Ref<Object> hold(self);
  const std::string name = e->GetName();
  if (name == "Btn_Left") {
    self->PrevPhoto();
  } else if (name == "Btn_Right") {
    self->NextPhoto();
  } else if (name == "Btn_LeftE") {
    self->PrevResult();
  } else if (name == "Btn_RightE") {
    self->NextResult();
  } else if (name == "Btn_Delete") {
    if (self->m_framework) self->m_framework->ReportUsageAction(kUsageExportDeleteResult, 0, 0);
    self->DoResultDelete();
  } else if (name == "Btn_OK") {
    self->m_dialog->ActiveStepPage(kExportStepMain, 0, 0, 0);
  } else if (name == "Btn_ZoomIn" || name == "Btn_ZoomOut") {
    if (self->m_viewer) self->m_viewer->ZoomStep(name == "Btn_ZoomIn");
  } else if (name == "Btn_ZoomFit") {
    if (self->m_viewer) self->m_viewer->ZoomToFitAnimated(true);
  } else if (name == "Chk_Compare") {
    auto* box = dynamic_cast<CheckBox*>(e);
    if (self->m_viewer && box) self->SetCompareMode(box->GetIsChecked() ? kCompareBoth : kCompareLeftOnly);
  }
}

// Returns a copy of the list, empty when there is no set. The records in it stay valid while the
// caller works, but an index taken from it can go stale once the set changes.
std::vector<CAppAutoPtr<CMediaInfo>> CExportComparePage::Photos() const {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  return sets && sets->ExportSet() ? sets->ExportSet()->Photos() : std::vector<CAppAutoPtr<CMediaInfo>>{};
}

CAppAutoPtr<CMediaInfo> CExportComparePage::CurrentPhoto(int32_t* index) const {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  CAppAutoPtr<CMediaInfo> photo;
  int32_t i = -1;
  if (sets && sets->ExportSet()) {
    CMediaInfo* raw = nullptr;
    i = sets->ExportSet()->GetCurrentMediaInfo(&raw);
    // The set hands out a counted pointer; Attach takes that count over rather than adding one.
    if (raw) photo.Attach(raw);
  }
  // Photo and index agree: without a record the index is -1, whatever position the set reported.
  if (index) *index = photo ? i : -1;
  return photo;
}

// Finds the current result, but only if the result set's current group is the current photo's.
// That relies on group i belonging to photo i. Without a result, null and index -1 are returned
// together.
CAppAutoPtr<CResultMediaInfo> CExportComparePage::CurrentResult(int32_t* index) const {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  CAppAutoPtr<CResultMediaInfo> result;
  int32_t photo = -1, group = -1, k = -1;
  CurrentPhoto(&photo);
  if (sets && sets->ResultSet() && photo >= 0) {
    sets->ResultSet()->GetCurrentPosition(&group, &k);
    CMediaGroup* rawGroup = nullptr;
    // The result set follows the photo a moment later: until then it has nothing for this photo.
    if (group == photo && sets->ResultSet()->GetGroupAt(group, &rawGroup) && rawGroup) {
      CAppAutoPtr<CMediaGroup> held;
      held.Attach(rawGroup);
      CMediaInfo* raw = nullptr;
      if (held->GetMediaInfoAt(k, &raw) && raw) {
        CAppAutoPtr<CMediaInfo> record;
        record.Attach(raw);
        // A record that is not a CResultMediaInfo turns into null here, and the index then becomes
        // -1 as well.
        result = dynamic_cast<CResultMediaInfo*>(record.Get());
      }
    }
  }
  if (index) *index = result ? k : -1;
  return result;
}

int32_t CExportComparePage::GetPhotoIndex() const {
  int32_t i = -1;
  CurrentPhoto(&i);
  return i;
}

int32_t CExportComparePage::GetResultIndex() const {
  int32_t k = -1;
  CurrentResult(&k);
  return k;
}

HRESULT CExportComparePage::OnMediaChange(int32_t setKind, int32_t code, const std::wstring& path) {
  if (!IsActive() || !m_viewer || !m_dialog->GetCompareSets()) return E_FAIL;
  if (code == MEDIA_CHANGE_CURRENTFILE_CHANGE) {
    ShowCurrent();
    return 0;
  }
  if (code != MEDIA_CHANGE_THUMBLOAD_FINISH && code != MEDIA_CHANGE_ORGIMAGELOAD_FINISH) return 0;
  // A loader finished: only what the page shows matters, and only while that side waits.
  if (setKind == kSetKindExport) {
    CAppAutoPtr<CMediaInfo> photo = CurrentPhoto(nullptr);
    // Once the full image is up, a late thumbnail changes nothing and must not cause a redraw.
    // Until then either loader's event for this path calls ShowCurrent, which takes the best image
    // there is.
    if (photo && !m_leftFull && SameFilePath(photo->GetPath(), path)) ShowCurrent();
  } else if (setKind == kSetKindResult) {
    CAppAutoPtr<CResultMediaInfo> result = CurrentResult(nullptr);
    if (result && !m_rightFull && SameFilePath(result->GetPath(), path)) ShowCurrent();
  }
  return 0;
}

// Makes the photo current and draws it, with its first result or with the one SelectGroup settles
// on.
void CExportComparePage::ShowPhoto(int32_t photoIndex, bool firstResult) {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  const int32_t n = static_cast<int32_t>(Photos().size());
  // Must return before the clamp: with an empty list its upper bound would be -1, below the lower
  // one, which std::clamp does not allow.
  if (!sets || n == 0) {
    ShowCurrent();
    return;
  }
  // In a list of five, index 12 becomes 4 and -3 becomes 0.
  const int32_t i = std::clamp(photoIndex, 0, n - 1);
  if (firstResult)
    sets->SetCurrent(i, 0, kSourceExportGrid, 1);
  else
    sets->SetCurrentPhoto(i, kSourceReviewOpen, 1);
  // Drawn directly, since OnMediaChange ignores the sets while the page is not active. If the
  // notification has drawn already, this second pass finds the same paths and resets nothing.
  ShowCurrent();
}

// Looks through the photos' groups for a written result with this path and makes both current. The
// photo's place in the list serves as the group's index. If nothing matches, the selection stays
// as it was and the answer is false.
bool CExportComparePage::ShowResultPath(const std::wstring& resultPath) {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  if (!sets || !sets->ResultSet()) return false;
  const auto photos = Photos();
  for (size_t i = 0; i < photos.size(); ++i) {
    ResultList results;
    if (!photos[i] || !sets->ResultSet()->FindGroupByPath(photos[i]->GetPath(), &results)) continue;
    for (size_t k = 0; k < results.size(); ++k)
      if (results[k]->IsExported() && SameFilePath(results[k]->GetPath(), resultPath)) {
        sets->SetCurrent(static_cast<int32_t>(i), static_cast<int32_t>(k), kSourceReviewOpen, 1);
        ShowCurrent();
        return true;
      }
  }
  return false;
}

void CExportComparePage::PrevPhoto() {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  int32_t i = -1;
  CurrentPhoto(&i);
  // No drawing here: the sets report the change, and OnMediaChange redraws. At the first photo, or
  // with none current, nothing happens.
  if (sets && i > 0) sets->SetCurrentPhoto(i - 1, kSourceReviewPhoto, 1);
}

void CExportComparePage::NextPhoto() {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  int32_t i = -1;
  CurrentPhoto(&i);
  if (sets && i >= 0 && i + 1 < static_cast<int32_t>(Photos().size()))
    sets->SetCurrentPhoto(i + 1, kSourceReviewPhoto, 1);
}

void CExportComparePage::PrevResult() {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  if (!sets || !sets->ResultSet()) return;
  int32_t g = -1, k = -1;
  sets->ResultSet()->GetCurrentPosition(&g, &k);
  // Steps within the group only while the result set is at the shown photo. At the first result,
  // or while the set still lags behind, the step goes to the previous photo instead.
  if (g >= 0 && k > 0 && g == GetPhotoIndex()) {
    sets->ResultSet()->SetCurrent(g, k - 1, kSourceReviewResult, 1);
    return;
  }
  PrevPhoto();
}

void CExportComparePage::NextResult() {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  if (!sets || !sets->ResultSet()) return;
  int32_t g = -1, k = -1;
  const int32_t c = sets->ResultSet()->GetCurrentGroupCount(&g, &k);
  // With three results, position 1 moves on to 2, while at position 2 the test 3 < 3 fails and the
  // step goes to the next photo.
  if (g >= 0 && g == GetPhotoIndex() && k + 1 < c) {
    sets->ResultSet()->SetCurrent(g, k + 1, kSourceReviewResult, 1);
    return;
  }
  NextPhoto();
}

// Puts the best image available into one side. The answer tells whether an image was set in this
// call, which ShowCurrent uses to decide on fitting the views. Width and height refer to that
// side's members, so the sizes ShowCurrent prints change with them.
bool CExportComparePage::ShowImage(int32_t side, CMediaInfo* record) {
  const bool left = side == kSideLeft;
  int32_t& width = left ? m_photoWidth : m_resultWidth;
  int32_t& height = left ? m_photoHeight : m_resultHeight;
  CImageData* raw = nullptr;
  if (record->GetOrgImageStatus() == kImageStatusReady && record->GetOrgImage(&raw) && raw) {
    CAppAutoPtr<CImageData> image;
    image.Attach(raw);
    SIZE size{};
    image->GetSize(&size);
    width = size.cx;  // the file as it is now
    height = size.cy;
    m_viewer->SetDisplayImage(side, image.Get());
    (left ? m_leftFull : m_rightFull) = true;
    SetWaiting(side, false);
    if (left) FillFaceStrip(record);
    return true;
  }
  // The wait goes on behind a thumbnail too, because only the full image ends it.
  SetWaiting(side, true);
  raw = nullptr;
  // A thumbnail stands in at the picture's full pixel size, so it can be used only once that size
  // is known. The side's full flag stays down, and the next loader event tries again.
  if (width > 0 && record->GetThumbStatus() == kImageStatusReady && record->GetThumbnail(&raw) && raw) {
    CAppAutoPtr<CImageData> thumb;
    thumb.Attach(raw);
    m_viewer->SetPlaceholderImage(side, thumb.Get(), SIZE{width, height});
    return true;
  }
  return false;
}

// Brings the whole page in line with the sets' current photo and result: images, names, sizes,
// counts, buttons and zooming. It changes no selection itself, so it can be called after any
// change, and again without harm.
void CExportComparePage::ShowCurrent() {
  if (!m_viewer) return;
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  const int32_t n = static_cast<int32_t>(Photos().size());
  int32_t i = -1;
  CAppAutoPtr<CMediaInfo> photo = CurrentPhoto(&i);
  // The source row.
  if (!photo || !sets || !sets->ResultSet()) {
    m_viewer->ClearDisplayImage(true, false);
    m_shownPhoto.clear();
    m_shownResult.clear();
    m_leftFull = m_rightFull = false;
    m_photoWidth = m_photoHeight = 0;
    for (const char* name : {"Txt_Name", "Txt_Size", "Txt_Num", "Txt_NameE", "Txt_SizeE", "Txt_NumE"})
      SetText(name, L"");
    for (const char* name : {"Btn_Left", "Btn_Right", "Btn_LeftE", "Btn_RightE", "Btn_Delete"})
      SetEnabled(name, 0);
    SetShown("Pan_Noresult", 1);
    SetWaiting(kSideLeft, false);
    SetWaiting(kSideRight, false);
    FillFaceStrip(nullptr);
    return;
  }
  bool newLeft = false;
  // Another photo: zoom, images and both sides' flags start over. Clearing m_shownResult makes the
  // result part below treat its result as new too.
  if (!SameFilePath(m_shownPhoto, photo->GetPath())) {
    m_viewer->StopZoomAnimation();
    m_viewer->ResetFitScale();
    m_viewer->ClearDisplayImage(true, false);
    m_shownPhoto = photo->GetPath();
    m_shownResult.clear();
    m_leftFull = m_rightFull = false;
    SetWaiting(kSideLeft, false);  // each image waits its own delay
    SetWaiting(kSideRight, false);
    // The recorded size serves until the image is in; it gives the size text and lets a thumbnail
    // stand in. ShowImage replaces it with the real one.
    const PhotoFrameInfo frame = photo->GetFrameInfo();
    m_photoWidth = frame.width;
    m_photoHeight = frame.height;
    FillFaceStrip(nullptr);
  }
  // Has to come before the size text, because ShowImage may correct the width and height printed
  // there.
  if (!m_leftFull) newLeft = ShowImage(kSideLeft, photo.Get());
  SetText("Txt_Name", FileNameOf(photo->GetPath()));
  SetText("Txt_Size", m_photoWidth > 0 ? SizeText(m_photoWidth, m_photoHeight) : std::wstring());
  SetText("Txt_Num", PositionText(i + 1, n));
  SetEnabled("Btn_Left", i > 0);
  SetEnabled("Btn_Right", i < n - 1);

  // The result row: the current result of the photo's group, counted among its written ones.
  int32_t k = -1;
  CAppAutoPtr<CResultMediaInfo> result = CurrentResult(&k);
  const int32_t m = result ? sets->ResultSet()->CountExportedInCurrentGroup() : 0;
  const bool written = result && result->IsExported() && !result->GetPath().empty();
  bool newRight = false;
  // Zooming is off until the two sizes have been compared further down. This also drops a face
  // zoom that was still waiting.
  m_viewer->SetZoomDisabled(1);
  if (written) {
    const std::wstring path = result->GetPath();
    // Another result of the same photo: only the right side starts over, while the photo keeps its
    // image and its zoom.
    if (!SameFilePath(m_shownResult, path)) {
      m_viewer->ClearDisplayImage(false, false);
      m_shownResult = path;
      m_rightFull = false;
      SetWaiting(kSideRight, false);
      const PhotoFrameInfo frame = result->GetFrameInfo();
      m_resultWidth = frame.width;
      m_resultHeight = frame.height;
    }
    if (!m_rightFull) newRight = ShowImage(kSideRight, result.Get());
    SetText("Txt_NameE", FileNameOf(path));
    SetText("Txt_SizeE", m_resultWidth > 0 ? SizeText(m_resultWidth, m_resultHeight) : std::wstring());
  } else {
    if (!m_shownResult.empty()) m_viewer->ClearDisplayImage(false, false);
    m_shownResult.clear();
    m_rightFull = false;
    m_resultWidth = m_resultHeight = 0;
    SetWaiting(kSideRight, false);
    SetText("Txt_NameE", L"");
    SetText("Txt_SizeE", L"");
  }
  // The position counts from one: k = 1 of m = 3 shows "2/3".
  SetText("Txt_NumE", m > 0 && k >= 0 ? PositionText(k + 1, m) : std::wstring());
  SetShown("Pan_Noresult", !written);
  // A result leaves only once it is shown as it is.
  SetEnabled("Btn_Delete", written && m_rightFull);
  // The arrows allow for PrevResult and NextResult going on to the neighbouring photo. With k = 0
  // the left one is on for photo 1 and off for photo 0. Without a written result both are off.
  SetEnabled("Btn_LeftE", m > 0 && (k > 0 || i > 0));
  SetEnabled("Btn_RightE", m > 0 && (k < m - 1 || i < n - 1));
  // Views in step only when both images have one pixel size (a resized export is not compared so);
  // a result of another size fits its own view.
  const bool sameSize = written && m_photoWidth > 0 && std::abs(m_resultWidth - m_photoWidth) <= 1 &&
                        std::abs(m_resultHeight - m_photoHeight) <= 1;
  // A photo of 6000 x 4000 and a result of 6000 x 3999 zoom together, as one pixel of rounding is
  // allowed. With a result of 3000 x 2000, or none, zooming stays off.
  if (sameSize) m_viewer->SetZoomDisabled(0);
  PhotoViewer* left = m_viewer->LeftView();
  if (newLeft && left) left->FitToView();
  // If neither side got an image in this pass, the views keep the zoom and place the user chose.
  // If only the result is new and the photo is zoomed in, a result of the same size takes over the
  // photo's view, so the same spot can be compared from result to result.
  if (newLeft || newRight) {
    if (sameSize && left && !left->IsFitMode() && m_viewer->GetFitScale() > 0)
      m_viewer->CopyViewState(true);
    else if (PhotoViewer* right = m_viewer->RightView(); right && written)
      right->FitToView();
  }
}

// Rebuilds the row of face pictures for `photo`; null, or a photo whose detection is not ready,
// leaves it empty and hidden.
void CExportComparePage::FillFaceStrip(CMediaInfo* photo) {
  auto* grid = dynamic_cast<TemplateGrid*>(FindUnderRoot("TMG_portrait"));
  if (!grid) return;
  if (!m_strip) {
    m_strip = Make<CMyTemplateGridCtrl>(grid, 0, 0, nullptr);
    m_strip->AttachItemCustomizer();  // the strip does not zoom with the wheel
  }
  // The old pictures go first in every case, so a photo without faces does not keep those of the
  // one before.
  EmptyFaceStrip();
  CAppAutoPtr<CFaceInfoSet> faces;
  if (photo && photo->GetFaceDetectStatus() == kImageStatusReady) {
    CFaceInfoSet* raw = nullptr;
    if (photo->GetFaceInfoSet(&raw) && raw) faces.Attach(raw);
  }
  // One picture per face that takes part in the retouch, however many there are; the strip grows
  // to five of them and scrolls beyond.
  CAppAutoPtr<CMyGridItemArray> items(new CMyGridItemArray());
  int32_t selected = 0;
  for (int32_t i = 0; faces && i < faces->GetFaceCount(); ++i) {
    CFaceInfo* face = faces->FaceAt(i);
    if (!face || !face->m_checked) continue;
    // An index among the pictures, not among the faces, since unchecked faces are left out. With
    // four faces, number 1 unchecked and number 2 current, one picture has been added by then, so
    // 1 is selected. If the current face is itself unchecked, the first picture is.
    if (i == faces->GetCurrentIndex()) selected = items->GetCount();
    items->AddItem(Make<CFaceBinItem>(m_framework, m_manager, this, photo, i, m_strip.Get(),
                                      m_dialog ? m_dialog->GetWindow() : nullptr)
                       .Get());
  }
  const int32_t c = items->GetCount();
  if (c > 0) {
    const auto w = static_cast<int32_t>(grid->GetTemplateWidth());
    // For a picture width of 80, three faces give 240 + 8 + 42 = 290, and five or more give 400 +
    // 16 + 42 = 458. The 16 is the four gaps between five pictures, so both branches agree at
    // five.
    grid->SetWidth(c <= 5 ? c * w + 4 * (c - 1) + 42 : 5 * w + 16 + 42);
    m_strip->SetItemArray(items.Get(), selected);
  }
  SetShown("Dpl_faceBinRoot", c > 0);
}

void CExportComparePage::EmptyFaceStrip() {
  if (!m_strip) return;
  // The items were given the page and the strip, and a reference held elsewhere could keep one
  // alive longer, so each is detached before the empty array replaces them.
  for (int32_t i = 0; i < m_strip->GetItemCount(); ++i)
    if (CGridItemBase* item = m_strip->GetItem(i)) item->Detach();
  CAppAutoPtr<CMyGridItemArray> empty(new CMyGridItemArray());
  m_strip->SetItemArray(empty.Get(), 0);
}

// Answers a face being chosen in the strip; a negative `item` returns to the whole picture. Other
// events are accepted without effect.
int32_t CExportComparePage::NotifyFaceChange(int32_t event, CMediaInfo* photo, int32_t, int32_t item) {
  if (!IsActive() || !photo || !m_viewer) return E_FAIL;
  if (event != kFaceEventChosen) return 0;
  if (item < 0) {
    m_viewer->ZoomToFitAnimated(true);
    return 0;
  }
  CFaceInfoSet* raw = nullptr;
  if (!photo->GetFaceInfoSet(&raw) || !raw) return 0;
  CAppAutoPtr<CFaceInfoSet> faces;
  faces.Attach(raw);
  // The face is taken from the set's current index, not from `item`, so whoever sends the event
  // must have made the face current already.
  CFaceInfo* face = faces->FaceAt(faces->GetCurrentIndex());
  // Waits for the full image, because only then do m_photoWidth and m_photoHeight hold the size of
  // the picture really shown, against which the rectangle is checked.
  if (face && face->GetFeaturePoints() && photo->GetFaceDetectStatus() == kImageStatusReady && m_leftFull)
    m_viewer->DoFitToFace(face->GetFeaturePoints()->rect, m_photoWidth, m_photoHeight, true);
  return 0;
}

void CExportComparePage::SelectNextFace() {
  if (!m_strip || m_strip->GetItemCount() < 2) return;
  const int32_t count = m_strip->GetItemCount();
  const int32_t s = m_strip->GetSelectedIndex(0);
  if (s < 0 || s >= count) return;
  // Wraps round: after the last of three, (2 + 1) % 3 is 0.
  const int32_t next = (s + 1) % count;
  m_strip->SelectRange(next, next, 1, 1);
}

void CExportComparePage::ZoomToFace(int32_t faceIndex) {
  CAppAutoPtr<CMediaInfo> photo = CurrentPhoto(nullptr);
  if (!m_viewer || !photo) return;
  if (faceIndex < 0) {
    m_viewer->ZoomToFitAnimated(true);
    return;
  }
  CFaceInfoSet* raw = nullptr;
  if (!m_leftFull || !photo->GetFaceInfoSet(&raw) || !raw) return;
  CAppAutoPtr<CFaceInfoSet> faces;
  faces.Attach(raw);
  // Unlike NotifyFaceChange, the caller names the face here, so it is made current in the set
  // before the zoom.
  faces->SetCurrentIndex(faceIndex, nullptr);
  CFaceInfo* face = faces->FaceAt(faceIndex);
  if (!face || !face->GetFeaturePoints()) return;
  m_viewer->DoFitToFace(face->GetFeaturePoints()->rect, m_photoWidth, m_photoHeight, true);
}

// Takes the current result out of the set and its file to the trash, then shows what has become
// current and refreshes the photo's item in the grid. Nothing happens for a result that has not
// been written.
void CExportComparePage::DoResultDelete() {
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  CAppAutoPtr<CMediaInfo> photo = CurrentPhoto(nullptr);
  CAppAutoPtr<CResultMediaInfo> gone = CurrentResult(nullptr);
  if (!sets || !sets->ResultSet() || !photo || !gone || !gone->IsExported()) return;
  // Copied before the removal, since afterwards the current result is another one or none.
  const std::wstring path = gone->GetPath();
  // The result leaves the set even when its file is gone already.
  sets->ResultSet()->RemoveCurrent(kSourceReviewResult);
  // With an error code, is_regular_file answers false for a path it cannot examine instead of
  // throwing.
  std::error_code ec;
  // To the trash, never deleted outright; a result that replaced its photo in place keeps the file.
  if (!SameFilePath(path, photo->GetPath()) && std::filesystem::is_regular_file(plat::WideToUtf8(path), ec))
    DeleteFileOrFolder(path.c_str(), 1, 1, nullptr);
  // Forgets the shown result, so that ShowCurrent loads the one now current as new.
  m_shownResult.clear();
  m_rightFull = false;
  m_viewer->ClearDisplayImage(false, false);
  ShowCurrent();
  if (CExportMainPage* main = m_dialog->GetMainPage(); main && main->GetPhotoGrid())
    main->GetPhotoGrid()->RefreshItemByPath(photo->GetPath());
}

void CExportComparePage::OnResultWritten(const std::wstring& sourcePath) {
  if (!IsActive()) return;
  CCompareFileSetMgr* sets = m_dialog->GetCompareSets();
  if (!sets || !sets->ResultSet()) return;
  int32_t g = -1, k = -1;
  sets->ResultSet()->GetCurrentPosition(&g, &k);
  // The right side without its full-size image: the current result may be the one just written
  // (drawn already when the page redrew between the write and this event), and the set's loaders
  // learn of its file only when it is selected again.
  if (!m_rightFull && g >= 0 && g == GetPhotoIndex()) {
    // With no result current, k is -1 and the first one is chosen. The forced selection makes the
    // set report a change, which does the redrawing, so ShowCurrent is not called here.
    sets->ResultSet()->SetCurrent(g, std::max(0, k), kSourceReviewOpen, 1);
    return;
  }
  CAppAutoPtr<CMediaInfo> photo = CurrentPhoto(nullptr);
  if (photo && SameFilePath(photo->GetPath(), sourcePath)) ShowCurrent();
}

// Handles keys and the wheel before the controls see them: 1 means used up, 0 lets the message go
// on.
int32_t CExportComparePage::OnPreviewKey(const plat::MSG& message) {
  if (!IsActive() || !GetRootElement()) return 0;
  if (message.message == plat::WM_MOUSEWHEEL) {
    if (!m_viewer) return 0;
    // The wheel's movement is the signed upper half of wParam: 120 zooms in, and 0xFF88, which is
    // -120 as an int16_t, zooms out.
    m_viewer->ZoomStep(static_cast<int16_t>(message.wParam >> 16) > 0, true);
    return 1;
  }
  if (message.message != plat::WM_KEYDOWN) return 0;
  const bool ctrl = plat::GetWindowSystem().IsKeyDown(plat::VK_CONTROL) ||
                    plat::GetWindowSystem().IsKeyHeld(plat::VK_CONTROL);
  switch (message.wParam) {
    case plat::VK_PRIOR:
      PrevPhoto();
      return 1;
    case plat::VK_NEXT:
      NextPhoto();
      return 1;
    case plat::VK_DELETE:
      if (m_framework) m_framework->ReportUsageAction(kUsageExportDeleteResult, 1, 1);
      // The key obeys the button's state, so a result not yet shown in full cannot be deleted by
      // keyboard either. The key is used up in both cases.
      if (Element* e = FindUnderRoot("Btn_Delete"); e && e->GetEnable()) DoResultDelete();
      return 1;
    case plat::VK_ESCAPE:
      m_dialog->ActiveStepPage(kExportStepMain, 0, 0, 0);
      return 1;
    case 'F':
      if (!ctrl || !m_viewer) return 0;
      // While the viewer is busy the key is swallowed, so holding it down does not start one
      // change of zoom on top of another.
      if (m_viewer->IsBusy()) return 1;
      if (m_viewer->GetFitState())
        m_viewer->ZoomToActualSizeAnimated(true);
      else
        m_viewer->ZoomToFitAnimated(true);
      return 1;
    case plat::VK_TAB:
      if (!ctrl) return 0;
      SelectNextFace();
      return 1;
    case 0x6B:  // numeric-pad plus
    case 0xBB:  // plus
    case 0x6D:  // numeric-pad minus
    case 0xBD:  // minus
      if (!m_viewer) return 0;
      // The four codes share this branch: the two plus keys zoom in, and what remains, the two
      // minus keys, zooms out.
      m_viewer->ZoomStep(message.wParam == 0x6B || message.wParam == 0xBB);
      return 1;
    default:
      return 0;
  }
}

}  // namespace MyApp
