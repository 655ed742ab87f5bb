/*
 * Shows a small picture of the current photo with a frame over the part in view, and keeps a zoom
 * box, a scroll bar and a fit check in step with the viewer. CNavigatorMgr owns the zoom controls
 * and creates CPVNavigator for the picture. Changes in the viewer arrive through two callbacks on
 * the manager, which updates m_zoom, copies its state to the controls and passes the change to the
 * picture. In the other direction, a drag or a press on the picture goes through m_frame, which
 * works out an offset for the viewer's right view. Create must succeed before events arrive, and
 * Destroy cuts the handlers and callbacks before it lets go of the elements.
 */
#include "app/view/Navigator.h"

#include <cmath>
#include <string>

#include "app/framework/Interfaces.h"
#include "app/library/MediaFileSetMgr.h"
#include "app/library/MediaInfo.h"
#include "app/mainwnd/AppResources.h"
#include "app/mainwnd/MainWndMgr.h"
#include "app/view/TimedCompareViewer.h"
#include "app/window/QuillonMessageBox.h"
#include "platform/Text.h"
#include "ui/controls/Button.h"
#include "ui/controls/Edit2.h"
#include "ui/controls/Image.h"
#include "ui/controls/ScrollBar.h"
#include "ui/core/EventArgs.h"
#include "ui/markup/MarkupFile.h"
#include "ui/window/Application.h"
#include "ui/window/ElementIds.h"
#include "ui/window/InputEventArgs.h"

namespace MyApp {

using namespace PubQuillon;

namespace {

// Both name tables are indexed by the element constants of their class, so the order here must
// match the order of those constants.
constexpr const char* kPictureNames[4] = {"Img_Photo", "Img_Mask", "Can_NV", "_NVSize"};
constexpr const char* kZoomNames[4] = {"Dpl_Navigator", "Edt_Zoom", "Scr_Zoom", "Chck_NavFitin"};

// The range test relies on the ids from kPropActualX to kPropActualHeight being consecutive.
bool TracksViewGeometry(PropertyId id) {
  return (id >= kPropActualX && id <= kPropActualHeight) || id == kPropFrameRect || id == kPropPP2MPFun;
}

// An element's top left corner in the window coordinates that pointer events carry.
DPOINT WindowOrigin(const Element* e) {
  return e->LocalToWindow({e->GetActualX(), e->GetActualY()});
}

}  // namespace

// ---- the picture with the frame ------------------------------------------------------------------

CPVNavigator::CPVNavigator(IAPPFramework* framework, CMainWndMgr* manager, Element* host,
                           CTimedCompareViewer* viewer, CMediaFileSetMgr* photos, int32_t maskMode)
    : CUIPluginBase(framework, manager, host), m_viewer(viewer), m_photos(photos), m_maskMode(maskMode) {}

CPVNavigator::~CPVNavigator() = default;

// Returns 0 without a manager or host, or when the markup does not load. An element that is
// missing from the markup is no failure: its slot stays null and the code that uses it checks for
// that.
int32_t CPVNavigator::Create() {
  if (!m_manager || !m_host) return 0;
  MarkupFileLoader loader;
  Element* root = nullptr;
  if (!loader.LoadElementFile(JoinPath(m_manager->GetUiFolder(), kNavigatorMarkup), &root, nullptr,
                              m_manager->GetSkinResources()) ||
      !root)
    return 0;
  Ref<Element> held = Adopt(root);
  SetRootElement(root);
  AttachToParent();
  ClearPicture();
  // The lookup comes before BindElements, which attaches handlers only to the elements found here.
  for (int i = 0; i < kElementCount; ++i) m_elements[i] = FindElementByName(root, kPictureNames[i]);
  if (m_elements[kMask]) m_elements[kMask]->SetVisible(m_maskMode ? 1 : 0);
  BindElements();
  return 1;
}

// Handlers go first, so that no event finds the slots half cleared, and the element tree goes
// last.
void CPVNavigator::Destroy() {
  UnbindAllHandlers();
  for (auto& e : m_elements) e = nullptr;
  m_picture = nullptr;
  m_pictureImage = nullptr;
  DestroyTree();
}

void CPVNavigator::BindElements() {
  if (Element* frame = m_elements[kFrame].Get()) {
    // The frame listens for the whole drag, while the canvas below needs only the press, which
    // makes the frame jump there.
    for (EventId id :
         {kEventPropertyChanged, kEventQueryTouchStatus, kEventTouchDown, kEventTouchMove, kEventTouchUp})
      BindElement(frame, id, &CPVNavigator::OnFrameEvent);
  }
  if (Element* canvas = m_elements[kCanvas].Get()) {
    for (EventId id : {kEventQueryTouchStatus, kEventTouchDown})
      BindElement(canvas, id, &CPVNavigator::OnCanvasEvent);
  }
}

// With m_picture null and m_thumbUsed back at 0, the next Refresh loads again and may use a
// thumbnail once more. This has to run when the photo changes, or the old picture would stay.
void CPVNavigator::ClearPicture() {
  m_frame.Clear();
  m_picture = nullptr;
  m_pictureImage = nullptr;
  m_showingThumb = 0;
  m_thumbUsed = 0;
  if (auto* photo = dynamic_cast<Image*>(m_elements[kPhoto].Get())) photo->SetImageThumb(nullptr);
}

// Loads the picture if there is none yet or only a thumbnail, then moves the frame to what the
// right view shows. Once a copy of the full image is in place, later calls only update the frame,
// so calling this on every arrangement of the view is cheap.
void CPVNavigator::Refresh() {
  if (!m_tools) m_tools = CAppAutoPtr<CImageIOTools>(new CImageIOTools());
  if ((!m_picture || m_showingThumb) && (m_photos || m_photo)) {
    CAppAutoPtr<CMediaInfo> photo = m_photo;
    // A photo set in m_photo takes precedence over the current one of the photo set.
    if (!photo) {
      CMediaInfo* raw = nullptr;
      m_photos->GetCurrentMediaInfo(&raw);
      if (raw) photo.Attach(raw);
    }
    if (photo && photo->GetOrgImageStatus() == kImageStatusReady) {
      CImageData* rawSource = nullptr;
      CAppAutoPtr<CImageData> source;
      if (photo->GetOrgImage(&rawSource) && rawSource) source.Attach(rawSource);
      SIZE size{0, 0};
      if (source) source->GetSize(&size);
      CImageData* rawCopy = nullptr;
      CAppAutoPtr<CImageData> copy;
      const SIZE target = NavigatorPictureSize(size);
      // If there is no source, the target size is empty or the resize fails, copy stays null. A
      // thumbnail already shown then remains, and the next Refresh tries again.
      if (source && target.cx > 0 && target.cy > 0 && m_tools->ResizeImage(source.Get(), &rawCopy, target) &&
          rawCopy)
        copy.Attach(rawCopy);
      if (copy) SetPicture(copy.Get());
    } else if (photo && photo->GetThumbStatus() == kImageStatusReady && !m_thumbUsed) {
      CImageData* rawThumb = nullptr;
      CAppAutoPtr<CImageData> thumb;
      if (photo->GetThumbnail(&rawThumb) && rawThumb) thumb.Attach(rawThumb);
      if (thumb) {
        SetPicture(thumb.Get());
        // This must follow SetPicture, which clears the flag. It keeps the loading branch open
        // until the full image is ready, while m_thumbUsed stops the same thumbnail from being set
        // at every refresh until then.
        m_showingThumb = 1;
        m_thumbUsed = 1;
      }
    }
  }
  if (m_viewer && m_viewer->RightView()) {
    DRect frame{0, 0, 0, 0};
    if (m_viewer->RightView()->GetFrameRect(&frame))
      UpdateFrame(tagBoundsD{frame.left, frame.top, frame.right, frame.bottom});
  }
}

// Keeps the image in two forms: m_picture is what the Image element displays, and m_pictureImage
// gives SyncCanvas the size in pixels. A null image leaves the present picture alone.
void CPVNavigator::SetPicture(CImageData* image) {
  if (!image) return;
  m_pictureImage = image;
  m_picture = CAppAutoPtr<CQuillonImageData>(new CQuillonImageData(image));
  if (auto* photo = dynamic_cast<Image*>(m_elements[kPhoto].Get())) photo->SetImageThumb(m_picture.Get());
  m_showingThumb = 0;
  SyncCanvas();
}

// Hands m_frame the canvas's present place and size, the photo's size in the viewer and the
// picture's own size. False means that the canvas, the viewer or the picture is missing, and
// callers must then not use m_frame's geometry.
bool CPVNavigator::SyncCanvas() {
  Element* canvas = m_elements[kCanvas].Get();
  if (!canvas || !m_viewer || !m_pictureImage) return false;
  int32_t w = 0;
  int32_t h = 0;
  m_viewer->GetPhotoSize(&w, &h);
  SIZE picture{0, 0};
  m_pictureImage->GetSize(&picture);
  // The origin is read anew at each call, since the canvas may have moved within the window since
  // the last one.
  const DPOINT origin = WindowOrigin(canvas);
  m_frame.SetCanvas(origin.x, origin.y, canvas->GetActualWidth(), canvas->GetActualHeight());
  m_frame.SetPicture(SIZE{w, h}, picture);
  // The picture sits centred in the canvas at its fitted size, where the frame rules expect it.
  const SIZE fitted = m_frame.FittedPicture();
  for (int i : {kPhoto, kMask}) {
    Element* e = m_elements[i].Get();
    if (!e) continue;
    // In a canvas 200 wide, a picture fitted to 150 gets its left edge at (200 - 150) * 0.5 = 25.
    // The mask receives the same rectangle, so it covers the photo exactly.
    e->SetCanvasLeft((canvas->GetActualWidth() - fitted.cx) * 0.5);
    e->SetCanvasTop((canvas->GetActualHeight() - fitted.cy) * 0.5);
    e->SetWidth(fitted.cx);
    e->SetHeight(fitted.cy);
  }
  return true;
}

// Only copies m_frame's rectangle to the element; the viewer is not touched, so this can follow a
// change that came from the viewer without sending it back.
void CPVNavigator::PlaceFrame() {
  Element* frame = m_elements[kFrame].Get();
  if (!frame) return;
  frame->SetCanvasLeft(m_frame.FrameX());
  frame->SetCanvasTop(m_frame.FrameY());
  frame->SetWidth(m_frame.FrameWidth());
  frame->SetHeight(m_frame.FrameHeight());
}

// The canvas is synchronised first, because m_frame converts the view's rectangle with those
// sizes. The element moves only when m_frame reports that there is something to place.
void CPVNavigator::UpdateFrame(const tagBoundsD& frameRect) {
  if (!m_elements[kPhoto] || !m_elements[kMask] || !m_elements[kFrame] || !SyncCanvas()) return;
  if (m_frame.UpdateFrame(frameRect)) PlaceFrame();
}

// The rectangle stays all zeros when there is no right view.
tagBoundsD CPVNavigator::VisibleRect() const {
  DRect frame{0, 0, 0, 0};
  if (m_viewer && m_viewer->RightView()) m_viewer->RightView()->GetFrameRect(&frame);
  return tagBoundsD{frame.left, frame.top, frame.right, frame.bottom};
}

// Carries out a move that m_frame has accepted: the frame element is placed at once, then the
// right view receives the offset. Without a right view only the element moves.
void CPVNavigator::PanTo(const tagPointD& offset) {
  PlaceFrame();
  if (!m_viewer || !m_viewer->RightView()) return;
  const DPOINT to{offset.x, offset.y};
  m_viewer->RightView()->SetOffset(&to);
}

void CPVNavigator::MoveFrameTo(tagPointD p) {
  if (!m_picture || !m_elements[kCanvas] || !m_elements[kFrame] || !SyncCanvas()) return;
  tagPointD offset;
  if (m_frame.MoveFrameTo(p, VisibleRect(), &offset)) PanTo(offset);
}

// The filter keeps unrelated property changes from reaching m_frame, which then decides whether a
// refresh is due.
void CPVNavigator::OnViewPropertyChanged(PropertyId property) {
  if (!TracksViewGeometry(property)) return;
  if (m_frame.OnViewChanged()) Refresh();
}

// Zero from m_frame's hover and release answers means that the cursor stays as it is.
void CPVNavigator::SetCursor(int32_t cursor) {
  if (cursor != 0 && m_framework) m_framework->SetCursor(cursor, 0);
}

void CPVNavigator::OnFrameEvent(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CPVNavigator*>(listener);
  Element* frame = self->m_elements[kFrame].Get();
  if (!args || !frame) return;
  // Keeps the object alive to the end of the handler, even if a call below leads to its release.
  Ref<Object> hold(self);
  const EventId id = args->GetEventId();
  if (id == kEventQueryTouchStatus) {
    args->SetHandled(1);
    return;
  }
  if (id == kEventPropertyChanged) {
    auto* change = dynamic_cast<PropertyChgArgs*>(args);
    // Other property changes of the frame return without being marked as handled.
    if (!change || change->GetPropertyId() != kPropIsMouseOver) return;
    self->SetCursor(self->m_frame.OnFrameHover(frame->IsMouseOver()));
    args->SetHandled(1);
    return;
  }
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  if (!touch) return;
  // Pointer positions come in window coordinates. With the frame's corner at x 300 and the pointer
  // at 340, m_frame is told 40, the distance from the frame's own edge.
  const DPOINT origin = WindowOrigin(frame);
  const tagPointD inFrame{touch->GetPosition().x - origin.x, touch->GetPosition().y - origin.y};
  if (id == kEventTouchDown) {
    // Without a canvas and picture no drag starts, and the press stays unhandled.
    if (!self->SyncCanvas()) return;
    self->m_frame.OnFrameDown(inFrame);
  } else if (id == kEventTouchMove) {
    tagPointD offset;
    // The drag test comes first, so that plain pointer moves over the frame cost no synchronising.
    // The canvas is then measured again before the move is worked out.
    if (self->m_frame.Dragging() && self->SyncCanvas() &&
        self->m_frame.OnFrameMove(inFrame, self->VisibleRect(), &offset))
      self->PanTo(offset);
  } else if (id == kEventTouchUp) {
    // The release also settles the cursor, which depends on whether the pointer is still over the
    // frame.
    self->SetCursor(self->m_frame.OnFrameUp(frame->IsMouseOver()));
  }
  args->SetHandled(1);
}

void CPVNavigator::OnCanvasEvent(Object* listener, EventManager*, EventArgs* args) {
  auto* self = static_cast<CPVNavigator*>(listener);
  Element* canvas = self->m_elements[kCanvas].Get();
  if (!args || !canvas) return;
  Ref<Object> hold(self);
  if (args->GetEventId() == kEventQueryTouchStatus) {
    args->SetHandled(1);
    return;
  }
  auto* touch = dynamic_cast<TouchEventArgs*>(args);
  // What is left after the query is a press, as BindElements attaches only these two events to the
  // canvas. Before a picture is loaded there is nowhere to jump to, so the press is ignored.
  if (!touch || !self->m_picture || !self->SyncCanvas()) return;
  const DPOINT origin = WindowOrigin(canvas);
  const tagPointD inCanvas{touch->GetPosition().x - origin.x, touch->GetPosition().y - origin.y};
  tagPointD offset;
  if (self->m_frame.OnCanvasDown(inCanvas, self->VisibleRect(), &offset)) self->PanTo(offset);
}

// ---- the zoom controls ---------------------------------------------------------------------------

CNavigatorMgr::CNavigatorMgr(IAPPFramework* framework, CMainWndMgr* manager, Element* root,
                             CTimedCompareViewer* viewer, CMediaFileSetMgr* photos)
    : CUIComponentBase(framework, manager, root), m_viewer(viewer), m_photos(photos), m_zoom(this, this) {}

CNavigatorMgr::~CNavigatorMgr() = default;

// Needs a root element and a viewer. The controls get their first values before BindElements runs,
// so filling them in cannot come back as input from the user.
int32_t CNavigatorMgr::Create() {
  Element* root = GetRootElement();
  if (!root || !m_viewer) return 0;
  for (int i = 0; i < kElementCount; ++i) m_elements[i] = FindElementByName(root, kZoomNames[i]);
  if (m_elements[kHost]) {
    m_picture = Make<CPVNavigator>(m_framework, m_manager, m_elements[kHost].Get(), m_viewer, m_photos, 0);
    // A picture that cannot be created is dropped, and the zoom controls work without it.
    if (!m_picture->Create()) m_picture = nullptr;
  }
  m_zoom.Create();
  SyncControls();
  Activate(1, 0);
  RegisterViewCallbacks(true);
  BindElements();
  return 1;
}

void CNavigatorMgr::Destroy() {
  UnbindAllHandlers();
  // The callbacks end while m_picture still exists, so no change in the view can reach a picture
  // that is being taken down.
  RegisterViewCallbacks(false);
  if (m_picture) {
    m_picture->Destroy();
    m_picture = nullptr;
  }
  for (auto& e : m_elements) e = nullptr;
  SetRootElement(nullptr);
}

void CNavigatorMgr::Activate(int32_t active, int32_t mode) {
  m_active = active;
  m_mode = mode;
  // The zoom text is brought up to date before the root becomes visible, so an old value is not
  // shown first.
  if (active) OnActivated();
  if (Element* root = GetRootElement()) root->SetVisible(active ? 1 : 0);
}

void CNavigatorMgr::OnActivated() {
  UpdateZoomText(1, 0);
}

void CNavigatorMgr::BindElements() {
  if (m_elements[kZoomBox])
    BindElement(m_elements[kZoomBox].Get(), kEventKillFocus, &CNavigatorMgr::OnZoomBoxEvent);
  if (m_elements[kZoomBar])
    BindElement(m_elements[kZoomBar].Get(), kEventScroll, &CNavigatorMgr::OnZoomBarEvent);
  if (m_elements[kFitCheck])
    BindElement(m_elements[kFitCheck].Get(), kEventClicked, &CNavigatorMgr::OnFitCheckEvent);
}

void CNavigatorMgr::RegisterViewCallbacks(bool on) {
  // Comparing with m_callbacksOn makes repeated calls harmless: a second registration would
  // otherwise add both records twice.
  if (!m_viewer || on == m_callbacksOn) return;
  m_callbacksOn = on;
  // The records are local to each call, so removal passes records with equal contents, not the
  // ones used when adding.
  const tagViewChangeCallback records[2] = {
      {this, &CNavigatorMgr::OnViewArranged, static_cast<int32_t>(kEventIntegrateStage)},
      {this, &CNavigatorMgr::OnViewPropertyChanged, static_cast<int32_t>(kEventPropertyChanged)}};
  for (const tagViewChangeCallback& record : records) {
    if (on)
      m_viewer->AddViewChangeCallback(&record);
    else
      m_viewer->RemoveViewChangeCallback(&record);
  }
}

void CNavigatorMgr::UpdateZoomText(int32_t fromFit, int32_t setCheck) {
  // Needs both the box and the bar; if either is missing, m_zoom is not updated here.
  if (!m_elements[kZoomBox] || !m_elements[kZoomBar]) return;
  m_zoom.UpdateZoomText(fromFit, setCheck);
  SyncControls();
}

void CNavigatorMgr::UpdateZoomRange() {
  m_zoom.UpdateZoomRange();
  SyncControls();
}

void CNavigatorMgr::Reset() {
  if (m_picture) {
    // Clearing must come first, because Refresh keeps a full picture it already has and would go
    // on showing the previous photo.
    m_picture->ClearPicture();
    m_picture->Refresh();
  }
  m_zoom.Reset();
  SyncControls();
}

// Copies m_zoom's state to the controls, never the other way. The event handlers therefore put the
// user's input into m_zoom first and call this afterwards, which also replaces input that m_zoom
// changed or refused.
void CNavigatorMgr::SyncControls() {
  if (auto* bar = dynamic_cast<ScrollBar*>(m_elements[kZoomBar].Get())) {
    // A reversed range is skipped and the bar keeps its former limits. Otherwise the limits go in
    // before the value, so that the value meets the new range.
    if (m_zoom.ScrollMaximum() >= m_zoom.ScrollMinimum()) {
      bar->SetMinimum(m_zoom.ScrollMinimum());
      bar->SetMaximum(m_zoom.ScrollMaximum());
    }
    bar->SetValue(m_zoom.ScrollValue());
  }
  if (auto* box = dynamic_cast<Edit2*>(m_elements[kZoomBox].Get()))
    box->SetText(plat::Utf8ToWide(m_zoom.Text()).c_str());
  if (auto* check = dynamic_cast<CheckBox*>(m_elements[kFitCheck].Get()))
    check->SetIsChecked(m_zoom.FitChecked());
}

double CNavigatorMgr::GetScale() const {
  return m_viewer ? m_viewer->GetScale() : 0;
}
double CNavigatorMgr::GetFitScale() const {
  return m_viewer ? m_viewer->GetFitScale() : 0;
}
double CNavigatorMgr::GetMaxScale() const {
  // Without a viewer the present and the fit scale read 0, but the upper limit still has a usable
  // value.
  return m_viewer ? m_viewer->GetMaxScale() : kZoomMaxScale;
}
void CNavigatorMgr::SetScale(double scale) {
  if (m_viewer) m_viewer->SetScale(scale);
}
void CNavigatorMgr::ZoomToFitAnimated(int32_t animate) {
  if (m_viewer) m_viewer->ZoomToFitAnimated(animate != 0);
}
void CNavigatorMgr::ZoomToActualSize(int32_t animate) {
  if (m_viewer) m_viewer->ZoomToActualSizeAnimated(animate != 0);
}

void CNavigatorMgr::ShowInvalidNumber(int32_t minimum, int32_t maximum) {
  if (!m_manager) return;
  // The focus is taken off the zoom box or any other element before the message box opens.
  if (Application* app = m_manager->GetApplicationObject()) app->SetFocusedElement(nullptr);
  const std::wstring message = FormatResourceText(m_manager->LoadResString("IDS_INVALIDNUM"),
                                                  {std::to_wstring(minimum), std::to_wstring(maximum)});
  m_manager->ShowMessageBox(message.c_str(), m_manager->LoadResString("IDS_APPTITLE").c_str(), kMsgBoxOK,
                            kMsgIconError, kMsgBoxOK);
}

void CNavigatorMgr::OnZoomBoxEvent(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CNavigatorMgr*>(listener);
  auto* box = dynamic_cast<Edit2*>(self->m_elements[kZoomBox].Get());
  if (!args || !box || sender != box) return;
  Ref<Object> hold(self);
  // Room for kNavigatorZoomTextMax characters and the closing null.
  wchar_t text[kNavigatorZoomTextMax + 1] = {};
  box->GetText(text, static_cast<int32_t>(kNavigatorZoomTextMax + 1));
  // The typed text has to be in m_zoom before the commit, which works on m_zoom's copy and not on
  // the control.
  self->m_zoom.SetText(plat::WideToUtf8(text));
  self->m_zoom.OnZoomTextCommitted(box->IsFocused());
  self->SyncControls();
}

void CNavigatorMgr::OnZoomBarEvent(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CNavigatorMgr*>(listener);
  // The cast of a null args gives null, so this one test covers both a missing and a wrong
  // argument.
  auto* scroll = dynamic_cast<ScrollEventArgs*>(args);
  if (!scroll || sender != self->m_elements[kZoomBar].Get()) return;
  Ref<Object> hold(self);
  self->m_zoom.OnZoomScroll(scroll->GetScrollKind(), scroll->GetValue());
  self->SyncControls();
}

void CNavigatorMgr::OnFitCheckEvent(Object* listener, EventManager* sender, EventArgs* args) {
  auto* self = static_cast<CNavigatorMgr*>(listener);
  auto* check = dynamic_cast<CheckBox*>(self->m_elements[kFitCheck].Get());
  if (!args || !check || sender != check) return;
  Ref<Object> hold(self);
  // The check has already changed when the click arrives, so its new state is what m_zoom is told.
  self->m_zoom.OnFitInClicked(check->GetIsChecked());
  self->SyncControls();
}

void CNavigatorMgr::OnViewArranged(IUnknown* object, Element* view, EventArgs*, int32_t*) {
  // The callback record carries the manager as IUnknown, so the way back to the class goes through
  // Object.
  auto* self = static_cast<CNavigatorMgr*>(static_cast<Object*>(object));
  if (!view) return;
  Ref<Object> hold(self);
  // The view's new size goes to m_zoom before its text is compared below.
  self->m_zoom.OnViewArranged(view->GetActualWidth(), view->GetActualHeight());
  // A zoom's last step can leave the photo's size in whole pixels as the frame before it left it (no
  // size change is heard then): the box shows the scale the photo now has, unless the user is typing in it.
  Element* box = self->m_elements[kZoomBox].Get();
  Application* app = GetApplication();
  // Comparing the formatted text and not the scale leaves the box alone when a difference would
  // not show in it. Without an application object nobody can be typing, so the update is allowed.
  if (box && self->m_viewer && (!app || app->GetFocusedElement() != box) &&
      FormatZoomPercent(self->m_viewer->GetScale()) != self->m_zoom.Text())
    self->m_zoom.UpdateZoomText(1, 0);
  self->SyncControls();
  // Since every arrangement refreshes the picture, this is also a point where a photo that has
  // become ready replaces its thumbnail.
  if (self->m_picture) self->m_picture->Refresh();
}

void CNavigatorMgr::OnViewPropertyChanged(IUnknown* object, Element*, EventArgs* args, int32_t*) {
  auto* self = static_cast<CNavigatorMgr*>(static_cast<Object*>(object));
  auto* change = dynamic_cast<PropertyChgArgs*>(args);
  if (!change) return;
  Ref<Object> hold(self);
  const PropertyId id = change->GetPropertyId();
  // The picture hears of every property and applies its own filter, so this comes before the tests
  // for the zoom text.
  if (self->m_picture) self->m_picture->OnViewPropertyChanged(id);
  if (id == kPropActualWidth || id == kPropActualHeight || id == kPropFrameRect) {
    self->UpdateZoomText(1, 0);
  } else if (id == kPropPP2MPFun && self->m_viewer &&
             self->m_viewer->GetScale() != self->m_zoom.ScrollValue()) {
    // A zoom that keeps the whole photo in view changes no frame: the view's transform is all that tells
    // of the new scale. The box and the bar follow it, unless the user is typing in the box.
    Element* box = self->m_elements[kZoomBox].Get();
    // This is reached only when the viewer's scale differs from the bar's value, so a transform
    // that merely pans the photo leaves the controls alone.
    Application* app = GetApplication();
    if (!box || !app || app->GetFocusedElement() != box) self->UpdateZoomText(1, 0);
  }
}

}  // namespace MyApp
